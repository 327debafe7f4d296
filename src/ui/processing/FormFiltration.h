// TFiltrationForm: removes from the current binary document every particle whose chosen parameter,
// in calibrated units, lies strictly between two bounds; as often as wanted while the dialog is
// open. "Применить" opens the result as a new document.
#pragma once

#include "processing/DocumentDialog.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The window's close button and Escape act as "Отменить": the picture gets its backup back.
class TFiltrationForm : public TDocumentDialog {
    Q_OBJECT
public:
    TFiltrationForm(ProcessingHost& host, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QComboBox* FilterComboBox = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label13 = nullptr;
    QLineEdit* FromEdit = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* ToEdit = nullptr;
    QPushButton* FiltrateButton = nullptr;

private:
    void FormActivate() override;
    void FiltrateButtonClick();
    void OKButtonClick();
};
