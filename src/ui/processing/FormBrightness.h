// TBrightnessForm: brightness and contrast of the current grey or colour document, previewed on
// the document itself; "Применить" opens the adjusted picture as a new document.
#pragma once

#include <QDialog>
#include <QPointer>

#include "processing/ProcessingHost.h"

class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QSlider;
class TMDIChild;

class TBrightnessForm : public QDialog {
    Q_OBJECT
public:
    TBrightnessForm(ProcessingHost& host, QWidget* parent = nullptr);

    // Shows the dialog modally for the document; returns when it has closed.
    void Execute(TMDIChild& document);

    QSlider* BrightnessTrackBar = nullptr;
    QSlider* ContrastTrackBar = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* RedCheckBox = nullptr;
    QCheckBox* GreenCheckBox = nullptr;
    QCheckBox* BlueCheckBox = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // The offsets last applied to each channel, named after their scheme keys: brightness (ID1)
    // and contrast (ID2). They outlive the showings of the dialog.
    int ID1Red = 0;
    int ID1Blue = 0;
    int ID1Green = 0;
    int ID2Red = 0;
    int ID2Blue = 0;
    int ID2Green = 0;

protected:
    // Escape would close the dialog like its close button and silently leave the preview in the
    // document; only the buttons and the close button end the dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormActivate();
    void BrightnessTrackBarChange();
    void ContrastTrackBarChange();
    // Previews the slider's offset on the backup and stores it for the checked channels.
    void Preview(int position, int mode, int& red, int& green, int& blue);
    void OKButtonClick();
    void CancelButtonClick();
    void RestorePicture();

    ProcessingHost& Host;
    QPointer<TMDIChild> Document;
};
