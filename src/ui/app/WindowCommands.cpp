// The window menu's commands. The menu lists the open windows afresh each time it opens.
#include "app/WindowCommands.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <utility>

#include "kit/CommandGuard.h"
#include "app/WindowPlacement.h"

// The arrangement actions are matched by position to the five commands: the first cascades, the
// second tiles horizontally, and so on. Actions past the fifth get no command.
WindowCommands::WindowCommands(QMdiArea* area, QMenu* menu, QList<QAction*> arrangements,
                               Prompts& prompts, QWidget* frame)
    : QObject(frame), Area(area), Menu(menu), Arrangements(std::move(arrangements)) {
    void (WindowCommands::*const commands[])() = {
        &WindowCommands::CascadeWindows, &WindowCommands::TileHorizontally,
        &WindowCommands::TileVertically, &WindowCommands::MinimizeAll,
        &WindowCommands::ArrangeIcons};
    for (int i = 0; i < Arrangements.size() && i < 5; ++i) {
        connectCommand(Arrangements[i], prompts, frame,
                       [this, command = commands[i]] { (this->*command)(); });
    }
    // The menu is rebuilt every time it is about to open, so the window list always matches the
    // area.
    connect(Menu, &QMenu::aboutToShow, this, &WindowCommands::FillWindowMenu);
}

namespace {

// Collects visible windows that are not minimised, including maximised ones, in the area's
// creation order.
QList<QMdiSubWindow*> normalWindows(QMdiArea* area) {
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : area->subWindowList()) {
        if (window->isVisible() && !window->isMinimized()) {
            windows << window;
        }
    }
    return windows;
}

}  // namespace

void WindowCommands::CascadeWindows() {
    cascadeWindows(Area);
}

void WindowCommands::TileHorizontally() {
    const QList<QMdiSubWindow*> windows = normalWindows(Area);
    if (windows.isEmpty()) {
        return;
    }
    const QRect area = Area->viewport()->rect();
    // Integer division: 500 pixels shared by 3 windows gives 166 each, which leaves 2 pixels
    // unused at the bottom.
    const int height = area.height() / static_cast<int>(windows.size());
    int top = 0;
    for (QMdiSubWindow* window : windows) {
        // A maximised window has to be restored to normal before it accepts the new geometry.
        window->showNormal();
        window->setGeometry(0, top, area.width(), height);
        top += height;
    }
}

void WindowCommands::TileVertically() {
    const QList<QMdiSubWindow*> windows = normalWindows(Area);
    if (windows.isEmpty()) {
        return;
    }
    const QRect area = Area->viewport()->rect();
    // The columns are split by integer division the same way as the rows, so any leftover pixels
    // stay empty at the right.
    const int width = area.width() / static_cast<int>(windows.size());
    int left = 0;
    for (QMdiSubWindow* window : windows) {
        window->showNormal();
        window->setGeometry(left, 0, width, area.height());
        left += width;
    }
}

void WindowCommands::MinimizeAll() {
    for (QMdiSubWindow* window : Area->subWindowList()) {
        // Every subwindow is minimised, hidden ones included.
        window->showMinimized();
    }
}

void WindowCommands::ArrangeIcons() {
    const QRect area = Area->viewport()->rect();
    int left = 0;
    int bottom = area.height();
    for (QMdiSubWindow* window : Area->subWindowList()) {
        if (!window->isMinimized()) {
            continue;
        }
        // Wraps to a new row above when the next icon would pass the right edge. The left > 0 test
        // keeps an icon wider than the area from opening an empty row. For example, with an area
        // 300 wide and icons 160 wide, the second icon moves up one row.
        if (left > 0 && left + window->width() > area.width()) {
            left = 0;
            bottom -= window->height();
        }
        // Icons are laid out from the bottom-left corner upward; each row's height is taken from
        // the window that starts it.
        window->move(left, bottom - window->height());
        left += window->width();
    }
}

void WindowCommands::FillWindowMenu() {
    Menu->clear();
    Menu->addActions(Arrangements);
    const QList<QMdiSubWindow*> windows = Area->subWindowList();
    if (!windows.isEmpty()) {
        Menu->addSeparator();
    }
    int number = 0;
    for (QMdiSubWindow* window : windows) {
        ++number;
        // Only the first nine items get a mnemonic (&1 to &9), since a mnemonic is a single key.
        const QString caption =
            number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(window->windowTitle())
                        : QStringLiteral("%1 %2").arg(number).arg(window->windowTitle());
        QAction* item = Menu->addAction(caption);
        item->setCheckable(true);
        item->setChecked(window == Area->activeSubWindow());
        // The QPointer turns a click on a window closed since the menu was filled into a no-op.
        connect(item, &QAction::triggered, this, [this, window = QPointer<QMdiSubWindow>(window)] {
            if (window) {
                Area->setActiveSubWindow(window);
            }
        });
    }
}
