// The window menu: the arrangements of the document windows and the list of open windows.
#pragma once

#include <QList>
#include <QObject>

class Prompts;
class QAction;
class QMdiArea;
class QMenu;
class QWidget;

class WindowCommands : public QObject {
public:
    // `arrangements` are the menu's own items, in menu order, shown above the window list.
    WindowCommands(QMdiArea* area, QMenu* menu, QList<QAction*> arrangements, Prompts& prompts,
                   QWidget* frame);

    void CascadeWindows();
    void TileHorizontally();
    void TileVertically();
    void MinimizeAll();
    void ArrangeIcons();

private:
    void FillWindowMenu();

    QMdiArea* Area;
    QMenu* Menu;
    QList<QAction*> Arrangements;
};
