// Number cells of the measurement table: the fixed-point text of a single-precision value and the
// number that text reads back as, both computed without going through the general formatter.
#pragma once

#include <string>

namespace velmora {

// Appends the same text as formatFixed(value, decimals, separator): the exact binary value
// rounded half away from zero to `decimals` digits.
void appendCellText(std::string& out, float value, int decimals, char separator);
std::string cellText(float value, int decimals, char separator);

// The value parseReal gives for cellText(value, decimals, separator), that is the double nearest
// to the rounded decimal. A value that is not finite is returned as it is, since its text ("INF",
// "NAN") is no number to read back and the sums should show it rather than hide it.
double cellNumber(float value, int decimals, char separator);

}  // namespace velmora
