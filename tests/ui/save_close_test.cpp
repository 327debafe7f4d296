// Save, Save As, the close prompt and the exit sequence, against real files in the working
// directory.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QMdiArea>
#include <fstream>
#include <sstream>

#include "engine/formats/image_file.h"
#include "engine/picture/bmp_codec.h"
#include "ui_fixture.h"

namespace {

using velmora::PixelFormat;
using velmora::test::pictureFromText;
using velmora::test::textFromPicture;

const std::vector<std::string> kRows = {"#..#", ".##.", "#..#"};

class SaveAndClose : public UiTest {
protected:
    TMDIChild* openFixture(const char* name, PixelFormat format) {
        velmora::writeBmpFile(work() / name, pictureFromText(kRows, format));
        TMDIChild* document = form->OpenImageDocument(file(name), file(name), false);
        QApplication::processEvents();
        return document;
    }
};

TEST_F(SaveAndClose, SaveOnAnOpenedFileWritesItAtOnce) {
    TMDIChild* document = openFixture("open.bmp", PixelFormat::pf8bit);
    const velmora::Picture original = document->picture();
    EXPECT_FALSE(control("SaveTB")->isEnabled());
    stroke(document, {1, 0}, {2, 0});
    ASSERT_TRUE(document->Modified);
    ASSERT_NE(document->picture(), original);
    // Save follows the stroke at once, not only when the user switches windows.
    EXPECT_TRUE(control("SaveTB")->isEnabled());
    EXPECT_TRUE(control("SaveMenuItem")->isEnabled());
    control("SaveTB")->trigger();
    EXPECT_TRUE(prompts.saveRequests.empty());
    EXPECT_FALSE(document->Modified);
    EXPECT_FALSE(control("SaveTB")->isEnabled());
    const velmora::Picture written = velmora::readBmpFile(work() / "open.bmp").picture;
    EXPECT_EQ(written.format(), PixelFormat::pf8bit);  // in the picture's own format
    EXPECT_EQ(written, document->picture());
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(SaveAndClose, AFileTypeOfFewerColoursGetsAConvertedCopyAndTheDocumentStaysAsItWas) {
    form->settings().Parameters.ImagesPath = dir.path().toStdString();
    struct Case {
        const char* name;
        PixelFormat format;  // the document's picture
        int fileType;        // chosen in the dialog
        PixelFormat written;
        bool copy;  // fewer colours: a copy, said, and the document stays unsaved
    };
    const Case cases[] = {
        {"mono.png", PixelFormat::pf32bit, 3, PixelFormat::pf1bit, true},
        {"mono.bmp", PixelFormat::pf32bit, 3, PixelFormat::pf1bit, true},
        {"colours256.bmp", PixelFormat::pf32bit, 2, PixelFormat::pf8bit, true},
        {"grey-mono.tif", PixelFormat::pf8bit, 3, PixelFormat::pf1bit, true},
        {"grey-wide.bmp", PixelFormat::pf8bit, 1, PixelFormat::pf32bit, false},
        {"binary-8.bmp", PixelFormat::pf1bit, 2, PixelFormat::pf8bit, false},
        {"colour.bmp", PixelFormat::pf32bit, 1, PixelFormat::pf32bit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.messages.clear();
        TMDIChild* document = newDocument(kRows, c.format, true);
        const velmora::Picture original = document->picture();
        const QString caption = document->windowTitle();
        prompts.saveAnswers.push_back(FileChoice{file(c.name), c.fileType});
        control("SaveAsMenuItem")->trigger();

        const velmora::Picture written = velmora::readImageFile(work() / c.name).picture;
        EXPECT_EQ(written.format(), c.written);
        EXPECT_EQ(textFromPicture(written), kRows);
        EXPECT_EQ(document->picture(), original);  // never converted in the window
        EXPECT_EQ(document->State, c.format == PixelFormat::pf1bit ? 3u : 2u);
        if (c.copy) {
            ASSERT_EQ(prompts.messages.size(), 1);
            EXPECT_TRUE(prompts.messages[0].startsWith(QStringLiteral("В файл ") + file(c.name)))
                << prompts.messages[0].toStdString();
            EXPECT_TRUE(prompts.messages[0].contains(QStringLiteral("не изменен и не сохранен")));
            EXPECT_EQ(document->windowTitle(), caption);
            EXPECT_TRUE(document->Modified);
        } else {
            EXPECT_TRUE(prompts.messages.isEmpty());
            EXPECT_EQ(document->windowTitle(), file(c.name));
            EXPECT_FALSE(document->Modified);
        }
    }
}

TEST_F(SaveAndClose, SaveThroughTheDialogPresetsTheTypeFromThePicture) {
    form->settings().Parameters.ImagesPath = dir.path().toStdString();
    TMDIChild* document = newDocument(kRows, PixelFormat::pf32bit, true);
    prompts.saveAnswers.push_back(FileChoice{file("kept.bmp"), 1});
    control("SaveMenuItem")->trigger();

    ASSERT_EQ(prompts.saveRequests.size(), 1u);
    const FileDialogRequest& request = prompts.saveRequests[0];
    EXPECT_EQ(request.FilterIndex, 1);  // preset from the picture's format
    EXPECT_EQ(request.InitialDir, dir.path());
    EXPECT_EQ(request.DefaultExt, QStringLiteral("bmp"));
    EXPECT_EQ(request.Filter,
              QStringLiteral("Цветной BMP, 32 бита (*.bmp)|*.bmp|BMP с палитрой, 8 бит "
                             "(*.bmp)|*.bmp|Черно-белый BMP, 1 бит (*.bmp)|*.bmp|"
                             "PNG (*.png)|*.png|TIFF (*.tif)|*.tif"));
    EXPECT_EQ(document->windowTitle(), file("kept.bmp"));
    EXPECT_FALSE(document->Modified);
    EXPECT_EQ(velmora::readBmpFile(work() / "kept.bmp").picture, document->picture());
}

TEST_F(SaveAndClose, SaveDialogPresetFollowsTheFormatAndCancelChangesNothing) {
    for (auto [format, index] :
         {std::pair{PixelFormat::pf32bit, 1}, std::pair{PixelFormat::pf8bit, 2},
          std::pair{PixelFormat::pf1bit, 3}}) {
        TMDIChild* document = newDocument(kRows, format, true);
        prompts.saveAnswers.push_back(std::nullopt);
        control("SaveAsMenuItem")->trigger();
        EXPECT_EQ(prompts.saveRequests.back().FilterIndex, index);
        EXPECT_EQ(document->picture().format(), format);
        EXPECT_TRUE(document->Modified);
        EXPECT_TRUE(document->windowTitle().startsWith(QStringLiteral("NONAME")));
    }
}

// Makes every write into the working directory fail while it lives: a read-only folder stops
// everybody but root, the file size limit stops root too.
class WriteFailure {
public:
    explicit WriteFailure(const QString& folder) : folder_(folder.toLocal8Bit()) {
        ::chmod(folder_.constData(), 0555);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit small = old_;
        small.rlim_cur = 1000;
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~WriteFailure() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, previous_);
        ::chmod(folder_.constData(), 0755);
    }

private:
    QByteArray folder_;
    rlimit old_{};
    sighandler_t previous_ = SIG_DFL;
};

// A picture bigger than the limit above, so a write must fail on the way.
velmora::Picture bigPicture() {
    return pictureFromText(std::vector<std::string>(200, std::string(200, '#')));
}

TEST_F(SaveAndClose, AFailedSaveKeepsTheOldFileAndTheDocumentState) {
    TMDIChild* document = openFixture("kept.bmp", PixelFormat::pf1bit);
    const std::string before = bytesOf(work() / "kept.bmp");
    document->picture() = bigPicture();
    document->SetModified(true);
    ASSERT_TRUE(control("SaveMenuItem")->isEnabled());
    {
        WriteFailure failure(dir.path());
        control("SaveMenuItem")->trigger();
    }
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].contains(QStringLiteral("kept.bmp")));
    EXPECT_EQ(bytesOf(work() / "kept.bmp"), before);
    EXPECT_TRUE(document->Modified);
    EXPECT_EQ(document->windowTitle(), file("kept.bmp"));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("kept.bmp"), QStringLiteral("Tarirations.ini"),
                           QStringLiteral("ZUN.ini")}));
}

