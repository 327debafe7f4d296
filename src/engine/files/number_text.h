// Numbers as the user sees and stores them: fixed-point texts for tables, the general real format
// of the INI files, and the parsers that read them back. The decimal separator is always passed in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Exactly `decimals` digits after the separator (a negative count means none), no thousands
// separator. The exact binary value is rounded half away from zero, so 0.125 gives "0,13" and
// 2.675 (stored as 2.67499999...) gives "2,67". A result of zero never carries a minus sign.
std::string formatFixed(double value, int decimals, char separator);

// General format: at most 15 significant digits, trailing zeros dropped, plain notation from 1e-5
// up to below 1e15 and otherwise "E" notation with a bare exponent ("1E15", "1,5E-10").
// The decision is taken on the value after rounding to 15 digits. The float overload widens the
// float exactly, so 0.001f gives "0,00100000004749745".
std::string formatGeneral(long double value, char separator);
std::string formatGeneral(double value, char separator);
std::string formatGeneral(float value, char separator);

// A real number with optional sign, digits with one decimal point, and an optional exponent
// ("E-7", "e+3"); blanks around it are allowed. The decimal point may be `separator`, ',' or '.',
// as long as the text holds only one of them: the texts the program itself ships with use a comma
// while the user's locale may use a point, and a number has no thousands separator to confuse it
// with. Texts beyond the range of double are refused; values too small for it read as zero.
std::optional<double> parseReal(std::string_view text, char separator);

// Optional sign and decimal digits, blanks around allowed, within the 32-bit range.
std::optional<std::int32_t> parseInt32(std::string_view text);

}  // namespace velmora
