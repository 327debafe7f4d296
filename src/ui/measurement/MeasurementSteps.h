// The scheme steps of the measurement commands: "Tabulation" (the thirteen auto-measure flags)
// and "Tariration" (the calibration applied), handed to the main window's step recorder.
#pragma once

#include "engine/measurement/auto_measure_flags.h"
#include "engine/measurement/tariration.h"
#include "processing/ProcessingHost.h"

class TMainForm;

SchemeValues tabulationStepValues(const velmora::TAutoMeasureFlags& flags);
SchemeValues tarirationStepValues(const velmora::TTariration& tariration, char separator);

// Both hand the step to the main window's recorder, which keeps it only while recording.
void recordTabulationStep(TMainForm& mainForm, const velmora::TAutoMeasureFlags& flags);
void recordTarirationStep(TMainForm& mainForm, const velmora::TTariration& tariration);
