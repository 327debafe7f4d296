// Where child windows go in the document area. New windows cascade down and to the right from
// the window that was active, and start again at the top-left corner before they would leave the
// visible area; the cascade arrangement lays the windows out the same way at their own size.
#pragma once

#include <QMdiArea>

class QMdiSubWindow;

// While it lives, a window that becomes active does not take over the maximised state of the
// window active before it (which the area would restore to normal size): a new document opens as
// a normal window over a maximised one, which stays maximised.
class KeepMaximisedWindows {
public:
    explicit KeepMaximisedWindows(QMdiArea* area);
    ~KeepMaximisedWindows();
    KeepMaximisedWindows(const KeepMaximisedWindows&) = delete;
    KeepMaximisedWindows& operator=(const KeepMaximisedWindows&) = delete;

private:
    QMdiArea* Area;
    bool WasSet;
};

// Places a window just created (its size already fitted to its contents) one title bar below
// and to the right of `anchor`, the window active before it, or at the corner without one. A
// maximised window is left to the area.
void placeNewWindow(QMdiArea* area, QMdiSubWindow* window, QMdiSubWindow* anchor);

// "Расположить каскадом": the normal and maximised windows, the active one last and on top, each
// one title bar further down and right. Every window keeps the size it asks for (a document: its
// picture) as far as the area allows; where the next step leaves less room than a readable size
// (two thirds of the area, or the window's own size if smaller), the cascade starts again at the
// corner instead of shrinking the window.
void cascadeWindows(QMdiArea* area);
