// The GStreamer capture devices, run for real with the test-pattern camera: where it is listed,
// the frames it gives (pixels at known places, written as a BMP file), its formats and controls,
// a stream that ends, and pipelines that leave no thread behind.
#include "engine/capture/gst_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "engine/core/error.h"
#include "engine/picture/bmp_codec.h"
#include "process_counts.h"
#include "temp_dir.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::openFileCount;
using test::openFileCountOnceSettled;
using test::TempDir;
using test::threadCount;
using test::threadCountOnceSettled;

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::unique_ptr<CaptureDrivers> testDrivers(const char* camera, const char* index = nullptr) {
    GstCaptureOptions options;
    options.RealDevices = false;  // a camera on the machine must not shift the indices
    options.TestCamera = parseTestCamera(camera, index);
    return makeGstCaptureDrivers(options);
}

std::unique_ptr<CaptureDevice> testCamera(const char* camera) {
    auto device = testDrivers(camera)->connect(0);
    EXPECT_NE(device, nullptr) << camera;
    return device;
}

// The newest frame after `device` has delivered `more` frames beyond those it had.
std::shared_ptr<const CaptureFrame> freshFrame(CaptureDevice& device, int more = 2) {
    const std::uint64_t seen = device.frameCount();
    EXPECT_TRUE(waitFor([&] { return device.frameCount() >= seen + more; }));
    return device.newestFrame();
}

TEST(TestCameraSpecTest, ReadFromTheEnvironmentTexts) {
    EXPECT_EQ(parseTestCamera(nullptr, "3"), std::nullopt);
    EXPECT_EQ(parseTestCamera("   ", nullptr), std::nullopt);

    const auto plain = parseTestCamera("smpte", nullptr);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->Pattern, "smpte");
    EXPECT_TRUE(plain->Properties.empty());
    EXPECT_EQ(plain->Index, 0);

    const auto full =
        parseTestCamera(" solid-color  foreground-color=0xff336699 num-buffers=5", "9");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->Pattern, "solid-color");
    using Property = std::pair<std::string, std::string>;
    EXPECT_EQ(full->Properties,
              (std::vector<Property>{{"foreground-color", "0xff336699"}, {"num-buffers", "5"}}));
    EXPECT_EQ(full->Index, 9);

    for (auto [camera, index] :
         {std::pair{"smpte", "10"}, std::pair{"smpte", "-1"}, std::pair{"smpte", "2x"},
          std::pair{"smpte", " 1"}, std::pair{"smpte width", "0"}, std::pair{"smpte =5", "0"}}) {
        EXPECT_THROW(parseTestCamera(camera, index), Error) << camera << " / " << index;
    }
}

TEST(GstCaptureTest, TheTestCameraIsTheOnlyDeviceAtItsIndex) {
    auto drivers = testDrivers("checkers-8", "3");
    for (int index : {0, 1, 2, 4, 9, 10, -1}) {
        EXPECT_EQ(drivers->connect(index), nullptr) << index;
        EXPECT_EQ(drivers->description(index), std::nullopt) << index;
    }
    EXPECT_EQ(drivers->description(3), "Тестовая камера: checkers-8");
    auto device = drivers->connect(3);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->description(), "Тестовая камера: checkers-8");
    EXPECT_GE(device->frameCount(), 1u);
    EXPECT_EQ(device->failure(), std::nullopt);
}

TEST(GstCaptureTest, AnUnknownPropertyKeepsTheCameraFromConnecting) {
    EXPECT_EQ(testDrivers("smpte no-such-property=1")->connect(0), nullptr);
    EXPECT_EQ(testDrivers("no-such-pattern")->connect(0), nullptr);
}

TEST(GstCaptureTest, GrabbedFrameHasThePatternsColoursAtTheirPlaces) {
    TempDir dir;
    struct Case {
        const char* camera;
        std::function<Rgb(int x, int y)> expected;
    };
    const Case cases[] = {
        // 8 × 8 squares, red where the square's column and row add up to an even number.
        {"checkers-8", [](int x, int y) { return (x / 8 + y / 8) % 2 ? 0x00FF00u : 0xFF0000u; }},
        {"solid-color foreground-color=0xff336699", [](int, int) { return 0x336699u; }},
    };
    for (const Case& c : cases) {
        auto device = testCamera(c.camera);
        ASSERT_NE(device, nullptr);
        const auto frame = device->newestFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_GE(frame->Stride, static_cast<std::size_t>(4 * frame->Width));
        const auto path = dir.path() / "frame.bmp";
        writeFrameBmp(*frame, path);

        const BmpImage image = readBmpFile(path);
        EXPECT_EQ(image.info.bitsPerPixel, 32);
        const Picture& picture = image.picture;
        ASSERT_EQ(picture.width(), 640);
        ASSERT_EQ(picture.height(), 480);
        int wrong = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                // The reserved byte is 0 too: the whole word is compared.
                wrong += picture.pixel32(x, y) != c.expected(x, y);
            }
        }
        EXPECT_EQ(wrong, 0) << c.camera;
    }
}

