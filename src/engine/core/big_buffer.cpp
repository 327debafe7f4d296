// Large blocks straight from the kernel, 2 MiB aligned and marked for huge pages where that costs
// no stall; small ones from the heap.
#include "engine/core/big_buffer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/memory_budget.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace velmora {

namespace {

std::atomic<LargeBlockObserver> gObserver{nullptr};
std::atomic<std::uint64_t> gLargeBytes{0};

void tellObserver(std::ptrdiff_t bytes) {
    if (const LargeBlockObserver observer = gObserver.load(std::memory_order_relaxed)) {
        observer(bytes);
    }
}

#if !defined(VELMORA_CHECKED_HEAP)
std::size_t roundUp(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

#if defined(__linux__)
// The word in brackets of a transparent-huge-page setting ("always [madvise] never"), or "" when
// the file is not there.
std::string hugePageSetting(const char* name) {
    char path[128];
    std::snprintf(path, sizeof path, "/sys/kernel/mm/transparent_hugepage/%s", name);
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        return "";
    }
    char text[256] = "";
    const std::size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[length] = '\0';
    const char* open = std::strchr(text, '[');
    const char* close = open ? std::strchr(open, ']') : nullptr;
    return close ? std::string(open + 1, close) : "";
}

// How much of a block of `size` bytes (whole huge pages) to mark for huge pages. A huge page
// makes the first touch of 2 MiB one fault instead of 512, but where the kernel's "defrag"
// setting has faults in marked regions compact memory synchronously, a fault on fragmented
// memory waits for the compaction: seconds per large picture. So the mark is given only where it
// cannot cost that wait: whole when the kernel defers or skips compaction for it, else over as
// much of the block as the free huge pages there are already cover; the rest stays in small
// pages. Where huge pages are on for every region, faults get them without the mark wherever
// they are free, and the mark would only add the wait.
std::size_t hugePageBytesToMark(std::size_t size) {
    struct Settings {
        bool off;           // enabled=never
        bool forAll;        // enabled=always
        bool markCompacts;  // defrag compacts synchronously on a fault in a marked region
    };
    static const Settings settings = [] {
        const std::string enabled = hugePageSetting("enabled");
        const std::string defrag = hugePageSetting("defrag");
        // Without the files (an old kernel, a container hiding them) the mark is given: it is
        // only a hint, and such kernels mostly never compact for it.
        return Settings{enabled == "never", enabled == "always",
                        defrag == "always" || defrag == "madvise" || defrag == "defer+madvise"};
    }();
    if (settings.off) {
        return 0;
    }
    if (!settings.markCompacts) {
        return size;
    }
    if (settings.forAll) {
        return 0;
    }
    // Other allocations may take free huge pages meanwhile; 64 of them (128 MiB) are left for
    // those, so the faults of this block stay clear of the last ones.
    const long spare = freeHugePages() - 64;
    if (spare <= 0) {
        return 0;
    }
    return std::min(size, static_cast<std::size_t>(spare) * kHugePageBytes);
}
#endif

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
    if (const std::size_t marked = hugePageBytesToMark(size)) {
        madvise(block, marked, MADV_HUGEPAGE);
    }
    return block;
#else
    void* block = std::aligned_alloc(kHugePageBytes, size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
#endif
}

#if defined(__linux__)
// Freed large blocks kept mapped for the next ones. A routine over a big picture takes and gives
// back buffers of the same few sizes stage after stage and call after call; a fresh mapping is
// zeroed by the kernel page by page on first touch, which costs as much as the work done on it.
// A kept block is marked lazily free: the kernel may take its pages back when memory runs short
// (a later touch then finds them zeroed, as in a fresh block), otherwise the next block of its
// size or smaller is had without a fault. At most kKeptBytes (and a quarter of the memory budget)
// are kept in at most kKeptBlocks blocks, the newest first; a routine frees many blocks of its
// own (the queues of a flooding) besides its pictures.
constexpr std::size_t kKeptBytes = std::size_t{768} << 20;
constexpr std::size_t kKeptBlocks = 64;

struct KeptBlock {
    void* block;
    std::size_t size;  // whole huge pages
};

std::mutex gKeptMutex;
std::vector<KeptBlock> gKept;  // oldest first
std::size_t gKeptBytes = 0;

// The smallest kept block of at least `size` bytes (whole huge pages), cut to `size`; null when
// none is kept.
void* takeKeptBlock(std::size_t size) {
    std::lock_guard<std::mutex> lock(gKeptMutex);
    std::size_t best = gKept.size();
    for (std::size_t i = 0; i < gKept.size(); ++i) {
        if (gKept[i].size >= size && (best == gKept.size() || gKept[i].size < gKept[best].size)) {
            best = i;
        }
    }
    if (best == gKept.size()) {
        return nullptr;
    }
    const KeptBlock kept = gKept[best];
    gKept.erase(gKept.begin() + static_cast<std::ptrdiff_t>(best));
    gKeptBytes -= kept.size;
    if (kept.size > size) {
        munmap(static_cast<char*>(kept.block) + size, kept.size - size);
    }
    return kept.block;
}

void keepOrUnmap(void* block, std::size_t size) {
    const std::size_t most = static_cast<std::size_t>(
        std::min<std::uint64_t>(kKeptBytes, memoryBudget() / 4));
    if (size > most) {
        munmap(block, size);
        return;
    }
#if defined(MADV_FREE)
    madvise(block, size, MADV_FREE);
#endif
    std::vector<KeptBlock> dropped;
    {
        std::lock_guard<std::mutex> lock(gKeptMutex);
        gKept.push_back({block, size});
        gKeptBytes += size;
        while (gKeptBytes > most || gKept.size() > kKeptBlocks) {
            dropped.push_back(gKept.front());
            gKeptBytes -= gKept.front().size;
            gKept.erase(gKept.begin());
        }
    }
    for (const KeptBlock& old : dropped) {
        munmap(old.block, old.size);
    }
}
#endif
#endif

}  // namespace

