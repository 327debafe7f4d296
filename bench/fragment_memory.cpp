// fragment_memory: leaves the machine's free memory in pieces smaller than a huge page, as a
// long-running desktop leaves it, so that a huge page can only be had by compacting memory.
//
//   fragment_memory MEGABYTES [FREE_HUGE_PAGES [KEEP_AVAILABLE_MB]]
//
// Takes memory page by page, 64 MiB at a time, until it has MEGABYTES, or the kernel has fewer
// than FREE_HUGE_PAGES whole free 2 MiB blocks left (default 0: no such stop), or less than
// KEEP_AVAILABLE_MB megabytes are available to others (default 4096: a shared machine keeps
// room). Then gives back every other MiB and holds the rest: half comes back free, but not one
// 2 MiB block of it is whole (every other page would do as well, at 256 times the calls). Prints
// what it holds and the free 2 MiB blocks when done, and holds the memory until its standard
// input closes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/big_buffer.h"

namespace {

long availableMegabytes() {
    FILE* file = std::fopen("/proc/meminfo", "r");
    long kilobytes = -1;
    char line[256];
    while (file && std::fgets(line, sizeof line, file)) {
        if (std::sscanf(line, "MemAvailable: %ld kB", &kilobytes) == 1) {
            break;
        }
    }
    if (file) {
        std::fclose(file);
    }
    return kilobytes / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    const long megabytes = argc >= 2 ? std::atol(argv[1]) : 0;
    const long freeTarget = argc >= 3 ? std::atol(argv[2]) : 0;
    const long keepAvailable = argc >= 4 ? std::atol(argv[3]) : 4096;
    if (megabytes <= 0 || argc > 4) {
        std::fputs("usage: fragment_memory MEGABYTES [FREE_HUGE_PAGES [KEEP_AVAILABLE_MB]]\n",
                   stderr);
        return 2;
    }
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t chunk = std::size_t{64} << 20;
    const std::size_t bytes = static_cast<std::size_t>(megabytes) << 20;
    auto* memory = static_cast<char*>(
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (memory == MAP_FAILED) {
        std::perror("fragment_memory: mmap");
        return 1;
    }
    // Small pages only: a huge page here would be given back whole.
    madvise(memory, bytes, MADV_NOHUGEPAGE);
    std::size_t taken = 0;
    while (taken < bytes && velmora::freeHugePages() >= freeTarget &&
           availableMegabytes() > keepAvailable) {
        const std::size_t end = taken + chunk < bytes ? taken + chunk : bytes;
        for (std::size_t at = taken; at < end; at += page) {
            memory[at] = 1;
        }
        taken = end;
    }
    const std::size_t hole = std::size_t{1} << 20;
    for (std::size_t at = hole; at < taken; at += 2 * hole) {
        madvise(memory + at, hole, MADV_DONTNEED);
    }
    std::printf("ready: holding %zu MB of %zu MB taken, %ld free 2 MiB blocks\n", taken >> 21,
                taken >> 20, velmora::freeHugePages());
    std::fflush(stdout);
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    return 0;
}
