// A one-bit-per-pixel mask in 64-bit words (first pixel in the most significant bit), with the
// word-at-a-time region fill the binary operations share. Internal to the processing routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/big_buffer.h"
#include "engine/picture/picture.h"

namespace velmora::detail {

class BitPlane {
public:
    BitPlane() = default;
    // All bits clear.
    BitPlane(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t wordsPerRow() const { return wordsPerRow_; }

    std::uint64_t* row(int y) { return words_.data() + static_cast<std::size_t>(y) * wordsPerRow_; }
    const std::uint64_t* row(int y) const {
        return words_.data() + static_cast<std::size_t>(y) * wordsPerRow_;
    }
    // The bits of the last word of a row that stand for pixels; the others are kept clear so that
    // runs and shifts never reach past the right edge.
    std::uint64_t lastWordMask() const { return lastWordMask_; }

    bool test(int x, int y) const { return (row(y)[x >> 6] >> (63 - (x & 63))) & 1; }
    void set(int x, int y) { row(y)[x >> 6] |= std::uint64_t{1} << (63 - (x & 63)); }

    BigVector<std::uint64_t>& words() { return words_; }
    const BigVector<std::uint64_t>& words() const { return words_; }

    bool operator==(const BitPlane&) const = default;

private:
    int width_ = 0;
    int height_ = 0;
    std::size_t wordsPerRow_ = 0;
    std::uint64_t lastWordMask_ = 0;
    BigVector<std::uint64_t> words_;
};

// Black and white of a pf1bit picture as palette indices, when its palette holds exactly black
// and white (in either order); the binary fast paths need nothing else.
struct BinaryPalette {
    int blackIndex = 0;
    int whiteIndex = 1;
};
bool binaryPaletteOf(const Picture& picture, BinaryPalette& out);

// Bit set where the pf1bit pixel has palette index `index`.
BitPlane planeOfIndex(const Picture& pf1bit, int index);
// A new pf1bit picture with the palette {black, white}: black where the plane bit is set.
Picture blackWhereSet(const BitPlane& plane);
// Writes the plane into an existing pf1bit picture: index `setIndex` where the bit is set, the
// other index elsewhere. The padding bits of each row are left clear.
void storePlane(const BitPlane& plane, int setIndex, Picture& pf1bit);

// Clears the 4-connected region of set bits that contains (x, y) and returns its size. The bit at
// (x, y) must be set. `stack` is scratch space kept by the caller between calls.
std::int64_t clearRegion(BitPlane& plane, int x, int y, std::vector<std::pair<int, int>>& stack);

// First set bit at or after x in the row, or -1.
int nextSetBit(const BitPlane& plane, int y, int x);

}  // namespace velmora::detail
