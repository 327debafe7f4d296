// The automatic measurement into table windows, and the auto-measure settings dialog.
#include <QCheckBox>
#include <QHeaderView>
#include <QMdiArea>
#include <QPushButton>

#include "measurement/CaptureTable.h"
#include "measurement/FormAutoMeasureNastr.h"
#include "ui_fixture.h"

namespace {

// The fixture fixes the calibration so areas are predictable, and it captures the form's decimal
// separator for comparing numeric cells.
class MeasurementTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Half a micrometre per pixel: a square of 9 pixels is 2.25 square micrometres.
        form->settings().CurrentTariration = {"MKM", 0.5f, 0.5f, 0.001f, 0.001f};
        // The separator is read from the form, not assumed, because the grid formats numbers with
        // it.
        sep = QChar::fromLatin1(form->decimalSeparator());
    }

    // Returns a reference to the stored flags: edits made before measure() take effect, and the
    // dialog test compares it with before and after copies.
    velmora::TAutoMeasureFlags& flags() { return form->settings().AutoMeasureFlags; }

    // Runs the command with `document` active, as the user would after clicking the image.
    TTableChild* measure(TMDIChild* document) {
        // The document is activated and events settled before the check, because the command's
        // enabled state follows the active child window.
        form->mdiArea()->setActiveSubWindow(document);
        settle();
        EXPECT_TRUE(control("AutoMeasureTB")->isEnabled());
        control("AutoMeasureTB")->trigger();
        settle();
        // Returns null if the current child after the command is not a table, which the ASSERT_NE
        // checks catch.
        return qobject_cast<TTableChild*>(form->CurrentTable.data());
    }

    QList<TTableChild*> tables() const { return form->findChildren<TTableChild*>(); }

    static QString text(TTableChild* table, int row, int col) {
        // Reads the model's display data, so it sees what the grid shows; rows 0 to 2 are the
        // fixed average, sum and header rows.
        return table->SG->model()->index(row, col).data().toString();
    }

    QString number(const char* digits) const {
        // For example, "2,25" becomes "2.25" when the separator is '.', so expected numbers match
        // the grid's text.
        return QString::fromLatin1(digits).replace(',', sep);
    }

    QChar sep;
};

TEST_F(MeasurementTest, FirstMeasurementOpensANamedTableWithTheDefaultColumns) {
    TMDIChild* document = newDocument(squares(37), velmora::PixelFormat::pf1bit);
    TTableChild* table = measure(document);
    ASSERT_NE(table, nullptr);

    // One image window was open, so this is the second child window.
    EXPECT_EQ(table->windowTitle(), QStringLiteral("TABLE2 Всего 37 частиц. 1 кадр."));
    const QStringList headers = {QStringLiteral("Кадр"), QStringLiteral("Частица"),
                                 QStringLiteral("Площадь (кв. мкм)"),
                                 QStringLiteral("Периметр (мкм)")};
    ASSERT_EQ(table->SG->model()->columnCount(), 4);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(text(table, 2, c), headers[c]) << c;
    }
    EXPECT_EQ(text(table, 0, 1), QStringLiteral("Среднее"));
    EXPECT_EQ(text(table, 1, 1), QStringLiteral("Сумма"));
    // 3 fixed rows plus 37 particle rows give 40; row 39 holds the last particle.
    ASSERT_EQ(table->SG->model()->rowCount(), 40);
    EXPECT_EQ(text(table, 3, 0), QStringLiteral("1"));
    EXPECT_EQ(text(table, 39, 1), QStringLiteral("37"));
    EXPECT_EQ(text(table, 39, 2), number("2,25"));

    // The grid as the window shows it.
    EXPECT_EQ(table->size(), QSize(657, 436));
    EXPECT_EQ(table->SG->fixedRowCount(), 3);
    EXPECT_EQ(table->SG->fixedColCount(), 1);
    EXPECT_EQ(table->SG->columnWidth(0), 40);
    EXPECT_EQ(table->SG->columnWidth(1), 50);
    EXPECT_EQ(table->SG->columnWidth(3), 110);
    // Row 5, column 2 is a particle's area cell; the check shows it is read-only.
    EXPECT_FALSE(table->SG->model()->flags(table->SG->model()->index(5, 2)) & Qt::ItemIsEditable);

    // The table is current and its commands apply; the command left nothing pressed or busy.
    EXPECT_EQ(form->CurrentTable, table);
    EXPECT_TRUE(control("ExcelTB")->isEnabled());
    EXPECT_FALSE(control("AutoMeasureTB")->isEnabled());
    EXPECT_FALSE(control("AutoMeasureTB")->isChecked());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join('|').toStdString();

    // Closing the table leaves no current table and none of its commands (the document that
    // becomes active again brings its own). Its frames were never exported: it asks first.
    prompts.answers.push_back(Prompts::Answer::No);
    table->close();
    settle();
    EXPECT_EQ(prompts.questions,
              QStringList{QStringLiteral(
                  "Таблица TABLE2 Всего 37 частиц. 1 кадр. не сохранена. Сохранить?")});
    EXPECT_EQ(form->CurrentTable, nullptr);
    EXPECT_FALSE(control("ExcelTB")->isEnabled());
}

