// The graphite dialog.
#include "graphite/FormGraphite.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "documents/PictureView.h"

namespace {

constexpr int kImageWidth = 560;
constexpr int kImageHeight = 420;

}  // namespace

const std::array<velmora::Rgb, velmora::kGraphiteFormCount>& TGraphiteForm::formColours() {
    // Far apart in hue so that neighbouring particles of different forms are told apart at a
    // glance; the nodular forms in cool colours, the harmful flake in red.
    static const std::array<velmora::Rgb, velmora::kGraphiteFormCount> colours{
        velmora::makeRgb(220, 30, 30), velmora::makeRgb(240, 140, 0),
        velmora::makeRgb(190, 170, 0), velmora::makeRgb(190, 50, 200),
        velmora::makeRgb(30, 90, 240), velmora::makeRgb(0, 160, 60)};
    return colours;
}

velmora::Rgb TGraphiteForm::excludedColour() {
    return velmora::makeRgb(0, 190, 210);
}

TGraphiteForm::TGraphiteForm(QWidget* parent)
    : QDialog(parent),
      Panel(*this, {"GraphiteForm", QStringLiteral("Графит"), "OutlineImage",
                    QSize(kImageWidth, kImageHeight), QSize(1200, 860),
                    QStringLiteral("Результаты по полям:"), 3, 2}) {
    OutlineImage = Panel.Picture;
    ResultsGrid = Panel.Results;
    Panel.setCopiedText([this] { return copiedText(); });
    CopyAction = Panel.CopyAction;

    const char* const names[] = {"I — пластинчатый",
                                 "II — крабовидный",
                                 "III — вермикулярный",
                                 "IV — хлопьевидный",
                                 "V — шаровидный неправильный",
                                 "VI — шаровидный"};
    for (int i = 0; i < velmora::kGraphiteFormCount; ++i) {
        Panel.addLegend(qColorOfRgb(formColours()[i]), QString::fromUtf8(names[i]), i / 3, i % 3);
    }
    Panel.addLegend(qColorOfRgb(excludedColour()), QStringLiteral("не учтена (край, < 10 мкм)"), 2,
                    0, 3);

    ParticlesGrid = new TResultsTable;
    ParticlesGrid->setObjectName(QStringLiteral("ParticlesGrid"));

    NotesLabel = new QLabel;
    NotesLabel->setObjectName(QStringLiteral("NotesLabel"));
    NotesLabel->setWordWrap(true);

    NewSeriesButton = Panel.addButton("NewSeriesButton", QStringLiteral("Новая серия"));
    CopyButton = Panel.addButton("CopyButton", QStringLiteral("Копировать"));
    ExportButton = Panel.addButton("ExportButton", QStringLiteral("Сохранить результаты..."));
    CloseButton = Panel.addButton("CloseButton", QStringLiteral("Закрыть"));
    connect(NewSeriesButton, &QPushButton::clicked, this, [this] { NewSeriesButtonClick(); });
    connect(CopyButton, &QPushButton::clicked, this, [this] { copyResults(); });
    connect(ExportButton, &QPushButton::clicked, this, [this] { ExportButtonClick(); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);

    Panel.Side->addWidget(new QLabel(QStringLiteral("Частицы последнего поля:")));
    Panel.Side->addWidget(ParticlesGrid, 1);
    Panel.Below->addWidget(NotesLabel);
    Panel.finish();
}

void TGraphiteForm::AddField(const QString& name, const velmora::Picture& picture,
                             const velmora::TTariration& tariration, char separator) {
    Separator = separator;
    velmora::GraphiteField field =
        velmora::measureGraphiteField(name.toStdString(), picture, tariration);
    const auto same = std::find_if(Fields.begin(), Fields.end(),
                                   [&](const auto& f) { return f.Name == field.Name; });
    // A picture shown smaller than it is keeps its outlines a screen pixel or two wide.
    const double shrink = Panel.shrinkOf(picture.width(), picture.height());
    const int width = std::max(1, static_cast<int>(std::ceil(1.5 * shrink)));
    OutlinePicture = imageOfPicture(velmora::graphiteOutlinePicture(picture, field, formColours(),
                                                                    excludedColour(), width))
                         .copy();
    if (same != Fields.end()) {
        *same = std::move(field);
        CurrentField = static_cast<int>(same - Fields.begin());
    } else {
        Fields.push_back(std::move(field));
        CurrentField = static_cast<int>(Fields.size()) - 1;
    }
    Panel.showPicture(OutlinePicture);
    ShowResults();
}

void TGraphiteForm::ShowResults() {
    ResultsGrid->fill(velmora::graphiteFieldRows(Fields, Separator));
    ParticlesGrid->fill(CurrentField >= 0
                            ? velmora::graphiteParticleRows(Fields[CurrentField], Separator)
                            : velmora::TextRows{});
    QStringList notes;
    for (const std::string& line : velmora::graphiteNotes(Fields, Separator)) {
        notes << QString::fromStdString(line);
    }
    NotesLabel->setText(notes.join(QLatin1Char('\n')));
}

// A new specimen: the fields so far go, the last one stays as the first of the new series.
void TGraphiteForm::NewSeriesButtonClick() {
    if (CurrentField >= 0) {
        velmora::GraphiteField last = std::move(Fields[CurrentField]);
        Fields.clear();
        Fields.push_back(std::move(last));
        CurrentField = 0;
    }
    ShowResults();
}

velmora::TextRows TGraphiteForm::resultRows() const {
    velmora::TextRows rows = velmora::graphiteFieldRows(Fields, Separator);
    rows.emplace_back();
    for (const std::string& line : velmora::graphiteNotes(Fields, Separator)) {
        rows.push_back({line});
    }
    return rows;
}

QString TGraphiteForm::copiedText() const {
    QString text = ResultsGrid->selectedText();
    if (!ResultsGrid->hasSelection()) {
        for (const std::string& line : velmora::graphiteNotes(Fields, Separator)) {
            text += QString::fromStdString(line) + QLatin1Char('\n');
        }
    }
    return text;
}

void TGraphiteForm::copyResults() {
    Panel.copy();
}

bool TGraphiteForm::ExportButtonClick() {
    if (!Export || Fields.empty()) {
        return false;
    }
    QStringList names;
    for (const velmora::GraphiteField& field : Fields) {
        names << QString::fromStdString(field.Name);
    }
    const velmora::TextRows rows = resultRows();  // the grid reads them while it is saved
    return Export(velmora::gridOfRows(rows),
                  QStringLiteral("Графит: %1").arg(names.join(QStringLiteral(", "))),
                  QStringLiteral("Графит"));
}
