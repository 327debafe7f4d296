// TIFF, PNG and JPEG pictures in the window: opened through the dialog, saved as PNG or TIFF, and
// Save on a picture opened from one of them, which writes BMP beside it only after asking.
#include <QMdiArea>
#include <fstream>
#include <sstream>

#include "engine/formats/image_file.h"
#include "engine/picture/bmp_codec.h"
#include "ui_fixture.h"

namespace {

using velmora::ImageFileKind;
using velmora::PixelFormat;
using velmora::test::pictureFromText;
using velmora::test::textFromPicture;

class PictureFormats : public UiTest {
protected:
    // A fixture copied into the working directory, opened as the open command opens it.
    TMDIChild* openCopy(const std::string& fixture) {
        const std::filesystem::path target = work() / fixture;
        std::filesystem::copy_file(velmora::test::testData("formats/" + fixture), target,
                                   std::filesystem::copy_options::overwrite_existing);
        prompts.openAnswers.push_back(FileChoice{QString::fromStdString(target.string()), 1});
        control("OpenTB")->trigger();
        QApplication::processEvents();
        return form->CurrentImage;
    }

    // Marked modified as a change of pixels marks it: Save is offered at once.
    void touch(TMDIChild* document) { document->SetModified(true); }
};

TEST_F(PictureFormats, OpensEachFormatAsTheMatchingPicture) {
    const struct {
        const char* file;
        PixelFormat format;
        unsigned state;
    } cases[] = {
        {"im_bilevel_g4_w33.tif", PixelFormat::pf1bit, 3},
        {"pil_gray12in16_w7.tif", PixelFormat::pf8bit, 2},
        {"im_rgb16_w5.png", PixelFormat::pf32bit, 2},
        {"pil_RGB_progressive_w33.jpg", PixelFormat::pf32bit, 2},
        {"pil_L_w7.jpg", PixelFormat::pf8bit, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TMDIChild* document = openCopy(c.file);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->windowTitle(), file(c.file));
        EXPECT_EQ(document->picture(), velmora::readImageFile(work() / c.file).picture);
        EXPECT_EQ(document->picture().format(), c.format);
        EXPECT_EQ(document->State, c.state);
        EXPECT_FALSE(document->Modified);
    }
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join('\n').toStdString();
}

TEST_F(PictureFormats, DamagedFileOpensNoWindowAndGivesAMessage) {
    EXPECT_EQ(openCopy("broken_tiff_strip_past_end.tif"), nullptr);
    EXPECT_TRUE(form->mdiArea()->subWindowList().isEmpty());
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].contains(QStringLiteral("не читается как рисунок TIFF")))
        << prompts.messages[0].toStdString();
}

TEST_F(PictureFormats, MultiPageCaptionNotesThePagesAndSaveDropsTheNote) {
    TMDIChild* document = openCopy("im_two_pages_w7.tif");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->windowTitle(), file("im_two_pages_w7.tif") + " (страница 1 из 2)");
    EXPECT_EQ(document->picture().width(), 7);
    touch(document);
    prompts.answers.push_back(Prompts::Answer::Yes);
    control("SaveTB")->trigger();
    EXPECT_EQ(document->windowTitle(), file("im_two_pages_w7.bmp"));
    EXPECT_EQ(velmora::readBmpFile(work() / "im_two_pages_w7.bmp").picture, document->picture());
}

