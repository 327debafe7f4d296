// Atomic file replacement (temporary file, fsync, rename), and direct writes where replacing
// would be wrong.
#include "engine/core/atomic_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <string>

#include "engine/core/error.h"
#include "engine/core/temporary_files.h"

namespace velmora {

namespace {

// The longest file name most file systems take (NAME_MAX on Linux).
constexpr std::size_t kMaxNameBytes = 255;
// ".tmp" and six random letters after the name, a dot before it.
constexpr std::size_t kTemporaryExtraBytes = 1 + 4 + 6;
// As many symbolic links as the kernel itself follows before it reports a loop.
constexpr int kMaxLinkHops = 40;

std::string reason(int error) {
    return writeErrorReason(error);
}

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& why) {
    throw Error("Не удается записать файл " + path.string() + ": " + why);
}

bool pending(int signal) {
    sigset_t set;
    sigemptyset(&set);
    sigpending(&set);
    return sigismember(&set, signal) == 1;
}

void take(int signal) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    const timespec now{};
    while (sigtimedwait(&one, nullptr, &now) < 0 && errno == EINTR) {
    }
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    // Closes now, so that the error of a delayed write surfaces; returns errno or 0.
    int close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Returns 0 or the errno of the failing write.
int writeAll(int fd, std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

using Producer = std::function<void(const FileChunkSink&)>;

// A failed write(2) inside a producer's call of the sink; carries errno out of the producer.
struct WriteFailure {
    int error;
};

// Runs the producer into the descriptor; returns 0 or the errno of the failing write.
int writeProduced(int fd, const Producer& produce) {
    try {
        produce([fd](std::string_view chunk) {
            if (const int error = writeAll(fd, chunk)) {
                throw WriteFailure{error};
            }
        });
    } catch (const WriteFailure& failure) {
        return failure.error;
    }
    return 0;
}

// Where the data must really go: the end of a chain of symbolic links, relative links taken from
// the folder of the link. A dangling link leads to the file it names, which is then created.
std::filesystem::path followLinks(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error))) {
            return current;  // errors show when the file is opened, with a better reason
        }
        const std::filesystem::path next = std::filesystem::read_symlink(current, error);
        if (error) {
            fail(path, error.message());
        }
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    fail(path, std::strerror(ELOOP));
}

// A name that stays within the name limit however long the target's is: the target's name is
// cut (never inside a UTF-8 character) to leave room for the dot, ".tmp" and the random letters.
std::string temporaryStem(const std::string& name) {
    std::size_t keep = std::min(name.size(), kMaxNameBytes - kTemporaryExtraBytes);
    while (keep > 0 && keep < name.size() &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    return "." + name.substr(0, keep) + ".tmp";
}

// Devices, pipes and sockets are written where they are: replacing /dev/null with a file, or a
// pipe with a file nobody reads, is never what was meant. Returns false when the target turned
// out to be a regular file after all (it was swapped in after the first look).
bool writeInPlace(const std::filesystem::path& path, const std::filesystem::path& target,
                  const struct stat& seen, const Producer& produce) {
    // O_NONBLOCK: opening a pipe for writing otherwise waits for a reader, for ever if none comes.
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENXIO && S_ISFIFO(seen.st_mode)) {
            fail(path, "это именованный канал, и его никто не читает");
        }
        if (error == ENXIO && S_ISSOCK(seen.st_mode)) {
            fail(path, "это сокет, а не файл");
        }
        fail(path, reason(error));
    }
    Descriptor file(fd);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        fail(path, reason(errno));
    }
    if (S_ISREG(opened.st_mode)) {
        return false;
    }
    // A reader is there; from now on a full pipe should make us wait for it, not fail.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        fail(path, reason(errno));
    }
    if (const int error = writeProduced(fd, produce)) {
        fail(path, error == EPIPE ? "читатель канала закрыл его до конца записи" : reason(error));
    }
    if (const int error = file.close()) {
        fail(path, reason(error));
    }
    return true;
}

