// Keeping a command's outputs off its inputs and off each other. Every name is checked before
// anything is written, so a refused run leaves every file as it was.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velmora::cli {

class OutputNames {
public:
    // `what` says in a message which file this is: an input as "the scheme", an output as
    // "--table" or "the result of x.bmp".
    void addInput(const std::filesystem::path& path, const std::string& what);
    // Throws UsageError naming both files when `path` is an input or an output already added:
    // writing it would destroy the input, or one output would replace the other. Files are
    // compared by what they are, not how they are spelt: symbolic links are followed, `./` and
    // `..` resolved, and files that exist are compared by device and inode, which catches hard
    // links too. Devices, pipes and sockets are never replaced, only written to, so they clash
    // with nothing (`--table /dev/stdout --summary /dev/stdout` just writes both there).
    void addOutput(const std::filesystem::path& path, const std::string& what);

private:
    struct Named {
        std::filesystem::path path;
        std::string what;
        bool input;
    };
    std::map<std::string, Named> byIdentity_;
};

// The name a path would have once every symbolic link on it, the last component included, is
// followed, even when the file itself does not exist yet.
std::filesystem::path resolvedName(const std::filesystem::path& path);

// Names for the pictures of a batch written into one folder: each picture's file name without its
// extension, as long as no other picture has it. Pictures whose names then clash keep their
// extension ("x.png", "x.bmp"); pictures whose whole file names clash as well (the same name in
// different folders) are numbered in the order given ("x-1", "x-2", skipping numbers another
// picture's name already has). The caller adds ".bmp" or a step suffix.
std::vector<std::string> distinctBaseNames(const std::vector<std::filesystem::path>& pictures);

}  // namespace velmora::cli
