// Image documents in the real main window: opening, the document log and its names, the undo
// ring, the scale marker and activation while a modal dialog is open.
#include <QDialog>
#include <QMdiArea>
#include <QMenu>
#include <QRegularExpression>
#include <fstream>

#include "documents/ScaleMarker.h"
#include "engine/picture/bmp_codec.h"
#include "ui_fixture.h"

namespace {

using velmora::PixelFormat;
using velmora::test::micrograph;
using velmora::test::pictureFromText;
using velmora::test::testData;
using velmora::test::textFromPicture;

class Documents : public UiTest {};

TEST_F(Documents, OpensEveryDepthWithItsStateAndFormat) {
    struct Case {
        const char* file;
        PixelFormat format;
        unsigned state;
        const char* offeredControl;  // on for this kind of picture only
    };
    const Case cases[] = {
        {"steel_etched_rgb24.bmp", PixelFormat::pf32bit, 2, "BinarizationTB"},
        {"steel_etched_gray8.bmp", PixelFormat::pf8bit, 2, "BrightnessTB"},
        {"steel_etched_grains_1bit.bmp", PixelFormat::pf1bit, 3, "ParticleInfoTB"},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromStdString(micrograph(c.file));
        prompts.openAnswers.push_back(FileChoice{path, 1});
        control("OpenTB")->trigger();
        QApplication::processEvents();
        TMDIChild* document = form->CurrentImage;
        ASSERT_NE(document, nullptr) << c.file;
        EXPECT_EQ(document->windowTitle(), path);
        EXPECT_EQ(document->picture().format(), c.format) << c.file;
        EXPECT_EQ(document->picture().width(), 800);
        EXPECT_EQ(document->State, c.state) << c.file;
        EXPECT_FALSE(document->Modified);
        EXPECT_TRUE(control(c.offeredControl)->isEnabled()) << c.file;
        EXPECT_EQ(document->Image->size(), QSize(800, 600));
        EXPECT_EQ(document->ActualWidth, 800);
        EXPECT_FLOAT_EQ(document->Zoom, 1.0f);
    }
    // The grey picture keeps the file's palette instead of being turned into colour.
    const velmora::Picture grey =
        velmora::readBmpFile(micrograph("steel_etched_gray8.bmp")).picture;
    const auto documents = form->mdiArea()->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(documents.size(), 3);
    EXPECT_EQ(static_cast<TMDIChild*>(documents[1])->picture().palette(), grey.palette());
    EXPECT_EQ(
        prompts.openRequests.front().Filter,
        QStringLiteral("Все изображения (*.bmp *.tif *.tiff *.png *.jpg *.jpeg)|*.bmp;*.tif;"
                       "*.tiff;*.png;*.jpg;*.jpeg|Рисунки BMP (*.bmp)|*.bmp|TIFF (*.tif *.tiff)|"
                       "*.tif;*.tiff|PNG (*.png)|*.png|JPEG (*.jpg *.jpeg)|*.jpg;*.jpeg"));
    EXPECT_EQ(prompts.openRequests.front().DefaultExt, QStringLiteral("bmp"));
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(Documents, NonameNumbersAndLogEntriesAreNeverReused) {
    velmora::writeBmpFile(work() / "a.bmp", pictureFromText({"#.", ".#"}));
    TMDIChild* opened = form->OpenImageDocument(file("a.bmp"), file("a.bmp"), false);
    EXPECT_EQ(opened->LogIndex, 0);

    TMDIChild* first = newDocument({"##", ".."});
    EXPECT_EQ(first->windowTitle(), QStringLiteral("NONAME0"));
    EXPECT_EQ(first->LogIndex, 1);
    TMDIChild* second = newDocument({"..", "##"});
    EXPECT_EQ(second->windowTitle(), QStringLiteral("NONAME1"));
    EXPECT_EQ(second->LogIndex, 2);

    first->Image->repaint();  // a repaint refreshes the entry
    const velmora::Picture lastShown = first->picture();
    first->close();
    QApplication::processEvents();
    TMDIChild* third = newDocument({"#.", "#."});
    EXPECT_EQ(third->windowTitle(), QStringLiteral("NONAME2"));
    EXPECT_EQ(third->LogIndex, 3);

    ASSERT_EQ(form->LogCount(), 4);
    EXPECT_FALSE(form->LogItems[1].Open);
    EXPECT_EQ(form->LogItems[1].Name, QStringLiteral("NONAME0"));
    EXPECT_EQ(form->LogItems[1].Picture, lastShown);
    for (int open : {0, 2, 3}) {
        EXPECT_TRUE(form->LogItems[open].Open) << open;
    }
    EXPECT_EQ(form->CurrentImage, third);
}

// With the file's name and the formats' names taken out, the message has no word in Latin
// letters before a bracket: a library's own English text may only follow ours, in brackets.
bool russianThroughout(QString text, const QString& path) {
    text.remove(path);
    for (const char* kind : {"BMP", "TIFF", "PNG", "JPEG"}) {
        text.remove(QLatin1String(kind));
    }
    text.remove(QRegularExpression(QStringLiteral("\\d+x\\d+")));  // a size, 800x600
    if (const qsizetype bracket = text.indexOf(QLatin1Char('(')); bracket >= 0) {
        text.truncate(bracket);
    }
    for (const QChar c : text) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))) {
            return false;
        }
    }
    return true;
}

