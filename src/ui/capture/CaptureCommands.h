// The capture commands: "&Новый (видеокамера)" opens the one capture window on the first camera
// that connects, "&Сохранить видео" writes its newest frame to a bitmap file and opens that as a
// document, and "&Источник", "&Формат", "&Дисплей" show the camera's controls, its formats and
// the preview's settings.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "capture/TableCapture.h"
#include "engine/capture/capture_device.h"
#include "engine/settings/zun_settings.h"

class Prompts;
class QAction;
class QMdiArea;
class QWidget;
class TCaptureDisplayForm;
class TCaptureFormatForm;
class TCaptureSourceForm;
class TMDIChild;
struct FileDialogState;

// What the capture window and commands need from the frame.
class CaptureCommandsHost {
public:
    virtual Prompts& prompts() = 0;
    virtual QAction* control(const QString& name) const = 0;
    virtual QMdiArea* mdiArea() const = 0;
    virtual void SetCommandState(unsigned state, bool modified) = 0;
    virtual const velmora::ProgramSettings& settings() const = 0;
    // The picture save dialog of the documents.
    virtual FileDialogState& savePictureDialog() = 0;
    virtual TMDIChild* OpenImageDocument(const QString& fileName, const QString& caption,
                                         bool modified) = 0;
    // CaptureOpen and CaptureWindow.
    virtual bool captureOpen() const = 0;
    virtual void setCaptureOpen(bool open) = 0;
    virtual QWidget* captureWindow() const = 0;
    virtual void setCaptureWindow(QWidget* window) = 0;

protected:
    ~CaptureCommandsHost() = default;
};

// Lists the cameras afresh; called at every "&Новый (видеокамера)".
using CaptureDriverFactory = std::function<std::unique_ptr<velmora::CaptureDrivers>()>;

class CaptureCommands : public QObject {
    Q_OBJECT
public:
    CaptureCommands(CaptureCommandsHost& host, QWidget* frame);

    void NewMenuItemClick();
    void StopCaptureMenuItemClick();
    void SourceMenuItemClick();
    void FormatMenuItemClick();
    void DisplayMenuItemClick();

    // The GStreamer cameras of the machine and the test camera of the environment until then.
    void setDriverFactory(CaptureDriverFactory factory) { Drivers = std::move(factory); }
    // The name of the last camera that connected, kept from one capture window to the next.
    const QString& driverDescription() const { return DriverDescription; }
    const PreviewSettings& previewSettings() const { return Preview; }

private:
    TTableCapture* window() const;

    CaptureCommandsHost& Host;
    QWidget* Frame;
    CaptureDriverFactory Drivers;
    QString DriverDescription = QStringLiteral("No Driver");
    PreviewSettings Preview;
    TCaptureSourceForm* SourceForm = nullptr;
    TCaptureFormatForm* FormatForm = nullptr;
    TCaptureDisplayForm* DisplayForm = nullptr;
};
