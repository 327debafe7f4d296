// The folder chooser.
#include "app/FormDirectoryChoose.h"

#include "kit/Prompts.h"

QString TDirectoryChooseForm::Execute(QWidget* parent, const QString& start) {
    if (!start.isEmpty()) {
        CurrentFolder = start;
    }
    CurrentFolder = prompts_.chooseFolder(parent, CurrentFolder);
    return CurrentFolder;
}
