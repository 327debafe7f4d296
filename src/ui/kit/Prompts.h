// Every message box and dialog of the program that asks the user something goes through Prompts,
// so that tests can answer them: the program passes QtPrompts, tests a scripted implementation.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// A file dialog as the commands set it up. The filter keeps the Windows syntax of the program's
// texts ("Bitmaps (*.bmp)|*.bmp": description and pattern pairs separated by '|'); FilterIndex
// counts the pairs from 1, as the dialog's file type does.
struct FileDialogRequest {
    QString Filter;
    QString DefaultExt;
    QString InitialDir;
    int FilterIndex = 1;
    QString Title;     // empty: the dialog's usual title
    QString FileName;  // the name the dialog proposes; empty: none
};

struct FileChoice {
    QString Path;
    int FilterIndex = 1;  // the file type the user left selected
};

class Prompts {
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~Prompts() = default;
    // A plain message box with an OK button.
    virtual void message(QWidget* parent, const QString& text) = 0;
    // The confirmation with the buttons Yes, No and Cancel; closing the box counts as Cancel.
    virtual Answer askYesNoCancel(QWidget* parent, const QString& text) = 0;
    // nullopt when the user cancels.
    virtual std::optional<FileChoice> openFile(QWidget* parent,
                                               const FileDialogRequest& request) = 0;
    virtual std::optional<FileChoice> saveFile(QWidget* parent,
                                               const FileDialogRequest& request) = 0;
    virtual std::optional<QColor> chooseColor(QWidget* parent, const QColor& initial) = 0;
    // Starts at `start` and returns the folder chosen; a cancelled chooser returns `start`.
    virtual QString chooseFolder(QWidget* parent, const QString& start) = 0;
};

class QtPrompts : public Prompts {
public:
    void message(QWidget* parent, const QString& text) override;
    Answer askYesNoCancel(QWidget* parent, const QString& text) override;
    std::optional<FileChoice> openFile(QWidget* parent, const FileDialogRequest& request) override;
    std::optional<FileChoice> saveFile(QWidget* parent, const FileDialogRequest& request) override;
    std::optional<QColor> chooseColor(QWidget* parent, const QColor& initial) override;
    QString chooseFolder(QWidget* parent, const QString& start) override;
};

// The name filters of Qt's file dialog for a filter in the Windows syntax: one entry per pair,
// "description (patterns)", with the runs of blanks in the description collapsed.
QStringList qtNameFilters(const QString& windowsFilter);
