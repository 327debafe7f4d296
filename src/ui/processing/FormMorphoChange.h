// TMorphoChangeForm: erosion, dilation, opening and closing of the current binary document,
// applied as often as wanted while the dialog is open; "Применить" opens the result as a new
// document.
#pragma once

#include <QDialog>
#include <QPointer>

#include "processing/ProcessingHost.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TMDIChild;
class TUpDown;

class TMorphoChangeForm : public QDialog {
    Q_OBJECT
public:
    TMorphoChangeForm(ProcessingHost& host, QWidget* parent = nullptr);

    // Shows the dialog modally for the document; returns when it has closed.
    void Execute(TMDIChild& document);

    QPushButton* ErrozionButton = nullptr;
    QPushButton* DilatationButton = nullptr;
    QPushButton* OpenButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QLineEdit* MorphoNumberEdit = nullptr;
    TUpDown* MorphoNumberUpDown = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

public slots:
    // No window-frame buttons: only "Применить" and "Отменить" close the dialog.
    void reject() override {}

private:
    void FormActivate();
    // One MorphoChange of the document with the amount typed in the edit, read at this moment.
    void Change(bool erode, bool dilate);
    void ErrozionButtonClick();
    void DilatationButtonClick();
    void OpenButtonClick();
    void CloseButtonClick();
    void OKButtonClick();
    void CancelButtonClick();
    void RestorePicture();

    ProcessingHost& Host;
    QPointer<TMDIChild> Document;
};
