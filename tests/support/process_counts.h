// What the test process holds now, as the kernel lists it: its threads and its open files.
#pragma once

#include <dirent.h>

#include <chrono>
#include <thread>

namespace velmora::test {

// Entries of a folder under /proc/self.
inline int entriesOf(const char* folder) {
    int count = 0;
    if (DIR* entries = opendir(folder)) {
        while (const dirent* entry = readdir(entries)) {
            count += entry->d_name[0] != '.';
        }
        closedir(entries);
    }
    return count;
}

inline int threadCount() {
    return entriesOf("/proc/self/task");
}

// The thread count once threads that are on their way out have gone: a pool's released threads
// end a moment after their last task, later still on a loaded machine. Waits at most two
// seconds for the count to come down to `atMost`; a thread that is really left behind stays.
inline int threadCountOnceSettled(int atMost) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int count = threadCount();
    while (count > atMost && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        count = threadCount();
    }
    return count;
}

// The handle that reads the list is left out.
inline int openFileCount() {
    return entriesOf("/proc/self/fd") - 1;
}

}  // namespace velmora::test
