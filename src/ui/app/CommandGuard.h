// The one wrapper around every user command: a failure ends the command with a message to the
// user, and whatever the command did before the failure stays done.
#pragma once

#include <functional>

class Prompts;
class QAction;
class QWidget;

// Runs the command; returns false when it failed (the message has been shown).
bool runCommand(Prompts& prompts, QWidget* parent, const std::function<void()>& command);

// Runs the command through runCommand whenever the action is triggered; `parent` owns the
// connection and parents the messages.
void connectCommand(QAction* action, Prompts& prompts, QWidget* parent,
                    std::function<void()> command);
