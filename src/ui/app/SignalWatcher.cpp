// The self-pipe behind SignalWatcher.
#include "app/SignalWatcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// The write end for the handler; -1 while no watcher exists.
volatile sig_atomic_t gWriteEnd = -1;

// Runs in signal context, so it only reads the descriptor and writes one byte. errno is saved and
// restored so the interrupted code still sees its own value.
extern "C" void onSignal(int number) {
    const int savedErrno = errno;
    const int fd = gWriteEnd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        // Non-blocking: with the pipe full, the signals already queued say enough.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

SignalWatcher::SignalWatcher(std::initializer_list<int> numbers, QObject* parent)
    : QObject(parent) {
    // gWriteEnd being non-negative is the mark that a watcher already exists.
    if (gWriteEnd >= 0) {
        throw std::logic_error("SignalWatcher: only one watcher at a time");
    }
    int ends[2];
    // Non-blocking ends mean the handler never stalls on a full pipe, and ReadPipe's loop ends
    // with EAGAIN instead of waiting. CLOEXEC keeps the pipe out of child processes.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error(std::string("SignalWatcher: pipe: ") + std::strerror(errno));
    }
    ReadEnd = ends[0];
    gWriteEnd = ends[1];
    Notifier = new QSocketNotifier(ReadEnd, QSocketNotifier::Read, this);
    connect(Notifier, &QSocketNotifier::activated, this, &SignalWatcher::ReadPipe);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls interrupted by one of these signals are resumed instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int number : numbers) {
        struct sigaction previous {};
        // Only handlers that were actually replaced are recorded, so the destructor restores
        // exactly those.
        if (::sigaction(number, &action, &previous) == 0) {
            Previous.emplace_back(number, previous);
        }
    }
}

SignalWatcher::~SignalWatcher() {
    for (const auto& [number, previous] : Previous) {
        ::sigaction(number, &previous, nullptr);
    }
    // The handlers are restored first and the handler's descriptor is cleared before it is closed,
    // so a late signal never writes to a closed or reused descriptor.
    const int writeEnd = gWriteEnd;
    gWriteEnd = -1;
    ::close(writeEnd);
    delete Notifier;
    ::close(ReadEnd);
}

void SignalWatcher::ReadPipe() {
    unsigned char bytes[16];
    ssize_t n;
    // Drains the pipe until read reports it empty, emitting once per byte, so several signals
    // arriving before one wake-up are all delivered.
    while ((n = ::read(ReadEnd, bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            emit received(bytes[i]);
        }
    }
}
