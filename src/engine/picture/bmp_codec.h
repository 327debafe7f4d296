// Windows BMP files: reading every header kind and depth in use, normalised to the three pixel
// formats, and writing 1, 8, 24 or 32 bits per pixel with a BITMAPINFOHEADER.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "engine/picture/picture.h"

namespace velmora {

// What the file says about itself, as `velmora-cli info` shows it.
struct BmpFileInfo {
    int width = 0;
    int height = 0;  // always positive; topDown tells the row order
    bool topDown = false;
    int bitsPerPixel = 0;     // as stored in the file
    std::string compression;  // "BI_RGB", "BI_RLE8", "BI_RLE4", "BI_BITFIELDS", ...
    std::string header;       // "BITMAPINFOHEADER", "BITMAPV5HEADER", ...
    int paletteSize = 0;      // colour table entries taken from the file; 0 without a palette
};

struct BmpImage {
    Picture picture;
    BmpFileInfo info;
};

// Decodes a whole BMP file held in memory. 1 bit per pixel gives pf1bit and 8 bits (plain or
// RLE8) pf8bit, each with the file's palette; every other depth gives pf32bit with the reserved
// byte 0, whatever the file kept there (alpha is dropped so that black stays the value 0).
// Palette indices past the end of the palette are kept and read as black, as a DIB blit shows
// them. Malformed or unsupported data throws velmora::Error; `source` names the data in the
// message (a file path; empty for anonymous bytes).
BmpImage decodeBmp(std::span<const std::uint8_t> data, const std::string& source = {});
BmpImage readBmpFile(const std::filesystem::path& path);

// A complete BMP file (BITMAPFILEHEADER + BITMAPINFOHEADER, bottom-up, uncompressed). With
// fileBits 0 (or the picture's own depth) it is written in the picture's own depth: pf1bit with
// its two palette entries, pf8bit with its palette, pf32bit with the reserved bytes as stored.
// fileBits 24 writes a pf32bit picture as blue, green, red without the reserved byte: a quarter
// smaller, and read correctly by programs that stumble over 32-bit files. Throws velmora::Error
// for an empty picture or a depth the picture cannot be written in.
std::string encodeBmp(const Picture& picture, int fileBits = 0);
// Through writeFileAtomically, so a failed save leaves the old file as it was.
void writeBmpFile(const std::filesystem::path& path, const Picture& picture, int fileBits = 0);

// The depth in which a picture of this format is written back over a file of fileBits bits per
// pixel: the file's own depth where encodeBmp can write the picture in it without losing a
// pixel value (the same depth, or 24 bits for pf32bit), else the picture's own depth.
int depthToKeep(PixelFormat format, int fileBits);

}  // namespace velmora
