// TAnalysisPanel: the frame the analysis dialogs share. The dialog gets its name, title and small
// font; the picture measured is shown in a box of fixed size with its colour legend under it, the
// dialog's own controls stand in a column beside it, the results of every field run across the
// whole width below them (copied with Ctrl+C or the context menu's "Копировать"), and the buttons
// sit in a row at the bottom right. Enter presses none of the buttons: a dialog presses its
// default button on Enter, and "Новая серия" would discard the fields.
//
// The dialog adds its own widgets to `Side`, `Legend` and `Below` and its buttons with addButton(),
// then has the panel lay the parts out on it with finish().
#pragma once

#include <QColor>
#include <QGridLayout>
#include <QSize>
#include <QString>
#include <QVBoxLayout>
#include <functional>

#include "engine/output/text_grid.h"
#include "kit/ResultsTable.h"

class QAction;
class QDialog;
class QHBoxLayout;
class QImage;
class QLabel;
class QPushButton;

// Saves a dialog's results as the measurement table is exported (workbook or CSV through the save
// dialog); true once they are in a file. Set by whoever owns the output commands.
using TExportResults = std::function<bool(const velmora::TextGrid& grid, const QString& title,
                                          const QString& sheetName)>;

// A push button that Enter never presses.
QPushButton* plainButton(const QString& objectName, const QString& text);

class TAnalysisPanel {
public:
    struct Shape {
        const char* Name;  // the dialog's object name
        QString Title;
        const char* PictureName;  // the picture box's object name
        QSize PictureBox;
        QSize DialogSize;
        QString ResultsCaption;  // over the results; none when empty
        // How the height left over is shared between the picture's row and the results.
        int PictureStretch = 0;
        int ResultsStretch = 1;
    };

    TAnalysisPanel(QDialog& dialog, const Shape& shape);

    // Puts the parts on the dialog. The keyboard goes through them as they are laid out: the
    // controls beside the picture, the results, what is below them, the buttons.
    void finish();

    QLabel* const Picture;
    QGridLayout* const Legend;
    QVBoxLayout* const Side;
    TResultsTable* const Results;
    // "Копировать" in the results' context menu; present once setCopiedText() is called.
    QAction* CopyAction = nullptr;
    QVBoxLayout* const Below;  // under the results, above the buttons

    // What copying the results puts on the clipboard: Ctrl+C in the results, the context menu and
    // copy(). Nothing is copied while the results are empty.
    void setCopiedText(std::function<QString()> copied);
    void copy() const;

    // The next button in the bottom row; the dialog connects it.
    QPushButton* addButton(const char* objectName, const QString& text);
    void addLegend(const QColor& colour, const QString& text, int row, int column,
                   int columnSpan = 1);

    // How many times smaller than it is a picture of that size is shown in the box (below 1 for a
    // picture smaller than the box); drawings over it widen their strokes by as much.
    double shrinkOf(int width, int height) const;
    // Shows the image scaled into the box with its proportions kept.
    void showPicture(const QImage& image);
    // The image scaled into the box with its proportions kept, for drawing on as it is shown.
    QImage fitted(const QImage& image) const;
    // Shows an image fitted() into the box as it is; the box takes its size, so the legend sits
    // right under the picture.
    void showFitted(const QImage& image);

private:
    QDialog& Dialog;
    QSize DialogSize;
    QVBoxLayout* Layout;
    QSize Box;
    QHBoxLayout* ButtonRow;
    std::function<QString()> Copied;
};
