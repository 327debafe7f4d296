// Picture fixtures and the pixels their making tool read from them: the tool dumps each file's
// pixels as rows of red, green, blue bytes beside it (NAME.rgb).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/picture/picture.h"

namespace velmora::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Every pixel of `picture` is the colour the dump gives (the first three differences are named).
inline void expectPixelsAsDumped(const Picture& picture, const std::string& rgbPath) {
    const int width = picture.width();
    const int height = picture.height();
    const Bytes rgb = readBytes(rgbPath);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(width) * height * 3) << rgbPath;
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* e = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            const Rgb expected = makeRgb(e[0], e[1], e[2]);
            const Rgb actual = picture.pixel(x, y);
            if (actual != expected && wrong++ < 3) {
                ADD_FAILURE() << rgbPath << ": pixel (" << x << ", " << y << "): " << std::hex
                              << actual << " instead of " << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << rgbPath;
}

}  // namespace velmora::test
