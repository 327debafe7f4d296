// The non-metallic inclusions dialog.
#include "inclusions/FormInclusions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>
#include <cmath>
#include <exception>

#include "documents/PictureView.h"

namespace {

constexpr int kImageWidth = 640;
constexpr int kImageHeight = 480;

// Why the standard's ratings are missing; empty for a rated one.
std::string gapNote(velmora::InclusionStandard standard) {
    if (velmora::inclusionStandardRated(standard)) {
        return {};
    }
    return std::string(velmora::inclusionStandardTitle(standard)) + ": оценка не выполняется — " +
           velmora::inclusionStandardGap(standard);
}

}  // namespace

const std::array<velmora::Rgb, velmora::kInclusionTypeCount>& TInclusionsForm::typeColours() {
    // Far apart in hue: sulfides warm, the oxides' stringers blue, silicates green, the globular
    // oxides red and the single large globule purple.
    static const std::array<velmora::Rgb, velmora::kInclusionTypeCount> colours{
        velmora::makeRgb(240, 140, 0), velmora::makeRgb(30, 90, 240), velmora::makeRgb(0, 160, 60),
        velmora::makeRgb(220, 30, 30), velmora::makeRgb(190, 50, 200)};
    return colours;
}

velmora::Rgb TInclusionsForm::unratedColour() {
    return velmora::makeRgb(0, 190, 210);
}

velmora::Rgb TInclusionsForm::stringerColour() {
    return velmora::makeRgb(230, 210, 0);
}

velmora::Rgb TInclusionsForm::gridColour() {
    return velmora::makeRgb(40, 40, 40);
}

velmora::Rgb TInclusionsForm::highlightColour() {
    // Pink: none of the outlines' colours, and bright on the light matrix and the dark grid alike.
    return velmora::makeRgb(255, 0, 150);
}

