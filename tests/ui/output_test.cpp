// The table leaving the window: exported to a workbook or CSV file and opened, printed to a PDF
// file whose text positions are read back with pdftotext, and printed by a replayed scheme.
#include <QClipboard>
#include <QFile>
#include <QMdiArea>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <map>
#include <set>

#include "measurement/CaptureTable.h"
#include "output/OutputCommands.h"
#include "ui_fixture.h"
#include "workbook_dump.h"

namespace {

// Answers the printer dialog with a PDF file (or a cancel) and keeps what was asked.
class FakeServices : public OutputServices {
public:
    bool choosePrinter(QWidget*, QPrinter& printer) override {
        log << QStringLiteral("printer dialog");
        if (printAnswers.empty()) {
            ADD_FAILURE() << "unexpected printer dialog";
            return false;
        }
        const std::optional<QString> answer = printAnswers.front();
        printAnswers.pop_front();
        if (!answer) {
            return false;
        }
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setOutputFileName(*answer);
        return true;
    }
    bool openFile(const QString& path) override {
        opened << path;
        return opens;
    }
    // Draws the preview's pages into a PDF file instead of onto the screen.
    void preview(QWidget*, QPrinter& printer,
                 const std::function<void(QPrinter&)>& paint) override {
        log << QStringLiteral("preview");
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setOutputFileName(previewFile);
        paint(printer);
    }
    QString previewFile;

    std::deque<std::optional<QString>> printAnswers;  // nullopt: cancelled
    QStringList opened;
    bool opens = true;
    QStringList& log;

    explicit FakeServices(QStringList& log) : log(log) {}
};

struct PdfWord {
    int page = 0;
    double x = 0;
    double y = 0;
    QString text;
    double right = 0;
};

// The words of a PDF with their boxes, as poppler's pdftotext -bbox gives them, in points.
std::vector<PdfWord> pdfWords(const QString& pdf) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(process.waitForFinished(30000));
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    static const QRegularExpression tag(QString::fromUtf8(
        R"re(<page |<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re"));
    std::vector<PdfWord> words;
    int page = -1;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        words.push_back({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(4),
                         m.captured(3).toDouble()});
    }
    return words;
}

// A device unit of the layout (1/300 inch) in points.
double points(int units) {
    return units * 72.0 / 300.0;
}

class OutputTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        form->settings().CurrentTariration = {"MKM", 0.5f, 0.5f, 0.001f, 0.001f};
        services = new FakeServices(log);
        form->findChild<OutputCommands*>()->setServices(services);
        form->StepRecorder = [this](const QString& method, const SchemeValues& values) {
            log << QStringLiteral("step %1 (%2 values)").arg(method).arg(values.size());
        };
    }

    // A table of `particles` rows below its three fixed ones.
    TTableChild* measuredTable(int particles) {
        TMDIChild* document = newDocument(squares(particles), velmora::PixelFormat::pf1bit);
        form->mdiArea()->setActiveSubWindow(document);
        settle();
        control("AutoMeasureTB")->trigger();
        settle();
        auto* table = qobject_cast<TTableChild*>(form->CurrentTable.data());
        EXPECT_NE(table, nullptr);
        return table;
    }

    QStringList log;
    FakeServices* services = nullptr;
};

