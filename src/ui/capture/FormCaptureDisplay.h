// TCaptureDisplayForm ("&Дисплей"): how the preview shows the camera's picture, scaled into the
// window or pixel for pixel, and how often it takes the newest frame.
#pragma once

#include <QDialog>
#include <optional>

#include "capture/TableCapture.h"

class QRadioButton;
class QSpinBox;

class TCaptureDisplayForm : public QDialog {
    Q_OBJECT
public:
    explicit TCaptureDisplayForm(QWidget* parent = nullptr);

    // The settings chosen with "Применить"; nullopt when cancelled.
    std::optional<PreviewSettings> Execute(const PreviewSettings& current);

private:
    QRadioButton* FitButton = nullptr;
    QRadioButton* ActualSizeButton = nullptr;
    QSpinBox* RateEdit = nullptr;
};
