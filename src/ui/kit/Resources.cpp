// Loading the SVG resources. They are compiled into the static UI library, so the library has
// to register them itself before the first lookup.
#include "kit/Resources.h"

#include <QPainter>
#include <QPixmap>
#include <array>

inline void initVelmoraResources() {
    Q_INIT_RESOURCE(velmora);
}

namespace {

void ensureResources() {
    static const bool done = [] {
        initVelmoraResources();
        return true;
    }();
    (void)done;
}

// Cursors are drawn on a 32 x 32 grid; the hot spot is where the tool acts.
constexpr std::array<CursorResource, 7> kCursors{{
    {crInfo, "INFOCURSOR", "info", 1, 1},
    {crPen, "PEN", "pen", 1, 30},
    {crFill, "FILL", "fill", 2, 29},
    {crMagnifyPlus, "MAGNIFYPLUS", "magnify_plus", 12, 12},
    {crMagnifyMenus, "MAGNIFYMENUS", "magnify_minus", 12, 12},
    {crMagnifyActualSize, "MAGNIFYASIZE", "magnify_actual", 12, 12},
    {crMeasureAngle, "MEASUREANGLE", "measure_angle", 16, 16},
}};

// Without the SVG image plugin the cursors would be blank; a standard shape keeps the tools
// usable.
Qt::CursorShape fallbackShape(int number) {
    switch (number) {
        case crInfo:
            return Qt::WhatsThisCursor;
        case crPen:
        case crFill:
            return Qt::PointingHandCursor;
        default:
            return Qt::CrossCursor;
    }
}

}  // namespace

QIcon toolIcon(const QString& name) {
    ensureResources();
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(name));
}

QIcon penWidthIcon(int imageNumber) {
    if (imageNumber < 40 || imageNumber > 44) {
        return {};
    }
    return toolIcon(QStringLiteral("line_width_%1").arg(imageNumber - 39));
}

QColor colorOfWindowsValue(std::int32_t windowsColor) {
    const auto value = static_cast<std::uint32_t>(windowsColor);
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

QIcon colorSwatchIcon(std::int32_t windowsColor) {
    QPixmap swatch(24, 24);
    swatch.fill(Qt::transparent);
    QPainter painter(&swatch);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(colorOfWindowsValue(windowsColor));
    painter.drawRect(3, 3, 17, 17);
    return QIcon(swatch);
}

const CursorResource* cursorResource(int number) {
    for (const CursorResource& cursor : kCursors) {
        if (cursor.Number == number) {
            return &cursor;
        }
    }
    return nullptr;
}

std::map<int, QCursor> loadScreenCursors() {
    ensureResources();
    std::map<int, QCursor> cursors;
    for (const CursorResource& cursor : kCursors) {
        const QPixmap picture =
            QIcon(QStringLiteral(":/cursors/%1.svg").arg(QLatin1String(cursor.File)))
                .pixmap(32, 32);
        if (picture.isNull()) {
            cursors.emplace(cursor.Number, QCursor(fallbackShape(cursor.Number)));
        } else {
            cursors.emplace(cursor.Number, QCursor(picture, cursor.HotX, cursor.HotY));
        }
    }
    return cursors;
}
