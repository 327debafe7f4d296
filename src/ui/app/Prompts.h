// Every message box and file dialog of the program goes through Prompts, so that tests can answer
// them: the program passes QtPrompts, tests a scripted implementation.
#pragma once

#include <QString>

class QWidget;

class Prompts {
public:
    virtual ~Prompts() = default;
    // A plain message box with an OK button.
    virtual void message(QWidget* parent, const QString& text) = 0;
};

class QtPrompts : public Prompts {
public:
    void message(QWidget* parent, const QString& text) override;
};
