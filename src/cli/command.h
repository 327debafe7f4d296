// The command table of velmora-cli. A command file defines its handler and registers it with a
// static CommandRegistration; main() looks the first argument up here.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velmora::cli {

// Arguments after the command name. The handler returns the exit code; it throws velmora::Error
// (or UsageError) for failures, which main() prints to stderr.
using CommandHandler = std::function<int(const std::vector<std::string>& args)>;

struct Command {
    std::string usage;  // one line: "info FILE.bmp"
    std::string summary;
    CommandHandler handler;
};

std::map<std::string, Command>& commandTable();

struct CommandRegistration {
    CommandRegistration(const std::string& name, Command command) {
        commandTable()[name] = std::move(command);
    }
};

}  // namespace velmora::cli
