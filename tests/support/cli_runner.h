// Running velmora-cli from tests as a user would: through the shell, with the output captured,
// and a scratch folder per test for the files it reads and writes.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/picture/bmp_codec.h"
#include "engine/picture/picture.h"

#ifndef VELMORA_CLI
#error "VELMORA_CLI must name the velmora-cli binary under test"
#endif

namespace velmora::test {

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string errors;
};

// The whole file, byte for byte; empty when it cannot be read.
inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One word for /bin/sh whatever it holds: inside single quotes only ' itself is special, so each
// one closes the quotes, adds an escaped quote and reopens them.
inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

namespace detail {

// A fresh empty file in the system temporary folder, removed again when this goes out of scope,
// so a failed assertion after a run leaves nothing behind.
class ScratchFile {
public:
    ScratchFile() {
        std::string name = (std::filesystem::temp_directory_path() / "velmora-cli-XXXXXX").string();
        const int fd = ::mkstemp(name.data());
        if (fd >= 0) {
            ::close(fd);
            path_ = name;
        }
    }
    ~ScratchFile() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
        }
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    bool valid() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace detail

struct CliOptions {
    // With it set the program starts there, so files it looks up relative to the current folder
    // are the test's own.
    std::filesystem::path workDir;
    // Set on top of LC_ALL=C, which every run gets so that no test depends on the locale of
    // whoever runs it.
    std::vector<std::pair<std::string, std::string>> environment;
    // Killed after this many seconds (0: never), for runs that must not block.
    unsigned timeoutSeconds = 0;
};

// Runs VELMORA_CLI with args, each passed as one argument exactly as given. exitCode is -1 when
// the program did not exit normally or could not be started (137 when the timeout killed it).
inline CliRun runCli(const std::vector<std::string>& args, const CliOptions& options) {
    const detail::ScratchFile out;
    const detail::ScratchFile errors;
    if (!out.valid() || !errors.valid()) {
        ADD_FAILURE() << "cannot create the files that capture the output of " << VELMORA_CLI;
        return {};
    }
    std::string command;
    if (!options.workDir.empty()) {
        command = "cd " + shellQuoted(options.workDir.string()) + " && ";
    }
    command += "LC_ALL=C ";
    for (const auto& [name, value] : options.environment) {
        command += name + "=" + shellQuoted(value) + " ";
    }
    if (options.timeoutSeconds > 0) {
        command += "timeout -s KILL " + std::to_string(options.timeoutSeconds) + " ";
    }
    command += shellQuoted(VELMORA_CLI);
    for (const std::string& arg : args) {
        // Appended piece by piece: GCC 12 warns falsely on `" " + std::string&&` at -O3.
        command += ' ';
        command += shellQuoted(arg);
    }
    command += " >" + shellQuoted(out.path()) + " 2>" + shellQuoted(errors.path());
    const int status = std::system(command.c_str());
    CliRun run;
    run.exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = fileText(out.path());
    run.errors = fileText(errors.path());
    return run;
}

inline CliRun runCli(const std::vector<std::string>& args,
                     const std::filesystem::path& workDir = {}) {
    return runCli(args, CliOptions{workDir, {}, 0});
}

// A folder of its own for every test, named after the process and the test so that parallel
// runs of the test program never share one, and removed when the test ends.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("velmora-" + std::string(test->test_suite_name()) + "-" + test->name() + "-" +
                std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    const std::filesystem::path& dir() const { return dir_; }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // Writes picture as a BMP file in the test's folder and returns its path.
    std::string write(const std::string& name, const Picture& picture) const {
        writeBmpFile(path(name), picture);
        return path(name);
    }

private:
    std::filesystem::path dir_;
};

}  // namespace velmora::test
