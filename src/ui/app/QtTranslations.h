// Qt's own dialogs and buttons (file, colour and print dialogs, message box buttons) in Russian,
// like the rest of the program, whatever language the user's system is set to.
#pragma once

#include <QString>

class QCoreApplication;

// The folder and base name of the catalogue: qtbase_ru in Qt's translations folder (Debian
// package qt6-translations-l10n).
QString qtTranslationsFolder();
inline constexpr const char* kQtCatalogue = "qtbase_ru";

// Loads the catalogue and installs it on the application, which owns it from then on. Returns
// false, with a line on standard error, when the catalogue is missing: the program still runs,
// with Qt's dialogs in English.
bool installQtTranslations(QCoreApplication& app);
