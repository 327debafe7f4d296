// The scheme commands: recording on and off ("Запись схемы") with every confirmed step written to
// the scheme file at once, and replay of a scheme file on the current image ("Применить схему").
#pragma once

#include <QObject>
#include <QString>

#include "engine/schemes/scheme_recorder.h"
#include "engine/schemes/scheme_replay.h"
#include "engine/settings/zun_settings.h"
#include "schemes/SchemeStep.h"

class Prompts;
class QAction;
class QWidget;
class TMDIChild;

// What the scheme commands need from the frame.
class SchemeCommandsHost {
public:
    virtual Prompts& prompts() = 0;
    virtual QAction* control(const QString& name) const = 0;
    virtual velmora::ProgramSettings& settings() = 0;
    virtual char decimalSeparator() const = 0;
    virtual TMDIChild* currentImage() const = 0;
    virtual void setCurrentImage(TMDIChild* document) = 0;
    virtual TMDIChild* NewImageDocument(const velmora::Picture& picture, const QString& caption,
                                        bool modified) = 0;
    virtual QString NonameCaption() const = 0;
    // A replayed step replaced the current calibration.
    virtual void calibrationChanged() = 0;
    virtual void SetCommandState(unsigned state, bool modified) = 0;
    // The recording state the frame holds; switching it also switches the replay command.
    virtual bool recording() const = 0;
    virtual void setRecording(bool on) = 0;
    // The measurement table steps of a replay.
    virtual QWidget* currentTable() const = 0;
    virtual void runAutomaticMeasurement() = 0;
    virtual void printTable() = 0;
    virtual void bringToFront(QWidget* window) = 0;

protected:
    ~SchemeCommandsHost() = default;
};

class SchemeCommands : public QObject {
public:
    SchemeCommands(SchemeCommandsHost& host, QWidget* frame);

    // TBRecord and MenuItemRecord: recording on when off, off when on.
    void RecordClick();
    void OpenSchemeClick();
    // Replays a scheme file on the current image without asking for it. Throws velmora::Error
    // for a file that is no scheme; a replay that ends early is said in a message.
    velmora::ReplayOutcome ReplayFile(const QString& path);

    // One confirmed step while recording; a step that cannot be written stops the recording.
    void RecordStep(const QString& method, const SchemeValues& values);
    int actionCount() const { return Recorder.actionCount(); }

private:
    void StartRecording();
    void StopRecording();
    void ShowRecordingState(bool on);

    SchemeCommandsHost& Host;
    QWidget* Frame;
    velmora::SchemeRecorder Recorder;
};
