// Pictures drawn as text for tests: '#' is a black pixel, '.' a white one, one string per row.
#pragma once

#include <string>
#include <vector>

#include "engine/picture/picture.h"

namespace velmora::test {

inline Picture pictureFromText(const std::vector<std::string>& rows,
                               PixelFormat format = PixelFormat::pf1bit) {
    const int height = static_cast<int>(rows.size());
    const int width = height ? static_cast<int>(rows[0].size()) : 0;
    Picture picture(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool black = rows[y][x] == '#';
            if (format == PixelFormat::pf32bit) {
                picture.setPixel32(x, y, black ? kBlack : kWhite);
            } else if (format == PixelFormat::pf1bit) {
                picture.setIndex(x, y, black ? 0 : 1);
            } else {
                picture.setIndex(x, y, black ? 0 : 255);
            }
        }
    }
    return picture;
}

inline std::vector<std::string> textFromPicture(const Picture& picture) {
    std::vector<std::string> rows;
    for (int y = 0; y < picture.height(); ++y) {
        std::string row;
        for (int x = 0; x < picture.width(); ++x) {
            row += (picture.pixel(x, y) & 0xFFFFFF) == kBlack ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

inline std::string testData(const std::string& name) { return std::string(VELMORA_TEST_DATA) + "/" + name; }
inline std::string micrograph(const std::string& name) {
    return std::string(VELMORA_MICROGRAPHS) + "/" + name;
}

}  // namespace velmora::test
