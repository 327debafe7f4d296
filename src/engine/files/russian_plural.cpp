// Russian plural forms.
#include "engine/files/russian_plural.h"

namespace velmora {

std::string_view russianPlural(std::int64_t count, std::string_view one, std::string_view few,
                               std::string_view many) {
    // The magnitude's last two digits, computed without negating the smallest value.
    const std::int64_t lastTwo = count < 0 ? -(count % 100) : count % 100;
    const std::int64_t last = lastTwo % 10;
    // The 11 to 14 check comes before the last digit, so 111 takes the many form though it ends in
    // 1, and 112 takes many rather than few.
    if (lastTwo >= 11 && lastTwo <= 14) {
        return many;
    }
    if (last == 1) {
        return one;
    }
    if (last >= 2 && last <= 4) {
        return few;
    }
    return many;
}

// std::to_string keeps the minus sign while the noun follows the magnitude, so -21 gives "-21"
// with the one form.
std::string countedNoun(std::int64_t count, std::string_view one, std::string_view few,
                        std::string_view many) {
    std::string text = std::to_string(count);
    text += ' ';
    text += russianPlural(count, one, few, many);
    return text;
}

}  // namespace velmora
