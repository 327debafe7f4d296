// Opening a file the user named for reading: only a regular file is read, and looking at
// anything else (a named pipe, a device) never blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace velmora {

// Every failure throws velmora::Error naming the file: a missing or unreadable file, a folder, a
// named pipe, a socket or a device.
class InputFile {
public:
    explicit InputFile(const std::filesystem::path& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The size when the file was opened.
    std::uint64_t size() const { return size_; }
    // Reads up to `count` bytes, fewer only at the end of the file (it may have shrunk since it
    // was opened); returns how many were read.
    std::size_t read(void* buffer, std::size_t count);

private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace velmora
