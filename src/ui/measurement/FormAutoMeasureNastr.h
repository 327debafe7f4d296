// TAutoMeasureNastrForm: the modal dialog that edits the thirteen auto-measure flags.
#pragma once

#include <QDialog>

#include "engine/measurement/auto_measure_flags.h"

class QCheckBox;
class QPushButton;

class TAutoMeasureNastrForm : public QDialog {
    Q_OBJECT
public:
    // Edits `flags` in place, and only when the user presses "Применить".
    explicit TAutoMeasureNastrForm(velmora::TAutoMeasureFlags& flags, QWidget* parent = nullptr);

    QCheckBox* SquareCB = nullptr;
    QCheckBox* PerimCB = nullptr;
    QCheckBox* SmoothCB = nullptr;
    QCheckBox* DiameterCB = nullptr;
    QCheckBox* EllipseAngCB = nullptr;
    QCheckBox* LengthCB = nullptr;
    QCheckBox* ThickCB = nullptr;
    QCheckBox* FormFactorCB = nullptr;
    QCheckBox* DiameterGOSTCB = nullptr;
    QCheckBox* SumsCB = nullptr;
    QCheckBox* MiddlesCB = nullptr;
    QCheckBox* CalcStatisticsCB = nullptr;
    QCheckBox* CalcNumberCB = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormActivate();
    void OKButtonClick();
    // Each flag with its check box, in member order.
    std::vector<std::pair<bool velmora::TAutoMeasureFlags::*, QCheckBox*>> Boxes() const;

    velmora::TAutoMeasureFlags& Flags;
};
