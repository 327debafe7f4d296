// Replaying an action scheme: each step runs its routine with the stored values on the current
// picture. Image steps work on a fresh copy of the previous result, which the host opens as a new
// document; calibration, measurement and printing steps act on the host's own state.
#pragma once

#include <string>

#include "engine/files/ini_file.h"
#include "engine/measurement/auto_measure_flags.h"
#include "engine/measurement/tariration.h"
#include "engine/particles/labels.h"
#include "engine/picture/picture.h"

namespace velmora {

// What replay needs from the program around it: the window (one document per step) or the
// command line (one picture per image, replaced at each step).
class ReplayHost {
public:
    // The current image's picture and particle records, or nullptr when there is none.
    virtual Picture* currentPicture() = 0;
    virtual ParticleLabels* currentLabels() = 0;
    // A copy of the current picture becomes the current image (a new document in the window).
    virtual void openCopyOfCurrent() = 0;
    // The routine of a step has changed the current picture.
    virtual void currentPictureChanged() = 0;
    virtual TTariration& currentTariration() = 0;
    virtual TAutoMeasureFlags& autoMeasureFlags() = 0;
    // The automatic measurement of the current image, exactly as its command runs it.
    virtual void runAutomaticMeasurement() = 0;
    virtual bool hasCurrentTable() const = 0;
    virtual void printTable() = 0;
    // Shows the current table and brings it to the front.
    virtual void showTable() = 0;

protected:
    ~ReplayHost() = default;
};

struct ReplayOutcome {
    enum class End {
        Completed,    // every announced step ran (also when none was announced)
        CheckFailed,  // a step did not fit the current image (or there was no table to print)
        Failed,       // a value could not be read or a routine refused it: see Message
    };
    End Ending = End::Completed;
    int Announced = 0;   // [Common] Actions
    int Step = 0;        // the step that ended the replay early; 0 when it completed
    std::string Method;  // that step's method
    std::string Message;
    bool TableShown = false;
};

// Runs the scheme's steps on the host. Reals in the scheme are read with `separator` (either
// decimal point is accepted). A missing current image ends the replay before the first step with
// CheckFailed. Never throws velmora::Error: a failure ends the replay and is described in the
// outcome, with everything done by earlier steps left in place. A scheme that announces far more
// steps than it holds is refused before the first step (Failed) rather than opening a document per
// missing step.
ReplayOutcome replayScheme(const IniDocument& scheme, ReplayHost& host, char separator);

// The most steps an announced count may exceed the step sections present by; each missing one
// only adds a copy of the current image.
inline constexpr int kMissingStepAllowance = 16;

}  // namespace velmora
