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

// `count()` once what is on its way out has gone, waiting at most two seconds for it to come
// down to `atMost`; something really left behind stays.
template <typename Count>
int countOnceSettled(Count count, int atMost) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int now = count();
    while (now > atMost && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = count();
    }
    return now;
}

// The handle that reads the list is left out.
inline int openFileCount() {
    return entriesOf("/proc/self/fd") - 1;
}

// A pool's released threads end a moment after their last task, later still on a loaded
// machine.
inline int threadCountOnceSettled(int atMost) {
    return countOnceSettled(threadCount, atMost);
}

// A stopped pipeline's last objects (its bus's socket pairs among them) may be let go by
// GStreamer's own threads a moment after the pipeline was stopped and released.
inline int openFileCountOnceSettled(int atMost) {
    return countOnceSettled(openFileCount, atMost);
}

}  // namespace velmora::test
