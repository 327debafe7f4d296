#include "engine/core/temporary_files.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace velmora {

namespace {

enum SlotState : int { kFree = 0, kFilling = 1, kNamed = 2 };

// Fixed storage: a signal handler may neither allocate nor take a lock, so every name is copied
// into a slot whose state says whether its text is complete.
struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};

Slot gSlots[kMaxTemporaryFiles];

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots lock-free");

// What each signal did before the cleanup took it over.
struct sigaction gPrevious[NSIG];
std::atomic<bool> gInstalled[NSIG];

extern "C" void onTermination(int number, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    removeTemporaryFilesNow();
    const struct sigaction& previous = gPrevious[number];
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) {
            previous.sa_sigaction(number, info, context);
        }
    } else if (previous.sa_handler == SIG_DFL) {
        // End as the signal would have: with the default action back, the signal raised again
        // is delivered the moment this handler returns (it is held while the handler runs).
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(number, &fallback, nullptr);
        ::raise(number);
    } else if (previous.sa_handler != SIG_IGN) {
        previous.sa_handler(number);
    }
    errno = savedErrno;
}

}  // namespace

TemporaryFileName::TemporaryFileName(const std::string& path) {
    if (path.size() >= PATH_MAX) {
        return;
    }
    for (int i = 0; i < kMaxTemporaryFiles; ++i) {
        int expected = kFree;
        if (gSlots[i].state.compare_exchange_strong(expected, kFilling)) {
            std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
            gSlots[i].state.store(kNamed);
            slot_ = i;
            return;
        }
    }
}

TemporaryFileName::~TemporaryFileName() {
    release();
}

void TemporaryFileName::release() {
    if (slot_ >= 0) {
        gSlots[slot_].state.store(kFree);
        slot_ = -1;
    }
}

void removeTemporaryFilesNow() noexcept {
    for (Slot& slot : gSlots) {
        if (slot.state.load() == kNamed) {
            ::unlink(slot.path);
        }
    }
}

void installTemporaryFileCleanup(std::initializer_list<int> numbers) {
    for (const int number : numbers) {
        if (number <= 0 || number >= NSIG || gInstalled[number].exchange(true)) {
            continue;
        }
        struct sigaction action {};
        action.sa_sigaction = onTermination;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        // Other termination signals wait while the files are removed, so one cleanup runs at a
        // time and none is cut short by the default action of another.
        for (const int other : numbers) {
            sigaddset(&action.sa_mask, other);
        }
        if (::sigaction(number, nullptr, &gPrevious[number]) != 0 ||
            (!(gPrevious[number].sa_flags & SA_SIGINFO) &&
             gPrevious[number].sa_handler == SIG_IGN)) {
            gInstalled[number] = false;  // ignored signals end nothing, so nothing to clean up
            continue;
        }
        ::sigaction(number, &action, nullptr);
    }
}

int namedTemporaryFileCount() {
    int count = 0;
    for (const Slot& slot : gSlots) {
        count += slot.state.load() == kNamed ? 1 : 0;
    }
    return count;
}

}  // namespace velmora
