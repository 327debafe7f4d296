// Writing output files: what the target is decides whether it is replaced or written in place,
// and a replaced file keeps what made it the user's file (mode, owner, the link leading to it).
#include "engine/core/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

#include "engine/core/error.h"
#include "in_child.h"
#include "temp_dir.h"

namespace velmora {
namespace {

using test::readAll;
using test::TempDir;
using test::writeAll;

struct stat statOf(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

std::vector<std::string> namesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string errorOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const Error& e) {
        return e.what();
    }
    return {};
}

TEST(AtomicFile, ReplacedFileKeepsItsModeAndOwner) {
    const bool root = ::geteuid() == 0;
    for (const mode_t mode : {0600, 0640, 0755, 0444}) {
        TempDir dir;
        const std::filesystem::path path = dir.path() / "table.csv";
        writeAll(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        if (root) {
            ASSERT_EQ(::chown(path.c_str(), 12345, 23456), 0);
        }
        const ino_t before = statOf(path).st_ino;
        writeFileAtomically(path, "new");
        EXPECT_EQ(readAll(path), "new");
        const struct stat after = statOf(path);
        EXPECT_NE(after.st_ino, before) << "replaced, not overwritten";
        EXPECT_EQ(after.st_mode & 07777, mode) << std::oct << mode;
        if (root) {
            EXPECT_EQ(after.st_uid, 12345u);
            EXPECT_EQ(after.st_gid, 23456u);
        }
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"table.csv"});
    }
}

TEST(AtomicFile, NewFileTakesItsModeFromTheUmask) {
    TempDir dir;
    for (const mode_t mask : {022, 077}) {
        const mode_t previous = ::umask(mask);
        const std::filesystem::path path = dir.path() / ("new" + std::to_string(mask));
        writeFileAtomically(path, "x");
        ::umask(previous);
        EXPECT_EQ(statOf(path).st_mode & 0777, 0666 & ~mask) << std::oct << mask;
    }
}

TEST(AtomicFile, SymbolicLinkIsFollowedAndKept) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "store");
    const std::filesystem::path real = dir.path() / "store" / "ZUN.ini";
    writeAll(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    // A relative link to a relative link: each is resolved from its own folder.
    std::filesystem::create_symlink("store/ZUN.ini", dir.path() / "middle.ini");
    std::filesystem::create_symlink("middle.ini", dir.path() / "ZUN.ini");
    writeFileAtomically(dir.path() / "ZUN.ini", "new");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "ZUN.ini"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "middle.ini"));
    EXPECT_EQ(readAll(real), "new");
    EXPECT_EQ(statOf(real).st_mode & 07777, 0600);
    EXPECT_EQ(namesIn(dir.path() / "store"), std::vector<std::string>{"ZUN.ini"});

    // A dangling link gets the file it names.
    std::filesystem::create_symlink("store/later.csv", dir.path() / "later.csv");
    writeFileAtomically(dir.path() / "later.csv", "made");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "later.csv"));
    EXPECT_EQ(readAll(dir.path() / "store" / "later.csv"), "made");

    std::filesystem::create_symlink("loop", dir.path() / "loop");
    EXPECT_NE(errorOf([&] { writeFileAtomically(dir.path() / "loop", "x"); }).find("loop"),
              std::string::npos);
}

TEST(AtomicFile, DeviceIsWrittenInPlace) {
    // Replacing /dev/null would break the machine; here the attempt goes through a link too.
    TempDir dir;
    std::filesystem::create_symlink("/dev/null", dir.path() / "out.csv");
    for (const std::filesystem::path& path :
         {std::filesystem::path("/dev/null"), dir.path() / "out.csv"}) {
        writeFileAtomically(path, "discarded");
        EXPECT_TRUE(S_ISCHR(statOf("/dev/null").st_mode));
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "out.csv"));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.csv"});
}

TEST(AtomicFile, NamedPipeIsWrittenToItsReader) {
    TempDir dir;
    const std::filesystem::path fifo = dir.path() / "table.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Far more than a pipe holds, so the writer has to wait for the reader.
    std::string data(1 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>('a' + i % 23);
    }
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::atomic<bool> written = false;
    std::string failure;
    std::thread writer([&] {
        failure = errorOf([&] { writeFileAtomically(fifo, data); });
        written = true;
    });
    std::string received;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(reader, buffer, sizeof buffer);
        if (n > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 && written) {
            break;  // the writer has closed its end
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    writer.join();
    ::close(reader);
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(received == data) << received.size() << " bytes of " << data.size();
    EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"table.fifo"});
}

TEST(AtomicFile, NamedPipeWithoutReaderIsRefusedAtOnce) {
    TempDir dir;
    const std::filesystem::path fifo = dir.path() / "nobody.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string message = errorOf([&] { writeFileAtomically(fifo, "x"); });
    EXPECT_NE(message.find(fifo.string()), std::string::npos) << message;
    EXPECT_NE(message.find("никто не читает"), std::string::npos) << message;
    EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode));
}

TEST(AtomicFile, LongNamesUpToTheLimitAreWritten) {
    TempDir dir;
    // The temporary name must fit the 255-byte limit too, whatever the target's length; the
    // Cyrillic name is 254 bytes of two-byte letters.
    std::string cyrillic;
    for (int i = 0; i < 125; ++i) {
        cyrillic += "ф";
    }
    for (const std::string& name :
         {std::string(246, 'a') + ".csv", std::string(251, 'b') + ".csv", cyrillic + ".c"}) {
        const std::filesystem::path path = dir.path() / name;
        writeFileAtomically(path, "first");
        writeFileAtomically(path, "second");
        EXPECT_EQ(readAll(path), "second") << name.size();
    }
    EXPECT_EQ(namesIn(dir.path()).size(), 3u);
}

TEST(AtomicFile, FolderIsRefused) {
    TempDir dir;
    const std::string message = errorOf([&] { writeFileAtomically(dir.path(), "x"); });
    EXPECT_NE(message.find("папка"), std::string::npos) << message;
}

// The default action of SIGXFSZ kills the process, so the write runs in a child.
TEST(AtomicFile, FileSizeLimitIsAnErrorNotADeathAndLeavesNothingBehind) {
    TempDir dir;
    const std::filesystem::path path = dir.path() / "big.csv";
    writeAll(path, "old");
    const test::ChildOutcome outcome = test::runInChild(60, [&] {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit tight{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &tight);
        return errorOf([&] { writeFileAtomically(path, std::string(100000, 'x')); });
    });
    ASSERT_TRUE(outcome.exited) << "killed by signal " << outcome.signal;
    EXPECT_NE(outcome.text.find(path.string()), std::string::npos) << outcome.text;
    EXPECT_NE(outcome.text.find("превышен предельный размер файла"), std::string::npos)
        << outcome.text;
    EXPECT_EQ(readAll(path), "old");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"big.csv"});
}

TEST(AtomicFile, StreamedPiecesArriveInOrderAndAFailingProducerChangesNothing) {
    TempDir dir;
    const std::filesystem::path path = dir.path() / "table.csv";
    writeFileAtomically(path, [](const FileChunkSink& sink) {
        sink("caption\n");
        sink("");
        sink("1;2\n");
    });
    EXPECT_EQ(readAll(path), "caption\n1;2\n");

    struct Interrupted {};
    EXPECT_THROW(writeFileAtomically(path,
                                     [](const FileChunkSink& sink) {
                                         sink("half of a new table");
                                         throw Interrupted{};
                                     }),
                 Interrupted);
    EXPECT_EQ(readAll(path), "caption\n1;2\n");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"table.csv"});
}

}  // namespace
}  // namespace velmora