TInclusionsForm::TInclusionsForm(QWidget* parent)
    : QDialog(parent),
      Panel(*this, {"InclusionsForm", QStringLiteral("Неметаллические включения"), "OutlineImage",
                    QSize(kImageWidth, kImageHeight), QSize(1200, 900),
                    QStringLiteral("Оценка по полям образца:"), 3, 2}) {
    OutlineImage = Panel.Picture;
    ResultsGrid = Panel.Results;
    Panel.setCopiedText([this] { return copiedText(); });
    CopyAction = Panel.CopyAction;
    connect(ResultsGrid, &QTableWidget::itemSelectionChanged, this,
            [this] { HighlightSelectedRow(); });

    const char* const names[] = {"A — сульфиды", "B — строчечные оксиды", "C — силикаты",
                                 "D — точечные оксиды", "DS — одиночные глобули"};
    for (int i = 0; i < velmora::kInclusionTypeCount; ++i) {
        Panel.addLegend(qColorOfRgb(typeColours()[i]), QString::fromUtf8(names[i]), i / 3, i % 3);
    }
    Panel.addLegend(qColorOfRgb(unratedColour()), QStringLiteral("не оцениваются"), 1, 2);
    Panel.addLegend(qColorOfRgb(stringerColour()), QStringLiteral("строчка"), 2, 0);
    Panel.addLegend(qColorOfRgb(gridColour()), QStringLiteral("поля 0,50 кв. мм"), 2, 1);
    Panel.addLegend(qColorOfRgb(highlightColour()), QStringLiteral("выбранное поле"), 2, 2);

    StandardCombo = new QComboBox;
    StandardCombo->setObjectName(QStringLiteral("StandardCombo"));
    for (int s = 0; s < velmora::kInclusionStandardCount; ++s) {
        StandardCombo->addItem(
            QString::fromUtf8(velmora::inclusionStandardTitle(velmora::InclusionStandard(s))), s);
    }
    StandardCombo->setCurrentIndex(static_cast<int>(velmora::InclusionStandard::Iso4967));
    AutoThresholdCheck = new QCheckBox(QStringLiteral("Порог автоматически"));
    AutoThresholdCheck->setObjectName(QStringLiteral("AutoThresholdCheck"));
    AutoThresholdCheck->setChecked(true);
    ThresholdSpin = new QSpinBox;
    ThresholdSpin->setObjectName(QStringLiteral("ThresholdSpin"));
    ThresholdSpin->setRange(0, 254);
    ThresholdSpin->setEnabled(false);
    ThresholdSpin->setToolTip(QStringLiteral("Точки не светлее порога — включения"));
    RollingCombo = new QComboBox;
    RollingCombo->setObjectName(QStringLiteral("RollingCombo"));
    RollingCombo->addItem(QStringLiteral("горизонтальное"));
    RollingCombo->addItem(QStringLiteral("вертикальное"));

    connect(StandardCombo, &QComboBox::currentIndexChanged, this, [this] { ShowResults(); });
    connect(AutoThresholdCheck, &QCheckBox::toggled, this, [this](bool automatic) {
        ThresholdSpin->setEnabled(!automatic);
        if (!Updating) {
            Measure();
        }
    });
    connect(ThresholdSpin, &QSpinBox::valueChanged, this, [this] {
        if (!Updating && !AutoThresholdCheck->isChecked()) {
            Measure();
        }
    });
    connect(RollingCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!Updating) {
            Measure();
        }
    });

    NotesLabel = new QLabel;
    NotesLabel->setObjectName(QStringLiteral("NotesLabel"));
    NotesLabel->setWordWrap(true);
    NotesLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    NewSeriesButton = Panel.addButton("NewSeriesButton", QStringLiteral("Новая серия"));
    CopyButton = Panel.addButton("CopyButton", QStringLiteral("Копировать"));
    ExportButton = Panel.addButton("ExportButton", QStringLiteral("Сохранить результаты..."));
    CloseButton = Panel.addButton("CloseButton", QStringLiteral("Закрыть"));
    connect(NewSeriesButton, &QPushButton::clicked, this, [this] { NewSeriesButtonClick(); });
    connect(CopyButton, &QPushButton::clicked, this, [this] { copyResults(); });
    connect(ExportButton, &QPushButton::clicked, this, [this] { ExportButtonClick(); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* settings = new QGridLayout;
    settings->addWidget(new QLabel(QStringLiteral("Стандарт:")), 0, 0);
    settings->addWidget(StandardCombo, 0, 1);
    settings->addWidget(AutoThresholdCheck, 1, 0);
    settings->addWidget(ThresholdSpin, 1, 1);
    settings->addWidget(new QLabel(QStringLiteral("Направление прокатки:")), 2, 0);
    settings->addWidget(RollingCombo, 2, 1);
    Panel.Side->addLayout(settings);
    Panel.Side->addWidget(NotesLabel, 1);
    Panel.finish();
}

velmora::InclusionStandard TInclusionsForm::standard() const {
    return static_cast<velmora::InclusionStandard>(StandardCombo->currentData().toInt());
}

velmora::InclusionDetectionOptions TInclusionsForm::options() const {
    velmora::InclusionDetectionOptions options;
    if (!AutoThresholdCheck->isChecked()) {
        options.Threshold = ThresholdSpin->value();
    }
    options.Rolling = RollingCombo->currentIndex() == 1 ? velmora::RollingDirection::Vertical
                                                        : velmora::RollingDirection::Horizontal;
    return options;
}

std::vector<velmora::InclusionField> TInclusionsForm::fields() const {
    std::vector<velmora::InclusionField> all;
    for (const Measured& measured : Pictures) {
        all.insert(all.end(), measured.Fields.begin(), measured.Fields.end());
    }
    return all;
}

void TInclusionsForm::AddPicture(const QString& name, const velmora::Picture& picture,
                                 const velmora::TTariration& tariration, char separator) {
    std::vector<velmora::InclusionField> measured;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        // A picture that cannot be rated leaves the specimen as it was; the command says why.
        measured =
            velmora::measureInclusionFields(name.toStdString(), picture, tariration, options());
    }
    Picture = picture;
    PictureName = name;
    Tariration = tariration;
    Separator = separator;
    Failure.clear();
    Keep(std::move(measured));
}

// Measures the last picture again with the settings as they are.
void TInclusionsForm::Measure() {
    if (Picture.isEmpty()) {
        return;
    }
    std::vector<velmora::InclusionField> measured;
    Failure.clear();
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        measured = velmora::measureInclusionFields(PictureName.toStdString(), Picture, Tariration,
                                                   options());
    } catch (const std::exception& error) {
        // The fields measured before stay; the notes say the new settings could not be used.
        Failure = QString::fromUtf8(error.what());
        ShowResults();
        return;
    }
    Keep(std::move(measured));
}

