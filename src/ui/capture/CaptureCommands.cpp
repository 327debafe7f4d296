// The capture commands.
#include "capture/CaptureCommands.h"

#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <utility>

#include "kit/CommandGuard.h"
#include "kit/Prompts.h"
#include "capture/FormCaptureDisplay.h"
#include "capture/FormCaptureFormat.h"
#include "capture/FormCaptureSource.h"
#include "documents/ChildWin.h"
#include "engine/capture/gst_capture.h"
#include "engine/core/error.h"
#include "engine/picture/convert.h"

CaptureCommands::CaptureCommands(CaptureCommandsHost& host, QWidget* frame)
    : QObject(frame), Host(host), Frame(frame), Drivers([] {
          return velmora::makeGstCaptureDrivers(velmora::captureOptionsFromEnvironment());
      }) {
    SourceForm = new TCaptureSourceForm(Host.prompts(), frame);
    FormatForm = new TCaptureFormatForm(frame);
    DisplayForm = new TCaptureDisplayForm(frame);
    const std::pair<const char*, void (CaptureCommands::*)()> commands[] = {
        {"NewMenuItem", &CaptureCommands::NewMenuItemClick},
        {"NewTB", &CaptureCommands::NewMenuItemClick},
        {"StopCaptureMenuItem", &CaptureCommands::StopCaptureMenuItemClick},
        {"StopCaptureTB", &CaptureCommands::StopCaptureMenuItemClick},
        {"SourceMenuItem", &CaptureCommands::SourceMenuItemClick},
        {"FormatMenuItem", &CaptureCommands::FormatMenuItemClick},
        {"DisplayMenuItem", &CaptureCommands::DisplayMenuItemClick},
    };
    connectCommands(Host, Frame, this, commands);
}

TTableCapture* CaptureCommands::window() const {
    return qobject_cast<TTableCapture*>(Host.captureWindow());
}

void CaptureCommands::NewMenuItemClick() {
    if (Host.captureOpen()) {
        Host.prompts().message(Frame, QStringLiteral("Уже есть одно окно захвата"));
        return;
    }
    Host.setCaptureOpen(true);
    auto* capture = new TTableCapture(Host);
    Host.mdiArea()->addSubWindow(capture);
    capture->show();
    Host.mdiArea()->setActiveSubWindow(capture);
    Host.setCaptureWindow(capture);
    Host.SetCommandState(1, false);
    capture->CreatePreviewArea();

    // The first index that connects; kMaxDevices when none does.
    std::unique_ptr<velmora::CaptureDevice> device;
    int index = 0;
    std::optional<std::string> description;
    try {
        const std::unique_ptr<velmora::CaptureDrivers> drivers = Drivers();
        for (; index < velmora::CaptureDrivers::kMaxDevices; ++index) {
            if ((device = drivers->connect(index))) {
                break;
            }
        }
        description = drivers->description(index);
    } catch (const velmora::Error& e) {
        // GStreamer missing or a malformed test camera: said, and the window stays as it would
        // without a camera.
        Host.prompts().message(capture, QString::fromUtf8(e.what()));
    }
    if (description) {
        DriverDescription = QString::fromStdString(*description);
    }
    if (!device) {
        Host.prompts().message(
            capture, DriverDescription + QStringLiteral(": Error in capFileSetCaptureFile"));
    }

    // The dialogs are offered for what this camera has, and for nothing without one.
    Host.control(QStringLiteral("SourceMenuItem"))
        ->setEnabled(device && !device->controls().empty());
    Host.control(QStringLiteral("FormatMenuItem"))
        ->setEnabled(device && !device->formats().empty());
    Host.control(QStringLiteral("DisplayMenuItem"))->setEnabled(device != nullptr);
    capture->StartPreview(std::move(device), Preview);
}

void CaptureCommands::StopCaptureMenuItemClick() {
    TTableCapture* capture = window();
    if (!capture) {
        return;
    }
    // Saving before any frame has come would open a document from a file nobody wrote.
    if (!capture->device() || !capture->device()->newestFrame()) {
        Host.prompts().message(
            capture, QStringLiteral("Нет кадра для сохранения: камера не передала изображение."));
        return;
    }
    FileDialogState& dialog = Host.savePictureDialog();
    dialog.InitialDir = QString::fromStdString(Host.settings().Parameters.ImagesPath);
    const std::optional<FileChoice> choice = Host.prompts().saveFile(
        Frame,
        {kSavePictureFilter, QStringLiteral("bmp"), dialog.InitialDir, dialog.FilterIndex, {}, {}});
    if (!choice) {
        return;
    }
    dialog.FilterIndex = choice->FilterIndex;
    // The newest frame at the moment the user confirmed; the file type chosen does not change
    // what is written, as with a camera driver's own grab.
    const auto frame = capture->device()->newestFrame();
    velmora::writeFrameBmp(*frame, QFile::encodeName(choice->Path).toStdString());
    capture->close();

    TMDIChild* document = Host.OpenImageDocument(choice->Path, choice->Path, false);
    velmora::convertPicture(document->picture(), velmora::PixelFormat::pf32bit);
    document->pictureChanged();
}

void CaptureCommands::SourceMenuItemClick() {
    if (TTableCapture* capture = window(); capture && capture->device()) {
        SourceForm->Execute(*capture->device());
    }
}

void CaptureCommands::FormatMenuItemClick() {
    TTableCapture* capture = window();
    if (!capture || !capture->device()) {
        return;
    }
    velmora::CaptureDevice& device = *capture->device();
    if (const std::optional<velmora::CaptureFormat> chosen =
            FormatForm->Execute(device.formats(), device.currentFormat())) {
        device.setFormat(*chosen);
    }
}

void CaptureCommands::DisplayMenuItemClick() {
    TTableCapture* capture = window();
    if (!capture || !capture->device()) {
        return;
    }
    if (const std::optional<PreviewSettings> chosen = DisplayForm->Execute(Preview)) {
        Preview = *chosen;
        capture->SetPreview(Preview);
    }
}
