// Russian nouns after a number: "1 кадр", "2 кадра", "5 кадров". The form depends on the last
// two digits, so a count shown to the user never reads "1 кадров".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// The three forms of a noun after a count: `one` for 1, 21, 101, ... (not 11), `few` for 2-4,
// 22-24, ... (not 12-14), `many` for the rest (0, 5-20, 25-30, 111, ...). A negative count takes
// the form of its magnitude.
std::string_view russianPlural(std::int64_t count, std::string_view one, std::string_view few,
                               std::string_view many);

// The count, a blank and the noun in its form: countedNoun(3, "поле", "поля", "полей") is
// "3 поля".
std::string countedNoun(std::int64_t count, std::string_view one, std::string_view few,
                        std::string_view many);

}  // namespace velmora
