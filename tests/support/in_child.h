// Running a piece of a test in a forked child: for work that may kill the process (a signal) or
// hang (a blocking open), so that either is a failed test rather than a dead or stuck test program.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace velmora::test {

struct ChildOutcome {
    bool exited = false;  // false: killed by a signal (the alarm included)
    int signal = 0;
    std::string text;  // what `work` returned
};

// `work` runs in the child, which the alarm ends after `seconds`; its text comes back.
inline ChildOutcome runInChild(unsigned seconds, const std::function<std::string()>& work) {
    int ends[2];
    if (::pipe(ends) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        ::alarm(seconds);
        const std::string text = work();
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(ends[1], text.data() + done, text.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    ChildOutcome outcome;
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
        outcome.text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child) {
        outcome.exited = WIFEXITED(status);
        outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return outcome;
}

}  // namespace velmora::test