TEST_F(SaveAndClose, AFailedSaveThroughTheDialogChangesNothing) {
    TMDIChild* document = form->NewImageDocument(bigPicture(), form->NonameCaption(), true);
    const velmora::Picture original = document->picture();
    const QString caption = document->windowTitle();
    prompts.saveAnswers.push_back(FileChoice{file("new.bmp"), 2});
    {
        WriteFailure failure(dir.path());
        control("SaveAsMenuItem")->trigger();
    }
    EXPECT_EQ(prompts.messages.size(), 1);
    EXPECT_FALSE(QFile::exists(file("new.bmp")));
    EXPECT_EQ(document->picture(), original);
    EXPECT_EQ(document->windowTitle(), caption);
    EXPECT_TRUE(document->Modified);
}

TEST_F(SaveAndClose, AFailedSaveFromTheClosePromptKeepsTheWindow) {
    QPointer<TMDIChild> document =
        form->NewImageDocument(bigPicture(), form->NonameCaption(), true);
    prompts.answers.push_back(Prompts::Answer::Yes);
    prompts.saveAnswers.push_back(FileChoice{file("lost.bmp"), 1});
    {
        WriteFailure failure(dir.path());
        EXPECT_FALSE(form->close());  // the exit stops with it
    }
    settle();
    EXPECT_FALSE(document.isNull());
    EXPECT_TRUE(form->LogItems[document->LogIndex].Open);
    EXPECT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(form->isVisible());
    prompts.answers.push_back(Prompts::Answer::No);
}

