// Range of 16-bit samples.
#include "engine/formats/sample_range.h"

#include <algorithm>
#include <bit>

namespace velmora {

std::uint32_t roundUpToAllOnes(std::uint32_t value) {
    const int bits = std::max(1, static_cast<int>(std::bit_width(value)));
    return bits >= 32 ? UINT32_MAX : (std::uint32_t{1} << bits) - 1;
}

SampleRange rangeOf(std::span<const std::uint16_t> samples, std::uint32_t statedMax,
                    std::size_t step, std::size_t count) {
    SampleRange range;
    std::uint16_t highest = 0;
    // Samples come in groups of `step`, of which the first `count` are colour (the rest alpha
    // or other extras, which must not widen the range).
    for (std::size_t i = 0; i + step <= samples.size(); i += step) {
        for (std::size_t c = 0; c < count; ++c) {
            highest = std::max(highest, samples[i + c]);
        }
    }
    range.highest = highest;
    if (statedMax != 0) {
        range.max = statedMax;
        range.fromTag = true;
    } else {
        range.max = roundUpToAllOnes(highest);
    }
    return range;
}

std::string describeRange(const SampleRange& range, const std::string& tagName) {
    std::string text = "16 bits to 8: 0.." + std::to_string(range.max) + " to 0..255, ";
    if (range.fromTag) {
        text += "the file's " + tagName;
    } else {
        text += "the highest value " + std::to_string(range.highest) + " rounded up";
    }
    return text;
}

}  // namespace velmora
