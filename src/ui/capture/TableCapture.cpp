// The capture window and its preview. The camera's thread only posts a note that a frame has
// arrived; the user-interface thread then takes the newest frame, at most once per preview
// interval, so a slow repaint skips frames instead of queueing them. A timer at the preview rate
// covers a camera that has gone quiet. No frame is copied: QImage wraps the mapped buffer.
#include "capture/TableCapture.h"

#include <QCloseEvent>
#include <QImage>
#include <QPainter>
#include <QScrollArea>

#include "capture/CaptureCommands.h"
#include "kit/Prompts.h"

// ---- preview ----

TCapturePreview::TCapturePreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CapturePreview"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TCapturePreview::setFit(bool fit) {
    Fit = fit;
    update();
}

bool TCapturePreview::takeNewestFrame(const velmora::CaptureDevice& device) {
    if (Frame && device.frameCount() == Frame->Sequence) {
        return false;
    }
    auto newest = device.newestFrame();
    if (!newest) {
        return false;
    }
    Frame = std::move(newest);
    update();
    return true;
}

QSize TCapturePreview::frameSize() const {
    return Frame ? QSize(Frame->Width, Frame->Height) : QSize();
}

QSize TCapturePreview::sizeHint() const {
    const QSize frame = frameSize();
    return frame.isValid() ? frame : QWidget::sizeHint();
}

void TCapturePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!Frame) {
        return;
    }
    const QImage image(Frame->Bits, Frame->Width, Frame->Height,
                       static_cast<qsizetype>(Frame->Stride), QImage::Format_RGB32);
    if (Fit) {
        QSize shown = image.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2),
                           shown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
    } else {
        painter.drawImage(QPoint(0, 0), image);
    }
    if (Frame->Sequence != LastPainted) {
        LastPainted = Frame->Sequence;
        const auto delay = std::chrono::steady_clock::now() - Frame->Arrival;
        const std::chrono::duration<double, std::milli> ms = delay;
        ++Shown.Frames;
        Shown.Total += ms;
        Shown.Longest = std::max(Shown.Longest, ms);
    }
}

// ---- window ----

TTableCapture::TTableCapture(CaptureCommandsHost& host, QWidget* parent)
    : QMdiSubWindow(parent), Host(host) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("TableCapture"));
    setWindowTitle(QStringLiteral("Захват видео"));
    setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
    Scroll = new QScrollArea;
    Scroll->setObjectName(QStringLiteral("CaptureScroll"));
    Scroll->setFrameShape(QFrame::NoFrame);
    Scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Scroll->setWidgetResizable(true);
    QPalette black = Scroll->palette();
    black.setColor(QPalette::Window, Qt::black);
    Scroll->setPalette(black);
    Scroll->viewport()->setPalette(black);
    Scroll->viewport()->setBackgroundRole(QPalette::Window);
    Scroll->viewport()->setAutoFillBackground(true);
    setWidget(Scroll);
    TakeSettingsSize();

    Timer.setTimerType(Qt::PreciseTimer);
    connect(&Timer, &QTimer::timeout, this, &TTableCapture::PreviewTick);
    connect(this, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates before, Qt::WindowStates now) {
                if ((now & Qt::WindowActive) && !(before & Qt::WindowActive)) {
                    FormActivate();
                }
            });
}

TTableCapture::~TTableCapture() {
    ReleaseDevice();
}

void TTableCapture::CreatePreviewArea() {
    // The scroll area owns its widget: setting another deletes the old one.
    Preview = new TCapturePreview;
    Scroll->setWidget(Preview);
    if (!Scroll->widgetResizable()) {
        FitAreaToFrame();
    }
}

void TTableCapture::StartPreview(std::unique_ptr<velmora::CaptureDevice> device,
                                 const PreviewSettings& settings) {
    Device = std::move(device);
    SetPreview(settings);
    if (Device && Preview) {
        // Queued to this window: a note still on its way when the window goes is dropped with
        // it, and the device, released first, sends no more.
        Device->setFrameListener([this] {
            QMetaObject::invokeMethod(this, &TTableCapture::FrameArrived, Qt::QueuedConnection);
        });
        PreviewTick();
        Timer.start();
    }
}

void TTableCapture::SetPreview(const PreviewSettings& settings) {
    Timer.setInterval(settings.RateMs);
    // Scaled, the picture fills the window at any size; 1:1 it is as large as the frame, and
    // the window shows as much of it as fits, with scroll bars for the rest.
    Scroll->setWidgetResizable(settings.Fit);
    if (Preview) {
        Preview->setFit(settings.Fit);
        if (!settings.Fit) {
            FitAreaToFrame();
        }
    }
}

void TTableCapture::FitAreaToFrame() {
    const QSize frame = Preview->frameSize();
    if (frame.isValid() && Preview->size() != frame) {
        Preview->resize(frame);
    }
}

void TTableCapture::TakeSettingsSize() {
    const auto& parameters = Host.settings().Parameters;
    const QSize wanted(parameters.CaptureWidth, parameters.CaptureHeight);
    // A size the user gave the window by hand outlives a change of windows; a new size in the
    // settings is taken at the next activation.
    if (wanted != SettingsSize) {
        SettingsSize = wanted;
        resize(wanted);
    }
}

void TTableCapture::FormActivate() {
    TakeSettingsSize();
    Host.SetCommandState(1, false);
    Host.setCaptureWindow(this);
}

void TTableCapture::PreviewTick() {
    if (!Device) {
        Timer.stop();
        return;
    }
    if (const std::optional<std::string> failure = Device->failure()) {
        // The last frame stays on screen and can still be saved; only the stream is over.
        Timer.stop();
        Host.prompts().message(this, QStringLiteral("Камера «%1» перестала передавать кадры: %2")
                                         .arg(QString::fromStdString(Device->description()),
                                              QString::fromStdString(*failure)));
        return;
    }
    // The interval counts from the last frame shown, not from the last tick: a frame arriving
    // just after an empty tick is shown at once.
    if (Preview->takeNewestFrame(*Device)) {
        LastTake = std::chrono::steady_clock::now();
        if (!Preview->fit()) {
            FitAreaToFrame();  // the camera may have changed its format
        }
    }
}

void TTableCapture::FrameArrived() {
    if (!Device || !Timer.isActive()) {
        return;
    }
    // A quarter of the interval is left for the camera's jitter: frames that come at the
    // preview rate, give or take a few milliseconds, are all shown as they come instead of
    // locking into the timer's phase and waiting for its ticks.
    const auto spacing = std::chrono::milliseconds(Timer.interval() * 3 / 4);
    if (std::chrono::steady_clock::now() - LastTake >= spacing) {
        PreviewTick();
        if (Timer.isActive()) {
            Timer.start();  // the next tick a whole interval after this frame
        }
    }
}

void TTableCapture::ReleaseDevice() {
    Timer.stop();
    Device.reset();
}

void TTableCapture::closeEvent(QCloseEvent* event) {
    ReleaseDevice();
    Host.setCaptureOpen(false);
    Host.SetCommandState(0, false);
    Host.setCaptureWindow(nullptr);
    QMdiSubWindow::closeEvent(event);
}
