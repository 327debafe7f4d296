// The phase-fractions dialog.
#include "phases/FormPhases.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "documents/PictureView.h"
#include "engine/core/error.h"
#include "engine/segmentation/auto_threshold.h"

namespace {

constexpr int kPictureWidth = 560;
constexpr int kPictureHeight = 420;
constexpr int kDefaultGridPoints = 100;
// Opacity of a phase's colour over the picture: enough to tell the phases apart, little enough
// to still see the structure under them.
constexpr double kOverlayOpacity = 0.45;

// Colours far apart from each other and from grey, so the phases stand out on any micrograph.
const QColor kDefaultColors[velmora::kMaxPhases] = {
    QColor(230, 40, 40), QColor(40, 110, 230), QColor(40, 190, 60),
    QColor(240, 200, 0), QColor(200, 60, 220), QColor(0, 200, 200),
};

enum PhaseColumn { ColorColumn, LowerColumn, UpperColumn };

}  // namespace

TPhasesForm::TPhasesForm(QWidget* parent)
    : QDialog(parent),
      Panel(*this, {"PhasesForm", QStringLiteral("Фазовый состав"), "PictureImage",
                    QSize(kPictureWidth, kPictureHeight), QSize(1100, 900)}) {
    Colors.assign(std::begin(kDefaultColors), std::end(kDefaultColors));
    PictureImage = Panel.Picture;
    ResultsGrid = Panel.Results;
    Panel.setCopiedText([this] { return copiedText(); });

    PhaseCountSpin = new QSpinBox;
    PhaseCountSpin->setObjectName(QStringLiteral("PhaseCountSpin"));
    PhaseCountSpin->setRange(1, velmora::kMaxPhases);
    PhaseCountSpin->setValue(2);
    PhasesGrid = new QTableWidget(0, 3);
    PhasesGrid->setObjectName(QStringLiteral("PhasesGrid"));
    PhasesGrid->setHorizontalHeaderLabels(
        {QStringLiteral("Цвет"), QStringLiteral("От"), QStringLiteral("До")});
    PhasesGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    PhasesGrid->setSelectionMode(QAbstractItemView::NoSelection);
    PhasesGrid->setMinimumHeight(200);
    GridPointsSpin = new QSpinBox;
    GridPointsSpin->setObjectName(QStringLiteral("GridPointsSpin"));
    GridPointsSpin->setRange(1, 10000);
    GridPointsSpin->setValue(kDefaultGridPoints);
    // Enter confirms a number in a spin box; it must not press a button that adds a field or
    // starts a new series.
    AutoButton = plainButton(QStringLiteral("AutoButton"), QStringLiteral("Автоматически (Оцу)"));
    AutoButton->setToolTip(
        QStringLiteral("Диапазоны фаз по многоуровневому методу Оцу (от 2 до 6 фаз)"));

    AdviceLabel = new QLabel;
    AdviceLabel->setObjectName(QStringLiteral("AdviceLabel"));
    AdviceLabel->setWordWrap(true);
    AdviceLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    StatusLabel = new QLabel;
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setWordWrap(true);

    AddFieldButton = Panel.addButton("AddFieldButton", QStringLiteral("Добавить поле"));
    NewSeriesButton = Panel.addButton("NewSeriesButton", QStringLiteral("Новая серия"));
    CopyButton = Panel.addButton("CopyButton", QStringLiteral("Копировать"));
    CloseButton = Panel.addButton("CloseButton", QStringLiteral("Закрыть"));
    connect(AutoButton, &QPushButton::clicked, this, [this] { AutoButtonClick(); });
    connect(AddFieldButton, &QPushButton::clicked, this, [this] { AddFieldButtonClick(); });
    connect(NewSeriesButton, &QPushButton::clicked, this, [this] { NewSeriesButtonClick(); });
    connect(CopyButton, &QPushButton::clicked, this, [this] { Panel.copy(); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(PhaseCountSpin, &QSpinBox::valueChanged, this, [this] {
        ShowPhaseRows();
        RedrawOverlay();
    });
    connect(GridPointsSpin, &QSpinBox::valueChanged, this, [this] { RedrawOverlay(); });

    auto* settings = new QGridLayout;
    settings->addWidget(new QLabel(QStringLiteral("Число фаз:")), 0, 0);
    settings->addWidget(PhaseCountSpin, 0, 1);
    settings->addWidget(PhasesGrid, 1, 0, 1, 2);
    settings->addWidget(AutoButton, 2, 0, 1, 2);
    settings->addWidget(new QLabel(QStringLiteral("Точек сетки:")), 3, 0);
    settings->addWidget(GridPointsSpin, 3, 1);
    Panel.Side->addLayout(settings);
    Panel.Side->addWidget(StatusLabel);
    Panel.Side->addWidget(AdviceLabel);
    Panel.Side->addStretch(1);
    Panel.finish();

    setRanges({{0, 127}, {128, 255}});
}

QSpinBox* TPhasesForm::rangeSpin(int row, int column) const {
    return qobject_cast<QSpinBox*>(PhasesGrid->cellWidget(row, column));
}

// One row per phase: a colour button and the two bounds of its range. Rows that stay keep their
// values; new rows start after the last range.
void TPhasesForm::ShowPhaseRows() {
    const int count = PhaseCountSpin->value();
    const int old = PhasesGrid->rowCount();
    PhasesGrid->setRowCount(count);
    for (int row = old; row < count; ++row) {
        auto* color = new QToolButton;
        color->setObjectName(QStringLiteral("PhaseColor%1").arg(row + 1));
        connect(color, &QToolButton::clicked, this, [this, row] {
            if (ChooseColor) {
                if (const std::optional<QColor> chosen =
                        ChooseColor(Colors[static_cast<std::size_t>(row)])) {
                    setPhaseColor(row, *chosen);
                }
            }
        });
        PhasesGrid->setCellWidget(row, ColorColumn, color);
        const int start = row > 0 && rangeSpin(row - 1, UpperColumn)
                              ? std::min(255, rangeSpin(row - 1, UpperColumn)->value() + 1)
                              : 0;
        for (const int column : {LowerColumn, UpperColumn}) {
            auto* spin = new QSpinBox;
            spin->setRange(0, 255);
            spin->setValue(column == LowerColumn ? start : 255);
            connect(spin, &QSpinBox::valueChanged, this, [this] { RedrawOverlay(); });
            PhasesGrid->setCellWidget(row, column, spin);
        }
        setPhaseColor(row, Colors[static_cast<std::size_t>(row)]);
    }
    PhasesGrid->setVerticalHeaderLabels([count] {
        QStringList labels;
        for (int k = 1; k <= count; ++k) {
            labels << QStringLiteral("Фаза %1").arg(k);
        }
        return labels;
    }());
}

void TPhasesForm::setPhaseColor(int phase, const QColor& color) {
    Colors[static_cast<std::size_t>(phase)] = color;
    if (auto* button = qobject_cast<QToolButton*>(PhasesGrid->cellWidget(phase, ColorColumn))) {
        button->setStyleSheet(QStringLiteral("background-color: %1").arg(color.name()));
    }
    RedrawOverlay();
}

std::vector<velmora::PhaseRange> TPhasesForm::ranges() const {
    std::vector<velmora::PhaseRange> result;
    for (int row = 0; row < PhasesGrid->rowCount(); ++row) {
        result.push_back(
            {rangeSpin(row, LowerColumn)->value(), rangeSpin(row, UpperColumn)->value()});
    }
    return result;
}

void TPhasesForm::setRanges(const std::vector<velmora::PhaseRange>& ranges) {
    Updating = true;
    PhaseCountSpin->setValue(static_cast<int>(ranges.size()));
    ShowPhaseRows();
    for (int row = 0; row < static_cast<int>(ranges.size()); ++row) {
        rangeSpin(row, LowerColumn)->setValue(ranges[static_cast<std::size_t>(row)].Lower);
        rangeSpin(row, UpperColumn)->setValue(ranges[static_cast<std::size_t>(row)].Upper);
    }
    Updating = false;
    RedrawOverlay();
}

void TPhasesForm::SetPicture(const QString& name, const velmora::Picture& picture, char separator) {
    PictureName = name;
    Picture = picture;
    Separator = separator;
    RedrawOverlay();
    ShowResults();
}

// The picture in grey with each phase's colour laid over its pixels and the grid's points as
// crosses; a picture larger than the view is drawn with strokes wide enough to stay visible.
void TPhasesForm::RedrawOverlay() {
    if (Updating) {
        return;
    }
    StatusLabel->clear();
    if (Picture.isEmpty()) {
        Overlay = QImage();
        Panel.showPicture(Overlay);
        AddFieldButton->setEnabled(false);
        return;
    }
    const std::vector<velmora::PhaseRange> phases = ranges();
    QImage image = imageOfPicture(Picture).convertToFormat(QImage::Format_RGB32);
    try {
        const velmora::BigVector<std::uint8_t> map = velmora::phaseMap(Picture, phases);
        const int w = Picture.width();
        for (int y = 0; y < Picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            const std::uint8_t* phase = map.data() + static_cast<std::size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                if (phase[x] == 0) {
                    continue;
                }
                const QColor& c = Colors[phase[x] - 1u];
                const QRgb p = line[x];
                auto mix = [](int under, int over) {
                    return static_cast<int>(
                        std::lround(under * (1 - kOverlayOpacity) + over * kOverlayOpacity));
                };
                line[x] =
                    qRgb(mix(qRed(p), c.red()), mix(qGreen(p), c.green()), mix(qBlue(p), c.blue()));
            }
        }
        AddFieldButton->setEnabled(true);
    } catch (const velmora::Error& e) {
        StatusLabel->setText(QString::fromStdString(e.what()));
        StatusLabel->setStyleSheet(QStringLiteral("color: #b00000"));
        AddFieldButton->setEnabled(false);
    }
    const double scale = std::max(1.0, Panel.shrinkOf(Picture.width(), Picture.height()));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double arm = 4 * scale;
    for (const QColor& pen : {QColor(Qt::black), QColor(Qt::white)}) {
        // A black cross under a narrower white one shows on dark and bright phases alike.
        painter.setPen(QPen(pen, (pen == Qt::black ? 3 : 1.2) * scale));
        for (const velmora::GridPoint& p :
             velmora::pointGrid(Picture.width(), Picture.height(), GridPointsSpin->value())
                 .Points) {
            painter.drawLine(QPointF(p.X - arm, p.Y), QPointF(p.X + arm, p.Y));
            painter.drawLine(QPointF(p.X, p.Y - arm), QPointF(p.X, p.Y + arm));
        }
    }
    painter.end();
    Overlay = image;
    Panel.showPicture(Overlay);
}

void TPhasesForm::AutoButtonClick() {
    if (Picture.isEmpty()) {
        return;
    }
    const int phases = std::max(2, PhaseCountSpin->value());
    try {
        setRanges(velmora::otsuPhaseRanges(velmora::segmentation::levelHistogram(Picture), phases));
    } catch (const velmora::Error& e) {
        StatusLabel->setText(QString::fromStdString(e.what()));
        StatusLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    }
}

void TPhasesForm::AddFieldButtonClick() {
    if (Picture.isEmpty()) {
        return;
    }
    const std::vector<velmora::PhaseRange> phases = ranges();
    velmora::PhaseField field;
    try {
        field = velmora::measurePhaseField(PictureName.toStdString(), Picture, phases,
                                           GridPointsSpin->value());
    } catch (const velmora::Error& e) {
        StatusLabel->setText(QString::fromStdString(e.what()));
        StatusLabel->setStyleSheet(QStringLiteral("color: #b00000"));
        return;
    }
    // Fields measured against other phase boundaries cannot be averaged with this one.
    QString note;
    if (!Fields.empty() && Fields.front().Ranges != phases) {
        Fields.clear();
        note = QStringLiteral("Диапазоны фаз изменены: начата новая серия. ");
    }
    const auto same = std::find_if(Fields.begin(), Fields.end(),
                                   [&](const auto& f) { return f.Name == field.Name; });
    if (same != Fields.end()) {
        *same = std::move(field);
    } else {
        Fields.push_back(std::move(field));
    }
    ShowResults();
    StatusLabel->setStyleSheet(QString());
    StatusLabel->setText(note + QStringLiteral("Полей в серии: %1.").arg(Fields.size()));
}

void TPhasesForm::NewSeriesButtonClick() {
    Fields.clear();
    ShowResults();
}

void TPhasesForm::ShowResults() {
    ResultsGrid->fill(velmora::phaseRows(Fields, Separator));
    QStringList advice;
    for (const std::string& line : velmora::phaseAdvice(Fields, Separator)) {
        advice << QString::fromStdString(line);
    }
    AdviceLabel->setText(advice.join(QLatin1Char('\n')));
    CopyButton->setEnabled(!Fields.empty());
}

QString TPhasesForm::copiedText() const {
    QStringList lines;
    for (const std::vector<std::string>& row : velmora::phaseRows(Fields, Separator)) {
        QStringList cells;
        for (const std::string& cell : row) {
            cells << QString::fromStdString(cell);
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    for (const std::string& line : velmora::phaseAdvice(Fields, Separator)) {
        lines << QString::fromStdString(line);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
