// Row blocks: every row exactly once, whatever the split, and failures reach the caller.
#include "engine/core/row_blocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velmora {
namespace {

TEST(RowBlocks, EveryRowIsDoneExactlyOnce) {
    struct Case {
        int rows;
        std::size_t bytes;
    };
    const Case cases[] = {
        {0, 0},   {1, std::size_t{1} << 30},        {2, std::size_t{1} << 30},
        {7, 100}, {1000, 3 * kMinBytesPerRowBlock}, {4097, std::size_t{1} << 30},
    };
    for (const Case& c : cases) {
        std::vector<std::atomic<int>> visits(static_cast<std::size_t>(c.rows));
        std::atomic<int> blocks{0};
        forRowBlocks(c.rows, c.bytes, [&](int first, int end) {
            ++blocks;
            ASSERT_LT(first, end);
            for (int y = first; y < end; ++y) {
                ++visits[static_cast<std::size_t>(y)];
            }
        });
        for (int y = 0; y < c.rows; ++y) {
            EXPECT_EQ(visits[static_cast<std::size_t>(y)], 1) << c.rows << " rows, row " << y;
        }
        EXPECT_EQ(blocks, c.rows == 0 ? 0 : rowBlockCount(c.rows, c.bytes)) << c.rows;
    }
}

TEST(RowBlocks, SmallWorkStaysOnTheCallingThreadAndLargeWorkSpreads) {
    EXPECT_EQ(rowBlockCount(4096, kMinBytesPerRowBlock), 1);
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    EXPECT_EQ(rowBlockCount(4096, std::size_t{1} << 30), std::min(cores, 16));
    EXPECT_EQ(rowBlockCount(1, std::size_t{1} << 30), 1);
}

TEST(RowBlocks, AFailingBlockFailsTheCall) {
    // The last block runs on a thread of its own whenever the rows are split.
    EXPECT_THROW(forRowBlocks(100, std::size_t{1} << 30,
                              [](int, int end) {
                                  if (end == 100) {
                                      throw std::runtime_error("row failed");
                                  }
                              }),
                 std::runtime_error);
}

}  // namespace
}  // namespace velmora