TEST_F(OutputTest, ExportWritesTheChosenFormatAndOpensIt) {
    form->settings().Parameters.ImagesPath = dir.path().toStdString();
    TTableChild* table = measuredTable(12);
    ASSERT_NE(table, nullptr);
    const QString caption = table->windowTitle();
    ASSERT_TRUE(caption.startsWith(QStringLiteral("TABLE"))) << caption.toStdString();

    prompts.saveAnswers.push_back(FileChoice{file(QStringLiteral("grains")), 1});
    control("ExcelTB")->trigger();
    settle();
    ASSERT_EQ(prompts.saveRequests.size(), 1u);
    const FileDialogRequest& request = prompts.saveRequests[0];
    EXPECT_EQ(request.Filter,
              QStringLiteral("Книга Excel (*.xlsx)|*.xlsx|Текст CSV (*.csv)|*.csv"));
    EXPECT_EQ(request.InitialDir, dir.path());
    EXPECT_EQ(request.FilterIndex, 1);
    EXPECT_TRUE(request.FileName.endsWith(QStringLiteral(".xlsx")));
    EXPECT_FALSE(request.FileName.contains(QStringLiteral("..")));
    EXPECT_TRUE(caption.startsWith(request.FileName.chopped(5))) << request.FileName.toStdString();
    EXPECT_EQ(services->opened, QStringList{file(QStringLiteral("grains.xlsx"))});
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join('\n').toStdString();
    const std::string sheet =
        velmora::test::dumpWorkbook(file(QStringLiteral("grains.xlsx")).toStdString());
    EXPECT_EQ(sheet.rfind("merged A1:F1\nactive A1 A1\nA1 s " + caption.toStdString() + "\n", 0),
              0u)
        << sheet.substr(0, 300);
    EXPECT_NE(sheet.find("\nA6 n 1 0\nB6 n 1 0\nC6 n 2.25 0.00\n"), std::string::npos)
        << sheet.substr(0, 600);

    // CSV chosen by its file type, and nothing on the desktop to open it.
    services->opens = false;
    prompts.saveAnswers.push_back(FileChoice{file(QStringLiteral("grains")), 2});
    control("ExcelMenuItem")->trigger();
    settle();
    const QString csv = file(QStringLiteral("grains.csv"));
    QFile written(csv);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.startsWith("\xEF\xBB\xBF" + caption.toUtf8() + "\n"))
        << text.left(100).toStdString();
    EXPECT_EQ(text.count('\n'), 1 + 3 + 12);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].contains(csv)) << prompts.messages[0].toStdString();
}

// 64 grid rows: the first page as the listing always was, the second opens with the three heading
// rows again; both are headed by the picture and the calibration and numbered.
TEST_F(OutputTest, SixtyFourRowsPrintSixtyThreeOnTheFirstPageAndTheHeadingsAndOneOnTheNext) {
    TTableChild* table = measuredTable(61);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->table().rowCount(), 64);
    const QString pdf = file(QStringLiteral("table.pdf"));
    services->printAnswers.push_back(pdf);
    control("TBTablePrint")->trigger();
    settle();
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join('\n').toStdString();
    const std::vector<PdfWord> words = pdfWords(pdf);
    ASSERT_FALSE(words.empty());

    // Rows by their top: y = L × 50 + 150 units, the heading lines above them.
    std::map<int, std::set<int>> rowsOfPage;
    std::map<int, QStringList> headingOfPage;
    std::map<std::pair<int, int>, std::vector<PdfWord>> rowWords;
    for (const PdfWord& word : words) {
        ASSERT_LE(word.page, 1) << word.text.toStdString();
        const double row = (word.y - points(150)) / points(50);
        if (row < -1) {
            headingOfPage[word.page] << word.text;
            continue;
        }
        EXPECT_NEAR(row, std::round(row), 0.3) << word.text.toStdString();
        const int line = static_cast<int>(std::lround(row));
        rowsOfPage[word.page].insert(line);
        rowWords[{word.page, line}].push_back(word);
    }
    ASSERT_EQ(rowsOfPage[0].size(), 63u);
    EXPECT_EQ(*rowsOfPage[0].begin(), 0);
    EXPECT_EQ(*rowsOfPage[0].rbegin(), 62);
    EXPECT_EQ(rowsOfPage[1], (std::set<int>{0, 1, 2, 3}));

    // The last particle below the headings on page 2; the columns the window places keep their
    // places where their texts fit, and no text runs into the next one.
    const std::vector<PdfWord>& last = rowWords[{1, 3}];
    ASSERT_EQ(last.size(), 4u);
    EXPECT_EQ(last[0].text, QStringLiteral("1"));
    EXPECT_EQ(last[1].text, QStringLiteral("61"));
    const int columnX[] = {188, 320, 526, 768};
    for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(last[c].x, points(columnX[c]), 1.0) << c;
    }
    for (int c = 2; c < 4; ++c) {
        EXPECT_GT(last[c].x, points(columnX[c]) - 1.0) << c;
    }
    EXPECT_EQ(rowWords[std::make_pair(1, 2)].front().text, QStringLiteral("Кадр"));
    for (const auto& [at, texts] : rowWords) {
        for (std::size_t i = 1; i < texts.size(); ++i) {
            if (texts[i].x - texts[i - 1].right < points(10)) {
                // Words of one cell ("Площадь (кв. мкм)") stand closer than cells do.
                continue;
            }
            EXPECT_LT(texts[i - 1].right, texts[i].x) << texts[i].text.toStdString();
        }
    }
    // The header row: no header runs across the start of the next column.
    for (const PdfWord& word : rowWords[{0, 2}]) {
        for (const PdfWord& cell : last) {
            EXPECT_FALSE(word.x < cell.x - 1.0 && word.right > cell.x) << word.text.toStdString();
        }
    }
    // Headed by the picture's name, the calibration and the page number, not the table's name.
    for (int page = 0; page < 2; ++page) {
        const QString heading = headingOfPage[page].join(QLatin1Char(' '));
        EXPECT_TRUE(heading.contains(QStringLiteral("NONAME"))) << heading.toStdString();
        EXPECT_TRUE(heading.contains(QStringLiteral("Калибровка «MKM»"))) << heading.toStdString();
        EXPECT_TRUE(heading.contains(QStringLiteral("Всего 61 частица."))) << heading.toStdString();
        EXPECT_TRUE(heading.contains(QStringLiteral("Стр. %1 из 2").arg(page + 1)))
            << heading.toStdString();
        EXPECT_FALSE(heading.contains(QStringLiteral("TABLE"))) << heading.toStdString();
    }
    const auto date = std::find_if(words.begin(), words.end(), [](const PdfWord& w) {
        return w.text.count(QLatin1Char('/')) == 2;
    });
    ASSERT_NE(date, words.end());
    EXPECT_EQ(date->text, QDate::currentDate().toString(QStringLiteral("d/M/yyyy")));
    EXPECT_GT(date->x, points(2000));
}

