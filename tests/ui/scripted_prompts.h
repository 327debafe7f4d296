// Prompts for tests: records every message instead of showing it.
#pragma once

#include <QStringList>

#include "app/Prompts.h"

class ScriptedPrompts : public Prompts {
public:
    void message(QWidget*, const QString& text) override { messages << text; }

    QStringList messages;
};
