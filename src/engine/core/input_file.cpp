// Input files: look before opening, open without waiting, look again.
#include "engine/core/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "engine/core/error.h"

namespace velmora {

namespace {

[[noreturn]] void failOpen(const std::filesystem::path& path, const std::string& why) {
    throw Error("Не удается открыть файл " + path.string() + ": " + why);
}

// The system's reasons the user meets most, in the user's words; any other in the system's own.
std::string reasonOf(int error) {
    switch (error) {
        case ENOENT:
            return "файл не найден";
        case ENOTDIR:
            return "в пути к файлу есть файл вместо папки";
        case EACCES:
        case EPERM:
            return "нет прав на чтение";
        case ENAMETOOLONG:
            return "слишком длинное имя";
        case ELOOP:
            return "символьные ссылки ведут по кругу";
        case EIO:
            return "ошибка ввода-вывода";
        default:
            return std::strerror(error);
    }
}

// Why a file of this kind cannot be read as a file, or nullptr for a regular file.
const char* kindProblem(mode_t mode) {
    if (S_ISREG(mode)) {
        return nullptr;
    }
    if (S_ISDIR(mode)) {
        return "это папка, а не файл";
    }
    if (S_ISFIFO(mode)) {
        return "это именованный канал, а не файл";
    }
    if (S_ISSOCK(mode)) {
        return "это сокет, а не файл";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "это устройство, а не файл";
    }
    return "это не обычный файл";
}

}  // namespace

InputFile::InputFile(const std::filesystem::path& path) : path_(path) {
    // Opening a named pipe for reading waits for a writer, so its kind is checked first; the
    // open itself does not wait either, in case a pipe was put in the file's place meanwhile.
    struct stat seen {};
    if (::stat(path.c_str(), &seen) != 0) {
        failOpen(path, reasonOf(errno));
    }
    if (const char* problem = kindProblem(seen.st_mode)) {
        failOpen(path, problem);
    }
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        failOpen(path, reasonOf(errno));
    }
    struct stat opened {};
    const std::string problem = ::fstat(fd_, &opened) != 0    ? reasonOf(errno)
                                : kindProblem(opened.st_mode) ? kindProblem(opened.st_mode)
                                                              : std::string();
    if (!problem.empty()) {
        ::close(fd_);
        fd_ = -1;
        failOpen(path, problem);
    }
    size_ = static_cast<std::uint64_t>(opened.st_size);
}

InputFile::~InputFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::size_t InputFile::read(void* buffer, std::size_t count) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd_, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw Error("Не удается прочитать файл " + path_.string() + ": " + reasonOf(errno));
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace velmora
