// Writing a file whole or not at all: the data goes to a temporary file beside the target, is
// flushed to disk, and then renamed over the target. A failure leaves the old file untouched.
#pragma once

#include <signal.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace velmora {

// What the target is decides how it is written:
// - a symbolic link is followed, and the file it leads to is replaced (the link stays a link);
// - a regular file is replaced; the new one keeps its mode, and its owner and group as far as
//   this process may set them;
// - a device, a named pipe or a socket is opened and written directly, never replaced. A named
//   pipe that nobody has open for reading is refused at once rather than waited on;
// - a missing file is created with the mode the umask gives.
// A file-size limit (RLIMIT_FSIZE) or a reader that closes a pipe ends the write with an error,
// not with the signal that would otherwise kill the process. Throws velmora::Error with the path
// and the reason on any failure, and leaves no temporary file behind.
void writeFileAtomically(const std::filesystem::path& path, std::string_view data);

// Receives the data of a file piece by piece, in order.
using FileChunkSink = std::function<void(std::string_view chunk)>;

// The same, for data too large to hold at once: `produce` hands the pieces to the sink it is
// given. Whatever `produce` throws ends the write as a failure would (the old file stays, the
// temporary one goes) and is thrown on unchanged.
void writeFileAtomically(const std::filesystem::path& path,
                         const std::function<void(const FileChunkSink& sink)>& produce);

// Writing past RLIMIT_FSIZE raises SIGXFSZ and writing into a pipe whose reader has gone raises
// SIGPIPE; by default either kills the process, which in the window would lose every open
// document for the sake of one file. Both are signals the kernel directs at the writing thread,
// so holding them in this thread for the lifetime of this object turns them into the errors EFBIG
// and EPIPE, and the ones raised meanwhile are taken off the pending set before the old mask
// returns. For writers that write through a library rather than through writeFileAtomically.
class HeldWriteSignals {
public:
    HeldWriteSignals();
    ~HeldWriteSignals();
    HeldWriteSignals(const HeldWriteSignals&) = delete;
    HeldWriteSignals& operator=(const HeldWriteSignals&) = delete;

    // A write of this thread ran into the file-size limit since the signals were held: the cause
    // of whatever failure a library reports in its own words.
    bool fileSizeLimitReached() const;

private:
    sigset_t held_;
    sigset_t saved_;
    bool pipeWasPending_ = false;
    bool sizeWasPending_ = false;
};

// How a failed write's errno is worded in the messages of every writer ("превышен предельный
// размер файла (...)" for EFBIG).
std::string writeErrorReason(int error);

}  // namespace velmora
