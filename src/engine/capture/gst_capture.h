// The capture devices through GStreamer: V4L2 cameras as GstDeviceMonitor lists them
// ("Video/Source"), and a test-pattern camera (videotestsrc) for tests, screenshots and users
// without a camera. Each device streams through
//   source ! capsfilter ! [jpegdec] ! [videobalance] ! videoconvert ! BGRx ! appsink
// where the appsink keeps only the newest frame (max-buffers=1, drop=true), so a preview that
// falls behind never queues frames up.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/capture/capture_device.h"

namespace velmora {

// The test-pattern camera: a videotestsrc pattern name ("smpte", "ball", "checkers-8",
// "solid-color", ...), further videotestsrc properties (foreground-color=0xff336699,
// num-buffers=50, ...) and the index it is listed at.
struct TestCameraSpec {
    std::string Pattern;
    std::vector<std::pair<std::string, std::string>> Properties;
    int Index = 0;
};

// The test camera as the environment describes it: VELMORA_TEST_CAMERA holds the pattern and
// any properties separated by blanks ("solid-color foreground-color=0xff336699"),
// VELMORA_TEST_CAMERA_INDEX the index (default 0). nullopt when the first is unset or blank.
// Throws velmora::Error for an index that is not a number from 0 to 9 or a property without '='.
std::optional<TestCameraSpec> parseTestCamera(const char* camera, const char* index);

struct GstCaptureOptions {
    bool RealDevices = true;  // list the V4L2 cameras
    std::optional<TestCameraSpec> TestCamera;
    // How long a device may take to deliver its first frame before it counts as not connecting.
    std::chrono::milliseconds FirstFrameTimeout{5000};
};

// Real devices plus the test camera from the environment.
GstCaptureOptions captureOptionsFromEnvironment();

// Enumerates the devices once, now. Throws velmora::Error when GStreamer cannot start.
std::unique_ptr<CaptureDrivers> makeGstCaptureDrivers(const GstCaptureOptions& options);

// The formats the test camera offers.
std::vector<CaptureFormat> testCameraFormats();

}  // namespace velmora
