// Number texts: exact rounding from the full decimal expansion of the binary value.
#include "engine/files/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace velmora {

namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";
constexpr int kGeneralDigits = 15;
constexpr int kMaxDecimals = 1100;  // beyond every digit a double can have

std::string_view trim(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(kBlanks);
    if (begin == std::string_view::npos) {
        return {};
    }
    const std::size_t end = text.find_last_not_of(kBlanks);
    return text.substr(begin, end - begin + 1);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string nonFinite(long double value) {
    if (std::isnan(value)) {
        return "NAN";
    }
    return value < 0 ? "-INF" : "INF";
}

// Adds one unit in the last place of a string of decimal digits. Returns true when the carry ran
// out of the front ("999" became "000").
bool incrementDigits(std::string& digits) {
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    return true;
}

// The exact decimal expansion of a finite non-negative value in scientific form: all significant
// digits and the decimal exponent of the first one. Binary fractions always end in decimal, and
// asking for as many digits as the value can have makes the conversion exact, not rounded.
template <typename Real>
void exactScientific(Real magnitude, std::string& digits, int& exponent) {
    int binaryExponent = 0;
    std::frexp(magnitude, &binaryExponent);
    const int mantissaBits = std::numeric_limits<Real>::digits;
    const int fractionalBits = std::max(0, mantissaBits - binaryExponent);
    const int integerDigits = std::max(0, binaryExponent) * 30103 / 100000 + 2;
    const int precision = fractionalBits + integerDigits + 2;
    std::vector<char> buffer(static_cast<std::size_t>(precision) + 32);
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                      std::chars_format::scientific, precision);
    const std::string_view text(buffer.data(),
                                static_cast<std::size_t>(result.ptr - buffer.data()));
    const std::size_t e = text.find('e');
    digits.clear();
    for (char c : text.substr(0, e)) {
        if (isDigit(c)) {
            digits += c;
        }
    }
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exponent);
}

}  // namespace

std::string formatFixed(double value, int decimals, char separator) {
    if (!std::isfinite(value)) {
        return nonFinite(value);
    }
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    const bool negative = std::signbit(value);
    std::string digits(1, '0');
    int exponent = 0;
    if (value != 0) {
        exactScientific(std::fabs(value), digits, exponent);
    }

    // Lay the digits out so that the last kept one is at index `integerLength + decimals - 1`,
    // with one more (the rounding digit) behind it; zeros pad both ends.
    std::string fixed;
    int integerLength = exponent + 1;
    if (integerLength <= 0) {
        fixed.assign(static_cast<std::size_t>(1 - integerLength), '0');
        integerLength = 1;
    }
    fixed += digits;
    const std::size_t kept = static_cast<std::size_t>(integerLength + decimals);
    if (fixed.size() < kept + 1) {
        fixed.resize(kept + 1, '0');
    }
    // The expansion is exact, so a first dropped digit of 5 or more means the value lies at or
    // beyond the halfway point: rounding up there is rounding half away from zero.
    const bool roundUp = fixed[kept] >= '5';
    fixed.resize(kept);
    if (roundUp && incrementDigits(fixed)) {
        fixed.insert(fixed.begin(), '1');
        ++integerLength;
    }
    const bool zero = fixed.find_first_not_of('0') == std::string::npos;

    std::string text = negative && !zero ? "-" : "";
    text.append(fixed, 0, static_cast<std::size_t>(integerLength));
    if (decimals > 0) {
        text += separator;
        text.append(fixed, static_cast<std::size_t>(integerLength));
    }
    return text;
}

std::string formatGeneral(long double value, char separator) {
    if (!std::isfinite(value)) {
        return nonFinite(value);
    }
    if (value == 0) {
        return "0";
    }
    std::string digits;
    int exponent = 0;
    exactScientific(std::fabs(value), digits, exponent);
    if (digits.size() > kGeneralDigits) {
        const bool roundUp = digits[kGeneralDigits] >= '5';
        digits.resize(kGeneralDigits);
        if (roundUp && incrementDigits(digits)) {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++exponent;
        }
    }
    digits.erase(digits.find_last_not_of('0') + 1);

    std::string text = value < 0 ? "-" : "";
    if (exponent < -5 || exponent >= kGeneralDigits) {
        text += digits[0];
        if (digits.size() > 1) {
            text += separator;
            text.append(digits, 1);
        }
        text += 'E';
        text += std::to_string(exponent);
    } else if (exponent < 0) {
        text += '0';
        text += separator;
        text.append(static_cast<std::size_t>(-exponent - 1), '0');
        text += digits;
    } else {
        const std::size_t integerLength = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= integerLength) {
            text += digits;
            text.append(integerLength - digits.size(), '0');
        } else {
            text.append(digits, 0, integerLength);
            text += separator;
            text.append(digits, integerLength);
        }
    }
    return text;
}

std::string formatGeneral(double value, char separator) {
    return formatGeneral(static_cast<long double>(value), separator);
}

std::string formatGeneral(float value, char separator) {
    return formatGeneral(static_cast<long double>(value), separator);
}

std::optional<double> parseReal(std::string_view text, char separator) {
    text = trim(text);
    const auto isPoint = [separator](char c) { return c == separator || c == ',' || c == '.'; };
    if (std::count_if(text.begin(), text.end(), isPoint) > 1) {
        return std::nullopt;
    }

    // Rebuild the text in the one form from_chars reads: no '+', a '.' as the point.
    std::string plain;
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        plain += text[i] == '-' ? "-" : "";
        ++i;
    }
    // The decimal exponent of the first non-zero digit, apart from the written exponent; it tells
    // a value too large for a double from one too small when the conversion gives up.
    long long leadExponent = 0;
    bool seenNonZero = false;
    std::size_t digitCount = 0;
    for (; i < text.size() && isDigit(text[i]); ++i, ++digitCount) {
        plain += text[i];
        if (seenNonZero) {
            ++leadExponent;
        } else if (text[i] != '0') {
            seenNonZero = true;
        }
    }
    if (i < text.size() && isPoint(text[i])) {
        plain += '.';
        ++i;
        for (; i < text.size() && isDigit(text[i]); ++i, ++digitCount) {
            plain += text[i];
            if (!seenNonZero) {
                --leadExponent;
                seenNonZero = text[i] != '0';
            }
        }
    }
    if (digitCount == 0) {
        return std::nullopt;
    }
    long long writtenExponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        plain += 'e';
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            plain += negativeExponent ? "-" : "";
            ++i;
        }
        const std::size_t start = i;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            plain += text[i];
            writtenExponent = std::min(writtenExponent * 10 + (text[i] - '0'), 1000000000LL);
        }
        if (i == start) {
            return std::nullopt;
        }
        if (negativeExponent) {
            writtenExponent = -writtenExponent;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }

    double value = 0;
    const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        if (!seenNonZero || leadExponent + writtenExponent < 0) {
            return negative ? -0.0 : 0.0;
        }
        return std::nullopt;
    }
    if (result.ec != std::errc() || result.ptr != plain.data() + plain.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int32_t> parseInt32(std::string_view text) {
    text = trim(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    std::int64_t magnitude = 0;
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i])) {
            return std::nullopt;
        }
        magnitude = std::min(magnitude * 10 + (text[i] - '0'), kLimit + 1);
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace velmora
