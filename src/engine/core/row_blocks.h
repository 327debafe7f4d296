// Splitting a loop over picture rows across the processor's cores. Every row belongs to exactly
// one block and the blocks share nothing, so a routine whose rows do not depend on each other
// gives the same bytes however its rows are split.
#pragma once

#include <cstddef>
#include <functional>

namespace velmora {

// Below this much memory per thread a thread costs more to wake than it saves.
constexpr std::size_t kMinBytesPerRowBlock = std::size_t{1} << 20;

// How many threads, the calling one included, forRowBlocks lets work on `rows` rows that touch
// `bytes` bytes of memory in all.
int rowBlockCount(int rows, std::size_t bytes);

// Calls body(first, end) for consecutive blocks of rows [first, end) that together cover 0..rows,
// and returns when all are done. When the work is big enough, the blocks are small slices taken
// in turn by the calling thread and by helper threads that sleep in between; the calling thread
// never waits for a helper that has not started, so a busy machine costs at most the time of
// doing every row alone. An exception thrown by a block is rethrown here once every block that
// was started has ended.
void forRowBlocks(int rows, std::size_t bytes, const std::function<void(int, int)>& body);

}  // namespace velmora
