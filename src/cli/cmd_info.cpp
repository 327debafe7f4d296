// velmora-cli info: what a BMP file holds and what it becomes when opened.
#include <iostream>

#include "args.h"
#include "command.h"
#include "engine/picture/bmp_codec.h"

namespace velmora::cli {
namespace {

int runInfo(const std::vector<std::string>& arguments) {
    const Args args(arguments, {}, {});
    args.requirePositionals(1);
    const BmpImage image = readBmpFile(args.positionals()[0]);
    const BmpFileInfo& info = image.info;
    std::cout << "size: " << info.width << "x" << info.height << "\n"
              << "bits per pixel: " << info.bitsPerPixel << "\n"
              << "compression: " << info.compression << "\n"
              << "header: " << info.header << "\n"
              << "pixel format: " << formatName(image.picture.format()) << "\n"
              << "palette: " << info.paletteSize << "\n";
    return 0;
}

const CommandRegistration registration(
    "info",
    {"info FILE.bmp",
     "size, depth, compression and header of a bitmap, and the pixel format it opens in", runInfo});

}  // namespace
}  // namespace velmora::cli
