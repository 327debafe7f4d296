// TFiltrationForm: removes from the current binary document every particle whose chosen parameter,
// in calibrated units, lies strictly between two bounds; as often as wanted while the dialog is
// open. "Применить" opens the result as a new document.
#pragma once

#include <QDialog>
#include <QPointer>

#include "processing/ProcessingHost.h"

class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class TMDIChild;

class TFiltrationForm : public QDialog {
    Q_OBJECT
public:
    TFiltrationForm(ProcessingHost& host, QWidget* parent = nullptr);

    // Shows the dialog modally for the document; returns when it has closed.
    void Execute(TMDIChild& document);

    QLabel* Label1 = nullptr;
    QComboBox* FilterComboBox = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label13 = nullptr;
    QLineEdit* FromEdit = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* ToEdit = nullptr;
    QPushButton* FiltrateButton = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    // Escape would close the dialog like its close button and silently leave the preview in the
    // document; only the buttons and the close button end the dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormActivate();
    void FiltrateButtonClick();
    void OKButtonClick();
    void CancelButtonClick();
    void RestorePicture();

    ProcessingHost& Host;
    QPointer<TMDIChild> Document;
};
