// TConfigurationForm: the settings dialog "Настройки программы" for the default folders and the
// size of the capture window. It edits the main window's parameters in memory; they reach
// ZUN.ini when the program closes.
#pragma once

#include <QDialog>

#include "engine/settings/zun_settings.h"

class Prompts;
class QLineEdit;
class QPushButton;
class TDirectoryChooseForm;

class TConfigurationForm : public QDialog {
    Q_OBJECT
public:
    TConfigurationForm(velmora::TZUNParameters& parameters, TDirectoryChooseForm& chooser,
                       Prompts& prompts, QWidget* parent = nullptr);

    QLineEdit* ImagesPathEdit = nullptr;
    QLineEdit* ReportsPathEdit = nullptr;
    QLineEdit* SchemasPathEdit = nullptr;
    QLineEdit* RDPathEdit = nullptr;
    QLineEdit* HeightEdit = nullptr;
    QLineEdit* WidthEdit = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormActivate();
    void OKButtonClick();
    void Browse(QLineEdit* edit);

    velmora::TZUNParameters& Parameters;
    TDirectoryChooseForm& Chooser;
    Prompts& prompts_;
};
