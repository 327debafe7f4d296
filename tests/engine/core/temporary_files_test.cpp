// Temporary files named for the termination handler: removed when a termination signal ends the
// process, kept once released, and the signal still ends the process as it would have.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "engine/core/temporary_files.h"
#include "in_child.h"
#include "temp_dir.h"

namespace velmora {
namespace {

using test::TempDir;
using test::writeAll;

TEST(TemporaryFiles, TerminationRemovesTheNamedFilesOnlyAndEndsByTheSignal) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        const auto named = dir.path() / ".t.csv.tmpabc123";
        const auto released = dir.path() / "t.csv";
        const auto other = dir.path() / "other";
        for (const auto& path : {named, released, other}) {
            writeAll(path, "x");
        }
        const test::ChildOutcome outcome = test::runInChild(20, [&] {
            installTemporaryFileCleanup({SIGTERM, SIGINT, SIGHUP});
            TemporaryFileName keep(released.string());
            keep.release();
            TemporaryFileName temporary(named.string());
            { TemporaryFileName gone((dir.path() / "never created").string()); }
            if (namedTemporaryFileCount() != 1) {
                return std::string("count ") + std::to_string(namedTemporaryFileCount());
            }
            ::raise(signal);
            return std::string("survived");
        });
        EXPECT_FALSE(outcome.exited) << outcome.text;
        EXPECT_EQ(outcome.signal, signal);
        EXPECT_FALSE(std::filesystem::exists(named));
        EXPECT_TRUE(std::filesystem::exists(released));
        EXPECT_TRUE(std::filesystem::exists(other));
    }
}

// The window's own handler for a signal stays in charge after the cleanup ran, and an ignored
// signal stays ignored.
TEST(TemporaryFiles, EarlierHandlersStillRun) {
    TempDir dir;
    const auto named = dir.path() / "scratch.xlsx";
    writeAll(named, "x");
    const test::ChildOutcome outcome = test::runInChild(20, [&] {
        static volatile sig_atomic_t handled = 0;
        std::signal(SIGTERM, [](int) { handled = 1; });
        std::signal(SIGHUP, SIG_IGN);
        installTemporaryFileCleanup({SIGTERM, SIGHUP});
        TemporaryFileName temporary(named.string());
        ::raise(SIGHUP);
        ::raise(SIGTERM);
        return std::string(handled ? "handled" : "not handled");
    });
    ASSERT_TRUE(outcome.exited) << outcome.signal;
    EXPECT_EQ(outcome.text, "handled");
    EXPECT_FALSE(std::filesystem::exists(named));
}

}  // namespace
}  // namespace velmora
