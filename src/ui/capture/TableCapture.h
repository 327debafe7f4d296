// TTableCapture: the capture window, a black MDI child with only a close box that shows the live
// picture of the connected camera in its preview area. Its outer size follows CaptureWidth ×
// CaptureHeight at every activation; the preview area keeps the size it was created with.
// Closing it by any means releases the camera.
#pragma once

#include <QMdiSubWindow>
#include <QTimer>
#include <chrono>
#include <memory>

#include "engine/capture/capture_device.h"

class CaptureCommandsHost;

// How the preview shows the frames ("&Дисплей").
struct PreviewSettings {
    bool Fit = true;  // scaled into the area keeping the picture's proportions; else 1:1
    int RateMs = 40;  // the newest frame is taken this often
    bool operator==(const PreviewSettings&) const = default;
};

// The preview area: paints the frame it was last given, straight from the camera's buffer.
class TCapturePreview : public QWidget {
    Q_OBJECT
public:
    explicit TCapturePreview(QWidget* parent = nullptr);

    void setFit(bool fit);
    bool fit() const { return Fit; }
    // Takes the device's newest frame if one arrived since the last and repaints; false when
    // there was none.
    bool takeNewestFrame(const velmora::CaptureDevice& device);
    const velmora::CaptureFrame* frame() const { return Frame.get(); }

    // From a frame's arrival to the end of the repaint that showed it, over every frame shown.
    struct Delays {
        int Frames = 0;
        std::chrono::duration<double, std::milli> Total{0};
        std::chrono::duration<double, std::milli> Longest{0};
    };
    const Delays& delays() const { return Shown; }
    void resetDelays() { Shown = {}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool Fit = true;
    std::shared_ptr<const velmora::CaptureFrame> Frame;
    std::uint64_t LastPainted = 0;
    Delays Shown;
};

class TTableCapture : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit TTableCapture(CaptureCommandsHost& host, QWidget* parent = nullptr);
    ~TTableCapture() override;

    // The preview area at the form's top-left corner with the form's outer size as it is now.
    void CreatePreviewArea();
    // Shows the device's frames from now on; null leaves the window without a picture.
    void StartPreview(std::unique_ptr<velmora::CaptureDevice> device,
                      const PreviewSettings& settings);
    void SetPreview(const PreviewSettings& settings);
    velmora::CaptureDevice* device() const { return Device.get(); }
    TCapturePreview* previewArea() const { return Preview; }
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void PreviewTick();
    // A frame has arrived: shown at once unless the last one was shown much less than the
    // preview interval ago, in which case the next tick shows the newest.
    void FrameArrived();
    void ReleaseDevice();

    CaptureCommandsHost& Host;
    QWidget* Client = nullptr;
    TCapturePreview* Preview = nullptr;
    std::unique_ptr<velmora::CaptureDevice> Device;
    QTimer Timer;
    std::chrono::steady_clock::time_point LastTake;
};
