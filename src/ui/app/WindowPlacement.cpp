// Placement of child windows inside the document area.
#include "app/WindowPlacement.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleOptionTitleBar>

namespace {

// One cascade step: the height of a title bar with its frame, so each window's caption shows.
int cascadeStep(const QMdiSubWindow* window) {
    QStyleOptionTitleBar option;
    // The option is initialised from the window so the metric follows the window's own style and
    // font.
    option.initFrom(window);
    const QStyle* style = window->style();
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, &option, window);
    const int frame = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    // The 8-pixel floor keeps the cascade visibly stepped under a style that reports a tiny or
    // zero title bar.
    return qMax(title + frame, 8);
}

QRect visibleArea(const QMdiArea* area) {
    return area->viewport()->rect();
}

}  // namespace

KeepMaximisedWindows::KeepMaximisedWindows(QMdiArea* area)
    : Area(area), WasSet(area->testOption(QMdiArea::DontMaximizeSubWindowOnActivation)) {
    Area->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
}

KeepMaximisedWindows::~KeepMaximisedWindows() {
    Area->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, WasSet);
}

void placeNewWindow(QMdiArea* area, QMdiSubWindow* window, QMdiSubWindow* anchor) {
    // Maximised and minimised windows keep whatever geometry the area gives them.
    if (!area || !window || window->isMaximized() || window->isMinimized()) {
        return;
    }
    const QRect bounds = visibleArea(area);
    // The window is never placed larger than the viewport, so the corner fallback below always
    // fits.
    const QSize size = window->size().boundedTo(bounds.size());
    QRect placed(bounds.topLeft(), size);
    // The anchor is used only when it is another window, shown at normal size; otherwise the
    // window goes to the top-left corner.
    if (anchor && anchor != window && anchor->isVisible() && !anchor->isMinimized() &&
        !anchor->isMaximized()) {
        const int step = cascadeStep(window);
        placed.moveTopLeft(anchor->pos() + QPoint(step, step));
    }
    // A step that would push the window past the viewport sends it back to the corner instead.
    if (!bounds.contains(placed)) {
        placed.moveTopLeft(bounds.topLeft());
    }
    window->setGeometry(placed);
}

void cascadeWindows(QMdiArea* area) {
    QList<QMdiSubWindow*> windows;
    // Activation history lists the active window last, so raising each window in turn leaves it on
    // top.
    for (QMdiSubWindow* window : area->subWindowList(QMdiArea::ActivationHistoryOrder)) {
        if (window->isVisible() && !window->isMinimized()) {
            windows << window;
        }
    }
    if (windows.isEmpty()) {
        return;
    }
    QMdiSubWindow* active = area->activeSubWindow();
    const QRect bounds = visibleArea(area);
    // Two thirds of the viewport: a 900×600 area gives a readable size of 600×400.
    const QSize readable(bounds.width() * 2 / 3, bounds.height() * 2 / 3);
    int steps = 0;
    for (QMdiSubWindow* window : windows) {
        if (window->isMaximized()) {
            window->showNormal();
        }
        const QSize wanted = window->sizeHint().isValid() ? window->sizeHint() : window->size();
        const QSize own = wanted.boundedTo(bounds.size());
        const QSize least = own.boundedTo(readable);
        const int step = cascadeStep(window);
        QPoint at = bounds.topLeft() + QPoint(steps * step, steps * step);
        // Room runs from the window's corner to the viewport's right and bottom edges, inclusive.
        QSize room(bounds.right() + 1 - at.x(), bounds.bottom() + 1 - at.y());
        // Example: a 900×600 area, a 30-pixel step and a readable size of 600×400. At step 7 the
        // corner is (210,210), leaving only 390 pixels of height, so the cascade restarts at the
        // corner.
        if (steps > 0 && (room.width() < least.width() || room.height() < least.height())) {
            steps = 0;
            at = bounds.topLeft();
            room = bounds.size();
        }
        // After a restart the room is the whole area, and own already fits that, so the window
        // keeps its size.
        window->setGeometry(QRect(at, own.boundedTo(room)));
        window->raise();
        ++steps;
    }
    if (active) {
        // Raised once more after the loop, so the active window ends up above every window raised
        // in it.
        active->raise();
    }
}
