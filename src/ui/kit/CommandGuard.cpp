// Failures of commands become message boxes instead of escaping into Qt's event loop.
#include "kit/CommandGuard.h"

#include <QAction>
#include <QString>
#include <QWidget>
#include <new>

#include "kit/Prompts.h"
#include "engine/core/error.h"

bool runCommand(Prompts& prompts, QWidget* parent, const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const velmora::Error& e) {
        prompts.message(parent, QString::fromStdString(e.what()));
    } catch (const std::bad_alloc&) {
        prompts.message(parent, QStringLiteral("Недостаточно памяти для выполнения команды."));
    } catch (const std::exception& e) {
        // An exception must never unwind through Qt's event loop; anything the engine did not
        // dress as velmora::Error is still reported rather than ending the program.
        prompts.message(parent, QString::fromLocal8Bit(e.what()));
    }
    return false;
}

void connectCommand(QAction* action, Prompts& prompts, QWidget* parent,
                    std::function<void()> command) {
    QObject::connect(
        action, &QAction::triggered, parent,
        [&prompts, parent, command = std::move(command)] { runCommand(prompts, parent, command); });
}
