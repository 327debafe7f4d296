// TCaptureSourceForm ("&Источник"): one slider per control of the camera (brightness, contrast,
// exposure, gain, white balance ... as the camera offers them). A slider acts at once on the
// picture; "Отменить" puts back the values the dialog opened with.
#pragma once

#include <QDialog>

#include "engine/capture/capture_device.h"

class Prompts;
class QVBoxLayout;

class TCaptureSourceForm : public QDialog {
    Q_OBJECT
public:
    TCaptureSourceForm(Prompts& prompts, QWidget* parent = nullptr);

    // Shows the device's controls until the dialog closes.
    void Execute(velmora::CaptureDevice& device);

private:
    void Set(velmora::CaptureDevice& device, const std::string& id, int value);

    Prompts& prompts_;
    QWidget* Rows = nullptr;
    QVBoxLayout* RowsLayout = nullptr;
};
