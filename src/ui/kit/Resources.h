// The program's pictures: tool-bar icons and screen cursors drawn as SVG in resources/, the
// pen-width images and the line-colour swatch.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QString>
#include <map>

// The icon of a resources/icons/<name>.svg file.
QIcon toolIcon(const QString& name);

// Images 40..44 of the main image list show pen widths 1..5; any other number has no image and
// gives a null icon.
QIcon penWidthIcon(int imageNumber);

// A square swatch of a Windows colour value 0x00BBGGRR.
QIcon colorSwatchIcon(std::int32_t windowsColor);
QColor colorOfWindowsValue(std::int32_t windowsColor);

// Cursor numbers 20..26 with their resource names, as the tools set them on a document window.
inline constexpr int crInfo = 20;
inline constexpr int crPen = 21;
inline constexpr int crFill = 22;
inline constexpr int crMagnifyPlus = 23;
inline constexpr int crMagnifyMenus = 24;
inline constexpr int crMagnifyActualSize = 25;
inline constexpr int crMeasureAngle = 26;

struct CursorResource {
    int Number;
    const char* Name;  // "INFOCURSOR", "PEN", ...
    const char* File;  // resources/cursors/<File>.svg
    int HotX;
    int HotY;
};

// The seven cursors loaded under their numbers.
std::map<int, QCursor> loadScreenCursors();
const CursorResource* cursorResource(int number);
