// TMorphoChangeForm: erosion, dilation, opening and closing of the current binary document,
// applied as often as wanted while the dialog is open; "Применить" opens the result as a new
// document.
#pragma once

#include "processing/DocumentDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TUpDown;

// The window's close button and Escape act as "Отменить": the picture gets its backup back.
class TMorphoChangeForm : public TDocumentDialog {
    Q_OBJECT
public:
    TMorphoChangeForm(ProcessingHost& host, QWidget* parent = nullptr);

    QPushButton* ErrozionButton = nullptr;
    QPushButton* DilatationButton = nullptr;
    QPushButton* OpenButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QLineEdit* MorphoNumberEdit = nullptr;
    TUpDown* MorphoNumberUpDown = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;

private:
    void FormActivate() override;
    // One MorphoChange of the document with the amount typed in the edit, read at this moment.
    void Change(bool erode, bool dilate);
    void ErrozionButtonClick();
    void DilatationButtonClick();
    void OpenButtonClick();
    void CloseButtonClick();
    void OKButtonClick();
};
