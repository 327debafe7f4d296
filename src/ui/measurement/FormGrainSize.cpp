// The grain-size dialog.
#include "measurement/FormGrainSize.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <vector>

#include "documents/PictureView.h"
#include "engine/files/number_text.h"
#include "engine/reports/qr_graph.h"
#include "reports/ReportPainter.h"

namespace {

constexpr int kPatternWidth = 520;
constexpr int kPatternHeight = 390;
constexpr int kChartWidth = 420;
constexpr int kChartHeight = 260;

// The picture in colour with the pattern over it: lines and circles in red, a pen wide enough to
// stay visible when the picture is shown smaller than it is.
QImage drawPattern(const velmora::Picture& picture, double shrink) {
    QImage image = imageOfPicture(picture).convertToFormat(QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = std::max(1.0, shrink);
    painter.setPen(QPen(QColor(220, 30, 30), 2 * scale));
    painter.setBrush(Qt::NoBrush);
    for (const velmora::PatternElement& e :
         velmora::threeCirclePattern(picture.width(), picture.height())) {
        if (e.IsCircle) {
            painter.drawEllipse(QPointF(e.Circle.CX, e.Circle.CY), e.Circle.R, e.Circle.R);
        } else {
            painter.drawLine(QPointF(e.Line.X0, e.Line.Y0), QPointF(e.Line.X1, e.Line.Y1));
        }
    }
    return image;
}

// The histogram of the grains' G drawn as a report draws its charts: one interval per half grain
// size number between the finest and the coarsest grain.
QImage drawDistribution(const velmora::GrainDistribution& d, char separator) {
    QImage image(kChartWidth, kChartHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (d.G.empty()) {
        return image;
    }
    velmora::TQRGraph graph({}, separator);
    graph.InitializeGraph();
    graph.SetBounds(kChartWidth, kChartHeight);
    graph.SetCaption("Распределение зерен по G ASTM E112");
    graph.SetXAxisName("G");
    graph.SetYAxisName("Зерен");
    std::vector<float> values(d.G.begin(), d.G.end());
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    graph.SetIntervalCount(std::clamp(static_cast<int>(std::ceil((*hi - *lo) / 0.5f)), 1,
                                      velmora::TQRGraph::kMaxIntervalCount));
    graph.SetValues(values);
    QPainter painter(&image);
    QtReportCanvas canvas(painter);
    canvas.beginElement(0, 0, kChartWidth, kChartHeight);
    graph.DrawChart(canvas);
    canvas.endElement();
    return image;
}

}  // namespace

TGrainSizeForm::TGrainSizeForm(QWidget* parent)
    : QDialog(parent),
      Panel(*this, {"GrainSizeForm", QStringLiteral("Размер зерна"), "PatternImage",
                    QSize(kPatternWidth, kPatternHeight), QSize(1100, 1000)}) {
    PatternImage = Panel.Picture;
    ResultsGrid = Panel.Results;
    Panel.setCopiedText([this] { return copiedText(); });
    CopyAction = Panel.CopyAction;

    MethodComboBox = new QComboBox;
    MethodComboBox->setObjectName(QStringLiteral("MethodComboBox"));
    MethodComboBox->addItem(QStringLiteral("Оба метода"),
                            static_cast<int>(velmora::GrainSizeMethod::Both));
    MethodComboBox->addItem(QStringLiteral("Планиметрический (Джеффрис)"),
                            static_cast<int>(velmora::GrainSizeMethod::Planimetric));
    MethodComboBox->addItem(QStringLiteral("Секущих (три окружности)"),
                            static_cast<int>(velmora::GrainSizeMethod::Intercept));
    connect(MethodComboBox, &QComboBox::currentIndexChanged, this, [this] { ShowResults(); });

    ElementsGrid = new TResultsTable;
    ElementsGrid->setObjectName(QStringLiteral("ElementsGrid"));
    ElementsGrid->setMinimumHeight(230);

    AdviceLabel = new QLabel;
    AdviceLabel->setObjectName(QStringLiteral("AdviceLabel"));
    AdviceLabel->setWordWrap(true);
    AdviceLabel->setStyleSheet(QStringLiteral("color: #b00000"));

    DistributionChart = new QLabel;
    DistributionChart->setObjectName(QStringLiteral("DistributionChart"));
    DistributionChart->setFixedSize(kChartWidth, kChartHeight);
    DistributionLabel = new QLabel;
    DistributionLabel->setObjectName(QStringLiteral("DistributionLabel"));
    DistributionLabel->setWordWrap(true);
    DistributionLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    DistributionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    NewSeriesButton = Panel.addButton("NewSeriesButton", QStringLiteral("Новая серия"));
    ExportButton = Panel.addButton("ExportButton", QStringLiteral("Сохранить результаты..."));
    CloseButton = Panel.addButton("CloseButton", QStringLiteral("Закрыть"));
    connect(NewSeriesButton, &QPushButton::clicked, this, [this] { NewSeriesButtonClick(); });
    connect(ExportButton, &QPushButton::clicked, this, [this] { ExportButtonClick(); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);

    // Beside the picture with its pattern the counts per element; the distribution of all fields
    // under their results.
    Panel.Side->addWidget(new QLabel(QStringLiteral("Секущие последнего поля:")));
    Panel.Side->addWidget(ElementsGrid);
    auto* chordNote = new QLabel(QStringLiteral(
        "Средняя хорда ℓ = L/P: длина секущих в зернах, деленная на число пересечений P с "
        "границами зерен; из нее вычисляется G. N — число пересеченных зерен."));
    chordNote->setWordWrap(true);
    Panel.Side->addWidget(chordNote);
    auto* methodRow = new QHBoxLayout;
    methodRow->addWidget(new QLabel(QStringLiteral("Метод:")));
    methodRow->addWidget(MethodComboBox, 1);
    Panel.Side->addLayout(methodRow);
    Panel.Side->addWidget(AdviceLabel);
    Panel.Side->addStretch(1);
    auto* distribution = new QHBoxLayout;
    distribution->addWidget(DistributionChart);
    distribution->addWidget(DistributionLabel, 1);
    Panel.Below->addLayout(distribution);
    Panel.finish();
}

void TGrainSizeForm::AddField(const QString& name, const velmora::Picture& picture,
                              const velmora::TTariration& tariration, char separator) {
    Tariration = tariration;
    Separator = separator;
    velmora::GrainSizeField field =
        velmora::measureGrainSizeField(name.toStdString(), picture, tariration);
    const auto same = std::find_if(Fields.begin(), Fields.end(),
                                   [&](const auto& f) { return f.Name == field.Name; });
    if (same != Fields.end()) {
        *same = std::move(field);
        CurrentField = static_cast<int>(same - Fields.begin());
    } else {
        Fields.push_back(std::move(field));
        CurrentField = static_cast<int>(Fields.size()) - 1;
    }
    PatternPicture = drawPattern(picture, Panel.shrinkOf(picture.width(), picture.height()));
    Panel.showPicture(PatternPicture);
    ShowResults();
}

void TGrainSizeForm::ShowResults() {
    const auto method =
        static_cast<velmora::GrainSizeMethod>(MethodComboBox->currentData().toInt());
    ResultsGrid->fill(velmora::grainSizeRows(Fields, Tariration, method, Separator));
    ElementsGrid->fill(CurrentField >= 0 ? velmora::interceptElementRows(Fields[CurrentField],
                                                                         Tariration, Separator)
                                         : velmora::TextRows{});
    QStringList advice;
    for (const std::string& line :
         velmora::grainSizeAdvice(Fields, Tariration, method, Separator)) {
        advice << QString::fromStdString(line);
    }
    AdviceLabel->setText(advice.join(QLatin1Char('\n')));

    Distribution = velmora::grainDistribution(Fields, Tariration);
    DistributionChart->setPixmap(QPixmap::fromImage(drawDistribution(Distribution, Separator)));
    const auto number = [&](double v) {
        return QString::fromStdString(velmora::formatFixed(v, 2, Separator));
    };
    const double mmToUnit = Tariration.XRate != 0 ? 1.0 / Tariration.XRate : 0;
    const QString unit = QString::fromStdString(velmora::UnitNameOfRate(Tariration.XRate));
    QStringList lines;
    lines << QStringLiteral("Зерен измерено (без пересеченных краем поля, ASTM E1382): %1")
                 .arg(Distribution.Grains);
    if (Distribution.Grains > 0) {
        lines << QStringLiteral("Средний G ASTM E112: %1, стандартное отклонение G: %2")
                     .arg(number(Distribution.MeanG), number(Distribution.StandardDeviationG));
        lines << QStringLiteral("Наибольшее зерно (ALA, ASTM E930): %1 кв. %2, G ALA %3")
                     .arg(QString::fromStdString(velmora::significantText(
                              Distribution.LargestAreaMm2 * mmToUnit * mmToUnit, Separator)),
                          unit, number(Distribution.AlaG));
        lines << QStringLiteral("Разнозернистость (ASTM E1181): %1")
                     .arg(QString::fromStdString(velmora::duplexVerdict(Distribution, Separator)));
    }
    DistributionLabel->setText(lines.join(QLatin1Char('\n')));
}

// A new specimen: the fields measured so far go, the last one stays as the first of the new
// series.
void TGrainSizeForm::NewSeriesButtonClick() {
    if (CurrentField >= 0) {
        velmora::GrainSizeField last = std::move(Fields[CurrentField]);
        Fields.clear();
        Fields.push_back(std::move(last));
        CurrentField = 0;
    }
    ShowResults();
}

velmora::TextRows TGrainSizeForm::resultRows() const {
    const auto method =
        static_cast<velmora::GrainSizeMethod>(MethodComboBox->currentData().toInt());
    velmora::TextRows rows = velmora::grainSizeRows(Fields, Tariration, method, Separator);
    const std::vector<std::string> advice =
        velmora::grainSizeAdvice(Fields, Tariration, method, Separator);
    if (!advice.empty()) {
        rows.emplace_back();
        for (const std::string& line : advice) {
            rows.push_back({line});
        }
    }
    return rows;
}

QString TGrainSizeForm::resultsTitle() const {
    QStringList names;
    for (const velmora::GrainSizeField& field : Fields) {
        names << QString::fromStdString(field.Name);
    }
    return QStringLiteral("Размер зерна: %1").arg(names.join(QStringLiteral(", ")));
}

QString TGrainSizeForm::copiedText() const {
    QString text = ResultsGrid->selectedText();
    if (!ResultsGrid->hasSelection()) {
        for (const std::string& line : velmora::grainSizeAdvice(
                 Fields, Tariration,
                 static_cast<velmora::GrainSizeMethod>(MethodComboBox->currentData().toInt()),
                 Separator)) {
            text += QString::fromStdString(line) + QLatin1Char('\n');
        }
    }
    return text;
}

void TGrainSizeForm::copyResults() {
    Panel.copy();
}

bool TGrainSizeForm::ExportButtonClick() {
    if (!Export || Fields.empty()) {
        return false;
    }
    const velmora::TextRows rows = resultRows();
    return Export(velmora::gridOfRows(rows), resultsTitle(), QStringLiteral("Размер зерна"));
}
