// velmora: the desktop program.
#include <QApplication>
#include <filesystem>

#include "app/Main.h"
#include "app/Prompts.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QtPrompts prompts;
    TMainForm mainForm(prompts, std::filesystem::current_path());
    mainForm.showMaximized();
    return app.exec();
}
