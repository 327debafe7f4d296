// Shared steps of the picture-processing commands: read the input BMP, check that a binary-only
// operation got a binary picture, write the result.
#pragma once

#include <optional>
#include <string>

#include "args.h"
#include "engine/core/error.h"
#include "engine/picture/bmp_codec.h"
#include "engine/picture/picture.h"

namespace velmora::cli {

inline Picture readPicture(const std::string& path) {
    return readBmpFile(path).picture;
}

// Erosion, the sweep and edge correction work on particles, which only a binary picture has.
inline void requireBinary(const Picture& picture, const std::string& path,
                          const std::string& operation) {
    if (picture.format() != PixelFormat::pf1bit) {
        throw Error(path + " is not a binary picture (it has " +
                    std::to_string(bitsPerPixel(picture.format())) + " bits per pixel); " +
                    operation + " needs 1 bit per pixel: binarize it first");
    }
}

// An integer option that must lie in [lo, hi]; absent gives nothing.
inline std::optional<long long> integerIn(const Args& args, const std::string& name, long long lo,
                                          long long hi) {
    const std::optional<long long> v = args.integer(name);
    if (v && (*v < lo || *v > hi)) {
        throw UsageError("option --" + name + " must be between " + std::to_string(lo) + " and " +
                         std::to_string(hi) + ", got " + std::to_string(*v));
    }
    return v;
}

}  // namespace velmora::cli