void replace(const std::filesystem::path& path, const std::filesystem::path& target,
             const struct stat* existing, const Producer& produce) {
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
    const std::string stem = temporaryStem(target.filename().string());
    // A file that exists may be private: its replacement is private until it gets that file's
    // mode. A new file simply gets what the umask leaves of 0666, as with any other program.
    const mode_t createMode = existing ? S_IRUSR | S_IWUSR : 0666;
    std::random_device seed;
    std::minstd_rand random(seed());
    constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::filesystem::path temp;
    // Named before it exists, so that a termination signal at any moment from here to the rename
    // removes it.
    std::optional<TemporaryFileName> named;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        std::string name = stem;
        for (int i = 0; i < 6; ++i) {
            name += kLetters[random() % kLetters.size()];
        }
        temp = dir / name;
        named.emplace(temp.string());
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        if (fd < 0) {
            const int error = errno;
            named.reset();  // someone else's file
            if (error != EEXIST) {
                fail(path, reason(error));
            }
        }
    }
    if (fd < 0) {
        fail(path, reason(EEXIST));
    }
    Descriptor file(fd);
    const auto failAndRemove = [&](int error) {
        file.close();
        ::unlink(temp.c_str());
        fail(path, reason(error));
    };
    if (existing) {
        // The owner first: changing it clears the set-user-ID and set-group-ID bits. Only root may
        // give a file away; others may still keep the group when they belong to it.
        if (::fchown(fd, existing->st_uid, existing->st_gid) != 0 &&
            ::fchown(fd, static_cast<uid_t>(-1), existing->st_gid) != 0) {
            // Neither: the replacement stays ours, as a copy made by hand would.
        }
        if (::fchmod(fd, existing->st_mode & 07777) != 0) {
            failAndRemove(errno);
        }
    }
    int writeError = 0;
    try {
        writeError = writeProduced(fd, produce);
    } catch (...) {
        file.close();
        ::unlink(temp.c_str());
        throw;
    }
    if (writeError) {
        failAndRemove(writeError);
    }
    if (::fsync(fd) != 0) {
        failAndRemove(errno);
    }
    if (const int error = file.close()) {
        ::unlink(temp.c_str());
        fail(path, reason(error));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        fail(path, reason(error));
    }
    named->release();  // the name is the target's now
    // The rename itself reaches the disk only with its folder; a failure here loses nothing that
    // the caller could still save, so it is not reported.
    const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

}  // namespace

HeldWriteSignals::HeldWriteSignals() {
    sigemptyset(&held_);
    sigaddset(&held_, SIGPIPE);
    sigaddset(&held_, SIGXFSZ);
    pipeWasPending_ = pending(SIGPIPE);
    sizeWasPending_ = pending(SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &held_, &saved_);
}

HeldWriteSignals::~HeldWriteSignals() {
    if (!pipeWasPending_ && pending(SIGPIPE)) {
        take(SIGPIPE);
    }
    if (!sizeWasPending_ && pending(SIGXFSZ)) {
        take(SIGXFSZ);
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

bool HeldWriteSignals::fileSizeLimitReached() const {
    return !sizeWasPending_ && pending(SIGXFSZ);
}

std::string writeErrorReason(int error) {
    if (error == EFBIG) {
        return "превышен предельный размер файла (" + std::string(std::strerror(error)) + ")";
    }
    return std::strerror(error);
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view data) {
    writeFileAtomically(path, [data](const FileChunkSink& sink) { sink(data); });
}

void writeFileAtomically(const std::filesystem::path& path, const Producer& produce) {
    const std::filesystem::path target = followLinks(path);
    struct stat seen {};
    const bool exists = ::stat(target.c_str(), &seen) == 0;
    if (!exists && errno != ENOENT) {
        fail(path, reason(errno));
    }
    if (exists && S_ISDIR(seen.st_mode)) {
        fail(path, "это папка, а не файл");
    }
    const HeldWriteSignals held;
    if (exists && !S_ISREG(seen.st_mode)) {
        if (writeInPlace(path, target, seen, produce)) {
            return;
        }
        if (::stat(target.c_str(), &seen) != 0) {
            fail(path, reason(errno));
        }
    }
    replace(path, target, exists ? &seen : nullptr, produce);
}

}  // namespace velmora
