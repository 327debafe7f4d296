// The capture window driven as the user drives it, with the real GStreamer pipelines of the
// test-pattern camera: where the camera is found, what the preview shows, saving a frame as a
// document, the one-window rule, the window's size, no camera at all, a stream that ends, the
// three settings dialogs, and windows opened and closed without leaving threads behind.
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>

#include "capture/CaptureCommands.h"
#include "capture/TableCapture.h"
#include "engine/capture/gst_capture.h"
#include "engine/picture/bmp_codec.h"
#include "process_counts.h"
#include "ui_fixture.h"

namespace {

using velmora::Rgb;
using velmora::test::openFileCount;
using velmora::test::openFileCountOnceSettled;
using velmora::test::threadCount;
using velmora::test::threadCountOnceSettled;

// 8 × 8 squares, red where the square's column and row add up to an even number.
Rgb checkers8(int x, int y) {
    return (x / 8 + y / 8) % 2 ? 0x00FF00u : 0xFF0000u;
}

class CaptureTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        commands = form->findChild<CaptureCommands*>();
        ASSERT_NE(commands, nullptr);
    }

    // Only the test camera, so that a camera on the machine does not shift the indices.
    void useCamera(const char* camera, const char* index = "0") {
        commands->setDriverFactory([camera = std::string(camera), index = std::string(index)] {
            velmora::GstCaptureOptions options;
            options.RealDevices = false;
            if (!camera.empty()) {
                options.TestCamera = velmora::parseTestCamera(camera.c_str(), index.c_str());
            }
            return velmora::makeGstCaptureDrivers(options);
        });
    }

    TTableCapture* capture() const { return qobject_cast<TTableCapture*>(form->CaptureWindow); }

    QList<TTableCapture*> captureWindows() const {
        return form->mdiArea()->findChildren<TTableCapture*>();
    }

    // Waits until the preview shows a frame that arrived after the call.
    const velmora::CaptureFrame* nextShownFrame() {
        TCapturePreview* preview = capture()->previewArea();
        const std::uint64_t before = preview->frame() ? preview->frame()->Sequence : 0;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return preview->frame() && preview->frame()->Sequence > before; }, 5000));
        QApplication::processEvents();
        return preview->frame();
    }

    QImage shownPicture() { return capture()->previewArea()->grab().toImage(); }

    bool stateIsCapture() const {
        return control("StopCaptureTB")->isEnabled() && !control("NewTB")->isEnabled() &&
               control("CapParamsMenuItem")->isEnabled();
    }

    CaptureCommands* commands = nullptr;
};

TEST_F(CaptureTest, CameraAtIndexThreeIsPreviewedAndItsFrameOpensAsADocument) {
    useCamera("checkers-8", "3");
    form->settings().Parameters.CaptureWidth = 660;
    form->settings().Parameters.CaptureHeight = 500;
    control("NewTB")->trigger();
    settle();

    ASSERT_NE(capture(), nullptr);
    EXPECT_TRUE(form->CaptureOpen);
    EXPECT_EQ(capture()->windowTitle(), "Захват видео");
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join('|').toStdString();
    EXPECT_EQ(commands->driverDescription(), "Тестовая камера: checkers-8");
    EXPECT_TRUE(stateIsCapture());
    for (const char* name : {"SourceMenuItem", "FormatMenuItem", "DisplayMenuItem"}) {
        EXPECT_TRUE(control(name)->isEnabled()) << name;
    }

    // The preview shows the pattern scaled into the area: the middle of each square has its
    // colour.
    ASSERT_NE(nextShownFrame(), nullptr);
    const QImage shown = shownPicture();
    const QSize area = capture()->previewArea()->size();
    const QSize picture = QSize(640, 480).scaled(area, Qt::KeepAspectRatio);
    const double scale = picture.width() / 640.0;
    const QPoint offset((area.width() - picture.width()) / 2,
                        (area.height() - picture.height()) / 2);
    int wrong = 0;
    for (int y = 4; y < 480; y += 40) {
        for (int x = 4; x < 640; x += 24) {
            const QPoint at = offset + QPoint(int(x * scale + 0.5), int(y * scale + 0.5));
            wrong += (shown.pixel(at) & 0xFFFFFF) != checkers8(x, y);
        }
    }
    EXPECT_EQ(wrong, 0);

    const QString path = file("frame.bmp");
    prompts.saveAnswers.push_back(FileChoice{path, 2});  // the 8-bit type: still 32 bits written
    control("StopCaptureTB")->trigger();
    settle();

    ASSERT_EQ(prompts.saveRequests.size(), 1u);
    EXPECT_EQ(prompts.saveRequests[0].Filter, kSavePictureFilter);
    EXPECT_EQ(prompts.saveRequests[0].DefaultExt, "bmp");
    EXPECT_TRUE(captureWindows().isEmpty());
    EXPECT_FALSE(form->CaptureOpen);
    EXPECT_EQ(form->CaptureWindow, nullptr);

    EXPECT_EQ(velmora::readBmpFile(path.toStdString()).info.bitsPerPixel, 32);
    TMDIChild* document = form->currentImage();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->windowTitle(), path);
    EXPECT_EQ(document->State, 2u);
    EXPECT_FALSE(document->Modified);
    const velmora::Picture& grabbed = document->picture();
    ASSERT_EQ(grabbed.format(), velmora::PixelFormat::pf32bit);
    ASSERT_EQ(grabbed.width(), 640);
    ASSERT_EQ(grabbed.height(), 480);
    wrong = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            wrong += grabbed.pixel32(x, y) != checkers8(x, y);
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(control("BinarizationTB")->isEnabled());  // state 2
}