// Puts the last picture's fields in place of its earlier ones, at the end of the specimen.
void TInclusionsForm::Keep(std::vector<velmora::InclusionField> measured) {
    const auto same = std::find_if(Pictures.begin(), Pictures.end(),
                                   [&](const Measured& m) { return m.Name == PictureName; });
    if (same != Pictures.end()) {
        Pictures.erase(same);
    }
    Pictures.push_back({PictureName, std::move(measured)});
    if (AutoThresholdCheck->isChecked() && !Pictures.back().Fields.empty()) {
        // The automatic level is where the user starts from when setting it by hand.
        Updating = true;
        ThresholdSpin->setValue(Pictures.back().Fields.front().Threshold);
        Updating = false;
    }
    ShowPicture();
    ShowResults();
}

void TInclusionsForm::ShowPicture() {
    Measured& last = Pictures.back();
    // A picture shown smaller than it is keeps its outlines a screen pixel or two wide.
    const double shrink = Panel.shrinkOf(Picture.width(), Picture.height());
    const int width = std::max(1, static_cast<int>(std::ceil(1.5 * shrink)));
    OutlinePicture =
        imageOfPicture(velmora::inclusionOutlinePicture(Picture, last.Fields, typeColours(),
                                                        unratedColour(), stringerColour(), width))
            .copy();
    QPainter painter(&OutlinePicture);
    QPen pen(qColorOfRgb(gridColour()));
    pen.setWidth(width);
    pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    QFont font = painter.font();
    font.setPixelSize(std::max(10, static_cast<int>(12 * shrink)));
    painter.setFont(font);
    for (std::size_t k = 0; k < last.Fields.size(); ++k) {
        const velmora::PixelBox& box = last.Fields[k].Box;
        const QRect rect(box.Left, box.Top, box.width(), box.height());
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        painter.drawText(rect.adjusted(3 * width, 2 * width, 0, 0), Qt::AlignTop | Qt::AlignLeft,
                         QString::number(k + 1));
    }
    painter.end();
    // The full-size picture goes once the specimen has more: what is shown of it is kept.
    last.View = Panel.fitted(OutlinePicture);
    last.Scale = last.View.width() / double(OutlinePicture.width());
    Shown = static_cast<int>(Pictures.size()) - 1;
    Highlighted = {};
    ShowView();
}

// The shown picture with the highlighted field framed and tinted over its outlines.
void TInclusionsForm::ShowView() {
    if (Shown < 0) {
        return;
    }
    const Measured& shown = Pictures[static_cast<std::size_t>(Shown)];
    QImage view = shown.View.copy();
    if (Highlighted.Picture == Shown) {
        const velmora::PixelBox& box =
            shown.Fields[static_cast<std::size_t>(Highlighted.Field)].Box;
        const QRect frame = QRectF(box.Left * shown.Scale, box.Top * shown.Scale,
                                   box.width() * shown.Scale, box.height() * shown.Scale)
                                .toAlignedRect()
                                .intersected(view.rect());
        const QColor colour = qColorOfRgb(highlightColour());
        constexpr int kFrame = 3;
        QPainter painter(&view);
        painter.fillRect(frame.adjusted(kFrame, kFrame, -kFrame, -kFrame),
                         QColor(colour.red(), colour.green(), colour.blue(), 40));
        painter.fillRect(QRect(frame.left(), frame.top(), frame.width(), kFrame), colour);
        painter.fillRect(QRect(frame.left(), frame.bottom() - kFrame + 1, frame.width(), kFrame),
                         colour);
        painter.fillRect(QRect(frame.left(), frame.top(), kFrame, frame.height()), colour);
        painter.fillRect(QRect(frame.right() - kFrame + 1, frame.top(), kFrame, frame.height()),
                         colour);
    }
    Panel.showFitted(view);
}

// A field's row shows its picture with the field framed; another row takes the frame away.
void TInclusionsForm::HighlightSelectedRow() {
    const QList<QTableWidgetSelectionRange> ranges = ResultsGrid->selectedRanges();
    int row = -1;
    if (!ranges.isEmpty()) {
        const int current = ResultsGrid->currentRow();
        row = std::any_of(
                  ranges.begin(), ranges.end(),
                  [&](const auto& r) { return current >= r.topRow() && current <= r.bottomRow(); })
                  ? current
                  : ranges.last().topRow();
    }
    Highlighted = row >= 0 && row < static_cast<int>(RowFields.size())
                      ? RowFields[static_cast<std::size_t>(row)]
                      : FieldPlace{};
    if (Highlighted.Picture >= 0) {
        Shown = Highlighted.Picture;
    }
    ShowView();
}

int TInclusionsForm::highlightedField() const {
    if (Highlighted.Picture < 0) {
        return -1;
    }
    int index = Highlighted.Field;
    for (int p = 0; p < Highlighted.Picture; ++p) {
        index += static_cast<int>(Pictures[static_cast<std::size_t>(p)].Fields.size());
    }
    return index;
}

