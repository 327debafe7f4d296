// velmora-cli: the engine without windows. Dispatches to the registered commands.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

#include "args.h"
#include "command.h"
#include "decimal_separator.h"
#include "engine/core/error.h"
#include "engine/core/temporary_files.h"
#include "standard_output.h"

namespace velmora::cli {

std::map<std::string, Command>& commandTable() {
    static std::map<std::string, Command> table;
    return table;
}

}  // namespace velmora::cli

namespace {

void printUsage(std::ostream& out) {
    out << "usage: velmora-cli COMMAND [ARGS]\n\ncommands:\n";
    for (const auto& [name, command] : velmora::cli::commandTable()) {
        out << "  velmora-cli " << command.usage << "\n      " << command.summary << "\n";
    }
    out << "\n" << velmora::cli::kSeparatorHelp << "\n";
}

// A standard descriptor the caller closed would be handed to the next file a command opens, and
// what was meant for the terminal would land in that file. Each one is held on /dev/null instead;
// standard output read-only, so that writing to it still fails and is reported.
void holdClosedStandardDescriptors() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        const int held = ::open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

// Whatever a command printed must have reached standard output: an output that was closed or
// full turns a success into a failure, or a script would take an empty answer for a real one.
// Every command ends here, so none has to check its own printing.
int withOutputChecked(const std::string& name, int code) {
    std::cout.flush();
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (code != 0 || (flushed && !std::ferror(stdout) && !std::cout.fail())) {
        return code;  // a command that failed has said why
    }
    if (velmora::cli::standardOutputReaderGone()) {
        return code;  // a reader that stopped early (`| head -1`) took what it wanted
    }
    const int error = errno;
    std::cerr << "velmora-cli " << name << ": standard output could not be written"
              << (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) << "\n";
    return 1;
}

int dispatch(int argc, char** argv) {
    using namespace velmora::cli;
    // A reader that stops early (`| head -1`) must not kill a run before it has written its
    // files; the write into the closed pipe fails with EPIPE instead and is handled there.
    std::signal(SIGPIPE, SIG_IGN);
    if (argc < 2) {
        printUsage(std::cerr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        printUsage(std::cout);
        return 0;
    }
    auto it = commandTable().find(name);
    if (it == commandTable().end()) {
        std::cerr << "velmora-cli: unknown command '" << name << "'\n";
        printUsage(std::cerr);
        return 2;
    }
    // A table or workbook half written when the command is stopped leaves no temporary file.
    velmora::installTemporaryFileCleanup({SIGTERM, SIGINT, SIGHUP, SIGQUIT});
    const std::vector<std::string> args(argv + 2, argv + argc);
    try {
        return it->second.handler(args);
    } catch (const StandardOutputClosed&) {
        return 0;  // the reader took what it wanted
    } catch (const UsageError& e) {
        std::cerr << "velmora-cli " << name << ": " << e.what() << "\nusage: velmora-cli "
                  << it->second.usage << "\n";
        return 2;
    } catch (const velmora::Error& e) {
        std::cerr << "velmora-cli " << name << ": " << e.what() << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        std::cerr << "velmora-cli " << name << ": out of memory\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "velmora-cli " << name << ": " << e.what() << "\n";
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    holdClosedStandardDescriptors();
    const int code = dispatch(argc, argv);
    return withOutputChecked(argc >= 2 ? argv[1] : "", code);
}
