// Scheme recording and replay in the window: the toggle and its file, the steps of the real
// dialogs written to it, and a replay that opens the chain of documents.
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "cli_runner.h"
#include "engine/files/ini_file.h"
#include "engine/picture/bmp_codec.h"
#include "measurement/CaptureTable.h"
#include "processing/FormBinarization.h"
#include "processing/FormBrightness.h"
#include "processing/FormFiltration.h"
#include "processing/FormMorphoChange.h"
#include "processing/FormTrashClean.h"
#include "processing_fixture.h"

namespace {

using velmora::PixelFormat;

class SchemeTest : public ProcessingTest {
protected:
    QByteArray fileText(const QString& path) {
        QFile in(path);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
        return in.readAll();
    }

    void writeFile(const QString& path, const QByteArray& text) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }

    void startRecording(const QString& path) {
        prompts.saveAnswers.push_back(FileChoice{path, 1});
        control("TBRecord")->trigger();
    }

    // Binarization 112..144, small-object removal up to 20, the automatic measurement: recorded
    // through the real dialogs into `path`, recording stopped afterwards.
    void recordExampleSteps(const QString& path) {
        startRecording(path);
        inDialog<TBinarizationForm>("BinarizationTB", [](TBinarizationForm* dialog) {
            dialog->RightTrackBar->setValue(144);
            dialog->LeftTrackBar->setValue(112);
            dialog->OKButton->click();
        });
        inDialog<TTrashCleanForm>("TrashCleanTB", [](TTrashCleanForm* dialog) {
            dialog->TrashNumberEdit->setText(QStringLiteral("20"));
            dialog->PartsCleanButton->click();
            dialog->OKButton->click();
        });
        control("AutoMeasureTB")->trigger();
        settle();
        control("TBRecord")->trigger();
    }
};

TEST_F(SchemeTest, ToggleCreatesTheFileAndSwitchesReplay) {
    form->SetCommandState(2, false);
    const QString path = file(QStringLiteral("old.sch"));
    writeFile(path, "[Common]\r\nActions=1\r\n[Action1]\r\nMethod=Negativate\r\n");

    // Cancelled: recording stays off and the toggle released.
    prompts.saveAnswers.push_back(std::nullopt);
    control("TBRecord")->trigger();
    EXPECT_FALSE(form->Recording);
    EXPECT_FALSE(control("TBRecord")->isChecked());
    ASSERT_EQ(prompts.saveRequests.size(), 1u);
    EXPECT_EQ(prompts.saveRequests[0].Filter, QStringLiteral("Файлы схем (*.sch)|*.sch"));
    EXPECT_EQ(prompts.saveRequests[0].Title, QStringLiteral("Записывать схему в файл"));
    EXPECT_EQ(prompts.saveRequests[0].InitialDir,
              QString::fromStdString(form->settings().Parameters.SchemasPath));

    // The menu item toggles like the button; an existing file is emptied.
    prompts.saveAnswers.push_back(FileChoice{path, 1});
    control("MenuItemRecord")->trigger();
    EXPECT_TRUE(form->Recording);
    EXPECT_TRUE(control("TBRecord")->isChecked());
    EXPECT_TRUE(control("MenuItemRecord")->isChecked());
    EXPECT_FALSE(control("TBOpenScheme")->isEnabled());
    EXPECT_FALSE(control("MenuItemOpenScheme")->isEnabled());
    EXPECT_EQ(fileText(path), QByteArray("[Common]\r\nActions=0\r\n"));

    control("TBRecord")->trigger();
    EXPECT_FALSE(form->Recording);
    EXPECT_FALSE(control("MenuItemRecord")->isChecked());
    EXPECT_TRUE(control("TBOpenScheme")->isEnabled());
    EXPECT_EQ(fileText(path), QByteArray("[Common]\r\nActions=0\r\n"));
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(SchemeTest, AFileThatCannotBeCreatedIsReported) {
    newDocument({"#."});
    startRecording(file(QStringLiteral("missing/folder/x.sch")));
    EXPECT_FALSE(form->Recording);
    EXPECT_FALSE(control("TBRecord")->isChecked());
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].contains(QStringLiteral("x.sch")));
}

TEST_F(SchemeTest, TheDialogsWriteTheExampleScheme) {
    const QString path = file(QStringLiteral("example.sch"));
    form->NewImageDocument(greyPicture({{100, 120, 150, 130}, {90, 112, 144, 200}}),
                           QStringLiteral("steel.bmp"), false);
    settle();
    recordExampleSteps(path);
    EXPECT_EQ(form->ActionCount, 3);
    EXPECT_EQ(fileText(path),
              QByteArray("[Common]\r\nActions=3\r\n"
                         "[Action1]\r\nMethod=Binarization\r\nLeft=112\r\nRight=144\r\n"
                         "[Action2]\r\nMethod=TrashSweep\r\nMaxBlack=20\r\nMaxWhite=0\r\n"
                         "[Action3]\r\nMethod=Tabulation\r\nPerimeter=1\r\nSquare=1\r\n"
                         "Smoothness=0\r\nLength=0\r\nThickness=0\r\nFormFactor=0\r\n"
                         "Diameter=0\r\nDiameterGOST=0\r\nEllipseAng=0\r\nCalcSums=0\r\n"
                         "CalcMiddles=0\r\nCalcStatistics=0\r\nCalcNumber=0\r\n"));
}

