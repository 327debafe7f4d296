// TPhasesForm: the phase fractions of the fields of one specimen. The user sets up to six phases
// as grey ranges (by hand or by multi-level Otsu), each with a colour, sees them over the picture
// together with the point grid, and adds the picture as a field; the results of every field and
// the statistics over them accumulate below.
#pragma once

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "engine/measurement/grain_size_report.h"
#include "engine/phases/phase_fractions.h"
#include "engine/picture/picture.h"
#include "kit/AnalysisPanel.h"

class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

class TPhasesForm : public QDialog {
    Q_OBJECT
public:
    explicit TPhasesForm(QWidget* parent = nullptr);

    // The picture the dialog shows and "Добавить поле" measures, under that field name.
    void SetPicture(const QString& name, const velmora::Picture& picture, char separator);

    // The phases as the controls set them.
    std::vector<velmora::PhaseRange> ranges() const;
    void setRanges(const std::vector<velmora::PhaseRange>& ranges);
    QColor phaseColor(int phase) const { return Colors[static_cast<std::size_t>(phase)]; }
    void setPhaseColor(int phase, const QColor& color);

    const std::vector<velmora::PhaseField>& fields() const { return Fields; }
    // The picture with the phases coloured and the grid drawn, as the dialog shows it.
    const QImage& overlayPicture() const { return Overlay; }

    // Measures the picture as a field of the series (a field of the same name is measured again
    // in place). Ranges other than the series' start a new series.
    void AddFieldButtonClick();
    void AutoButtonClick();
    void NewSeriesButtonClick();
    // All results, tab-separated lines with the advice below, as "Копировать" puts them on the
    // clipboard.
    QString copiedText() const;

private:
    TAnalysisPanel Panel;

public:
    QLabel* PictureImage = nullptr;
    QSpinBox* PhaseCountSpin = nullptr;
    QTableWidget* PhasesGrid = nullptr;
    QSpinBox* GridPointsSpin = nullptr;
    QPushButton* AutoButton = nullptr;
    QPushButton* AddFieldButton = nullptr;
    QPushButton* NewSeriesButton = nullptr;
    QPushButton* CopyButton = nullptr;
    QPushButton* CloseButton = nullptr;
    TResultsTable* ResultsGrid = nullptr;
    QLabel* AdviceLabel = nullptr;
    QLabel* StatusLabel = nullptr;

    // Asks the user for a phase's colour; set by whoever owns the prompts.
    std::function<std::optional<QColor>(const QColor& initial)> ChooseColor;

private:
    void ShowPhaseRows();
    void RedrawOverlay();
    void ShowResults();
    QSpinBox* rangeSpin(int row, int column) const;

    velmora::Picture Picture;
    QString PictureName;
    char Separator = ',';
    std::vector<QColor> Colors;
    std::vector<velmora::PhaseField> Fields;
    QImage Overlay;
    bool Updating = false;
};
