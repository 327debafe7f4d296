// Number cells of the measurement table. A table can hold millions of cells, each written once
// and read back for every sums row after it, so the common case avoids the exact general
// formatter (which expands every binary digit) while giving the very same texts and numbers.
#include "engine/measurement/cell_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/files/number_text.h"

namespace velmora {

namespace {

constexpr int kFastDecimals = 8;
constexpr double kPowersOfTen[kFastDecimals + 1] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

// The value times 10^decimals, rounded half away from zero, when that can be had exactly.
// Why the product is exact: a float is m * 2^e with m < 2^24, and 10^d = 5^d * 2^d with
// 5^8 < 2^19, so the product has at most 43 significant bits and a double holds it without
// rounding. std::round of the exact product is then the rounding of the exact value.
bool scaledExactly(float value, int decimals, double& scaled) {
    if (!std::isfinite(value) || decimals > kFastDecimals) {
        return false;
    }
    scaled = std::round(static_cast<double>(value) * kPowersOfTen[decimals]);
    // Beyond this the integer no longer fits the digit loop below.
    return std::fabs(scaled) < 1e19;
}

}  // namespace

void appendCellText(std::string& out, float value, int decimals, char separator) {
    decimals = std::max(decimals, 0);
    double scaled = 0;
    if (!scaledExactly(value, decimals, scaled)) {
        out += formatFixed(value, decimals, separator);
        return;
    }
    auto magnitude = static_cast<std::uint64_t>(std::fabs(scaled));
    char digits[24];
    int length = 0;
    do {
        digits[length++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (length < decimals + 1) {
        digits[length++] = '0';
    }
    // A value that rounds to zero is written without a sign, as formatFixed does.
    if (scaled < 0) {
        out += '-';
    }
    for (int i = length - 1; i >= decimals; --i) {
        out += digits[i];
    }
    if (decimals > 0) {
        out += separator;
        for (int i = decimals - 1; i >= 0; --i) {
            out += digits[i];
        }
    }
}

std::string cellText(float value, int decimals, char separator) {
    std::string text;
    appendCellText(text, value, decimals, separator);
    return text;
}

double cellNumber(float value, int decimals, char separator) {
    decimals = std::max(decimals, 0);
    if (!std::isfinite(value)) {
        return value;
    }
    double scaled = 0;
    if (scaledExactly(value, decimals, scaled)) {
        // Both the parser and this division give the double nearest to scaled / 10^decimals.
        return scaled == 0 ? 0.0 : scaled / kPowersOfTen[decimals];
    }
    return parseReal(formatFixed(value, decimals, separator), separator).value_or(value);
}

}  // namespace velmora
