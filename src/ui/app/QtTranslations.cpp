// Installing Qt's Russian catalogue.
#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <iostream>

QString qtTranslationsFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

// The translator is parented to the application, which deletes it at exit. On failure it is
// deleted at once, so nothing is left installed.
bool installQtTranslations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLatin1String(kQtCatalogue), qtTranslationsFolder()) ||
        !QCoreApplication::installTranslator(translator)) {
        std::cerr << "velmora: " << kQtCatalogue << ".qm не найден в "
                  << qtTranslationsFolder().toStdString()
                  << " (пакет qt6-translations-l10n): диалоги Qt останутся на английском\n";
        delete translator;
        return false;
    }
    return true;
}
