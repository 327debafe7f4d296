// Replaying an action scheme: each step runs its routine with the stored values on the current
// picture. Image steps work on a fresh copy of the previous result, which the host opens as a new
// document; calibration, measurement and printing steps act on the host's own state.
#pragma once

#include <filesystem>
#include <optional>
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
        Failed,       // the scheme, a value or a routine could not be used: see Message
    };
    End Ending = End::Completed;
    int Announced = 0;   // [Common] Actions
    int Step = 0;        // the step that ended the replay early; 0 when it completed
    std::string Method;  // that step's method
    // Why the replay ended early, for the user: the step, its method and the reason.
    std::string Message;
    bool TableShown = false;
};

// What makes a text no scheme that can be replayed, found before any step runs.
struct SchemeFault {
    int Step = 0;  // the step at fault, 0 when the fault is the file's own
    std::string Method;
    std::string Message;
};

// Checks that the text is a scheme replay can carry out from start to end as far as its shape
// goes: [Common] Actions a whole number from 0 up, and every step from 1 to it present with a
// method replay knows (names compared exactly). Values of the steps are read as the steps run.
std::optional<SchemeFault> findSchemeFault(const IniDocument& scheme);

// Reads a scheme file and checks it as above; throws velmora::Error naming the file and, for a
// step at fault, the step and its method.
IniDocument loadScheme(const std::filesystem::path& path);

// Runs the scheme's steps on the host. Reals in the scheme are read with `separator` (either
// decimal point is accepted). A scheme with a fault (findSchemeFault) or a missing current image
// ends the replay before the first step with Failed. Never throws velmora::Error: a failure ends
// the replay and is described in the outcome, with everything done by earlier steps left in
// place.
ReplayOutcome replayScheme(const IniDocument& scheme, ReplayHost& host, char separator);

}  // namespace velmora
