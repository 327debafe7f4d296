// Temporary files that must not outlive a termination: a file being written beside its target or
// a scratch file in the temporary folder is named here while it exists, and a termination signal
// (SIGTERM, SIGINT, SIGHUP, SIGQUIT) removes every file named before the process ends. Both
// programs install the handler at start; the window's own termination handling, installed over it
// for the signals it asks the user about, does not end the process and needs no cleanup.
#pragma once

#include <initializer_list>
#include <string>

namespace velmora {

// The most files named at once; a name beyond it is simply not removed on termination. Every
// writer names one or two files while it writes, so this covers far more writers than cores.
inline constexpr int kMaxTemporaryFiles = 64;

// Names a temporary file for its lifetime. Construct it before the file is created: a signal in
// between then finds no file to remove, which is harmless, while the other order could leave one.
class TemporaryFileName {
public:
    explicit TemporaryFileName(const std::string& path);
    ~TemporaryFileName();
    TemporaryFileName(const TemporaryFileName&) = delete;
    TemporaryFileName& operator=(const TemporaryFileName&) = delete;

    // The file is no longer temporary (it was renamed into place or removed): forget it now.
    void release();

private:
    int slot_ = -1;
};

// Removes every named file; async-signal-safe (unlink only), for handlers of termination signals.
void removeTemporaryFilesNow() noexcept;

// Installs, for each signal, a handler that removes the named files and then lets the signal do
// what it did before: the earlier handler is called, or the process ends by the signal as it
// would have (so the exit status still tells which signal it was). Signals that were ignored
// stay ignored.
void installTemporaryFileCleanup(std::initializer_list<int> numbers);

// The number of files named now, for tests.
int namedTemporaryFileCount();

}  // namespace velmora
