// Splitting a loop over picture rows across the processor's cores. Every row belongs to exactly
// one block and the blocks share nothing, so a routine whose rows do not depend on each other
// gives the same bytes however its rows are split.
#pragma once

#include <cstddef>
#include <functional>

namespace velmora {

// Below this much memory per block a thread costs more to start than it saves.
constexpr std::size_t kMinBytesPerRowBlock = std::size_t{1} << 20;

// How many blocks forRowBlocks makes of `rows` rows that touch `bytes` bytes of memory in all.
int rowBlockCount(int rows, std::size_t bytes);

// Calls body(first, end) for consecutive blocks of rows [first, end) that together cover 0..rows,
// each block but the first on a thread of its own; returns when all are done. An exception
// thrown by a block is rethrown here once every block has ended.
void forRowBlocks(int rows, std::size_t bytes, const std::function<void(int, int)>& body);

}  // namespace velmora
