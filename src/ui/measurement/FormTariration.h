// TTarirationForm: the calibration dialog. Lists the calibrations of Tarirations.ini, shows the
// pixel size and unit of the selected one, applies it as the current calibration, deletes it, or
// starts the measuring of a new one (TNewTarirationForm).
#pragma once

#include <QDialog>

#include "engine/files/ini_file.h"

class QLabel;
class QListWidget;
class QPushButton;
class MeasurementHost;
class TNewTarirationForm;

class TTarirationForm : public QDialog {
    Q_OBJECT
public:
    TTarirationForm(MeasurementHost& host, const std::filesystem::path& store,
                    QWidget* parent = nullptr);

    void setNewTarirationForm(TNewTarirationForm* form) { NewTarirationForm = form; }
    const velmora::IniFile& store() const { return Store; }
    // The names the list shows, in file order.
    QStringList names() const;

    QListWidget* TarirationsListBox = nullptr;
    QLabel* XNumLabel = nullptr;
    QLabel* YNumLabel = nullptr;
    QLabel* XTypeLabel = nullptr;
    QLabel* YTypeLabel = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* NewButton = nullptr;
    QPushButton* DeleteButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormActivate();
    void TarirationsListBoxClick();
    void ShowSelected();
    void OKButtonClick();
    void DeleteButtonClick();
    void NewButtonClick();
    // The selected entry's name; reports the refusal and returns nothing when none is selected.
    std::optional<QString> SelectedName();

    MeasurementHost& Host;
    velmora::IniFile Store;
    TNewTarirationForm* NewTarirationForm = nullptr;
};
