// Atomic file replacement (temporary file, fsync, rename).
#include "engine/core/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "engine/core/error.h"

namespace velmora {

namespace {

std::string reason() { return std::strerror(errno); }

}  // namespace

void writeFileAtomically(const std::filesystem::path& path, std::string_view data) {
    const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
    std::random_device rd;
    const std::filesystem::path temp =
        dir / ("." + path.filename().string() + ".tmp" + std::to_string(rd() % 1000000));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw Error("Не удается записать файл " + path.string() + ": " + reason());
    }
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const std::string why = reason();
            ::close(fd);
            ::unlink(temp.c_str());
            throw Error("Не удается записать файл " + path.string() + ": " + why);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const std::string why = reason();
        ::unlink(temp.c_str());
        throw Error("Не удается записать файл " + path.string() + ": " + why);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string why = reason();
        ::unlink(temp.c_str());
        throw Error("Не удается записать файл " + path.string() + ": " + why);
    }
}

}  // namespace velmora
