// Bringing 16-bit samples down to the 8 bits the program works in. A camera's 12-bit data stored
// in 16-bit files must map the same way on every picture it takes, so that the thresholds of a
// scheme carry over: the range is the file's own (its MaxSampleValue tag) or else the highest
// value present rounded up to a whole number of bits, never the picture's own darkest and
// brightest values.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace velmora {

struct SampleRange {
    std::uint32_t max = 65535;  // the value that becomes 255
    std::uint32_t highest = 0;  // the highest sample present, for the description
    bool fromTag = false;       // max was stated by the file
};

// The smallest 2^k - 1 (k >= 1) not below `value`.
std::uint32_t roundUpToAllOnes(std::uint32_t value);

// The range from the file's stated maximum (0 when the file states none) and its samples.
SampleRange rangeOf(std::span<const std::uint16_t> samples, std::uint32_t statedMax,
                    std::size_t step = 1, std::size_t count = 1);

// v * 255 / max rounded to nearest; values above max become 255.
inline std::uint8_t mapSample(std::uint32_t value, std::uint32_t max) {
    if (value >= max) {
        return 255;
    }
    return static_cast<std::uint8_t>((value * 255u + max / 2) / max);
}

// "16 bits to 8: 0..4095 by the file's MaxSampleValue" and the like, for the info text.
std::string describeRange(const SampleRange& range, const std::string& tagName);

}  // namespace velmora
