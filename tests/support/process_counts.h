// What the test process holds now, as the kernel lists it: its threads and its open files.
#pragma once

#include <dirent.h>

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

// The handle that reads the list is left out.
inline int openFileCount() {
    return entriesOf("/proc/self/fd") - 1;
}

}  // namespace velmora::test
