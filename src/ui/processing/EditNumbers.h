// Numbers typed into the dialogs' edits. A text that is no number ends the command with a
// message naming the text, before anything has been changed.
#pragma once

#include <QString>
#include <cstdint>

// A decimal integer (sign and blanks around allowed); throws velmora::Error otherwise.
std::int32_t integerOfText(const QString& text);
// A real number with the given decimal separator (or '.' or ','); throws velmora::Error otherwise,
// the empty text included.
double realOfText(const QString& text, char separator);
