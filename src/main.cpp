// velmora: the desktop program.
#include <QApplication>
#include <QScreen>
#include <filesystem>

#include "app/Main.h"
#include "app/Prompts.h"
#include "app/Resources.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setWindowIcon(toolIcon(QStringLiteral("app")));
    QtPrompts prompts;
    TMainForm mainForm(prompts, std::filesystem::current_path());
    // The frame starts maximised; the geometry covers desktops whose window manager ignores the
    // request.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        mainForm.setGeometry(screen->availableGeometry());
    }
    mainForm.showMaximized();
    return app.exec();
}
