// Large blocks straight from the kernel, 2 MiB aligned and marked for huge pages; small ones from
// the heap.
#include "engine/core/big_buffer.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Under AddressSanitizer large blocks come from operator new too, so that a read or write past
// the end of a picture is caught there rather than lost in the rounding to whole huge pages.
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_CHECKED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_CHECKED_HEAP 1
#endif
#endif

namespace velmora {

namespace {

std::atomic<LargeBlockObserver> gObserver{nullptr};

void tellObserver(std::ptrdiff_t bytes) {
    if (const LargeBlockObserver observer = gObserver.load(std::memory_order_relaxed)) {
        observer(bytes);
    }
}

#if !defined(VELMORA_CHECKED_HEAP)
std::size_t roundUp(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

void* mapLargeBlock(std::size_t size) {
#if defined(__linux__)
    // Map one huge page more than needed and give back what lies outside the aligned block.
    void* mapped = mmap(nullptr, size + kHugePageBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = roundUp(start, kHugePageBytes);
    if (const std::size_t head = aligned - start) {
        munmap(mapped, head);
    }
    if (const std::size_t tail = kHugePageBytes - (aligned - start)) {
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    }
    auto* block = reinterpret_cast<void*>(aligned);
    // Only a hint: where huge pages are off the block simply stays in small pages.
    madvise(block, size, MADV_HUGEPAGE);
    return block;
#else
    void* block = std::aligned_alloc(kHugePageBytes, size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
#endif
}
#endif

}  // namespace

void setLargeBlockObserver(LargeBlockObserver observer) {
    gObserver.store(observer);
}

void* allocateBig(std::size_t bytes) {
    if (bytes < kLargeBlockBytes) {
        return ::operator new(bytes);
    }
    if (bytes > static_cast<std::size_t>(-1) - 2 * kHugePageBytes) {
        throw std::bad_alloc();
    }
#if defined(VELMORA_CHECKED_HEAP)
    void* block = ::operator new (bytes, std::align_val_t{kHugePageBytes});
#else
    void* block = mapLargeBlock(roundUp(bytes, kHugePageBytes));
#endif
    tellObserver(static_cast<std::ptrdiff_t>(bytes));
    return block;
}

void freeBig(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) {
        return;
    }
    if (bytes < kLargeBlockBytes) {
        ::operator delete(block);
        return;
    }
    tellObserver(-static_cast<std::ptrdiff_t>(bytes));
#if defined(VELMORA_CHECKED_HEAP)
    ::operator delete (block, std::align_val_t{kHugePageBytes});
#elif defined(__linux__)
    munmap(block, roundUp(bytes, kHugePageBytes));
#else
    std::free(block);
#endif
}

}  // namespace velmora
