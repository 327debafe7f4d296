// Input files: only a regular file is read, and nothing else can make the reader wait.
#include "engine/core/input_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>

#include "engine/core/error.h"
#include "in_child.h"
#include "temp_dir.h"

namespace velmora {
namespace {

using test::TempDir;

// The message of the refusal, or "opened" when the file was accepted.
std::string openOutcome(const std::filesystem::path& path) {
    try {
        InputFile file(path);
        return "opened";
    } catch (const Error& e) {
        return e.what();
    }
}

TEST(InputFile, ReadsARegularFileWhole) {
    TempDir dir;
    const std::filesystem::path path = dir.path() / "a.bmp";
    test::writeAll(path, "BM and more");
    std::filesystem::create_symlink("a.bmp", dir.path() / "link.bmp");
    for (const auto& name : {path, dir.path() / "link.bmp"}) {
        InputFile file(name);
        ASSERT_EQ(file.size(), 11u);
        std::string text(16, '\0');
        text.resize(file.read(text.data(), text.size()));
        EXPECT_EQ(text, "BM and more");
    }
}

TEST(InputFile, RefusesEverythingButARegularFileWithoutWaiting) {
    TempDir dir;
    const std::filesystem::path fifo = dir.path() / "pipe.bmp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path socketPath = dir.path() / "socket.bmp";
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::filesystem::create_symlink("pipe.bmp", dir.path() / "to-pipe.bmp");

    const struct {
        std::filesystem::path path;
        const char* reason;
    } cases[] = {
        // An open named pipe waits for a writer and /dev/zero never ends.
        {fifo, "именованный канал"}, {dir.path() / "to-pipe.bmp", "именованный канал"},
        {"/dev/zero", "устройство"}, {socketPath, "сокет"},
        {dir.path(), "папка"},       {dir.path() / "missing.bmp", "файл не найден"},
    };
    for (const auto& c : cases) {
        // A hang ends the child by its alarm; the refusal itself takes no time at all.
        const test::ChildOutcome outcome = test::runInChild(1, [&] { return openOutcome(c.path); });
        ASSERT_TRUE(outcome.exited) << c.path << " blocked or crashed: signal " << outcome.signal;
        EXPECT_NE(outcome.text.find(c.path.string()), std::string::npos) << outcome.text;
        EXPECT_NE(outcome.text.find(c.reason), std::string::npos) << outcome.text;
    }
    ::close(listening);
}

}  // namespace
}  // namespace velmora
