// TMainForm: the program's main window. It owns the settings and the current calibration, loads
// them from the working directory when it is built and writes ZUN.ini when it closes.
#pragma once

#include <QMainWindow>
#include <filesystem>

#include "settings/zun_settings.h"

class Prompts;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // Reads (or creates) Tarirations.ini and ZUN.ini in workingDir. Problems found in the files
    // are reported through prompts once the window is shown.
    TMainForm(Prompts& prompts, const std::filesystem::path& workingDir,
              QWidget* parent = nullptr);

    const velmora::ProgramSettings& settings() const { return Settings; }
    velmora::ProgramSettings& settings() { return Settings; }
    char decimalSeparator() const { return DecimalSeparator; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Prompts& prompts_;
    char DecimalSeparator;
    velmora::ProgramSettings Settings;
    std::vector<std::string> StartUpWarnings;
};

// The decimal separator of the user's locale as the engine takes it.
char systemDecimalSeparator();
