// Row blocks: every row exactly once, whatever the split, small work on the calling thread, and
// failures reach the caller.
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
        forRowBlocks(c.rows, c.bytes, [&](int first, int end) {
            ASSERT_LT(first, end);
            for (int y = first; y < end; ++y) {
                ++visits[static_cast<std::size_t>(y)];
            }
        });
        for (int y = 0; y < c.rows; ++y) {
            EXPECT_EQ(visits[static_cast<std::size_t>(y)], 1) << c.rows << " rows, row " << y;
        }
    }
}

TEST(RowBlocks, SmallWorkStaysOnTheCallingThreadAndLargeWorkSpreads) {
    EXPECT_EQ(rowBlockCount(4096, kMinBytesPerRowBlock), 1);
    const std::thread::id caller = std::this_thread::get_id();
    int calls = 0;
    forRowBlocks(4096, kMinBytesPerRowBlock, [&](int first, int end) {
        ++calls;
        EXPECT_EQ(std::this_thread::get_id(), caller);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(end, 4096);
    });
    EXPECT_EQ(calls, 1);
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    EXPECT_EQ(rowBlockCount(4096, std::size_t{1} << 30), std::min(cores, 16));
    EXPECT_EQ(rowBlockCount(1, std::size_t{1} << 30), 1);
}

TEST(RowBlocks, AFailingBlockFailsTheCall) {
    for (int round = 0; round < 20; ++round) {  // whichever thread happens to take the block
        std::atomic<int> rowsDone{0};
        EXPECT_THROW(forRowBlocks(1000, std::size_t{1} << 30,
                                  [&](int first, int end) {
                                      rowsDone += end - first;
                                      if (first <= 500 && 500 < end) {
                                          throw std::runtime_error("row failed");
                                      }
                                  }),
                     std::runtime_error);
        // Every block had ended before the call returned, on whichever thread it ran.
        EXPECT_EQ(rowsDone, 1000);
    }
}

}  // namespace
}  // namespace velmora
