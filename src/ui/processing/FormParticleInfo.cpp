// The particle information dialog and the press that opens it.
#include "processing/FormParticleInfo.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "documents/ChildWin.h"
#include "documents/PointerStatus.h"
#include "engine/measurement/cell_text.h"
#include "engine/particles/feret.h"
#include "engine/particles/parameters.h"
#include "kit/Prompts.h"
#include "kit/WaitCursor.h"
#include "processing/DocumentDialog.h"

namespace {

constexpr int kRows = 14;
constexpr int kColumnWidth = 200;

}  // namespace

TParticleInfoForm::TParticleInfoForm(ProcessingHost& host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), Host(host) {
    setUpDialog(*this, QStringLiteral("ParticleInfoForm"), QStringLiteral("Информация по частице"));

    SG = new QTableWidget(kRows, 2);
    SG->setObjectName(QStringLiteral("SG"));
    SG->horizontalHeader()->hide();
    SG->verticalHeader()->hide();
    SG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SG->setSelectionMode(QAbstractItemView::NoSelection);
    SG->setFocusPolicy(Qt::NoFocus);
    SG->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SG->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int c = 0; c < 2; ++c) {
        SG->setColumnWidth(c, kColumnWidth);
    }
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < 2; ++c) {
            SG->setItem(r, c, new QTableWidgetItem);
        }
    }
    int height = 2 * SG->frameWidth();
    for (int r = 0; r < kRows; ++r) {
        height += SG->rowHeight(r);
    }
    SG->setFixedSize(2 * kColumnWidth + 2 * SG->frameWidth(), height);

    OKButton = new QPushButton(QStringLiteral("OK"));
    OKButton->setObjectName(QStringLiteral("OKButton"));
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SG);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TParticleInfoForm::ParticleInfo(TMDIChild& document, int column, int row) {
    velmora::ParticleLabels& labels = document.Labels;
    if (!labels.LabelsValid) {
        WaitCursor wait;
        velmora::LabelParticles(document.picture(), labels);
        velmora::CalcAllParameters(labels);
    }
    const velmora::Picture& picture = document.picture();
    // A press past the picture (the edge of a stretched view) finds no particle either.
    const bool inside = column >= 0 && row >= 0 && column < picture.width() &&
                        row < picture.height() && !labels.LabelMap.empty();
    const int k = inside ? labels.LabelMap.at(row + 2, column + 2) : 0;
    if (k <= 0 || k >= static_cast<int>(labels.Particles.size())) {
        Host.prompts().message(&document, QStringLiteral("Здесь нет частиц!"));
        return;
    }
    // The same conversion as the measurement table, so both show the same numbers.
    const float scale = Host.currentTariration().XValue;
    const velmora::TParticle& p = labels.Particles[static_cast<std::size_t>(k)];
    Number = k;
    Square = p.Square * scale * scale;
    Perimeter = p.Perimeter * scale;
    Length = p.Length * scale;
    Thickness = p.Thickness * scale;
    FormFactor = p.FormFactor;
    Smoothness = p.Smoothness;
    Diameter = p.Diameter * scale;
    DiameterGOST = p.DiameterGOST * scale;
    EllipseAng = p.EllipseAng;
    // The pixel's width and height both count: the calipers turn over the particle's true shape.
    const velmora::TFeret feret = velmora::FeretOfParticle(
        labels, k, Host.currentTariration().XValue, Host.currentTariration().YValue);
    FeretMax = static_cast<float>(feret.FeretMax);
    FeretMin = static_cast<float>(feret.FeretMin);
    FeretAngle = static_cast<float>(feret.FeretAngle);
    Convexity = static_cast<float>(feret.Convexity);
    exec();
}

void TParticleInfoForm::showEvent(QShowEvent* event) {
    FillGrid();
    QDialog::showEvent(event);
}

void TParticleInfoForm::FillGrid() {
    // The sizes below are in the default calibration's millimetres while no other is applied.
    setWindowTitle(QStringLiteral("Информация по частице") +
                   defaultCalibrationNote(Host.currentTariration()));
    const char separator = Host.decimalSeparator();
    const QString unit =
        QString::fromStdString(velmora::UnitNameOfRate(Host.currentTariration().XRate));
    auto number = [separator](float value) {
        return QString::fromStdString(velmora::cellText(value, 2, separator));
    };
    const std::pair<QString, QString> rows[kRows] = {
        {QStringLiteral("Номер частицы"), QString::number(Number)},
        {QStringLiteral("Площадь"), number(Square) + QStringLiteral(" кв.") + unit},
        {QStringLiteral("Периметр"), number(Perimeter) + QLatin1Char(' ') + unit},
        {QStringLiteral("Длина"), number(Length) + QLatin1Char(' ') + unit},
        {QStringLiteral("Ширина"), number(Thickness) + QLatin1Char(' ') + unit},
        {QStringLiteral("Форм-фактор"), number(FormFactor)},
        {QStringLiteral("Гладкость"), number(Smoothness)},
        {QStringLiteral("Размер"), number(Diameter) + QLatin1Char(' ') + unit},
        {QStringLiteral("Диаметр по ГОСТ"), number(DiameterGOST) + QLatin1Char(' ') + unit},
        {QStringLiteral("Угол наклона"), number(EllipseAng) + QStringLiteral(" град")},
        {QStringLiteral("Наиб. диаметр Ферета"), number(FeretMax) + QLatin1Char(' ') + unit},
        {QStringLiteral("Наим. диаметр Ферета"), number(FeretMin) + QLatin1Char(' ') + unit},
        {QStringLiteral("Угол диаметра Ферета"), number(FeretAngle) + QStringLiteral(" град")},
        {QStringLiteral("Выпуклость"), number(Convexity)},
    };
    for (int r = 0; r < kRows; ++r) {
        SG->item(r, 0)->setText(rows[r].first);
        SG->item(r, 1)->setText(rows[r].second);
    }
}
