// TDirectoryChooseForm: the folder chooser behind the "...." buttons of the settings dialog. The
// platform's folder picker stands in for a drive list and folder tree; this keeps the current
// folder between showings, as the tree did.
#pragma once

#include <QString>

class Prompts;
class QWidget;

class TDirectoryChooseForm {
public:
    explicit TDirectoryChooseForm(Prompts& prompts) : prompts_(prompts) {}

    // Starts at `start` (an empty text keeps the folder of the previous showing) and returns the
    // chooser's folder when it closes: the one chosen, or the starting one when cancelled.
    QString Execute(QWidget* parent, const QString& start);

    const QString& currentFolder() const { return CurrentFolder; }

private:
    Prompts& prompts_;
    QString CurrentFolder;
};
