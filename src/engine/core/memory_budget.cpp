// The memory budget of the big buffers.
#include "engine/core/memory_budget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "engine/core/error.h"

namespace velmora {

namespace {

std::atomic<std::uint64_t> gSetBudget{0};

// The variable's megabytes, or 0 when it is unset or no positive whole number.
std::uint64_t budgetFromEnvironment() {
    const char* text = std::getenv(kMemoryBudgetVariable);
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long megabytes = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || text[0] == '-' || megabytes == 0 ||
        megabytes > (UINT64_MAX >> 20)) {
        return 0;
    }
    return static_cast<std::uint64_t>(megabytes) << 20;
}

}  // namespace

// Defined in big_buffer.cpp, which keeps the count.
std::uint64_t largeBlockBytesInUse();

std::uint64_t defaultMemoryBudget() {
    std::uint64_t budget = UINT64_MAX;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        budget = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2;
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        budget = std::min<std::uint64_t>(budget, limit.rlim_cur / 2);
    }
    return budget;
}

std::uint64_t memoryBudget() {
    if (const std::uint64_t set = gSetBudget.load(std::memory_order_relaxed)) {
        return set;
    }
    // Read every time: cheap next to the allocations it guards, and a test can change it.
    if (const std::uint64_t fromEnvironment = budgetFromEnvironment()) {
        return fromEnvironment;
    }
    return defaultMemoryBudget();
}

void setMemoryBudget(std::uint64_t bytes) {
    gSetBudget.store(bytes, std::memory_order_relaxed);
}

std::uint64_t bigBytesInUse() {
    return largeBlockBytesInUse();
}

std::string memoryText(std::uint64_t bytes) {
    constexpr std::uint64_t kKilo = 1024, kMega = kKilo << 10, kGiga = kMega << 10;
    char text[64];
    if (bytes >= kGiga) {
        // Tenths, rounded up, so that a refused size never reads as the budget it exceeded.
        const std::uint64_t tenths = (bytes * 10 + kGiga - 1) / kGiga;
        std::snprintf(text, sizeof text, "%llu,%llu ГБ",
                      static_cast<unsigned long long>(tenths / 10),
                      static_cast<unsigned long long>(tenths % 10));
    } else if (bytes >= kMega) {
        std::snprintf(text, sizeof text, "%llu МБ",
                      static_cast<unsigned long long>((bytes + kMega - 1) / kMega));
    } else {
        std::snprintf(text, sizeof text, "%llu КБ",
                      static_cast<unsigned long long>((bytes + kKilo - 1) / kKilo));
    }
    return text;
}

void checkMemory(const std::string& what, std::uint64_t bytes) {
    const std::uint64_t budget = memoryBudget();
    const std::uint64_t inUse = bigBytesInUse();
    if (bytes <= budget && inUse <= budget - bytes) {
        return;
    }
    std::string text = what + ": нужно " + memoryText(bytes) + " памяти, а программе отведено " +
                       memoryText(budget);
    if (inUse > 0) {
        text += ", из них уже занято " + memoryText(inUse);
    }
    throw Error(text + ".");
}

}  // namespace velmora