TEST_F(SaveAndClose, ClosePromptAnswers) {
    struct Case {
        const char* name;
        Prompts::Answer answer;
        std::optional<FileChoice> saveAs;  // the save dialog's answer after Yes
        bool closes;
        bool written;
    };
    const Case cases[] = {
        {"yes", Prompts::Answer::Yes, FileChoice{{}, 1}, true, true},
        // The user wanted the picture kept: a cancelled save dialog keeps the window.
        {"yes-cancelled", Prompts::Answer::Yes, std::nullopt, false, false},
        {"no", Prompts::Answer::No, std::nullopt, true, false},
        {"cancel", Prompts::Answer::Cancel, std::nullopt, false, false},
        // Only a monochrome copy reached the file: the colour picture is not saved, and stays.
        {"yes-mono", Prompts::Answer::Yes, FileChoice{{}, 3}, false, true},
    };
    for (const Case& c : cases) {
        const QString target = file(QLatin1String(c.name) + QStringLiteral(".bmp"));
        TMDIChild* document = newDocument(kRows, PixelFormat::pf32bit, true);
        const QString caption = document->windowTitle();
        prompts.answers.push_back(c.answer);
        if (c.answer == Prompts::Answer::Yes) {
            std::optional<FileChoice> answer = c.saveAs;
            if (answer) {
                answer->Path = target;
            }
            prompts.saveAnswers.push_back(answer);
        }
        const int logIndex = document->LogIndex;
        QPointer<TMDIChild> watch(document);
        document->close();
        settle();

        ASSERT_FALSE(prompts.questions.isEmpty());
        EXPECT_EQ(prompts.questions.last(), caption + QStringLiteral(" не сохранен. Сохранить?"));
        EXPECT_EQ(watch.isNull(), c.closes) << c.name;
        EXPECT_EQ(form->LogItems[logIndex].Open, !c.closes) << c.name;
        EXPECT_EQ(QFile::exists(target), c.written) << c.name;
        if (!c.closes) {
            EXPECT_TRUE(form->CloseCancelled);
            prompts.answers.push_back(Prompts::Answer::No);
            document->close();
            QApplication::processEvents();
        }
    }
    EXPECT_EQ(prompts.messages.size(), 1);  // the monochrome copy's note
}

