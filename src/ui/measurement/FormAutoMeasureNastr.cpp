// The auto-measure settings dialog.
#include "measurement/FormAutoMeasureNastr.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QCheckBox* checkBox(const char* name, const char* caption) {
    auto* box = new QCheckBox(QString::fromUtf8(caption));
    box->setObjectName(QLatin1String(name));
    return box;
}

}  // namespace

TAutoMeasureNastrForm::TAutoMeasureNastrForm(velmora::TAutoMeasureFlags& flags, QWidget* parent)
    : QDialog(parent), Flags(flags) {
    setObjectName(QStringLiteral("AutoMeasureNastrForm"));
    setWindowTitle(QStringLiteral("Настройка автоматических измерений"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
    setFixedSize(521, 185);

    SquareCB = checkBox("SquareCB", "Площадь");
    PerimCB = checkBox("PerimCB", "Периметр");
    SmoothCB = checkBox("SmoothCB", "Гладкость");
    DiameterCB = checkBox("DiameterCB", "Размер");
    EllipseAngCB = checkBox("EllipseAngCB", "Угол наклона");
    LengthCB = checkBox("LengthCB", "Длина");
    ThickCB = checkBox("ThickCB", "Ширина ");
    FormFactorCB = checkBox("FormFactorCB", "Форм - фактор");
    DiameterGOSTCB = checkBox("DiameterGOSTCB", "Диаметр по ГОСТ 5639-82");
    SumsCB = checkBox("SumsCB", "Считать суммы");
    MiddlesCB = checkBox("MiddlesCB", "Считать средние значения");
    CalcStatisticsCB = checkBox("CalcStatisticsCB", "Считать статистику");
    CalcNumberCB = checkBox("CalcNumberCB", "Считать номер зерна");
    QFont bold(QStringLiteral("MS Sans Serif"), 8);
    bold.setBold(true);
    CalcStatisticsCB->setFont(bold);

    auto* particle = new QGroupBox(QStringLiteral(" Параметры отдельной частицы "));
    auto* particleGrid = new QGridLayout(particle);
    particleGrid->setContentsMargins(6, 4, 6, 4);
    particleGrid->setHorizontalSpacing(8);
    QCheckBox* const left[] = {SquareCB, PerimCB, SmoothCB, DiameterCB, EllipseAngCB};
    QCheckBox* const right[] = {LengthCB, ThickCB, FormFactorCB, DiameterGOSTCB};
    for (int row = 0; row < 5; ++row) {
        particleGrid->addWidget(left[row], row, 0);
        if (row < 4) {
            particleGrid->addWidget(right[row], row, 1);
        }
    }

    auto* counting = new QGroupBox(QStringLiteral(" Параметры подсчета "));
    auto* countingColumn = new QVBoxLayout(counting);
    countingColumn->setContentsMargins(6, 4, 6, 4);
    for (QCheckBox* box : {SumsCB, MiddlesCB, CalcStatisticsCB, CalcNumberCB}) {
        countingColumn->addWidget(box);
    }
    countingColumn->addStretch();

    OKButton = new QPushButton(QStringLiteral("Применить"));
    OKButton->setObjectName(QStringLiteral("OKButton"));
    CancelButton = new QPushButton(QStringLiteral("Отменить"));
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    OKButton->setDefault(true);

    auto* groups = new QHBoxLayout;
    groups->setSpacing(4);
    groups->addWidget(particle);
    groups->addWidget(counting);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(groups);
    layout->addLayout(buttons);

    connect(OKButton, &QPushButton::clicked, this, &TAutoMeasureNastrForm::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

std::vector<std::pair<bool velmora::TAutoMeasureFlags::*, QCheckBox*>>
TAutoMeasureNastrForm::Boxes() const {
    using F = velmora::TAutoMeasureFlags;
    return {{&F::Perimeter, PerimCB},       {&F::Square, SquareCB},
            {&F::Smoothness, SmoothCB},     {&F::Length, LengthCB},
            {&F::Thickness, ThickCB},       {&F::FormFactor, FormFactorCB},
            {&F::Diameter, DiameterCB},     {&F::DiameterGOST, DiameterGOSTCB},
            {&F::EllipseAng, EllipseAngCB}, {&F::CalcSums, SumsCB},
            {&F::CalcMiddles, MiddlesCB},   {&F::CalcStatistics, CalcStatisticsCB},
            {&F::CalcNumber, CalcNumberCB}};
}

void TAutoMeasureNastrForm::showEvent(QShowEvent* event) {
    FormActivate();
    QDialog::showEvent(event);
}

void TAutoMeasureNastrForm::FormActivate() {
    for (const auto& [member, box] : Boxes()) {
        box->setChecked(Flags.*member);
    }
}

void TAutoMeasureNastrForm::OKButtonClick() {
    for (const auto& [member, box] : Boxes()) {
        Flags.*member = box->isChecked();
    }
    accept();
}
