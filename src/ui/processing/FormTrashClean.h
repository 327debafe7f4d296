// TTrashCleanForm: removal of small black particles or small white spots from the current binary
// document, as often as wanted while the dialog is open; "Применить" opens the result as a new
// document.
#pragma once

#include <cstdint>

#include "processing/DocumentDialog.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TUpDown;

// The window's close button and Escape act as "Отменить": the picture gets its backup back.
class TTrashCleanForm : public TDocumentDialog {
    Q_OBJECT
public:
    TTrashCleanForm(ProcessingHost& host, QWidget* parent = nullptr);

    QGroupBox* GroupBox1 = nullptr;
    QPushButton* PartsCleanButton = nullptr;
    QPushButton* SpotsCleanButton = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* TrashNumberEdit = nullptr;
    TUpDown* TrashNumberUpDown = nullptr;
    QLabel* Label2 = nullptr;

    // The largest sizes used with "Частицы" and "Пятна на частицах" since the program started,
    // named after their scheme keys.
    std::int32_t MaxBlack = 0;
    std::int32_t MaxWhite = 0;

private:
    void FormActivate() override;
    void Sweep(bool black, std::int32_t& largest);
    void PartsCleanButtonClick();
    void SpotsCleanButtonClick();
    void OKButtonClick();
};
