// The allocator of the big buffers: where large blocks start, and containers that grow, copy
// and compare across the line between small and large blocks.
#include "engine/core/big_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>

#include "engine/core/memory_budget.h"

namespace velmora {
namespace {

TEST(BigBuffer, LargeBlocksStartOnAHugePageBoundary) {
    for (const std::size_t bytes :
         {kLargeBlockBytes, kLargeBlockBytes + 1, 3 * kHugePageBytes - 5, std::size_t{67} << 20}) {
        void* block = allocateBig(bytes);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kHugePageBytes, 0u) << bytes;
        // Every byte is there to be written, the last one included.
        static_cast<std::uint8_t*>(block)[0] = 1;
        static_cast<std::uint8_t*>(block)[bytes - 1] = 1;
        freeBig(block, bytes);
    }
}

TEST(BigBuffer, VectorsKeepTheirContentsAcrossBlockSizes) {
    // Growing from a small heap block into a large mapped one and back down again.
    BigVector<std::uint32_t> cells(1000);
    std::iota(cells.begin(), cells.end(), 0u);
    cells.resize(kLargeBlockBytes);  // four times the large-block size in bytes
    EXPECT_EQ(cells[999], 999u);
    EXPECT_EQ(cells.back(), 0u);
    cells[cells.size() - 1] = 7;
    BigVector<std::uint32_t> copy = cells;
    EXPECT_EQ(copy, cells);
    copy[5] = 1;
    EXPECT_NE(copy, cells);
    copy.resize(10);
    copy.shrink_to_fit();
    EXPECT_EQ(copy[4], 4u);
    EXPECT_EQ(copy[5], 1u);
    std::swap(copy, cells);
    EXPECT_EQ(cells.size(), 10u);
    EXPECT_EQ(copy.back(), 7u);
}

TEST(BigBuffer, FreedBlocksServeLaterOnesOfTheirSizeOrSmaller) {
    const std::uint64_t inUse = bigBytesInUse();
    const std::size_t large = 12 * kHugePageBytes;
    auto* first = static_cast<std::uint8_t*>(allocateBig(large));
    std::memset(first, 0xAB, large);
    freeBig(first, large);
    EXPECT_EQ(bigBytesInUse(), inUse);  // a block kept for later is not in use
    // A smaller block is had from the one kept, cut to its size: every byte of it writable.
    const std::size_t smaller = 5 * kHugePageBytes - 3;
    auto* second = static_cast<std::uint8_t*>(allocateBig(smaller));
#if !defined(VELMORA_CHECKED_HEAP)
    EXPECT_EQ(second, first);
#endif
    std::memset(second, 1, smaller);
    EXPECT_EQ(bigBytesInUse(), inUse + smaller);
    freeBig(second, smaller);
    // The cut block is too small for the first size again: that one is whole, wherever it lies.
    auto* third = static_cast<std::uint8_t*>(allocateBig(large));
    std::memset(third, 2, large);
    EXPECT_EQ(third[large - 1], 2);
    freeBig(third, large);
    // Containers zero what they take, whatever a reused block held.
    BigVector<std::uint32_t> cells(large / 4);
    EXPECT_EQ(cells.front(), 0u);
    EXPECT_EQ(cells.back(), 0u);
}

TEST(BigBuffer, ImpossibleSizesThrow) {
    EXPECT_THROW(allocateBig(static_cast<std::size_t>(-1) - 100), std::bad_alloc);
    BigAllocator<std::uint64_t> allocator;
    EXPECT_THROW(allocator.allocate(static_cast<std::size_t>(-1) / 4), std::bad_alloc);
}

}  // namespace
}  // namespace velmora