TEST_F(OutputTest, PrintingIsRecordedBeforeTheDialogAndACancelPrintsNothing) {
    ASSERT_NE(measuredTable(3), nullptr);
    form->Recording = true;
    services->printAnswers.push_back(std::nullopt);
    control("MenuItemTablePrint")->trigger();
    settle();
    form->Recording = false;
    EXPECT_EQ(log, (QStringList{QStringLiteral("step PrintTable (0 values)"),
                                QStringLiteral("printer dialog")}));
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files).isEmpty());
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(OutputTest, PreviewShowsThePrintedPagesWithoutRecording) {
    ASSERT_NE(measuredTable(70), nullptr);
    services->previewFile = file(QStringLiteral("preview.pdf"));
    form->Recording = true;
    ASSERT_TRUE(control("MenuItemTablePreview")->isEnabled());
    control("MenuItemTablePreview")->trigger();
    settle();
    form->Recording = false;
    EXPECT_EQ(log, QStringList{QStringLiteral("preview")});
    std::set<int> pages;
    for (const PdfWord& word : pdfWords(services->previewFile)) {
        pages.insert(word.page);
    }
    EXPECT_EQ(pages, (std::set<int>{0, 1}));
}

TEST_F(OutputTest, ReplayedSchemeMeasuresAndPrints) {
    const QString scheme = file(QStringLiteral("print.sch"));
    QFile out(scheme);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(
        "[Common]\r\nActions=2\r\n"
        "[Action1]\r\nMethod=Tabulation\r\nPerimeter=1\r\nSquare=1\r\nSmoothness=0\r\n"
        "Length=0\r\nThickness=0\r\nFormFactor=0\r\nDiameter=0\r\nDiameterGOST=0\r\n"
        "EllipseAng=0\r\nCalcSums=0\r\nCalcMiddles=0\r\nCalcStatistics=0\r\nCalcNumber=0\r\n"
        "[Action2]\r\nMethod=PrintTable\r\n");
    out.close();
    newDocument(squares(5), velmora::PixelFormat::pf1bit);
    const QString pdf = file(QStringLiteral("replayed.pdf"));
    services->printAnswers.push_back(pdf);
    prompts.openAnswers.push_back(FileChoice{scheme, 1});
    control("TBOpenScheme")->trigger();
    settle();
    EXPECT_TRUE(services->printAnswers.empty());
    const std::vector<PdfWord> words = pdfWords(pdf);
    std::set<QString> texts;
    for (const PdfWord& word : words) {
        EXPECT_EQ(word.page, 0);
        texts.insert(word.text);
    }
    EXPECT_TRUE(texts.count(QStringLiteral("Стр."))) << words.size();
    EXPECT_TRUE(texts.count(QStringLiteral("Кадр")));
    EXPECT_TRUE(texts.count(QStringLiteral("5")));
}