TEST(GstCaptureTest, ChoosingAFormatRestartsTheStreamInIt) {
    auto device = testCamera("ball");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->formats(), testCameraFormats());
    EXPECT_EQ(device->currentFormat(), (CaptureFormat{640, 480, 25, 1, "video/x-raw"}));

    const CaptureFormat wide{1280, 720, 30, 1, "video/x-raw"};
    const std::uint64_t before = device->frameCount();
    device->setFormat(wide);
    EXPECT_GT(device->frameCount(), before);  // numbered on, so a preview sees the new frames
    EXPECT_EQ(device->currentFormat(), wide);
    const auto frame = freshFrame(*device);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Width, 1280);
    EXPECT_EQ(frame->Height, 720);

    // A size the camera does not give: the stream goes on in the format it had.
    EXPECT_THROW(device->setFormat({123, 45, 25, 1, "image/jpeg"}), Error);
    EXPECT_EQ(device->currentFormat(), wide);
    EXPECT_EQ(freshFrame(*device)->Width, 1280);
}

TEST(GstCaptureTest, ControlsActOnTheNextFrames) {
    auto device = testCamera("solid-color foreground-color=0xff808080");
    ASSERT_NE(device, nullptr);
    const std::vector<CaptureControl> controls = device->controls();
    std::vector<std::string> names;
    for (const CaptureControl& control : controls) {
        names.push_back(control.Name);
        EXPECT_LT(control.Minimum, control.Maximum) << control.Name;
        EXPECT_EQ(control.Value, control.Default) << control.Name;
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"Оттенок", "Насыщенность", "Яркость", "Контрастность"}));

    const auto brightness = std::find_if(controls.begin(), controls.end(),
                                         [](const auto& c) { return c.Name == "Яркость"; });
    const auto grey = [&] { return pictureOfFrame(*freshFrame(*device)).pixel32(10, 10) & 0xFF; };
    const std::uint32_t before = grey();
    device->setControl(brightness->Id, brightness->Maximum);
    EXPECT_GT(grey(), before + 60);
    EXPECT_EQ(device->controls()[2].Value, brightness->Maximum);

    // The values survive a restart in another format.
    device->setFormat({320, 240, 25, 1, "video/x-raw"});
    EXPECT_GT(grey(), before + 60);

    EXPECT_THROW(device->setControl("NO-SUCH-CONTROL", 1), Error);
}

TEST(GstCaptureTest, AStreamThatEndsIsReportedAsAFailure) {
    auto device = testCamera("ball num-buffers=5");
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(waitFor([&] { return device->failure().has_value(); }));
    EXPECT_EQ(device->failure(), "поток кадров закончился");
    // The last frame stays for a grab.
    EXPECT_NE(device->newestFrame(), nullptr);
}

TEST(GstCaptureTest, ConnectingAndReleasingLeavesNoThreadOrFileBehind) {
    auto drivers = testDrivers("smpte", "1");
    drivers->connect(1).reset();  // GStreamer's own pools are made once
    const int threads = threadCount();
    const int files = openFileCount();
    for (int cycle = 0; cycle < 20; ++cycle) {
        auto device = drivers->connect(1);
        ASSERT_NE(device, nullptr);
        // A frame still held when its device goes must not keep the pipeline.
        auto frame = device->newestFrame();
        device.reset();
        EXPECT_EQ(frame->Width, 640);
    }
    // GLib keeps up to two idle threads of its pool for reuse; a thread left behind by every
    // window would show as twenty.
    EXPECT_LE(threadCountOnceSettled(threads + 2), threads + 2);
    // A file left open by every cycle would show as twenty more; the last pipeline's may still
    // be on its way out, as may the first one's when `files` was counted.
    EXPECT_LE(openFileCountOnceSettled(files), files);
}

}  // namespace
}  // namespace velmora
