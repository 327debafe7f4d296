// What the processing dialogs need from the main window: the prompts, new documents for their
// results, the scheme-recording hook and the current calibration.
#pragma once

#include <QString>

#include "engine/measurement/tariration.h"
#include "engine/picture/picture.h"
#include "schemes/SchemeStep.h"

class Prompts;
class TMDIChild;

class ProcessingHost {
public:
    virtual Prompts& prompts() = 0;
    // Opens a copy of the picture as a new image document.
    virtual TMDIChild* NewImageDocument(const velmora::Picture& picture, const QString& caption,
                                        bool modified) = 0;
    // "NONAME" followed by LogCount − 1.
    virtual QString NonameCaption() const = 0;
    // One step of the scheme being recorded; nothing happens while recording is off.
    virtual void RecordStep(const QString& method, const SchemeValues& values) = 0;
    virtual const velmora::TTariration& currentTariration() const = 0;
    virtual char decimalSeparator() const = 0;

protected:
    ~ProcessingHost() = default;
};