QStringList TInclusionsForm::notes() const {
    QStringList lines;
    if (!Failure.isEmpty()) {
        lines << QStringLiteral("%1: новые настройки не применены — %2").arg(PictureName, Failure);
    }
    if (!Pictures.empty() && !Pictures.back().Fields.empty()) {
        const velmora::InclusionField& first = Pictures.back().Fields.front();
        lines << QStringLiteral("%1: порог %2%3, граница сульфидов и оксидов %4")
                     .arg(PictureName)
                     .arg(first.Threshold)
                     .arg(AutoThresholdCheck->isChecked() ? QStringLiteral(" (автоматически)")
                                                          : QString())
                     .arg(first.SulfideLevel);
    }
    for (const Measured& measured : Pictures) {
        for (const velmora::InclusionField& field : measured.Fields) {
            for (const std::string& warning : field.Warnings) {
                lines << QString::fromStdString(field.Name + ": " + warning);
            }
        }
    }
    return lines;
}

void TInclusionsForm::ShowResults() {
    const std::vector<velmora::InclusionField> all = fields();
    const velmora::InclusionStandard chosen = standard();
    // The rows begin with one per field and rating by the chosen standard.
    RowFields.clear();
    if (velmora::inclusionStandardRated(chosen)) {
        for (std::size_t p = 0; p < Pictures.size(); ++p) {
            for (std::size_t f = 0; f < Pictures[p].Fields.size(); ++f) {
                for (const velmora::InclusionRating& rating : Pictures[p].Fields[f].Ratings) {
                    if (rating.Standard == chosen) {
                        RowFields.push_back({static_cast<int>(p), static_cast<int>(f)});
                    }
                }
            }
        }
    }
    {
        const QSignalBlocker quiet(ResultsGrid);
        ResultsGrid->fill(all.empty() || !velmora::inclusionStandardRated(chosen)
                              ? velmora::TextRows{}
                              : velmora::inclusionRows(all, chosen, Separator));
    }
    // The selection went with the old rows.
    if (Highlighted.Picture >= 0) {
        Highlighted = {};
        ShowView();
    }
    QStringList lines = notes();
    if (const std::string gap = gapNote(chosen); !gap.empty()) {
        lines.prepend(QString::fromStdString(gap));
    }
    NotesLabel->setText(lines.join(QLatin1Char('\n')));
}

// A new specimen: the fields so far go, the last picture's stay as the first of the new series.
void TInclusionsForm::NewSeriesButtonClick() {
    if (!Pictures.empty()) {
        Measured last = std::move(Pictures.back());
        Pictures.clear();
        Pictures.push_back(std::move(last));
        Shown = 0;
        Highlighted = {};
        ShowView();
    }
    ShowResults();
}

velmora::TextRows TInclusionsForm::resultRows() const {
    const std::vector<velmora::InclusionField> all = fields();
    velmora::TextRows rows;
    for (int s = 0; s < velmora::kInclusionStandardCount; ++s) {
        const auto standard = static_cast<velmora::InclusionStandard>(s);
        if (!velmora::inclusionStandardRated(standard)) {
            continue;
        }
        for (std::vector<std::string>& row : velmora::inclusionRows(all, standard, Separator)) {
            rows.push_back(std::move(row));
        }
        rows.emplace_back();
    }
    for (int s = 0; s < velmora::kInclusionStandardCount; ++s) {
        if (const std::string gap = gapNote(static_cast<velmora::InclusionStandard>(s));
            !gap.empty()) {
            rows.push_back({gap});
        }
    }
    for (const QString& line : notes()) {
        rows.push_back({line.toStdString()});
    }
    return rows;
}

QString TInclusionsForm::copiedText() const {
    QString text = ResultsGrid->selectedText();
    if (!ResultsGrid->hasSelection()) {
        for (const QString& line : notes()) {
            text += line + QLatin1Char('\n');
        }
    }
    return text;
}

void TInclusionsForm::copyResults() {
    Panel.copy();
}

bool TInclusionsForm::ExportButtonClick() {
    if (!Export || Pictures.empty()) {
        return false;
    }
    QStringList names;
    for (const Measured& measured : Pictures) {
        names << measured.Name;
    }
    const velmora::TextRows rows = resultRows();  // the grid reads them while it is saved
    return Export(
        velmora::gridOfRows(rows),
        QStringLiteral("Неметаллические включения: %1").arg(names.join(QStringLiteral(", "))),
        QStringLiteral("Включения"));
}
