// Option parsing for velmora-cli.
#include "args.h"

#include <cerrno>
#include <cstdlib>

namespace velmora::cli {

bool sameOptionKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

Args::Args(const std::vector<std::string>& args, const std::set<std::string>& valueOptions,
           const std::set<std::string>& flagOptions) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 2 && a.rfind("--", 0) == 0) {
            const std::string name = a.substr(2);
            if (valueOptions.count(name)) {
                if (i + 1 >= args.size()) {
                    throw UsageError("option --" + name + " needs a value");
                }
                values_[name] = args[++i];
            } else if (flagOptions.count(name)) {
                flags_.insert(name);
            } else {
                throw UsageError("unknown option " + a);
            }
        } else {
            positionals_.push_back(a);
        }
    }
}

void Args::requirePositionals(std::size_t count) const {
    if (positionals_.size() != count) {
        throw UsageError("expected " + std::to_string(count) + " file argument(s), got " +
                         std::to_string(positionals_.size()));
    }
}

bool Args::has(const std::string& name) const {
    return flags_.count(name) > 0 || values_.count(name) > 0;
}

std::optional<std::string> Args::value(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::string Args::valueOr(const std::string& name, const std::string& fallback) const {
    return value(name).value_or(fallback);
}

std::optional<long long> Args::integer(const std::string& name) const {
    auto text = value(name);
    if (!text) {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text->c_str(), &end, 10);
    if (text->empty() || *end != '\0' || errno == ERANGE) {
        throw UsageError("option --" + name + ": not an integer: " + *text);
    }
    return v;
}

std::optional<double> Args::real(const std::string& name) const {
    auto text = value(name);
    if (!text) {
        return std::nullopt;
    }
    std::string t = *text;
    for (char& c : t) {
        if (c == ',') {
            c = '.';
        }
    }
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (t.empty() || *end != '\0' || errno == ERANGE) {
        throw UsageError("option --" + name + ": not a number: " + *text);
    }
    return v;
}

}  // namespace velmora::cli
