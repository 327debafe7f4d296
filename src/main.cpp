// velmora: the desktop program.
#include <QApplication>
#include <QScreen>
#include <csignal>
#include <filesystem>

#include "app/Main.h"
#include "app/QtTranslations.h"
#include "app/SessionEnd.h"
#include "app/SignalWatcher.h"
#include "engine/core/temporary_files.h"
#include "kit/Prompts.h"
#include "kit/Resources.h"

int main(int argc, char** argv) {
    // Signals that end the program where it stands (Ctrl+C in its terminal, SIGQUIT) leave no
    // half-written file behind; SIGTERM and SIGHUP are taken over below and end it in order.
    velmora::installTemporaryFileCleanup({SIGTERM, SIGINT, SIGHUP, SIGQUIT});
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setWindowIcon(toolIcon(QStringLiteral("app")));
    installQtTranslations(app);
    QtPrompts prompts;
    TMainForm mainForm(prompts, std::filesystem::current_path());
    // A logout or shutdown stops the program without prompts, but with its settings saved.
    SignalWatcher endOfSession({SIGTERM, SIGHUP});
    QObject::connect(&endOfSession, &SignalWatcher::received, &mainForm,
                     [&mainForm](int number) { endSession(mainForm, number); });
    // The frame starts maximised; the geometry covers desktops whose window manager ignores the
    // request.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        mainForm.setGeometry(screen->availableGeometry());
    }
    mainForm.showMaximized();
    return app.exec();
}