// The question's three answers on a JPEG: nothing written, the dialog, or BMP beside it; the
// JPEG itself is never touched.
TEST_F(PictureFormats, SaveOnAJpegAsksBeforeWritingBmpBesideIt) {
    TMDIChild* document = openCopy("im_rgb_w7.jpg");
    ASSERT_NE(document, nullptr);
    const std::string jpeg = bytesOf(work() / "im_rgb_w7.jpg");
    touch(document);

    prompts.answers.push_back(Prompts::Answer::Cancel);
    control("SaveTB")->trigger();
    ASSERT_EQ(prompts.questions.size(), 1);
    EXPECT_EQ(prompts.questions[0], "Рисунок открыт из файла JPEG " + file("im_rgb_w7.jpg") +
                                        ". Записать его в файл BMP " + file("im_rgb_w7.bmp") +
                                        " рядом с ним? «Нет» — выбрать имя и тип файла.");
    EXPECT_TRUE(prompts.saveRequests.empty());
    EXPECT_TRUE(document->Modified);
    EXPECT_FALSE(std::filesystem::exists(work() / "im_rgb_w7.bmp"));

    prompts.answers.push_back(Prompts::Answer::No);
    prompts.saveAnswers.push_back(std::nullopt);
    control("SaveTB")->trigger();
    ASSERT_EQ(prompts.saveRequests.size(), 1u);
    EXPECT_EQ(prompts.saveRequests[0].FilterIndex, 1);
    EXPECT_TRUE(document->Modified);

    // A BMP of that name already there is named in the question before it is replaced.
    velmora::writeBmpFile(work() / "im_rgb_w7.bmp", pictureFromText({"#"}));
    prompts.answers.push_back(Prompts::Answer::Yes);
    control("SaveTB")->trigger();
    ASSERT_EQ(prompts.questions.size(), 3);
    EXPECT_TRUE(prompts.questions[2].contains(
        QStringLiteral(" Файл %1 уже есть, он будет заменен.").arg(file("im_rgb_w7.bmp"))));
    EXPECT_FALSE(document->Modified);
    EXPECT_EQ(document->windowTitle(), file("im_rgb_w7.bmp"));
    EXPECT_EQ(velmora::readBmpFile(work() / "im_rgb_w7.bmp").picture, document->picture());
    EXPECT_EQ(bytesOf(work() / "im_rgb_w7.jpg"), jpeg);

    // From now on the document is a BMP file: Save writes it without asking.
    touch(document);
    control("SaveTB")->trigger();
    EXPECT_EQ(prompts.questions.size(), 3);
    EXPECT_FALSE(document->Modified);
}

TEST_F(PictureFormats, CloseWithYesKeepsTheWindowWhenTheQuestionIsCancelled) {
    TMDIChild* document = openCopy("pil_L_w7.png");
    ASSERT_NE(document, nullptr);
    touch(document);
    prompts.answers.push_back(Prompts::Answer::Yes);     // save before closing
    prompts.answers.push_back(Prompts::Answer::Cancel);  // but not as BMP beside it
    document->close();
    QApplication::processEvents();
    EXPECT_EQ(form->mdiArea()->subWindowList().size(), 1);
    EXPECT_TRUE(document->Modified);
    EXPECT_EQ(prompts.questions.size(), 2);
}

TEST_F(PictureFormats, SaveAsPngOrTiffKeepsThePictureAndSaveThenWritesTheSameFormat) {
    const std::vector<std::string> rows = {"#..#.", ".##..", "#...#"};
    const struct {
        int index;
        const char* chosen;  // as the dialog returns it, default suffix included
        const char* written;
        ImageFileKind kind;
    } cases[] = {
        {4, "binary.bmp", "binary.png", ImageFileKind::png},
        {5, "binary", "binary.tif", ImageFileKind::tiff},
        {5, "named.TIFF", "named.TIFF", ImageFileKind::tiff},
        {3, "typed.png", "typed.png", ImageFileKind::png},      // the name asked for PNG
        {3, "photo.jpg", "photo.jpg.bmp", ImageFileKind::bmp},  // never BMP under a JPEG name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        TMDIChild* document = newDocument(rows, PixelFormat::pf1bit, true);
        prompts.saveAnswers.push_back(FileChoice{file(c.chosen), c.index});
        control("SaveAsMenuItem")->trigger();
        EXPECT_EQ(prompts.saveRequests.back().Filter, kSavePictureFilter);
        EXPECT_EQ(document->windowTitle(), file(c.written));
        EXPECT_FALSE(document->Modified);
        const velmora::DecodedImage written = velmora::readImageFile(work() / c.written);
        EXPECT_EQ(written.info.kind, c.kind);
        EXPECT_EQ(written.picture.format(), PixelFormat::pf1bit);
        EXPECT_EQ(textFromPicture(written.picture), rows);

        // A file this document wrote loses nothing when written again in its format.
        document->picture().setIndex(4, 0, 0);
        touch(document);
        const std::size_t questions = prompts.questions.size();
        control("SaveTB")->trigger();
        EXPECT_EQ(prompts.questions.size(), questions);
        EXPECT_FALSE(document->Modified);
        const velmora::DecodedImage again = velmora::readImageFile(work() / c.written);
        EXPECT_EQ(again.info.kind, c.kind);
        EXPECT_EQ(textFromPicture(again.picture)[0], "#..##");
    }
    EXPECT_FALSE(std::filesystem::exists(work() / "binary.bmp"));
}

}  // namespace
