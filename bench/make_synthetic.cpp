// make_synthetic: writes the benchmark pictures of synthetic.h as 1-bit BMP files, so that other
// programs (velmora-cli, OpenCV) can be timed on exactly the same pixels.
//
//   make_synthetic grains|blobs WIDTH HEIGHT OUT.bmp [SEED]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "engine/picture/bmp_codec.h"
#include "synthetic.h"

namespace {

bool parseSide(const char* text, int& side) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value < 1 || value > velmora::Picture::kMaxSide) {
        return false;
    }
    side = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage = "usage: make_synthetic grains|blobs WIDTH HEIGHT OUT.bmp [SEED]\n";
    if (argc != 5 && argc != 6) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string kind = argv[1];
    int width = 0;
    int height = 0;
    if ((kind != "grains" && kind != "blobs") || !parseSide(argv[2], width) ||
        !parseSide(argv[3], height)) {
        std::fputs(usage, stderr);
        return 2;
    }
    try {
        std::uint64_t seed = kind == "grains" ? 1 : 2;  // the defaults of synthetic.h
        if (argc == 6) {
            seed = std::strtoull(argv[5], nullptr, 10);
        }
        const velmora::Picture picture = kind == "grains"
                                             ? velmora::bench::grainPicture(width, height, seed)
                                             : velmora::bench::blobPicture(width, height, seed);
        velmora::writeBmpFile(argv[4], picture);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_synthetic: %s\n", e.what());
        return 1;
    }
    return 0;
}
