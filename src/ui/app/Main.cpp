// The main window: start-up and close of the settings files.
#include "app/Main.h"

#include <QCloseEvent>
#include <QLocale>
#include <QTimer>

#include "app/Prompts.h"
#include "core/error.h"

char systemDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() < 128) {
        return static_cast<char>(point.at(0).unicode());
    }
    return ',';
}

TMainForm::TMainForm(Prompts& prompts, const std::filesystem::path& workingDir, QWidget* parent)
    : QMainWindow(parent), prompts_(prompts), DecimalSeparator(systemDecimalSeparator()) {
    setWindowTitle(QStringLiteral(" Velmora"));
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
    velmora::StartUpResult loaded = velmora::startUp(workingDir, DecimalSeparator);
    Settings = std::move(loaded.Settings);
    StartUpWarnings = std::move(loaded.Warnings);
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!StartUpWarnings.empty()) {
        auto warnings = std::move(StartUpWarnings);
        StartUpWarnings.clear();
        QTimer::singleShot(0, this, [this, warnings] {
            for (const auto& w : warnings) {
                prompts_.message(this, QString::fromStdString(w));
            }
        });
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    try {
        velmora::saveSettings(Settings);
    } catch (const velmora::Error& e) {
        // Closing anyway: the settings are not worth keeping the user in the program, but they
        // must know that their changes were not stored.
        prompts_.message(this, QString::fromStdString(e.what()));
    }
    event->accept();
}
