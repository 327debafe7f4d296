#include "output_names.h"

#include <sys/stat.h>

#include <set>
#include <system_error>

#include "args.h"

namespace velmora::cli {

namespace fs = std::filesystem;

fs::path resolvedName(const fs::path& path) {
    std::error_code error;
    fs::path name = fs::absolute(path, error);
    if (error) {
        name = path;
    }
    // A name ending in "." or ".." (or "/") is a folder, never a file about to be created.
    const fs::path last = name.filename();
    if (last.empty() || last == "." || last == "..") {
        const fs::path folder = fs::weakly_canonical(name, error);
        return error ? name.lexically_normal() : folder;
    }
    // weakly_canonical leaves a dangling link as it is, yet writing through it creates the file
    // it points to, so the last component is followed by hand. Links that go round in a circle
    // stop after as many steps as the system allows.
    for (int hop = 0; hop < 40; ++hop) {
        fs::path folder = fs::weakly_canonical(name.parent_path(), error);
        if (error) {
            folder = name.parent_path().lexically_normal();
        }
        name = folder / name.filename();
        if (!fs::is_symlink(fs::symlink_status(name, error))) {
            return name;
        }
        const fs::path target = fs::read_symlink(name, error);
        if (error) {
            return name;
        }
        name = target.is_absolute() ? target : folder / target;
        if (name.filename().empty() || name.filename() == "." || name.filename() == "..") {
            return fs::weakly_canonical(name, error);
        }
    }
    return name;
}

namespace {

// What makes two names one file: the device and inode when the file exists, else the name it
// would be created under. Empty for a device, a pipe or a socket, which clashes with nothing.
std::string identity(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode) ||
            S_ISSOCK(info.st_mode)) {
            return {};
        }
        return "inode " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    }
    return "name " + resolvedName(path).string();
}

}  // namespace

void OutputNames::addInput(const fs::path& path, const std::string& what) {
    const std::string key = identity(path);
    if (!key.empty()) {
        // The same file may well be read twice; the first mention names it.
        byIdentity_.emplace(key, Named{path, what, true});
    }
}

void OutputNames::addOutput(const fs::path& path, const std::string& what) {
    const std::string key = identity(path);
    if (key.empty()) {
        return;
    }
    const auto [it, added] = byIdentity_.emplace(key, Named{path, what, false});
    if (added) {
        return;
    }
    const Named& other = it->second;
    const std::string output = "the output file " + path.string() + " (" + what + ")";
    if (other.input) {
        throw UsageError(output + " is " + other.what + " " + other.path.string() +
                         ": writing it would destroy the input; give another output name");
    }
    throw UsageError(output + " is the same file as the output file " + other.path.string() + " (" +
                     other.what + "): one would replace the other; give another name");
}

std::vector<std::string> distinctBaseNames(const std::vector<fs::path>& pictures) {
    // How far each picture has gone down the ladder: 0 the name without extension, 1 the whole
    // name, 2 numbered. A clash moves every picture in it one rung down, until none is left
    // above the numbered rung.
    std::vector<int> rung(pictures.size(), 0);
    std::vector<std::string> names(pictures.size());
    for (bool clashed = true; clashed;) {
        clashed = false;
        std::map<std::string, std::vector<std::size_t>> holders;
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            if (rung[i] < 2) {
                names[i] = (rung[i] == 0 ? pictures[i].stem() : pictures[i].filename()).string();
                holders[names[i]].push_back(i);
            }
        }
        for (const auto& [name, holding] : holders) {
            if (holding.size() > 1) {
                for (const std::size_t i : holding) {
                    ++rung[i];
                }
                clashed = true;
            }
        }
    }
    std::set<std::string> taken;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        if (rung[i] < 2) {
            taken.insert(names[i]);
        }
    }
    std::map<std::string, int> lastNumber;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        if (rung[i] < 2) {
            continue;
        }
        const std::string stem = pictures[i].stem().string();
        int& number = lastNumber[stem];
        do {
            names[i] = stem + "-" + std::to_string(++number);
        } while (taken.count(names[i]) > 0);
        taken.insert(names[i]);
    }
    return names;
}

}  // namespace velmora::cli