TEST_F(OutputTest, GridCopiesTheSelectedBlockAsTabSeparatedLines) {
    TTableChild* table = measuredTable(12);
    ASSERT_NE(table, nullptr);
    TExcelSG* grid = table->SG;
    const QChar sep = QChar::fromLatin1(form->decimalSeparator());
    const QString area = QStringLiteral("2") + sep + QStringLiteral("25");
    grid->setFocus();
    QApplication::clipboard()->clear();

    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), table->table().rowCount() + 1);  // every line ends with a newline
    EXPECT_EQ(lines.last(), QString());
    for (int r = 0; r < table->table().rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->table().colCount(); ++c) {
            cells << QString::fromStdString(table->table().cell(r, c));
        }
        EXPECT_EQ(lines[r], cells.join(QLatin1Char('\t'))) << r;
    }

    // A dragged block, through the context menu.
    QAbstractItemModel* model = grid->model();
    grid->selectionModel()->select(QItemSelection(model->index(3, 1), model->index(4, 2)),
                                   QItemSelectionModel::ClearAndSelect);
    ASSERT_EQ(grid->contextMenuPolicy(), Qt::ActionsContextMenu);
    ASSERT_TRUE(grid->actions().contains(grid->CopyAction));
    EXPECT_EQ(grid->CopyAction->text(), QStringLiteral("Копировать"));
    grid->CopyAction->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1\t%1\n2\t%1\n").arg(area));

    // Two cells apart: their block, the cells between them empty.
    grid->selectionModel()->select(model->index(3, 0), QItemSelectionModel::ClearAndSelect);
    grid->selectionModel()->select(model->index(4, 2), QItemSelectionModel::Select);
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1\t\t\n\t\t%1\n").arg(area));
}

// A table with frames not yet exported or printed asks before it closes; Yes exports it, and a
// cancelled save dialog or Cancel keeps it open and stops an exit in progress.
TEST_F(OutputTest, ClosingATableWithUnsavedFramesAsks) {
    TTableChild* table = measuredTable(4);
    ASSERT_NE(table, nullptr);
    QPointer<TTableChild> watched(table);

    prompts.answers = {Prompts::Answer::Yes};
    prompts.saveAnswers.push_back(std::nullopt);  // the export's dialog is cancelled
    form->close();
    settle();
    EXPECT_TRUE(form->isVisible());  // the exit is refused
    ASSERT_TRUE(watched);
    EXPECT_TRUE(watched->isVisible());
    ASSERT_EQ(prompts.questions.size(), 1);
    EXPECT_TRUE(prompts.questions[0].startsWith(QStringLiteral("Таблица TABLE")));
    EXPECT_TRUE(prompts.questions[0].endsWith(QStringLiteral(" не сохранена. Сохранить?")));

    prompts.answers = {Prompts::Answer::Cancel};
    table->close();
    settle();
    EXPECT_TRUE(watched);

    prompts.answers = {Prompts::Answer::Yes};
    prompts.saveAnswers.push_back(FileChoice{file(QStringLiteral("kept.csv")), 2});
    table->close();
    settle();
    EXPECT_FALSE(watched && watched->isVisible());
    EXPECT_TRUE(QFile::exists(file(QStringLiteral("kept.csv"))));
    EXPECT_EQ(prompts.questions.size(), 3);

    // Once exported or printed, nothing to ask.
    TTableChild* printed = measuredTable(2);
    ASSERT_NE(printed, nullptr);
    services->printAnswers.push_back(file(QStringLiteral("t.pdf")));
    control("TBTablePrint")->trigger();
    settle();
    printed->close();
    settle();
    EXPECT_EQ(prompts.questions.size(), 3);
}

// The all-parameter table and wider ones would run off an A4 page at the fixed column places:
// they close up and take a smaller font to fit across it, and the rows stay 63 a page.
TEST_F(OutputTest, AWideTableIsNarrowedToThePaper) {
    const velmora::TextGrid grid{70, 30, [](std::string& out, int r, int c) {
                                     out += "r" + std::to_string(r) + "c" + std::to_string(c);
                                 }};
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    const QString pdf = file(QStringLiteral("wide.pdf"));
    printer.setOutputFileName(pdf);
    paintTable(printer, grid, 0, {"WIDE", ""}, {9, 5, 8, 12, 2003});
    const std::vector<PdfWord> words = pdfWords(pdf);
    int lastColumnOnFirstPage = 0;
    for (const PdfWord& word : words) {
        EXPECT_LT(word.right, 595.0) << word.text.toStdString();
        if (word.page == 0 && word.text.endsWith(QStringLiteral("c29"))) {
            ++lastColumnOnFirstPage;
        }
    }
    EXPECT_EQ(lastColumnOnFirstPage, 63);
}

}  // namespace
