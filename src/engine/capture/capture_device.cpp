// Frames as pictures and files; the text of a format.
#include "engine/capture/capture_device.h"

#include <cstring>

#include "engine/picture/bmp_codec.h"

namespace velmora {

std::string CaptureFormat::text() const {
    std::string result = std::to_string(Width) + " × " + std::to_string(Height);
    if (RateNumerator > 0 && RateDenominator > 0) {
        if (RateNumerator % RateDenominator == 0) {
            result += ", " + std::to_string(RateNumerator / RateDenominator) + " кадр/с";
        } else {
            const double rate = static_cast<double>(RateNumerator) / RateDenominator;
            const int hundredths = static_cast<int>(rate * 100 + 0.5);
            result += ", " + std::to_string(hundredths / 100) + "." +
                      std::to_string(hundredths / 10 % 10) + std::to_string(hundredths % 10) +
                      " кадр/с";
        }
    }
    if (Encoding == "image/jpeg") {
        result += " (MJPEG)";
    } else if (Encoding != "video/x-raw") {
        result += " (" + Encoding + ")";
    }
    return result;
}

Picture pictureOfFrame(const CaptureFrame& frame) {
    Picture picture(frame.Width, frame.Height, PixelFormat::pf32bit);
    for (int y = 0; y < frame.Height; ++y) {
        const std::uint8_t* from = frame.Bits + static_cast<std::size_t>(y) * frame.Stride;
        auto* to = reinterpret_cast<std::uint32_t*>(picture.scanLine(y));
        for (int x = 0; x < frame.Width; ++x) {
            std::uint32_t word;
            std::memcpy(&word, from + 4 * x, 4);
            to[x] = word & 0x00FFFFFFu;  // BGRx is little-endian 0xXXRRGGBB
        }
    }
    return picture;
}

void writeFrameBmp(const CaptureFrame& frame, const std::filesystem::path& path) {
    writeBmpFile(path, pictureOfFrame(frame), 32);
}

}  // namespace velmora
