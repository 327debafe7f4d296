// TParticleInfoForm: the number, the nine parameters and the caliper diameters, in calibrated
// units, of the particle under a press of the particle-information tool.
#pragma once

#include <QDialog>

#include "processing/ProcessingHost.h"

class QPushButton;
class QTableWidget;
class TMDIChild;

class TParticleInfoForm : public QDialog {
    Q_OBJECT
public:
    TParticleInfoForm(ProcessingHost& host, QWidget* parent = nullptr);

    // The press on picture pixel (column, row) of a binary document: labels and measures the
    // document when its labels are stale, then shows the particle there, or says that there is
    // none.
    void ParticleInfo(TMDIChild& document, int column, int row);

    QTableWidget* SG = nullptr;
    QPushButton* OKButton = nullptr;

    // The values shown, already converted with the calibration.
    int Number = 0;
    float Square = 0;
    float Perimeter = 0;
    float Length = 0;
    float Thickness = 0;
    float FormFactor = 0;
    float Smoothness = 0;
    float Diameter = 0;
    float DiameterGOST = 0;
    float EllipseAng = 0;
    float FeretMax = 0;
    float FeretMin = 0;
    float FeretAngle = 0;
    float Convexity = 0;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillGrid();

    ProcessingHost& Host;
};
