// velmora-cli: the engine without windows. Dispatches to the registered commands.
#include <csignal>
#include <exception>
#include <iostream>

#include "args.h"
#include "command.h"
#include "decimal_separator.h"
#include "engine/core/error.h"
#include "engine/core/temporary_files.h"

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

}  // namespace

int main(int argc, char** argv) {
    using namespace velmora::cli;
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
