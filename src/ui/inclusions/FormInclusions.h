// TInclusionsForm: the non-metallic inclusions of one steel specimen, each picture of an unetched
// longitudinal section cut into standard fields. The last picture is shown with every inclusion
// outlined in its type's colour, the stringers boxed and the field grid drawn; the ratings of every
// field of the specimen and the Method A / Method D figures over them are below, by the chosen
// standard. Clicking a field's row shows its picture with the field framed in the highlight
// colour. The threshold (automatic unless the user sets it) and the rolling direction apply to
// the last picture and measure it again when changed.
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>
#include <array>
#include <functional>
#include <vector>

#include "engine/inclusions/inclusions.h"
#include "engine/output/text_grid.h"
#include "engine/picture/picture.h"
#include "kit/AnalysisPanel.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

class TInclusionsForm : public QDialog {
    Q_OBJECT
public:
    explicit TInclusionsForm(QWidget* parent = nullptr);

    // Measures the picture's fields with the dialog's settings and adds them to the specimen; a
    // picture of a name already measured replaces its earlier fields. Throws velmora::Error,
    // leaving the specimen as it was, when the picture cannot be rated.
    void AddPicture(const QString& name, const velmora::Picture& picture,
                    const velmora::TTariration& tariration, char separator);

    // Every field of the specimen, the pictures in the order they were added.
    std::vector<velmora::InclusionField> fields() const;
    // The last picture with its inclusions outlined and its field grid, at full size.
    const QImage& outlinePicture() const { return OutlinePicture; }
    // The field of fields() framed on the picture shown, -1 for none.
    int highlightedField() const;
    velmora::InclusionStandard standard() const;
    velmora::InclusionDetectionOptions options() const;

    // The outline colours of the types A, B, C, D, DS, of particles left unrated, of stringer
    // boxes and of the field grid; the frame of the field whose row is selected.
    static const std::array<velmora::Rgb, velmora::kInclusionTypeCount>& typeColours();
    static velmora::Rgb unratedColour();
    static velmora::Rgb stringerColour();
    static velmora::Rgb gridColour();
    static velmora::Rgb highlightColour();

private:
    TAnalysisPanel Panel;

public:
    QLabel* OutlineImage = nullptr;
    QComboBox* StandardCombo = nullptr;
    QCheckBox* AutoThresholdCheck = nullptr;
    QSpinBox* ThresholdSpin = nullptr;
    QComboBox* RollingCombo = nullptr;
    TResultsTable* ResultsGrid = nullptr;
    QLabel* NotesLabel = nullptr;
    QPushButton* NewSeriesButton = nullptr;
    QPushButton* CopyButton = nullptr;
    QPushButton* ExportButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QAction* CopyAction = nullptr;

    TExportResults Export;

    // The ratings by every rated standard, one block after another, then the notes: what is
    // saved.
    velmora::TextRows resultRows() const;
    // The selected cells of the results grid, or the whole grid and the notes when nothing is
    // selected; what Ctrl+C copies.
    QString copiedText() const;
    void copyResults();
    bool ExportButtonClick();
    void NewSeriesButtonClick();

private:
    // One picture of the specimen and its fields, with the picture as the dialog shows it: its
    // outlines and field grid, scaled into the picture's box (`Scale` times its size).
    struct Measured {
        QString Name;
        std::vector<velmora::InclusionField> Fields;
        QImage View;
        double Scale = 1;
    };
    // A field of the specimen: its picture's index in Pictures and its index in that picture.
    struct FieldPlace {
        int Picture = -1;
        int Field = -1;
    };

    void Measure();
    void Keep(std::vector<velmora::InclusionField> measured);
    void ShowPicture();
    void ShowView();
    void ShowResults();
    void HighlightSelectedRow();
    QStringList notes() const;

    std::vector<Measured> Pictures;
    int Shown = -1;                     // the picture in the picture box
    FieldPlace Highlighted;             // the field framed on it
    std::vector<FieldPlace> RowFields;  // the field of each row of the results, if any
    velmora::Picture Picture;           // the last picture, measured again when the settings change
    QString PictureName;
    velmora::TTariration Tariration;
    char Separator = ',';
    QImage OutlinePicture;
    QString Failure;  // why the last picture could not be measured again with the new settings
    bool Updating = false;
};
