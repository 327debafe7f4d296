// The capture-device interface: up to ten cameras by index, one connected at a time, each giving
// its newest frame (for the preview and for grabbing), its controls and its picture formats.
// The front end knows cameras only through it; gst_capture.h is the GStreamer implementation.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/picture/picture.h"

namespace velmora {

// One frame in 32-bit BGRx, rows top to bottom, `Stride` bytes apart (at least 4 × Width). The
// bytes stay valid and unchanged as long as the frame is held.
class CaptureFrame {
public:
    virtual ~CaptureFrame() = default;

    int Width = 0;
    int Height = 0;
    std::size_t Stride = 0;
    const std::uint8_t* Bits = nullptr;
    std::uint64_t Sequence = 0;  // counts the frames of the connection from 1, across restarts
    std::chrono::steady_clock::time_point Arrival;
};

// A setting of the device a slider can show: brightness, contrast, exposure, gain, ...
struct CaptureControl {
    std::string Id;    // what setControl takes
    std::string Name;  // for the user
    int Minimum = 0;
    int Maximum = 0;
    int Step = 1;
    int Default = 0;
    int Value = 0;
};

// A picture size and rate the device delivers; Encoding is the media type of its data
// ("video/x-raw" or "image/jpeg").
struct CaptureFormat {
    int Width = 0;
    int Height = 0;
    int RateNumerator = 0;  // frames per RateDenominator seconds; 0 when the device leaves it open
    int RateDenominator = 1;
    std::string Encoding = "video/x-raw";

    bool operator==(const CaptureFormat&) const = default;
    // "1280 × 720, 25 кадр/с", with " (MJPEG)" for compressed data.
    std::string text() const;
};

class CaptureDevice {
public:
    virtual ~CaptureDevice() = default;

    // The device's display name.
    virtual std::string description() const = 0;
    // How many frames have arrived so far; cheap, for a preview that only repaints on news.
    virtual std::uint64_t frameCount() const = 0;
    // Called on the device's own thread after every frame, so that a preview can take the frame
    // at once instead of at its next tick. It must be quick and safe to call from any thread;
    // no call is made once the device is destroyed or another listener is set.
    virtual void setFrameListener(std::function<void()> listener) = 0;
    // The newest frame; null before the first.
    virtual std::shared_ptr<const CaptureFrame> newestFrame() const = 0;
    // Why the stream has stopped (the camera was unplugged, failed or ended); nullopt while it
    // runs. Once set it stays.
    virtual std::optional<std::string> failure() = 0;

    // The device's controls with their current values; empty when it has none.
    virtual std::vector<CaptureControl> controls() const = 0;
    // Takes effect on the next frames. Throws velmora::Error when the device refuses.
    virtual void setControl(const std::string& id, int value) = 0;

    // The formats the device offers; empty when it offers no choice.
    virtual std::vector<CaptureFormat> formats() const = 0;
    // The format frames arrive in now; nullopt before the first frame.
    virtual std::optional<CaptureFormat> currentFormat() const = 0;
    // Restarts the stream in the format. When no frame arrives in it, the previous format is
    // restored and velmora::Error thrown.
    virtual void setFormat(const CaptureFormat& format) = 0;
};

// The devices of one enumeration, by index 0 .. kMaxDevices − 1.
class CaptureDrivers {
public:
    static constexpr int kMaxDevices = 10;

    virtual ~CaptureDrivers() = default;
    // The device at `index`, streaming, after its first frame has arrived; null when there is no
    // device there or it delivers no frame in time.
    virtual std::unique_ptr<CaptureDevice> connect(int index) = 0;
    // The display name of the device at `index`; nullopt when there is none.
    virtual std::optional<std::string> description(int index) const = 0;
};

// The frame as a pf32bit picture, the reserved byte 0 whatever the device left there.
Picture pictureOfFrame(const CaptureFrame& frame);

// Writes the frame as a 32-bit BMP file, whole or not at all. Throws velmora::Error when the
// file cannot be written.
void writeFrameBmp(const CaptureFrame& frame, const std::filesystem::path& path);

}  // namespace velmora
