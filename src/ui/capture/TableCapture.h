// TTableCapture: the capture window, a black MDI child with only a close box that shows the live
// picture of the connected camera in its preview area. It opens at CaptureWidth × CaptureHeight
// and takes that size again at an activation after the settings changed it; otherwise the user
// sizes it. The preview area fills the window and follows it; shown 1:1, the frame keeps its
// own size and scrolls. Closing the window by any means releases the camera.
#pragma once

#include <QMdiSubWindow>
#include <QTimer>
#include <chrono>
#include <memory>

#include "engine/capture/capture_device.h"

class CaptureCommandsHost;
class QScrollArea;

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
    // The size of the frame shown, or an invalid size before the first.
    QSize frameSize() const;
    QSize sizeHint() const override;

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

    // The preview area, filling the window's client area.
    void CreatePreviewArea();
    // Shows the device's frames from now on; null leaves the window without a picture.
    void StartPreview(std::unique_ptr<velmora::CaptureDevice> device,
                      const PreviewSettings& settings);
    void SetPreview(const PreviewSettings& settings);
    velmora::CaptureDevice* device() const { return Device.get(); }
    TCapturePreview* previewArea() const { return Preview; }
    QScrollArea* scrollArea() const { return Scroll; }
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void PreviewTick();
    // A frame has arrived: shown at once unless the last one was shown much less than the
    // preview interval ago, in which case the next tick shows the newest.
    void FrameArrived();
    void ReleaseDevice();
    // 1:1: the preview area takes the frame's size, and the window scrolls over it.
    void FitAreaToFrame();
    // The outer size from the settings, unless it is the one last taken from them.
    void TakeSettingsSize();

    CaptureCommandsHost& Host;
    QScrollArea* Scroll = nullptr;
    TCapturePreview* Preview = nullptr;
    QSize SettingsSize;
    std::unique_ptr<velmora::CaptureDevice> Device;
    QTimer Timer;
    std::chrono::steady_clock::time_point LastTake;
};
