// The file and document commands: open, close, save, save as, undo and the scale marker of the
// current image document.
#pragma once

#include <QObject>
#include <QString>

#include "documents/DocumentHost.h"

class Prompts;
class QAction;
class QWidget;
class TMDIChild;

// What the document commands need from the frame.
class DocumentCommandsHost {
public:
    virtual Prompts& prompts() = 0;
    virtual QAction* control(const QString& name) const = 0;
    virtual TMDIChild* currentImage() const = 0;
    virtual TMDIChild* OpenImageDocument(const QString& fileName, const QString& caption,
                                         bool modified) = 0;
    virtual const velmora::ProgramSettings& settings() const = 0;
    virtual FileDialogState& openPictureDialog() = 0;

protected:
    ~DocumentCommandsHost() = default;
};

class DocumentCommands : public QObject {
public:
    DocumentCommands(DocumentCommandsHost& host, QWidget* frame);

    void OpenMenuItemClick();
    void CloseMenuItemClick();
    void SaveMenuItemClick();
    void SaveAsMenuItemClick();
    void RollbackClick();
    void MarkerTBClick();
    void MenuItemMarkerClick();

private:
    DocumentCommandsHost& Host;
    QWidget* Frame;
};
