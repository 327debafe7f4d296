// The end of the session from outside: the system asks the program to stop (SIGTERM at logout
// or shutdown, SIGHUP) and nobody is at the screen to answer a prompt.
#pragma once

#include <QStringList>

class TMainForm;

// Writes the settings as the exit does and leaves the event loop, every nested one included,
// without asking anything. A prompt now would only hold the program until the system kills it,
// and the settings would be lost with the pictures. Unsaved pictures and tables are not written:
// they are named on standard error, and the returned list holds their captions.
QStringList endSession(TMainForm& form, int signalNumber);
