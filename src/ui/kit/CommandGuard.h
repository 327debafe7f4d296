// The one wrapper around every user command: a failure ends the command with a message to the
// user, and whatever the command did before the failure stays done.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>

#include <QLatin1String>

class Prompts;
class QAction;
class QWidget;

// Runs the command; returns false when it failed (the message has been shown).
bool runCommand(Prompts& prompts, QWidget* parent, const std::function<void()>& command);

// Runs the command through runCommand whenever the action is triggered; `parent` owns the
// connection and parents the messages.
void connectCommand(QAction* action, Prompts& prompts, QWidget* parent,
                    std::function<void()> command);

// Connects each named control of the host to a member command of `owner`, every one through
// runCommand.
template <class Host, class Owner, std::size_t N>
void connectCommands(Host& host, QWidget* parent, Owner* owner,
                     const std::pair<const char*, void (Owner::*)()> (&commands)[N]) {
    for (const auto& [name, command] : commands) {
        connectCommand(host.control(QLatin1String(name)), host.prompts(), parent,
                       [owner, command = command] { (owner->*command)(); });
    }
}