TEST_F(SaveAndClose, ExitStopsWhenTheSaveDialogOfTheClosePromptIsCancelled) {
    const std::string zunBefore = bytesOf(work() / "ZUN.ini");
    form->settings().Parameters.CaptureWidth = 640;
    QPointer<TMDIChild> kept = newDocument(kRows, PixelFormat::pf32bit, true);
    QPointer<TMDIChild> later = newDocument(kRows, PixelFormat::pf32bit, true);
    prompts.answers = {Prompts::Answer::Yes};
    prompts.saveAnswers = {std::nullopt};

    EXPECT_FALSE(form->close());
    settle();
    EXPECT_TRUE(form->CloseCancelled);
    EXPECT_TRUE(form->isVisible());
    ASSERT_FALSE(kept.isNull());
    EXPECT_TRUE(kept->Modified);
    EXPECT_TRUE(form->LogItems[kept->LogIndex].Open);
    EXPECT_FALSE(later.isNull());  // not even asked: the exit stopped at the first
    EXPECT_EQ(prompts.questions.size(), 1);
    EXPECT_EQ(bytesOf(work() / "ZUN.ini"), zunBefore);
}

TEST_F(SaveAndClose, SaveBackToA24BitFileKeeps24Bits) {
    const std::filesystem::path source = velmora::test::micrograph("steel_etched_rgb24.bmp");
    std::filesystem::copy_file(source, work() / "steel.bmp");
    TMDIChild* document = form->OpenImageDocument(file("steel.bmp"), file("steel.bmp"), false);
    ASSERT_EQ(document->picture().format(), PixelFormat::pf32bit);
    document->picture().setPixel32(3, 2, velmora::makeRgb(1, 2, 3));  // as a pen would
    document->SetModified(true);
    control("SaveMenuItem")->trigger();

    EXPECT_TRUE(prompts.saveRequests.empty());
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_FALSE(document->Modified);
    const velmora::BmpImage written = velmora::readBmpFile(work() / "steel.bmp");
    EXPECT_EQ(written.info.bitsPerPixel, 24);
    EXPECT_EQ(std::filesystem::file_size(work() / "steel.bmp"), std::filesystem::file_size(source));
    EXPECT_EQ(written.picture, document->picture());
    EXPECT_EQ(written.picture.pixel32(3, 2), velmora::makeRgb(1, 2, 3));

    // Saved to a new file as 32 bits, the document's file is a 32-bit one from then on.
    prompts.saveAnswers.push_back(FileChoice{file("copy.bmp"), 1});
    control("SaveAsMenuItem")->trigger();
    control("SaveMenuItem")->setEnabled(true);
    control("SaveMenuItem")->trigger();
    EXPECT_EQ(velmora::readBmpFile(work() / "copy.bmp").info.bitsPerPixel, 32);
}

TEST_F(SaveAndClose, UnmodifiedDocumentClosesWithoutAsking) {
    TMDIChild* document = newDocument(kRows);
    document->close();
    QApplication::processEvents();
    EXPECT_TRUE(prompts.questions.isEmpty());
    EXPECT_TRUE(form->mdiArea()->subWindowList().isEmpty());
}

TEST_F(SaveAndClose, ExitRefusedByCancelKeepsTheRestOpenAndTheSettingsUnwritten) {
    const std::string zunBefore = bytesOf(work() / "ZUN.ini");
    form->settings().Parameters.CaptureWidth = 640;
    QPointer<TMDIChild> a = newDocument(kRows);
    QPointer<TMDIChild> b = newDocument(kRows, PixelFormat::pf32bit, true);
    QPointer<TMDIChild> c = newDocument(kRows, PixelFormat::pf32bit, true);
    // Activation order is a, c, b: the exit asks in that order and stops at b.
    form->mdiArea()->setActiveSubWindow(c);
    form->mdiArea()->setActiveSubWindow(b);
    QApplication::processEvents();
    prompts.answers = {Prompts::Answer::No, Prompts::Answer::Cancel};

    EXPECT_FALSE(form->close());
    settle();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(c.isNull());  // answered No
    EXPECT_FALSE(b.isNull());
    EXPECT_EQ(prompts.questions.size(), 2);
    EXPECT_EQ(bytesOf(work() / "ZUN.ini"), zunBefore);

    // Asked again, the remaining document closes and the exit goes through.
    prompts.answers = {Prompts::Answer::No};
    EXPECT_TRUE(form->close());
    EXPECT_NE(bytesOf(work() / "ZUN.ini").find("CaptureWidth=640"), std::string::npos);
}

}  // namespace
