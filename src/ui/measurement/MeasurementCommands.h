// The measurement commands: the auto-measure settings, the automatic measurement into a table
// window, and the calibration dialog.
#pragma once

#include <QObject>
#include <QString>

class MeasurementHost;
class QWidget;
class TAutoMeasureNastrForm;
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

    // A table window with that name, shown and activated.
    TTableChild* NewTableWindow(const QString& name);

    void AutoMeasureMenuItemClick();
    void AutoMeasureNastrMenuItemClick();
    void TarirationMenuItemClick();

private:
    MeasurementHost& Host;
    TAutoMeasureNastrForm* AutoMeasureNastrForm = nullptr;
    TTarirationForm* TarirationForm = nullptr;
    TNewTarirationForm* NewTarirationForm = nullptr;
};
