// fragment_memory: leaves the machine's free memory in single 4 KiB pages, as a long-running
// desktop leaves it, so that a huge page can only be had by compacting memory.
//
//   fragment_memory MEGABYTES
//
// Takes MEGABYTES of memory page by page, then gives back every other page and holds the rest:
// MEGABYTES / 2 come back free, but not one 2 MiB block of them is whole. Prints "ready" when
// done and holds the memory until its standard input closes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const long megabytes = argc == 2 ? std::atol(argv[1]) : 0;
    if (megabytes <= 0) {
        std::fputs("usage: fragment_memory MEGABYTES\n", stderr);
        return 2;
    }
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t bytes = static_cast<std::size_t>(megabytes) << 20;
    auto* memory = static_cast<char*>(
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (memory == MAP_FAILED) {
        std::perror("fragment_memory: mmap");
        return 1;
    }
    // Small pages only: a huge page here would be given back whole.
    madvise(memory, bytes, MADV_NOHUGEPAGE);
    for (std::size_t at = 0; at < bytes; at += page) {
        memory[at] = 1;
    }
    for (std::size_t at = page; at < bytes; at += 2 * page) {
        madvise(memory + at, page, MADV_DONTNEED);
    }
    std::puts("ready");
    std::fflush(stdout);
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    return 0;
}
