// The tool commands: choosing a measuring, drawing, crop or zoom tool, the line colour
// (SBLineColor, "Цвет линии") and the line width (MILine1 to MILine5), and what the documents'
// tools ask of the frame about them.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

#include "engine/settings/zun_settings.h"
#include "schemes/SchemeStep.h"

class Prompts;
class QAction;
class QCursor;
class QWidget;
class TLineColorForm;
class TMDIChild;

// What the tool commands need from the frame.
class ToolCommandsHost {
public:
    virtual Prompts& prompts() = 0;
    virtual QAction* control(const QString& name) const = 0;
    virtual TMDIChild* currentImage() const = 0;
    virtual void SetCommandState(unsigned state, bool modified) = 0;
    virtual const QCursor& screenCursor(int number) const = 0;
    // The line colour and width live in the program parameters.
    virtual velmora::ProgramSettings& settings() = 0;
    virtual void RecordStep(const QString& method, const SchemeValues& values) = 0;

protected:
    ~ToolCommandsHost() = default;
};

class ToolCommands : public QObject {
public:
    // Wires the tool buttons and menu items, creates the line-colour window and shows the line
    // colour and width of the parameters. `frame` parents the windows and messages.
    ToolCommands(ToolCommandsHost& host, QWidget* frame);

    TLineColorForm* lineColorForm() const { return LineColorForm; }

    // The pen width on TBTWin and the colour on SBLineColor, from the parameters.
    void ShowPenWidth();
    void ShowLineColor();

    void SBLineColorClick();

    // What the documents' tools ask: whether a tool button is pressed, releasing one when its
    // work is done, the colour and width to draw with, and the crop tool's scheme step.
    bool toolPressed(const char* button) const;
    void releaseTool(const char* button);
    std::int32_t lineColor() const;
    int penWidth() const;
    void recordCropStep(int sx, int x, int sy, int y);

private:
    void ChooseTool(const char* button, const QCursor& cursor);
    void CreateLineWidthMenu();

    ToolCommandsHost& Host;
    QWidget* Frame;
    TLineColorForm* LineColorForm = nullptr;
};
