// A small option parser for the commands: positionals plus "--name value" and "--flag" options.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.h"

namespace velmora::cli {

// Option keys ("Square", "perimeter") are matched without regard to ASCII letter case.
bool sameOptionKey(std::string_view a, std::string_view b);

class UsageError : public Error {
public:
    using Error::Error;
};

class Args {
public:
    // valueOptions take one value ("--bits 8"), flagOptions take none ("--all").
    Args(const std::vector<std::string>& args, const std::set<std::string>& valueOptions,
         const std::set<std::string>& flagOptions);

    const std::vector<std::string>& positionals() const { return positionals_; }
    // Throws UsageError unless exactly `count` positionals were given.
    void requirePositionals(std::size_t count) const;

    bool has(const std::string& name) const;
    std::optional<std::string> value(const std::string& name) const;
    std::string valueOr(const std::string& name, const std::string& fallback) const;
    // Integer option; throws UsageError on a text that is not an integer.
    std::optional<long long> integer(const std::string& name) const;
    std::optional<double> real(const std::string& name) const;

private:
    std::vector<std::string> positionals_;
    std::map<std::string, std::string> values_;
    std::set<std::string> flags_;
};

}  // namespace velmora::cli
