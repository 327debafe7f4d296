// TGrainSizeForm: the grain size of the fields of one specimen, each a binary picture measured by
// the "Размер зерна" command, with the test pattern drawn over the last field so the user sees
// where the intercepts were counted.
#pragma once

#include <QDialog>
#include <QImage>
#include <functional>
#include <vector>

#include "engine/measurement/grain_size.h"
#include "engine/measurement/grain_size_report.h"
#include "engine/measurement/tariration.h"
#include "engine/output/text_grid.h"
#include "engine/picture/picture.h"
#include "kit/AnalysisPanel.h"

class QAction;
class QComboBox;
class QLabel;
class QPushButton;

class TGrainSizeForm : public QDialog {
    Q_OBJECT
public:
    explicit TGrainSizeForm(QWidget* parent = nullptr);

    // Measures the picture as the field of that name (a field measured again under the same name
    // is replaced, so measuring a document twice does not count it twice) and shows the results
    // of all fields with it.
    void AddField(const QString& name, const velmora::Picture& picture,
                  const velmora::TTariration& tariration, char separator);

    const std::vector<velmora::GrainSizeField>& fields() const { return Fields; }
    const velmora::TTariration& tariration() const { return Tariration; }
    // The field's picture with the test pattern drawn over it, as the dialog shows it.
    const QImage& patternPicture() const { return PatternPicture; }
    const velmora::GrainDistribution& distribution() const { return Distribution; }

private:
    TAnalysisPanel Panel;

public:
    QLabel* PatternImage = nullptr;
    QComboBox* MethodComboBox = nullptr;
    TResultsTable* ResultsGrid = nullptr;
    TResultsTable* ElementsGrid = nullptr;
    QLabel* AdviceLabel = nullptr;
    // The grain-by-grain distribution of all fields: its histogram of G, and beside it the
    // number of grains, mean and spread of G, the largest grain and the duplex verdict.
    QLabel* DistributionChart = nullptr;
    QLabel* DistributionLabel = nullptr;
    QPushButton* NewSeriesButton = nullptr;
    QPushButton* ExportButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QAction* CopyAction = nullptr;

    TExportResults Export;

    // The results of every field and the statistics, with the method chosen, as rows of texts:
    // the header, the rows the grid shows, and the advice below them.
    velmora::TextRows resultRows() const;
    QString resultsTitle() const;
    // The selected block of the results grid as tab-separated lines headed by its columns'
    // headers, or all of it when nothing is selected; what Ctrl+C puts on the clipboard.
    QString copiedText() const;
    void copyResults();
    bool ExportButtonClick();

private:
    void ShowResults();
    void NewSeriesButtonClick();

    std::vector<velmora::GrainSizeField> Fields;
    velmora::TTariration Tariration;
    char Separator = ',';
    int CurrentField = -1;
    QImage PatternPicture;
    velmora::GrainDistribution Distribution;
};
