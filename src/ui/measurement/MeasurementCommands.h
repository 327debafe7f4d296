// The measurement commands: the auto-measure settings, the automatic measurement into a table
// window, the calibration dialog and the grain size of the fields of a specimen.
#pragma once

#include <QObject>
#include <QString>

class MeasurementHost;
class QWidget;
class TAutoMeasureNastrForm;
class TGrainSizeForm;
class TNewTarirationForm;
class TTableChild;
class TTarirationForm;

class MeasurementCommands : public QObject {
public:
    // Creates the measurement dialogs and wires the commands. `frame` parents the dialogs.
    MeasurementCommands(MeasurementHost& host, QWidget* frame);

    TAutoMeasureNastrForm* autoMeasureNastrForm() const { return AutoMeasureNastrForm; }
    TTarirationForm* tarirationForm() const { return TarirationForm; }
    TNewTarirationForm* newTarirationForm() const { return NewTarirationForm; }
    TGrainSizeForm* grainSizeForm() const { return GrainSizeForm; }

    // A table window with that name, shown and activated.
    TTableChild* NewTableWindow(const QString& name);

    void AutoMeasureMenuItemClick();
    void AutoMeasureNastrMenuItemClick();
    void TarirationMenuItemClick();
    // Measures the active binary document as one more field of the specimen and shows the grain
    // size of all fields.
    void GrainSizeMenuItemClick();

private:
    MeasurementHost& Host;
    TAutoMeasureNastrForm* AutoMeasureNastrForm = nullptr;
    TTarirationForm* TarirationForm = nullptr;
    TNewTarirationForm* NewTarirationForm = nullptr;
    TGrainSizeForm* GrainSizeForm = nullptr;
};
