// Termination requests from outside (SIGTERM from a logout, a shutdown or `kill`; SIGHUP when
// the terminal goes away) delivered as a Qt signal on the event loop. The handler itself only
// writes the signal number into a pipe: nothing else is safe inside a signal handler.
#pragma once

#include <QObject>
#include <csignal>
#include <initializer_list>
#include <utility>
#include <vector>

class QSocketNotifier;

class SignalWatcher : public QObject {
    Q_OBJECT
public:
    // Installs the handler for each signal number. One watcher at a time: the pipe is shared
    // with the handler through a file-scope descriptor.
    explicit SignalWatcher(std::initializer_list<int> numbers, QObject* parent = nullptr);
    // Puts back the handlers that were there before.
    ~SignalWatcher() override;

signals:
    void received(int number);

private:
    void ReadPipe();

    int ReadEnd = -1;
    QSocketNotifier* Notifier = nullptr;
    std::vector<std::pair<int, struct sigaction>> Previous;
};