TEST_F(Documents, AFailedOpenOpensNoWindowAndSaysWhyInRussian) {
    struct Case {
        const char* name;
        std::string source;     // a good file to take the first bytes of; empty: no file at all
        std::size_t keptBytes;  // of the source
    };
    const Case cases[] = {
        {"gone.bmp", "", 0},
        {"empty.bmp", testData("formats/im_rgb_w7.jpg"), 0},
        {"cut.bmp", micrograph("steel_etched_grains_1bit.bmp"), 30000},
        {"cut-header.bmp", micrograph("steel_etched_grains_1bit.bmp"), 20},
        {"cut.tif", micrograph("steel_etched_gray16.tif"), 180000},
        {"cut.png", testData("formats/im_rgb16_w5.png"), 150},
        {"cut.jpg", testData("formats/im_rgb_w7.jpg"), 250},
        {"cut-progressive.jpg", testData("formats/pil_RGB_progressive_w33.jpg"), 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path target = work() / c.name;
        if (!c.source.empty()) {
            std::ifstream in(c.source, std::ios::binary);
            std::string bytes(c.keptBytes, '\0');
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            ASSERT_EQ(static_cast<std::size_t>(in.gcount()), c.keptBytes);
            std::ofstream(target, std::ios::binary) << bytes;
        }
        prompts.messages.clear();
        const int logCount = form->LogCount();
        prompts.openAnswers.push_back(FileChoice{file(c.name), 1});
        control("OpenMenuItem")->trigger();
        settle();

        EXPECT_TRUE(form->mdiArea()->subWindowList().isEmpty());
        EXPECT_EQ(form->LogCount(), logCount);
        EXPECT_EQ(form->CurrentImage, nullptr);
        EXPECT_FALSE(control("CloseMenuItem")->isEnabled());  // nothing left to close
        ASSERT_EQ(prompts.messages.size(), 1);
        const QString& message = prompts.messages[0];
        EXPECT_TRUE(message.contains(file(c.name))) << message.toStdString();
        EXPECT_TRUE(russianThroughout(message, file(c.name))) << message.toStdString();
    }
}

// White pixels between black ones: a fill at white pixel k blackens that pixel alone, so every
// press is a change of its own and every undo step is told apart.
constexpr char kFillRow[] = "#.#.#.#.#.#.#.#";

std::string filledRow(int fills) {
    std::string row = kFillRow;
    for (int k = 0; k < fills; ++k) {
        row[static_cast<std::size_t>(2 * k + 1)] = '#';
    }
    return row;
}

TEST_F(Documents, SixChangesFiveUndosNewestFirst) {
    form->settings().Parameters.Color = 0;
    TMDIChild* document = newDocument({kFillRow});
    control("MenuItemFill")->trigger();
    EXPECT_FALSE(control("TBRollback")->isEnabled());
    for (int k = 0; k < 6; ++k) {
        press(document, {2 * k + 1, 0});
        ASSERT_EQ(textFromPicture(document->picture())[0], filledRow(k + 1));
    }
    EXPECT_EQ(document->UndoCount, 5);
    EXPECT_TRUE(document->Modified);
    for (int k = 5; k >= 1; --k) {
        ASSERT_TRUE(control("TBRollback")->isEnabled()) << k;
        control("TBRollback")->trigger();
        EXPECT_EQ(textFromPicture(document->picture())[0], filledRow(k));
    }
    EXPECT_EQ(document->UndoCount, 0);
    EXPECT_FALSE(control("TBRollback")->isEnabled());
    EXPECT_FALSE(control("MenuItemRollback")->isEnabled());
    EXPECT_TRUE(document->Modified);  // undo leaves the flag alone
}

TEST_F(Documents, UndoReturnsAfterTheStateChangesWithAllItsSteps) {
    form->settings().Parameters.Color = 0;
    TMDIChild* document = newDocument({kFillRow});
    control("MenuItemFill")->trigger();
    press(document, {1, 0});
    press(document, {3, 0});
    form->SetCommandState(document->State, document->Modified);  // e.g. a tool was chosen
    EXPECT_FALSE(control("MenuItemRollback")->isEnabled());
    press(document, {5, 0});
    for (int fills = 2; fills >= 0; --fills) {
        ASSERT_TRUE(control("MenuItemRollback")->isEnabled());
        control("MenuItemRollback")->trigger();
        EXPECT_EQ(textFromPicture(document->picture())[0], filledRow(fills));
    }
    EXPECT_FALSE(control("MenuItemRollback")->isEnabled());
}

TEST_F(Documents, PressesOutsideStatesTwoAndThreeTakeNoSnapshot) {
    TMDIChild* document = newDocument({"#."});
    document->State = 5;  // the new-calibration measurement owns the pointer
    press(document);
    EXPECT_EQ(document->UndoCount, 0);
    EXPECT_FALSE(document->Modified);
}

TEST_F(Documents, MarkerShowsTheDefaultCalibrationAndReachesTheLog) {
    const QString point = QString(QLatin1Char(form->decimalSeparator()));
    TMDIChild* document = newDocument(std::vector<std::string>(60, std::string(200, '.')));
    EXPECT_EQ(form->MarkerText, QStringLiteral("32") + point + QStringLiteral("00 мм."));
    EXPECT_FALSE(document->MarkerVisible);
    EXPECT_FALSE(document->MarkerImage->isVisible());

    const velmora::Picture& marker = document->MarkerPicture;
    ASSERT_EQ(marker.width(), 130);
    ASSERT_EQ(marker.height(), 41);
    for (int x = 10; x <= 120; ++x) {
        EXPECT_EQ(marker.pixel(x, 31), velmora::kBlack) << x;
    }
    for (int y = 26; y < 36; ++y) {
        EXPECT_EQ(marker.pixel(10, y), velmora::kBlack) << y;
        EXPECT_EQ(marker.pixel(120, y), velmora::kBlack) << y;
    }
    EXPECT_EQ(marker.pixel(0, 0), velmora::kWhite);
    EXPECT_EQ(marker.pixel(5, 31), velmora::kWhite);
    int textPixels = 0;
    for (int y = 10; y < 25; ++y) {
        for (int x = 0; x < 130; ++x) {
            textPixels += marker.pixel(x, y) == velmora::kBlack;
        }
    }
    EXPECT_GT(textPixels, 20);

    control("MarkerTB")->trigger();
    EXPECT_TRUE(document->MarkerVisible);
    EXPECT_TRUE(control("MenuItemMarker")->isChecked());
    EXPECT_EQ(document->MarkerImage->geometry(), QRect(70, 19, 130, 41));
    document->Image->repaint();
    const velmora::Picture& logged = form->LogItems[document->LogIndex].Picture;
    ASSERT_EQ(logged.width(), 200);
    ASSERT_EQ(logged.height(), 60);
    EXPECT_EQ(logged.pixel(70 + 10, 19 + 31), velmora::kBlack);
    EXPECT_TRUE(document->picture().pixel(80, 50) == velmora::kWhite);  // the document is clean

    control("MenuItemMarker")->trigger();
    EXPECT_FALSE(document->MarkerVisible);
    EXPECT_FALSE(control("MarkerTB")->isChecked());
    document->Image->repaint();
    EXPECT_EQ(form->LogItems[document->LogIndex].Picture, document->picture());
}

TEST(MarkerText, LengthOfTheBarWithTheUnitOfTheRate) {
    struct Case {
        float xValue;
        float xRate;
        char separator;
        const char* text;
    };
    const Case cases[] = {
        {0.290947f, 1.0f, ',', "32,00 мм."},
        {0.290947f, 1.0f, '.', "32.00 мм."},
        {0.2252f, 0.001f, ',', "24,77 мкм."},  // 24.772, the micrographs' own scale
        {0.125f, 1.0f, '.', "13.75 мм."},
        {1.0f, 7.0f, ',', "110,00 ."},  // a rate of no unit leaves the name empty
    };
    for (const Case& c : cases) {
        velmora::TTariration tariration;
        tariration.XValue = c.xValue;
        tariration.XRate = c.xRate;
        EXPECT_EQ(markerText(tariration, c.separator), QString::fromUtf8(c.text)) << c.text;
    }
}

TEST_F(Documents, MarkerFollowsTheActivatedDocument) {
    TMDIChild* first = newDocument({"#"});
    control("MarkerTB")->trigger();
    TMDIChild* second = newDocument({"."});
    EXPECT_FALSE(control("MarkerTB")->isChecked());
    form->mdiArea()->setActiveSubWindow(first);
    QApplication::processEvents();
    EXPECT_EQ(form->CurrentImage, first);
    EXPECT_TRUE(control("MarkerTB")->isChecked());
    EXPECT_FALSE(second->MarkerVisible);
}

TEST_F(Documents, ResultOfAModalDialogBecomesCurrentWhenTheDialogCloses) {
    TMDIChild* input = newDocument({"#."});
    TMDIChild* result = nullptr;
    QDialog dialog(form.get());
    whenModal([&](QWidget*) {
        result = form->NewImageDocument(pictureFromText({".#"}), form->NonameCaption(), true);
        QApplication::processEvents();
        EXPECT_EQ(form->CurrentImage, input);  // the dialog still works on its input
        dialog.accept();
    });
    dialog.exec();
    QApplication::processEvents();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(form->CurrentImage, result);
    EXPECT_EQ(result->State, 3u);
    EXPECT_TRUE(control("SaveTB")->isEnabled());  // the result came in modified
}

TEST_F(Documents, WindowMenuListsTheOpenDocuments) {
    TMDIChild* first = newDocument({"#"});
    newDocument({"."});
    QMenu* menu = control("WindowMenuItem")->menu();
    ASSERT_NE(menu, nullptr);
    for (int pass = 0; pass < 2; ++pass) {  // the list is rebuilt, not appended to
        emit menu->aboutToShow();
    }
    QStringList captions;
    QAction* firstItem = nullptr;
    for (QAction* item : menu->actions()) {
        captions << item->text();
        if (item->text().endsWith(first->windowTitle())) {
            firstItem = item;
            EXPECT_FALSE(item->isChecked());
        }
    }
    EXPECT_EQ(captions, QStringList({QStringLiteral("Расположить &каскадом"),
                                     QStringLiteral("Расположить &горизонтально"),
                                     QStringLiteral("Расположить &вертикально"),
                                     QStringLiteral("&Минимизировать"),
                                     QStringLiteral("&Упорядочить"), QString(),
                                     QStringLiteral("&1 NONAME-1"), QStringLiteral("&2 NONAME0")}));
    ASSERT_NE(firstItem, nullptr);
    firstItem->trigger();
    QApplication::processEvents();
    EXPECT_EQ(form->CurrentImage, first);
}

TEST_F(Documents, CloseCommandClosesTheCurrentImage) {
    newDocument({"#"});
    EXPECT_TRUE(control("CloseMenuItem")->isEnabled());
    control("CloseMenuItem")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(form->mdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(form->CurrentImage, nullptr);
    EXPECT_FALSE(control("CloseMenuItem")->isEnabled());  // back to state 0
}

}  // namespace
