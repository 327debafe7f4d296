// TCaptureFormatForm ("&Формат"): the picture sizes and frame rates the camera offers; the
// choice restarts the camera's stream in it.
#pragma once

#include <QDialog>
#include <optional>
#include <vector>

#include "engine/capture/capture_device.h"

class QListWidget;

class TCaptureFormatForm : public QDialog {
    Q_OBJECT
public:
    explicit TCaptureFormatForm(QWidget* parent = nullptr);

    // The format chosen with "Применить"; nullopt when cancelled or unchanged.
    std::optional<velmora::CaptureFormat> Execute(
        const std::vector<velmora::CaptureFormat>& formats,
        const std::optional<velmora::CaptureFormat>& current);

private:
    QListWidget* FormatList = nullptr;
};
