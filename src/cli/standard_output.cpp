#include "standard_output.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "engine/core/error.h"

namespace velmora::cli {

void writeStandardOutput(std::string_view text, const std::string& what) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
        std::fflush(stdout) == 0) {
        return;
    }
    if (errno == EPIPE || standardOutputReaderGone()) {
        throw StandardOutputClosed{};
    }
    throw Error("could not write " + what + " to the standard output");
}

bool isStandardOutput(const std::string& path) {
    struct stat target {};
    struct stat output {};
    return ::stat(path.c_str(), &target) == 0 && ::fstat(STDOUT_FILENO, &output) == 0 &&
           target.st_dev == output.st_dev && target.st_ino == output.st_ino;
}

bool standardOutputReaderGone() {
    struct stat output {};
    if (::fstat(STDOUT_FILENO, &output) != 0 || !S_ISFIFO(output.st_mode)) {
        return false;
    }
    // The writing end of a pipe with no reader left polls as an error.
    pollfd end{STDOUT_FILENO, POLLOUT, 0};
    return ::poll(&end, 1, 0) == 1 && (end.revents & POLLERR) != 0;
}

}  // namespace velmora::cli
