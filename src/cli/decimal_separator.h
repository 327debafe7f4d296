// The decimal separator of the numbers a command prints and reads: --separator when given,
// otherwise the locale's, as the window takes the system's.
#pragma once

#include <string>

#include "args.h"

namespace velmora::cli {

inline constexpr const char* kSeparatorHelp =
    "The decimal separator is the locale's (LC_NUMERIC, as set by LC_ALL, LC_NUMERIC or LANG; ',' "
    "or '.'); --separator C overrides it.";

// ',' or '.' from LC_NUMERIC; a locale with any other decimal point gives ',', as in the window.
char localeDecimalSeparator();

// Throws UsageError for a --separator other than ',' or '.'.
char separatorFromOptions(const Args& args);

}  // namespace velmora::cli
