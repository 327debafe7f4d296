// The document commands forward to the current image document, which owns its file state.
#include "documents/DocumentCommands.h"

#include <QAction>
#include <QWidget>
#include <utility>

#include "documents/ChildWin.h"
#include "kit/CommandGuard.h"
#include "kit/Prompts.h"

namespace {

// Every format first, so a folder of camera TIFFs shows without choosing a type.
const QString kOpenPictureFilter = QStringLiteral(
    "Все изображения (*.bmp *.tif *.tiff *.png *.jpg *.jpeg)|*.bmp;*.tif;*.tiff;*.png;*.jpg;*.jpeg|"
    "Рисунки BMP (*.bmp)|*.bmp|TIFF (*.tif *.tiff)|*.tif;*.tiff|PNG (*.png)|*.png|"
    "JPEG (*.jpg *.jpeg)|*.jpg;*.jpeg");

}  // namespace

DocumentCommands::DocumentCommands(DocumentCommandsHost& host, QWidget* frame)
    : QObject(frame), Host(host), Frame(frame) {
    const std::pair<const char*, void (DocumentCommands::*)()> commands[] = {
        {"OpenMenuItem", &DocumentCommands::OpenMenuItemClick},
        {"OpenTB", &DocumentCommands::OpenMenuItemClick},
        {"CloseMenuItem", &DocumentCommands::CloseMenuItemClick},
        {"SaveMenuItem", &DocumentCommands::SaveMenuItemClick},
        {"SaveTB", &DocumentCommands::SaveMenuItemClick},
        {"SaveAsMenuItem", &DocumentCommands::SaveAsMenuItemClick},
        {"MenuItemRollback", &DocumentCommands::RollbackClick},
        {"TBRollback", &DocumentCommands::RollbackClick},
        {"MarkerTB", &DocumentCommands::MarkerTBClick},
        {"MenuItemMarker", &DocumentCommands::MenuItemMarkerClick},
    };
    connectCommands(Host, Frame, this, commands);
}

void DocumentCommands::OpenMenuItemClick() {
    FileDialogState& dialog = Host.openPictureDialog();
    dialog.InitialDir = QString::fromStdString(Host.settings().Parameters.ImagesPath);
    const std::optional<FileChoice> choice = Host.prompts().openFile(
        Frame,
        {kOpenPictureFilter, QStringLiteral("bmp"), dialog.InitialDir, dialog.FilterIndex, {}, {}});
    if (!choice) {
        return;
    }
    dialog.FilterIndex = choice->FilterIndex;
    Host.OpenImageDocument(choice->Path, choice->Path, false);
}

void DocumentCommands::CloseMenuItemClick() {
    if (TMDIChild* document = Host.currentImage()) {
        document->close();
    }
}

void DocumentCommands::SaveMenuItemClick() {
    if (TMDIChild* document = Host.currentImage()) {
        document->Save();
    }
}

void DocumentCommands::SaveAsMenuItemClick() {
    if (TMDIChild* document = Host.currentImage()) {
        document->SaveAs();
    }
}

void DocumentCommands::RollbackClick() {
    if (TMDIChild* document = Host.currentImage()) {
        document->Rollback();
    }
}

void DocumentCommands::MarkerTBClick() {
    const bool pressed = Host.control(QStringLiteral("MarkerTB"))->isChecked();
    Host.control(QStringLiteral("MenuItemMarker"))->setChecked(pressed);
    if (TMDIChild* document = Host.currentImage()) {
        document->ShowMarker(pressed);
    }
}

void DocumentCommands::MenuItemMarkerClick() {
    // Qt has already toggled the check mark of the item.
    const bool pressed = Host.control(QStringLiteral("MenuItemMarker"))->isChecked();
    Host.control(QStringLiteral("MarkerTB"))->setChecked(pressed);
    if (TMDIChild* document = Host.currentImage()) {
        document->ShowMarker(pressed);
    }
}
