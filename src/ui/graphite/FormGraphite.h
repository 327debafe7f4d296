// TGraphiteForm: the graphite of the fields of one cast-iron specimen, each a binary picture
// measured by the "Графит" command. The last field is shown with every particle outlined in its
// form's colour, beside the table of its particles; the results of all fields and their
// statistics are below.
#pragma once

#include <QDialog>
#include <QImage>
#include <array>
#include <functional>
#include <vector>

#include "engine/graphite/graphite.h"
#include "engine/graphite/graphite_report.h"
#include "engine/output/text_grid.h"
#include "engine/picture/picture.h"
#include "kit/AnalysisPanel.h"

class QAction;
class QLabel;
class QPushButton;

class TGraphiteForm : public QDialog {
    Q_OBJECT
public:
    explicit TGraphiteForm(QWidget* parent = nullptr);

    // Measures the picture as the field of that name (measured again under the same name it
    // replaces the earlier measurement) and shows the results of all fields with it.
    void AddField(const QString& name, const velmora::Picture& picture,
                  const velmora::TTariration& tariration, char separator);

    const std::vector<velmora::GraphiteField>& fields() const { return Fields; }
    // The last field with its particles outlined, as the dialog shows it.
    const QImage& outlinePicture() const { return OutlinePicture; }

    // The outline colours of forms I to VI and of particles left out of the counts.
    static const std::array<velmora::Rgb, velmora::kGraphiteFormCount>& formColours();
    static velmora::Rgb excludedColour();

private:
    TAnalysisPanel Panel;

public:
    QLabel* OutlineImage = nullptr;
    TResultsTable* ResultsGrid = nullptr;
    TResultsTable* ParticlesGrid = nullptr;
    QLabel* NotesLabel = nullptr;
    QPushButton* NewSeriesButton = nullptr;
    QPushButton* CopyButton = nullptr;
    QPushButton* ExportButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QAction* CopyAction = nullptr;

    TExportResults Export;

    // The field rows with the statistics, then the notes: what is saved.
    velmora::TextRows resultRows() const;
    // The selected cells of the results grid as tab-separated lines headed by their columns'
    // headers, or the whole grid and the notes when nothing is selected; what Ctrl+C copies.
    QString copiedText() const;
    void copyResults();
    bool ExportButtonClick();

private:
    void ShowResults();
    void NewSeriesButtonClick();

    std::vector<velmora::GraphiteField> Fields;
    char Separator = ',';
    int CurrentField = -1;
    QImage OutlinePicture;
};
