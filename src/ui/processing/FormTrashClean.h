// TTrashCleanForm: removal of small black particles or small white spots from the current binary
// document, as often as wanted while the dialog is open; "Применить" opens the result as a new
// document.
#pragma once

#include <QDialog>
#include <QPointer>
#include <cstdint>

#include "processing/ProcessingHost.h"

class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class TMDIChild;
class TUpDown;

class TTrashCleanForm : public QDialog {
    Q_OBJECT
public:
    TTrashCleanForm(ProcessingHost& host, QWidget* parent = nullptr);

    // Shows the dialog modally for the document; returns when it has closed.
    void Execute(TMDIChild& document);

    QGroupBox* GroupBox1 = nullptr;
    QPushButton* PartsCleanButton = nullptr;
    QPushButton* SpotsCleanButton = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* TrashNumberEdit = nullptr;
    TUpDown* TrashNumberUpDown = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // The largest sizes used with "Частицы" and "Пятна на частицах" since the program started,
    // named after their scheme keys.
    std::int32_t MaxBlack = 0;
    std::int32_t MaxWhite = 0;

protected:
    // Escape would close the dialog like its close button and silently leave the preview in the
    // document; only the buttons and the close button end the dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormActivate();
    void Sweep(bool black, std::int32_t& largest);
    void PartsCleanButtonClick();
    void SpotsCleanButtonClick();
    void OKButtonClick();
    void CancelButtonClick();
    void RestorePicture();

    ProcessingHost& Host;
    QPointer<TMDIChild> Document;
};
