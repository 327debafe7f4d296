// Ending the session on a termination signal.
#include "app/SessionEnd.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <iostream>

#include "app/Main.h"
#include "documents/ChildWin.h"
#include "engine/core/error.h"
#include "measurement/CaptureTable.h"

QStringList endSession(TMainForm& form, int signalNumber) {
    QStringList unsaved;
    for (QMdiSubWindow* window : form.mdiArea()->subWindowList()) {
        if (const auto* document = qobject_cast<const TMDIChild*>(window)) {
            if (document->Modified) {
                unsaved << document->windowTitle();
            }
        } else if (const auto* table = qobject_cast<const TTableChild*>(window)) {
            // Frames measured since the last export or print are lost with the table as well.
            if (table->Unsaved) {
                unsaved << table->windowTitle();
            }
        }
    }
    std::cerr << "velmora: сигнал " << signalNumber << ", работа завершается\n";
    for (const QString& caption : unsaved) {
        std::cerr << "velmora: не сохранен: " << caption.toStdString() << '\n';
    }
    try {
        velmora::saveSettings(form.settings());
    } catch (const velmora::Error& e) {
        std::cerr << "velmora: " << e.what() << '\n';
    }
    // exit, not quit: quit would close the main window and run the close prompts.
    QCoreApplication::exit(0);
    return unsaved;
}
