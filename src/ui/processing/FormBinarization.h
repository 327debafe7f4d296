// TBinarizationForm: the two threshold sliders over the grey-level histogram of the document,
// previewing the binarization on the document (a copy the command made of its source).
#pragma once

#include <QImage>
#include <array>

#include "engine/picture/picture.h"
#include "processing/DocumentDialog.h"

class QLabel;
class QSlider;
class QSpinBox;

// Shown modally for the document by Execute; "Отменить", Escape and the window's close button
// close the document.
class TBinarizationForm : public TDocumentDialog {
    Q_OBJECT
public:
    TBinarizationForm(ProcessingHost& host, QWidget* parent = nullptr);

    int Left() const;
    int Right() const;

    QSlider* RightTrackBar = nullptr;
    QLabel* Image1 = nullptr;
    QSlider* LeftTrackBar = nullptr;
    std::array<QLabel*, 11> Labels{};  // Label1 .. Label11
    // The thresholds as numbers beside their sliders; a number typed in moves its slider.
    QSpinBox* RightEdit = nullptr;
    QSpinBox* LeftEdit = nullptr;

    // The document the copy was made of: it takes the copy's place when the dialog is cancelled.
    QPointer<TMDIChild> Source;

    // The histogram as drawn, without the threshold lines, and the panel as shown.
    QImage HistogramPicture;
    QImage Image1Picture;

public slots:
    void done(int result) override;

private:
    void FormActivate() override;
    void DrawHistogram();
    void DrawThresholds();
    void RightTrackBarChange();
    void LeftTrackBarChange();
    // Keeps Left below Right by moving the other slider to otherPosition, then previews.
    void ThresholdChange(QSlider* other, int otherPosition);
    // The backup binarized with the current thresholds into the document's picture.
    void Preview();
    void OKButtonClick();
    void CancelPreview() override;

    // The grey levels of a colour backup, made once a showing: a slider change binarizes these,
    // a quarter of the memory of the backup, to the same picture.
    velmora::Picture BackupLevels;
};
