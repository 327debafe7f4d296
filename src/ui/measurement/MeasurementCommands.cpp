// The main window's measurement commands: the auto-measure settings, the automatic measurement
// into a table window, and the calibration dialog.
#include <QApplication>
#include <QMdiArea>
#include <QScopeGuard>

#include "app/Main.h"
#include "documents/ChildWin.h"
#include "measurement/CaptureTable.h"
#include "measurement/FormAutoMeasureNastr.h"
#include "measurement/FormNewTariration.h"
#include "measurement/FormTariration.h"
#include "measurement/MeasurementSteps.h"

void TMainForm::CreateMeasurementForms() {
    AutoMeasureNastrForm = new TAutoMeasureNastrForm(Settings.AutoMeasureFlags, this);
    TarirationForm = new TTarirationForm(
        *this, Settings.SettingsPath.parent_path() / velmora::kTarirationsFileName, this);
    NewTarirationForm = new TNewTarirationForm(*this, *TarirationForm, this);
    TarirationForm->setNewTarirationForm(NewTarirationForm);

    Connect(control("AutoMeasureMenuItem"), &TMainForm::AutoMeasureMenuItemClick);
    Connect(control("AutoMeasureTB"), &TMainForm::AutoMeasureMenuItemClick);
    Connect(control("AutoMeasureNastrMenuItem"), &TMainForm::AutoMeasureNastrMenuItemClick);
    Connect(control("AutoMeasureNastrTB"), &TMainForm::AutoMeasureNastrMenuItemClick);
    Connect(control("TarirationMenuItem"), &TMainForm::TarirationMenuItemClick);
    Connect(control("TarirationTB"), &TMainForm::TarirationMenuItemClick);
}

TTableChild* TMainForm::NewTableWindow(const QString& name) {
    auto* table = new TTableChild(*this, name);
    MdiArea->addSubWindow(table);
    table->show();
    MdiArea->setActiveSubWindow(table);
    return table;
}

void TMainForm::AutoMeasureNastrMenuItemClick() {
    if (CurrentImage) {
        CurrentImage->State = 3;
    }
    AutoMeasureNastrForm->exec();
}

void TMainForm::AutoMeasureMenuItemClick() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QAction* button = control("AutoMeasureTB");
    button->setChecked(true);
    // A measurement that fails (a picture too large to label, say) must not leave the program
    // looking busy.
    const auto restore = qScopeGuard([button] {
        button->setChecked(false);
        QApplication::restoreOverrideCursor();
    });

    recordTabulationStep(*this, Settings.AutoMeasureFlags);
    if (!CurrentImage) {
        return;
    }
    CurrentImage->State = 3;
    auto* table = qobject_cast<TTableChild*>(CurrentTable.data());
    if (!Settings.AutoMeasureFlags.CalcStatistics || !table) {
        const int windows = static_cast<int>(MdiArea->subWindowList().size());
        table = NewTableWindow(QString::fromStdString(velmora::tableNameFor(windows)));
    }
    table->AddFrame();
}

void TMainForm::TarirationMenuItemClick() {
    TarirationForm->exec();
}
