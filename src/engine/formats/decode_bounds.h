// Guards every reader of a compressed picture puts up before it allocates: a header may claim a
// size that neither the file's bytes nor the machine's memory could hold.
#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// How much a picture's decoded bytes may exceed the file's bytes for a given compression; 0 for
// none known, leaving only the memory bound.
struct Expansion {
    std::uint64_t perFileByte = 0;
};

// Throws velmora::Error naming `source` when a picture of width x height whose decoded data takes
// `decodedBytes` (and whose result takes `pictureBytes`) cannot honestly come out of `fileBytes`
// bytes with that expansion, exceeds the program's largest side, or would not fit in memory.
void checkDecodeSize(const std::string& source, std::uint64_t width, std::uint64_t height,
                     std::uint64_t decodedBytes, std::uint64_t pictureBytes,
                     std::uint64_t fileBytes, Expansion expansion);

// The most bytes one picture may take: the memory budget of the big buffers.
std::uint64_t pictureMemoryBudget();

}  // namespace velmora

namespace velmora {

// The message of a file whose header claims more than its bytes could hold.
[[noreturn]] void refuseShortFile(const std::string& source, std::uint64_t width,
                                  std::uint64_t height, std::uint64_t fileBytes);

}  // namespace velmora
