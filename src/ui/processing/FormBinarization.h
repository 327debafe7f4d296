// TBinarizationForm: the two threshold sliders over the grey-level histogram of the document,
// previewing the binarization on the document (a copy the command made of its source).
#pragma once

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <array>

#include "processing/ProcessingHost.h"

class QLabel;
class QPushButton;
class QSlider;
class TMDIChild;

class TBinarizationForm : public QDialog {
    Q_OBJECT
public:
    TBinarizationForm(ProcessingHost& host, QWidget* parent = nullptr);

    // Shows the dialog modally for the document; returns when it has closed. "Отменить" closes
    // the document.
    void Execute(TMDIChild& document);

    int Left() const;
    int Right() const;

    QSlider* RightTrackBar = nullptr;
    QLabel* Image1 = nullptr;
    QSlider* LeftTrackBar = nullptr;
    std::array<QLabel*, 11> Labels{};  // Label1 .. Label11
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // The histogram as drawn, without the threshold lines, and the panel as shown.
    QImage HistogramPicture;
    QImage Image1Picture;

public slots:
    // Without window-frame buttons the dialog closes through its own buttons only; Escape and a
    // close request from the window system are ignored.
    void reject() override {}

private:
    void FormActivate();
    void DrawHistogram();
    void DrawThresholds();
    void RightTrackBarChange();
    void LeftTrackBarChange();
    void Preview();
    void OKButtonClick();
    void CancelButtonClick();

    ProcessingHost& Host;
    QPointer<TMDIChild> Document;
};