TEST_F(CaptureTest, SecondNewShowsTheMessageOnceAndKeepsTheFirstWindow) {
    useCamera("smpte");
    control("NewMenuItem")->trigger();
    settle();
    TTableCapture* first = capture();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(control("NewMenuItem")->isEnabled());

    newDocument({"#."});  // New is offered again with another window active
    ASSERT_TRUE(control("NewMenuItem")->isEnabled());
    control("NewMenuItem")->trigger();
    settle();

    EXPECT_EQ(prompts.messages, QStringList{"Уже есть одно окно захвата"});
    EXPECT_EQ(captureWindows(), QList<TTableCapture*>{first});
    EXPECT_EQ(capture(), first);
    EXPECT_NE(nextShownFrame(), nullptr);  // still streaming
}

TEST_F(CaptureTest, CancellingTheSaveDialogKeepsThePreviewRunning) {
    useCamera("ball");
    control("NewTB")->trigger();
    settle();
    ASSERT_NE(nextShownFrame(), nullptr);
    const int documents = form->LogCount();

    prompts.saveAnswers.push_back(std::nullopt);
    control("StopCaptureMenuItem")->trigger();
    settle();

    EXPECT_EQ(prompts.saveRequests.size(), 1u);
    ASSERT_NE(capture(), nullptr);
    EXPECT_TRUE(form->CaptureOpen);
    EXPECT_TRUE(stateIsCapture());
    EXPECT_EQ(form->LogCount(), documents);
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.bmp"}).isEmpty());
    const std::uint64_t before = capture()->previewArea()->frame()->Sequence;
    ASSERT_NE(nextShownFrame(), nullptr);
    EXPECT_GT(capture()->previewArea()->frame()->Sequence, before);
}

TEST_F(CaptureTest, ThePreviewFillsTheWindowAsItIsResized) {
    useCamera("smpte");
    form->settings().Parameters.CaptureWidth = 300;
    form->settings().Parameters.CaptureHeight = 200;
    control("NewTB")->trigger();
    settle();
    ASSERT_NE(capture(), nullptr);
    EXPECT_EQ(capture()->size(), QSize(300, 200));
    ASSERT_NE(nextShownFrame(), nullptr);
    // The whole client area, no more: the frame around it is not painted over.
    auto fillsTheWindow = [&] {
        const QSize area = capture()->previewArea()->size();
        EXPECT_EQ(area, capture()->widget()->size());
        EXPECT_EQ(capture()->previewArea()->mapTo(capture(), QPoint(0, 0)),
                  capture()->widget()->geometry().topLeft());
        // 640 × 480 scaled into it: as wide or as high as the area, the bars' colours inside.
        const QSize shown = QSize(640, 480).scaled(area, Qt::KeepAspectRatio);
        EXPECT_TRUE(shown.width() == area.width() || shown.height() == area.height());
        const QImage picture = shownPicture();
        const QPoint middle(area.width() / 2, (area.height() - shown.height()) / 2 + 2);
        EXPECT_NE(picture.pixel(middle) & 0xFFFFFF, 0u);  // a bar, not the black margin
    };
    fillsTheWindow();

    capture()->resize(700, 500);
    settle();
    ASSERT_NE(nextShownFrame(), nullptr);
    EXPECT_GT(capture()->previewArea()->width(), 600);
    fillsTheWindow();

    // Going to another window and back keeps the size the user gave it ...
    newDocument({"#."});
    form->mdiArea()->setActiveSubWindow(capture());
    settle();
    EXPECT_EQ(capture()->size(), QSize(700, 500));
    EXPECT_TRUE(stateIsCapture());

    // ... until the settings name a new size, taken at the next activation.
    form->settings().Parameters.CaptureWidth = 420;
    form->settings().Parameters.CaptureHeight = 330;
    settle();
    EXPECT_EQ(capture()->size(), QSize(700, 500));
    newDocument({"#."});
    form->mdiArea()->setActiveSubWindow(capture());
    settle();
    EXPECT_EQ(capture()->size(), QSize(420, 330));
    ASSERT_NE(nextShownFrame(), nullptr);
    fillsTheWindow();
}

