// Memory for the big buffers (picture rows, label maps, bit planes, backups). On the machines
// the program runs on, the first touch of each fresh 4 KiB page costs several microseconds in the
// kernel, more than the work done on the page; a large block therefore starts on a 2 MiB boundary
// and asks for transparent huge pages where the kernel can give them without compacting memory
// first, so it is touched in a few hundred faults instead of tens of thousands. Small blocks come
// from the ordinary heap. Every large block counts against the memory budget (memory_budget.h).
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <vector>

// Under AddressSanitizer large blocks come from operator new too, and are not kept for reuse,
// so that a read or write past the end of a picture is caught there rather than lost in the
// rounding to whole huge pages.
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_CHECKED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_CHECKED_HEAP 1
#endif
#endif

namespace velmora {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
// Blocks of at least this size are large; below it rounding up to whole huge pages would waste
// more than it saves.
constexpr std::size_t kLargeBlockBytes = kHugePageBytes;

// Throws std::bad_alloc when the memory cannot be had or a large block would take the big
// buffers past the memory budget. A large block is aligned to 2 MiB.
void* allocateBig(std::size_t bytes);
// `bytes` must be the size the block was allocated with.
void freeBig(void* block, std::size_t bytes) noexcept;

// Free blocks of at least one huge page, counted in huge pages, over the zones a block of ours
// may come from (all but DMA); -1 when the kernel does not tell.
long freeHugePages();

// Told the size of every large block as it is taken (positive) and given back (negative), for
// benchmarks that account for the memory a routine holds; null for none.
using LargeBlockObserver = void (*)(std::ptrdiff_t bytes);
void setLargeBlockObserver(LargeBlockObserver observer);

// An allocator for standard containers that takes its memory from allocateBig. Stateless: every
// instance can free what another allocated, so containers copy, swap and compare as with
// std::allocator.
template <class T>
struct BigAllocator {
    using value_type = T;

    BigAllocator() = default;
    template <class U>
    BigAllocator(const BigAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(allocateBig(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { freeBig(p, n * sizeof(T)); }

    template <class U>
    bool operator==(const BigAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using BigVector = std::vector<T, BigAllocator<T>>;

// A block of `size` elements of a trivial type from allocateBig, left as the allocator gives it:
// for scratch that is written before it is read, where filling it first would cost a pass over
// memory of its own (and would take its pages on one core instead of the cores that write it).
template <class T>
class BigScratch {
    static_assert(std::is_trivially_default_constructible_v<T> &&
                  std::is_trivially_destructible_v<T>);

public:
    explicit BigScratch(std::size_t size)
        : data_(size == 0 ? nullptr : BigAllocator<T>().allocate(size)), size_(size) {}
    ~BigScratch() {
        if (data_ != nullptr) {
            BigAllocator<T>().deallocate(data_, size_);
        }
    }
    BigScratch(const BigScratch&) = delete;
    BigScratch& operator=(const BigScratch&) = delete;

    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }

private:
    T* data_;
    std::size_t size_;
};

}  // namespace velmora
