// The scheme steps of the measurement commands: "Tabulation" (the thirteen auto-measure flags)
// and "Tariration" (the calibration applied), handed to the frame's step recorder.
#pragma once

#include "engine/measurement/auto_measure_flags.h"
#include "engine/measurement/tariration.h"
#include "schemes/SchemeStep.h"

class MeasurementHost;

SchemeValues tabulationStepValues(const velmora::TAutoMeasureFlags& flags);
SchemeValues tarirationStepValues(const velmora::TTariration& tariration, char separator);

// Both hand the step to the frame's recorder, which keeps it only while recording.
void recordTabulationStep(MeasurementHost& host, const velmora::TAutoMeasureFlags& flags);
void recordTarirationStep(MeasurementHost& host, const velmora::TTariration& tariration);
