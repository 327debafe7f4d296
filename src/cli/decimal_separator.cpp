// The decimal separator of velmora-cli.
#include "decimal_separator.h"

#include <clocale>
#include <string_view>

namespace velmora::cli {

char localeDecimalSeparator() {
    // The locale is only looked at: everything else in the tool parses and prints numbers in the
    // "C" locale, with the separator passed in explicitly.
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = current ? current : "C";
    char separator = '.';
    if (std::setlocale(LC_NUMERIC, "")) {
        const std::string_view point = std::localeconv()->decimal_point;
        separator = point == "." ? '.' : ',';
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    return separator;
}

char separatorFromOptions(const Args& args) {
    const std::optional<std::string> separator = args.value("separator");
    if (!separator) {
        return localeDecimalSeparator();
    }
    // Anything else could not be told apart from the digits, signs or the cell delimiter.
    if (*separator != "," && *separator != ".") {
        throw UsageError("--separator must be ',' or '.', got \"" + *separator + "\"");
    }
    return (*separator)[0];
}

}  // namespace velmora::cli