TEST_F(CaptureTest, WithoutACameraTheWindowStaysEmptySavesNothingAndCloses) {
    // The first window without any camera says "No Driver"; a later one names the camera that
    // connected last.
    useCamera("");
    control("NewTB")->trigger();
    settle();
    EXPECT_EQ(prompts.messages, QStringList{"No Driver: Error in capFileSetCaptureFile"});
    ASSERT_NE(capture(), nullptr);
    EXPECT_EQ(capture()->device(), nullptr);
    EXPECT_TRUE(stateIsCapture());
    for (const char* name : {"SourceMenuItem", "FormatMenuItem", "DisplayMenuItem"}) {
        EXPECT_FALSE(control(name)->isEnabled()) << name;
    }

    prompts.messages.clear();
    control("StopCaptureTB")->trigger();
    settle();
    EXPECT_EQ(prompts.messages,
              QStringList{"Нет кадра для сохранения: камера не передала изображение."});
    EXPECT_TRUE(prompts.saveRequests.empty());
    EXPECT_EQ(form->LogCount(), 0);
    EXPECT_NE(capture(), nullptr);

    capture()->close();
    settle();
    EXPECT_TRUE(captureWindows().isEmpty());
    EXPECT_FALSE(form->CaptureOpen);
    EXPECT_TRUE(control("NewTB")->isEnabled());
    EXPECT_FALSE(control("StopCaptureTB")->isEnabled());

    useCamera("smpte");
    control("NewTB")->trigger();
    settle();
    capture()->close();
    settle();
    useCamera("");
    prompts.messages.clear();
    control("NewTB")->trigger();
    settle();
    EXPECT_EQ(prompts.messages,
              QStringList{"Тестовая камера: smpte: Error in capFileSetCaptureFile"});
}

TEST_F(CaptureTest, AStreamThatEndsIsReportedAndTheWindowStillCloses) {
    useCamera("ball num-buffers=5");
    control("NewTB")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.messages.isEmpty(); }, 5000));
    EXPECT_EQ(prompts.messages,
              QStringList{"Камера «Тестовая камера: ball» перестала передавать кадры: поток "
                          "кадров закончился"});
    ASSERT_NE(capture(), nullptr);
    QTest::qWait(100);
    EXPECT_EQ(prompts.messages.size(), 1);  // said once, not at every tick
    capture()->close();
    settle();
    EXPECT_FALSE(form->CaptureOpen);
}

TEST_F(CaptureTest, SourceSlidersActAtOnceAndCancelPutsTheValuesBack) {
    useCamera("solid-color foreground-color=0xff808080");
    control("NewTB")->trigger();
    settle();
    // The second frame shown after a change: the first may have passed the camera's controls
    // before the change reached them.
    const auto shownGrey = [&] {
        nextShownFrame();
        return int(velmora::pictureOfFrame(*nextShownFrame()).pixel32(5, 5) & 0xFF);
    };
    const int plain = shownGrey();

    struct Case {
        const char* button;
        bool brighter;  // afterwards
    };
    for (const Case c : {Case{"CancelButton", false}, Case{"OKButton", true}}) {
        int whileOpen = 0;
        whenModal([&](QWidget* dialog) {
            QSlider* brightness = nullptr;
            for (QSlider* slider : dialog->findChildren<QSlider*>()) {
                if (slider->accessibleName() == "Яркость") {
                    brightness = slider;
                }
            }
            ASSERT_NE(brightness, nullptr);
            brightness->setValue(brightness->maximum());
            whileOpen = shownGrey();
            dialog->findChild<QPushButton*>(c.button)->click();
        });
        control("SourceMenuItem")->trigger();
        EXPECT_GT(whileOpen, plain + 60) << c.button;
        EXPECT_EQ(shownGrey() > plain + 60, c.brighter) << c.button;
    }
}