long freeHugePages() {
    FILE* file = std::fopen("/proc/buddyinfo", "r");
    if (file == nullptr) {
        return -1;
    }
    constexpr int kHugeOrder = 9;  // 2 MiB in 4 KiB pages
    long total = 0;
    char line[512];
    while (std::fgets(line, sizeof line, file)) {
        // "Node 0, zone   Normal   343   2822 ..." with the counts of orders 0, 1, 2, ...
        const char* zone = std::strstr(line, "zone");
        if (zone == nullptr) {
            continue;
        }
        char name[32] = "";
        int consumed = 0;
        if (std::sscanf(zone, "zone %31s%n", name, &consumed) != 1 ||
            std::strcmp(name, "DMA") == 0) {
            continue;
        }
        const char* counts = zone + consumed;
        for (int order = 0;; ++order) {
            char* end = nullptr;
            const long count = std::strtol(counts, &end, 10);
            if (end == counts) {
                break;
            }
            counts = end;
            if (order >= kHugeOrder) {
                total += count << (order - kHugeOrder);
            }
        }
    }
    std::fclose(file);
    return total;
}

std::uint64_t largeBlockBytesInUse() {
    return gLargeBytes.load(std::memory_order_relaxed);
}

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
    // The last line of the memory budget: a buffer that no check named before it (a copy, a
    // container's growth) still may not take the big buffers past it. The callers that know
    // which picture asks check first and say so.
    const std::uint64_t before = gLargeBytes.fetch_add(bytes, std::memory_order_relaxed);
    if (before + bytes > memoryBudget()) {
        gLargeBytes.fetch_sub(bytes, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    try {
#if defined(VELMORA_CHECKED_HEAP)
        void* block = ::operator new (bytes, std::align_val_t{kHugePageBytes});
#else
        const std::size_t size = roundUp(bytes, kHugePageBytes);
#if defined(__linux__)
        void* block = takeKeptBlock(size);
        if (block == nullptr) {
            block = mapLargeBlock(size);
        }
#else
        void* block = mapLargeBlock(size);
#endif
#endif
        tellObserver(static_cast<std::ptrdiff_t>(bytes));
        return block;
    } catch (...) {
        gLargeBytes.fetch_sub(bytes, std::memory_order_relaxed);
        throw;
    }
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
    gLargeBytes.fetch_sub(bytes, std::memory_order_relaxed);
#if defined(VELMORA_CHECKED_HEAP)
    ::operator delete (block, std::align_val_t{kHugePageBytes});
#elif defined(__linux__)
    keepOrUnmap(block, roundUp(bytes, kHugePageBytes));
#else
    std::free(block);
#endif
}

}  // namespace velmora