TEST_F(MeasurementTest, StatisticsAccumulateFramesInTheCurrentTable) {
    // With statistics on, the second measurement joins the current table instead of opening a new
    // one.
    flags().CalcStatistics = true;
    flags().CalcSums = true;
    flags().CalcMiddles = true;
    TMDIChild* document = newDocument(squares(37), velmora::PixelFormat::pf1bit);
    TTableChild* first = measure(document);
    TTableChild* second = measure(document);

    ASSERT_EQ(tables().size(), 1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->windowTitle(), QStringLiteral("TABLE2 Всего 74 частицы. 2 кадра."));
    // The second frame continues the particle numbers and carries frame number 2.
    EXPECT_EQ(text(second, 39, 0), QStringLiteral("1"));
    EXPECT_EQ(text(second, 40, 0), QStringLiteral("2"));
    EXPECT_EQ(text(second, 40, 1), QStringLiteral("38"));
    EXPECT_EQ(text(second, 76, 1), QStringLiteral("74"));
    // The multi-frame table fixes one more column than the single-frame table, which fixes only 1.
    EXPECT_EQ(second->SG->fixedColCount(), 2);
    // 74 squares of 2.25 over two fields of 25 x 10 micrometres: 166.5 of 500, 33 per cent.
    EXPECT_EQ(text(second, 1, 2), number("166,50 (33%)"));
    EXPECT_EQ(text(second, 0, 2), number("2,25"));
}

// Table names keep counting child windows: the image is 1, so the tables are TABLE2 and TABLE3.
TEST_F(MeasurementTest, WithoutStatisticsEveryMeasurementOpensANewTable) {
    TMDIChild* document = newDocument(squares(4), velmora::PixelFormat::pf1bit);
    TTableChild* first = measure(document);
    TTableChild* second = measure(document);
    ASSERT_NE(first, second);
    EXPECT_EQ(tables().size(), 2);
    EXPECT_EQ(first->TableName(), QStringLiteral("TABLE2"));
    EXPECT_EQ(second->TableName(), QStringLiteral("TABLE3"));
    EXPECT_EQ(second->windowTitle(), QStringLiteral("TABLE3 Всего 4 частицы. 1 кадр."));
}

TEST_F(MeasurementTest, GrainNumberWithoutLengthShowsTheRequirement) {
    // The grain number is requested without Length: the requirement is shown as the only message,
    // yet the table is still filled and the busy cursor restored.
    flags().CalcNumber = true;
    TMDIChild* document = newDocument(squares(5), velmora::PixelFormat::pf1bit);
    TTableChild* table = measure(document);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_EQ(prompts.messages[0].toStdString(), velmora::kGrainNumberRequirement);
    EXPECT_EQ(table->windowTitle(), QStringLiteral("TABLE2 Всего 5 частиц. 1 кадр."));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MeasurementTest, SettingsDialogAppliesOrKeepsTheFlags) {
    TMDIChild* document = newDocument(squares(2), velmora::PixelFormat::pf1bit);
    const velmora::TAutoMeasureFlags before = flags();

    // Toggled boxes left with "Отменить" change nothing.
    whenModal([](QWidget* modal) {
        auto* dialog = qobject_cast<TAutoMeasureNastrForm*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Настройка автоматических измерений"));
        EXPECT_EQ(dialog->size(), QSize(521, 185));
        EXPECT_TRUE(dialog->CalcStatisticsCB->font().bold());
        dialog->SquareCB->setChecked(false);
        dialog->LengthCB->setChecked(true);
        dialog->CancelButton->click();
    });
    control("AutoMeasureNastrTB")->trigger();
    settle();
    EXPECT_EQ(flags(), before);
    EXPECT_EQ(document->State, 3u);

    // Reopened, the dialog shows the stored flags again; "Применить" takes the boxes.
    bool shownStored = false;
    // The dialog must show the stored flags, with Square on and Length off, which proves Cancel
    // discarded the earlier toggles.
    whenModal([&](QWidget* modal) {
        auto* dialog = static_cast<TAutoMeasureNastrForm*>(modal);
        shownStored = dialog->SquareCB->isChecked() && !dialog->LengthCB->isChecked();
        dialog->SquareCB->setChecked(false);
        dialog->EllipseAngCB->setChecked(true);
        dialog->CalcNumberCB->setChecked(true);
        dialog->OKButton->click();
    });
    // The menu item opens the same dialog as the toolbar button did above.
    control("AutoMeasureNastrMenuItem")->trigger();
    settle();
    EXPECT_TRUE(shownStored);
    velmora::TAutoMeasureFlags expected = before;
    expected.Square = false;
    expected.EllipseAng = true;
    expected.CalcNumber = true;
    EXPECT_EQ(flags(), expected);
}

TEST_F(MeasurementTest, RecordingTakesATabulationStep) {
    std::vector<std::pair<QString, SchemeValues>> steps;
    // Every step recorded while Recording is on reaches this callback as a method name with name
    // and value pairs.
    form->StepRecorder = [&](const QString& method, const SchemeValues& values) {
        steps.emplace_back(method, values);
    };
    form->Recording = true;
    flags().CalcSums = true;
    measure(newDocument(squares(3), velmora::PixelFormat::pf1bit));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].first, QStringLiteral("Tabulation"));
    // The 13 values run Perimeter first, CalcSums ninth from zero and CalcNumber last, in the same
    // order as the Tabulation action of a scheme file; a flag that is set is written as "1".
    ASSERT_EQ(steps[0].second.size(), 13u);
    EXPECT_EQ(steps[0].second[0], std::make_pair(QStringLiteral("Perimeter"), QStringLiteral("1")));
    EXPECT_EQ(steps[0].second[9], std::make_pair(QStringLiteral("CalcSums"), QStringLiteral("1")));
    EXPECT_EQ(steps[0].second[12],
              std::make_pair(QStringLiteral("CalcNumber"), QStringLiteral("0")));
}

}  // namespace
