// Arbitrary bytes as a BMP file: decoding either refuses them with velmora::Error or gives a
// picture that our own writer stores and our reader brings back unchanged.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/core/error.h"
#include "engine/picture/bmp_codec.h"

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmora::BmpImage image;
    try {
        image = velmora::decodeBmp(std::span<const std::uint8_t>(data, size));
    } catch (const velmora::Error&) {
        return 0;
    }
    const velmora::Picture& picture = image.picture;
    check(!picture.isEmpty());
    check(picture.width() == image.info.width && picture.height() == image.info.height);

    const std::string file = velmora::encodeBmp(picture);
    const velmora::BmpImage again = velmora::decodeBmp(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
    check(again.picture == picture);
    check(again.info.compression == "BI_RGB" && again.info.header == "BITMAPINFOHEADER");
    return 0;
}