TEST_F(CaptureTest, FormatAndDisplayDialogsChangeTheStreamAndThePreview) {
    useCamera("smpte");
    control("NewTB")->trigger();
    settle();
    ASSERT_EQ(nextShownFrame()->Width, 640);

    whenModal([](QWidget* dialog) {
        auto* list = dialog->findChild<QListWidget*>("FormatList");
        EXPECT_EQ(list->currentItem()->text(), "640 × 480, 25 кадр/с");
        list->setCurrentRow(0);
        EXPECT_EQ(list->currentItem()->text(), "1280 × 720, 30 кадр/с");
        dialog->findChild<QPushButton*>("OKButton")->click();
    });
    control("FormatMenuItem")->trigger();
    EXPECT_EQ(capture()->device()->currentFormat(),
              (velmora::CaptureFormat{1280, 720, 30, 1, "video/x-raw"}));
    EXPECT_EQ(nextShownFrame()->Width, 1280);

    whenModal([](QWidget* dialog) {
        dialog->findChild<QRadioButton*>("ActualSizeButton")->setChecked(true);
        dialog->findChild<QSpinBox*>("RateEdit")->setValue(100);
        dialog->findChild<QPushButton*>("OKButton")->click();
    });
    control("DisplayMenuItem")->trigger();
    EXPECT_EQ(commands->previewSettings(), (PreviewSettings{false, 100}));
    EXPECT_FALSE(capture()->previewArea()->fit());
    // 1:1 shows the frame at its own size, the window scrolling over it: the first bar at the
    // top-left corner is white, and the last column of the frame can be scrolled to.
    ASSERT_NE(nextShownFrame(), nullptr);
    EXPECT_EQ(capture()->previewArea()->size(), QSize(1280, 720));
    EXPECT_EQ(shownPicture().pixel(3, 3) & 0xFFFFFF, 0xFFFFFFu);
    QScrollBar* across = capture()->scrollArea()->horizontalScrollBar();
    EXPECT_EQ(across->maximum(), 1280 - capture()->scrollArea()->viewport()->width());

    // Back to fitting: the whole frame inside the window again.
    whenModal([](QWidget* dialog) {
        dialog->findChild<QRadioButton*>("FitButton")->setChecked(true);
        dialog->findChild<QPushButton*>("OKButton")->click();
    });
    control("DisplayMenuItem")->trigger();
    settle();
    EXPECT_EQ(capture()->previewArea()->size(), capture()->scrollArea()->viewport()->size());
    EXPECT_EQ(across->maximum(), 0);
}

TEST_F(CaptureTest, OpeningAndClosingTwentyTimesLeavesNoThreadOrFileBehind) {
    useCamera("smpte");
    const auto cycle = [&] {
        control("NewTB")->trigger();
        settle();
        ASSERT_NE(capture(), nullptr);
        ASSERT_NE(capture()->device(), nullptr);
        capture()->close();
        settle();
    };
    cycle();  // GStreamer's own pools are made once
    const int threads = threadCount();
    const int files = openFileCount();
    for (int i = 0; i < 20; ++i) {
        cycle();
    }
    EXPECT_TRUE(captureWindows().isEmpty());
    // GLib keeps up to two idle threads of its pool for reuse; a thread left behind by every
    // window would show as twenty.
    EXPECT_LE(threadCountOnceSettled(threads + 2), threads + 2);
    // A file left open by every cycle would show as twenty more; the last pipeline's may still
    // be on its way out, as may the first one's when `files` was counted.
    EXPECT_LE(openFileCountOnceSettled(files), files);
    EXPECT_TRUE(prompts.messages.isEmpty());
}

}  // namespace