TEST_F(SchemeTest, AStepThatCannotBeWrittenStopsRecording) {
    const QString folder = file(QStringLiteral("schemes"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/s.sch");
    newDocument({"#."}, PixelFormat::pf1bit);
    startRecording(path);
    control("NegativeTB")->trigger();
    // The file is taken away: the next step has nowhere to go.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    control("NegativeTB")->trigger();
    EXPECT_FALSE(form->Recording);
    EXPECT_FALSE(control("TBRecord")->isChecked());
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].contains(QStringLiteral("остановлена")));
}

// Each confirmation is one step in the order made: the brightness dialog confirmed twice gives two
// steps, the morphology dialog none, and a filtration after them is the third.
TEST_F(SchemeTest, OnlyConfirmedStepsReachTheFileInTheirOrder) {
    const QString path = file(QStringLiteral("order.sch"));
    form->NewImageDocument(greyPicture({{10, 200}}), QStringLiteral("c.bmp"), false);
    settle();
    startRecording(path);
    for (int i = 0; i < 2; ++i) {
        inDialog<TBrightnessForm>("BrightnessTB",
                                  [](TBrightnessForm* dialog) { dialog->OKButton->click(); });
    }
    newDocument({"#..#", "....", "##.."}, PixelFormat::pf1bit);
    inDialog<TMorphoChangeForm>("MorphoChangeTB", [](TMorphoChangeForm* dialog) {
        dialog->DilatationButton->click();
        dialog->OKButton->click();
    });
    inDialog<TFiltrationForm>("TBFiltration", [](TFiltrationForm* dialog) {
        dialog->FilterComboBox->setCurrentIndex(0);
        dialog->FromEdit->setText(QStringLiteral("0"));
        dialog->ToEdit->setText(QStringLiteral("100"));
        dialog->FiltrateButton->click();
        dialog->OKButton->click();
    });
    control("TBRecord")->trigger();
    const velmora::IniFile scheme(path.toStdString());
    EXPECT_EQ(scheme.readString("Common", "Actions", ""), "3");
    EXPECT_EQ(scheme.readString("Action1", "Method", ""), "ChangeImageState");
    EXPECT_EQ(scheme.readString("Action2", "Method", ""), "ChangeImageState");
    EXPECT_EQ(scheme.readString("Action3", "Method", ""), "Filtration");
    EXPECT_EQ(scheme.readString("Action3", "To", ""), "100");
    EXPECT_FALSE(scheme.sectionExists("Action4"));
}

const QByteArray kExample =
    "[Common]\nActions=3\n[Action1]\nMethod=Binarization\nLeft=112\nRight=144\n"
    "[Action2]\nMethod=TrashSweep\nMaxBlack=20\nMaxWhite=0\n"
    "[Action3]\nMethod=Tabulation\nPerimeter=1\nSquare=1\nSmoothness=0\nLength=0\n"
    "Thickness=0\nFormFactor=0\nDiameter=0\nDiameterGOST=1\nEllipseAng=0\nCalcSums=1\n"
    "CalcMiddles=0\nCalcStatistics=0\nCalcNumber=0\n";

TEST_F(SchemeTest, ReplayOpensTheChainAndBringsTheTableToTheFront) {
    const QString path = file(QStringLiteral("example.sch"));
    writeFile(path, kExample);
    TMDIChild* source =
        form->NewImageDocument(greyPicture({{100, 120, 150, 130}, {90, 112, 144, 200}}),
                               QStringLiteral("steel.bmp"), false);
    settle();
    prompts.openAnswers.push_back(FileChoice{path, 1});
    control("TBOpenScheme")->trigger();
    settle();
    ASSERT_EQ(prompts.openRequests.size(), 1u);
    EXPECT_EQ(prompts.openRequests[0].Filter, QStringLiteral("Файлы схем (*.sch)|*.sch"));
    EXPECT_EQ(documentCount(), 4);  // source, binarized, cleaned, table
    auto* table = qobject_cast<TTableChild*>(form->CurrentTable.data());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(form->mdiArea()->activeSubWindow(), table);
    EXPECT_TRUE(form->settings().AutoMeasureFlags.DiameterGOST);  // the flags stay changed
    EXPECT_TRUE(form->settings().AutoMeasureFlags.CalcSums);
    auto* cleaned =
        qobject_cast<TMDIChild*>(form->mdiArea()->subWindowList(QMdiArea::CreationOrder).at(2));
    ASSERT_NE(cleaned, nullptr);
    EXPECT_EQ(cleaned->State, 3u);
    EXPECT_EQ(cleaned->picture().format(), PixelFormat::pf1bit);
    EXPECT_EQ(source->State, 2u);
    EXPECT_TRUE(prompts.messages.isEmpty());

    // Every step's picture is new and unsaved: closing one asks; the source was not changed.
    EXPECT_FALSE(source->Modified);
    const auto windows = form->mdiArea()->subWindowList(QMdiArea::CreationOrder);
    for (int k : {1, 2}) {
        auto* step = qobject_cast<TMDIChild*>(windows.at(k));
        ASSERT_NE(step, nullptr);
        EXPECT_TRUE(step->Modified) << k;
        prompts.answers.push_back(Prompts::Answer::No);
        step->close();
        settle();
        EXPECT_EQ(prompts.questions.size(), k) << k;
    }
}

