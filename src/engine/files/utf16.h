// UTF-16 text to and from the UTF-8 the engine works in, for files written by Windows programs.
#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Code units in the given byte order; an unpaired surrogate or a dangling last byte becomes
// U+FFFD rather than an error, as the rest of the text is still worth reading.
std::string utf8FromUtf16(std::string_view bytes, bool bigEndian);
// Bytes that are not UTF-8 become U+FFFD.
std::string utf16FromUtf8(std::string_view text, bool bigEndian);
// Whether the text would come back unchanged from UTF-16.
bool isValidUtf8(std::string_view text);

}  // namespace velmora
