// Prompts for the window benchmarks: nobody is there to answer, so every question is cancelled
// and every message goes to standard error.
#pragma once

#include <cstdio>

#include "kit/Prompts.h"

class SilentPrompts : public Prompts {
public:
    void message(QWidget*, const QString& text) override {
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
    }
    Answer askYesNoCancel(QWidget*, const QString&) override { return Answer::Cancel; }
    std::optional<FileChoice> openFile(QWidget*, const FileDialogRequest&) override { return {}; }
    std::optional<FileChoice> saveFile(QWidget*, const FileDialogRequest&) override { return {}; }
    std::optional<QColor> chooseColor(QWidget*, const QColor&) override { return {}; }
    QString chooseFolder(QWidget*, const QString& start) override { return start; }
};
