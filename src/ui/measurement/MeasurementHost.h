// What the measurement windows and commands need from the frame: the prompts, the current image
// and table, command availability, the parameters with the calibration and auto-measure flags,
// the scheme-recording hook and the document area for new table windows.
#pragma once

#include <QPoint>
#include <QString>

#include "engine/output/text_grid.h"
#include "engine/settings/zun_settings.h"
#include "schemes/SchemeStep.h"

class Prompts;
class QAction;
class QMdiArea;
class QWidget;
class TMDIChild;
class TTableChild;

class MeasurementHost {
public:
    virtual Prompts& prompts() = 0;
    virtual QAction* control(const QString& name) const = 0;
    virtual TMDIChild* currentImage() const = 0;
    virtual QWidget* currentTable() const = 0;
    virtual void setCurrentTable(QWidget* table) = 0;
    virtual void SetCommandState(unsigned state, bool modified) = 0;
    // One press point for all documents, in picture-control coordinates.
    virtual QPoint& pressPoint() = 0;
    virtual char decimalSeparator() const = 0;
    virtual velmora::ProgramSettings& settings() = 0;
    virtual void RecordStep(const QString& method, const SchemeValues& values) = 0;
    virtual QMdiArea* mdiArea() const = 0;
    // Exports the table as "П&еревод таблицы в Excel" does; true once it is in a file.
    virtual bool exportTable(TTableChild& table) = 0;
    // Exports other results the same way (the grain-size dialog's); true once they are in a file.
    virtual bool exportGrid(const velmora::TextGrid& grid, const QString& title,
                            const QString& sheetName) = 0;
    // A close prompt was cancelled: an exit in progress must stop.
    virtual void cancelClose() = 0;
    // The current calibration was replaced: every open document redraws its scale marker and
    // the status bar shows the new one.
    virtual void calibrationChanged() = 0;

protected:
    ~MeasurementHost() = default;
};