// A step runs on every picture its dialog accepts; one that does not fit ends the replay with a
// message naming the step, and a file that is no scheme (or names an unknown method) is refused
// with a message before anything is done.
TEST_F(SchemeTest, ReplayThatCannotGoOnSaysWhyAndWhere) {
    const QString example = file(QStringLiteral("example.sch"));
    writeFile(example, kExample);
    const auto replay = [&](const QString& path) {
        prompts.messages.clear();
        prompts.openAnswers.push_back(FileChoice{path, 1});
        control("MenuItemOpenScheme")->trigger();
        settle();
    };
    replay(example);
    ASSERT_EQ(prompts.messages.size(), 1);  // no image: said, nothing else

    // Binarization on a grey picture, as its dialog allows.
    newDocument(squares(3), PixelFormat::pf8bit);
    replay(example);
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join('\n').toStdString();
    EXPECT_EQ(documentCount(), 4);  // grey, binarized, cleaned, table
    ASSERT_NE(form->CurrentTable, nullptr);

    // The cleaned binary picture is current: binarization does not fit it.
    replay(example);
    EXPECT_EQ(documentCount(), 4);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].startsWith(QStringLiteral("Шаг 1 схемы (Binarization): ")))
        << prompts.messages[0].toStdString();

    struct Case {
        const char* name;
        QByteArray text;
        const char* said;
    };
    const Case cases[] = {
        {"unknown_method.sch",
         QByteArray::fromStdString(
             velmora::test::fileText(velmora::test::testData("schemes/unknown_method.sch"))),
         "Шаг 1 схемы (Binarisation): неизвестный метод «Binarisation»"},
        {"announce_text.sch",
         QByteArray::fromStdString(
             velmora::test::fileText(velmora::test::testData("schemes/announce_text.sch"))),
         "Actions=два"},
        {"empty.sch", "", "пуст"},
        {"negative.sch", "[Common]\nActions=-5\n", "Actions=-5"},
        {"picture.sch",
         QByteArray::fromStdString(
             velmora::test::fileText(velmora::test::micrograph("steel_etched_gray8.bmp"))),
         "не текстовый"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QString::fromLatin1(c.name));
        writeFile(path, c.text);
        replay(path);
        EXPECT_EQ(documentCount(), 4);
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_TRUE(prompts.messages[0].contains(QString::fromUtf8(c.said)))
            << prompts.messages[0].toStdString();
        EXPECT_TRUE(prompts.messages[0].contains(QString::fromLatin1(c.name)));
    }
}

// The same scheme file replayed by the window and by velmora-cli run on the same micrograph gives
// the same table, text for text.
TEST_F(SchemeTest, TheCommandLineReplaysAsTheWindowDoes) {
    const QString scheme = file(QStringLiteral("all.sch"));
    const QString picture = file(QStringLiteral("steel.bmp"));
    QFile::copy(QString::fromStdString(velmora::test::micrograph("steel_etched_rgb24.bmp")),
                picture);
    TMDIChild* source = form->OpenImageDocument(picture, picture, false);
    settle();
    form->settings().AutoMeasureFlags = {true, true, true, true, true,  true, true,
                                         true, true, true, true, false, true};
    recordExampleSteps(scheme);

    form->mdiArea()->setActiveSubWindow(source);
    settle();
    const int before = documentCount();
    prompts.openAnswers.push_back(FileChoice{scheme, 1});
    control("TBOpenScheme")->trigger();
    settle();
    ASSERT_EQ(documentCount(), before + 3);  // two pictures and a new table
    auto* table = qobject_cast<TTableChild*>(form->CurrentTable.data());
    ASSERT_NE(table, nullptr);
    std::string windowText = table->table().caption() + "\n";
    for (int r = 0; r < table->table().rowCount(); ++r) {
        for (int c = 0; c < table->table().colCount(); ++c) {
            windowText += (c ? ";" : "") + table->table().cell(r, c);
        }
        windowText += "\n";
    }

    const std::string csv = file(QStringLiteral("run.csv")).toStdString();
    const std::string separator(1, form->decimalSeparator());
    const velmora::test::CliRun run =
        velmora::test::runCli({"run", scheme.toStdString(), picture.toStdString(), "--table", csv,
                               "--separator", separator});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // Both measure with the default calibration. The tables are named after the windows open when
    // they were made; the rest must agree.
    const std::string cliText = velmora::test::fileText(csv);
    const auto afterName = [](const std::string& text) { return text.substr(text.find(' ')); };
    EXPECT_EQ(afterName(cliText), afterName(windowText));
    EXPECT_GT(table->table().RowTotal(), 50);
}

}  // namespace
