// The tool commands and the line-width menu that draws its items as the widths they stand for.
#include "documents/ToolCommands.h"

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "documents/ChildWin.h"
#include "documents/FormLineColor.h"
#include "kit/CommandGuard.h"
#include "kit/Prompts.h"
#include "kit/Resources.h"

namespace {

// The pen-width menu draws its items itself: each item is a framed bar, highlighted in light
// blue under the pointer, with a black line as thick as the width it stands for.
class TLineWidthMenu : public QMenu {
public:
    using QMenu::QMenu;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor face = palette().color(QPalette::Button);
        painter.fillRect(rect(), face);
        const QList<QAction*> items = actions();
        for (int i = 0; i < items.size(); ++i) {
            const QRect area = actionGeometry(items[i]);
            const bool highlighted = items[i] == activeAction();
            // 0xFFBA75 as a Windows colour: blue FF, green BA, red 75.
            const QColor fill = highlighted ? QColor(0x75, 0xBA, 0xFF) : face;
            painter.setPen(QPen(highlighted ? QColor(Qt::black) : face, 2));
            painter.setBrush(fill);
            const int top = i == 0 ? area.top() + 1 : area.top();
            painter.drawRect(QRect(QPoint(area.left() + 1, top), area.bottomRight()));
            const int width = i + 1;
            painter.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::FlatCap));
            const int middle = area.top() + (area.bottom() - area.top()) / 2;
            painter.drawLine(area.left(), middle, area.right(), middle);
        }
    }
};

}  // namespace

ToolCommands::ToolCommands(ToolCommandsHost& host, QWidget* frame)
    : QObject(frame), Host(host), Frame(frame) {
    struct Tool {
        const char* Button;
        const char* MenuItem;
        int Cursor;  // a registered cursor, or one of the two below
    };
    constexpr int kArrow = -1;
    constexpr int kCross = -2;
    const Tool tools[] = {
        {"MeasureLineTB", "MeasureLineMenuItem", kCross},
        {"MeasurePathTB", "MeasurePathMenuItem", kCross},
        {"MeasureAngleTB", "MeasureAngleMenuItem", crMeasureAngle},
        {"TBCrop", "MenuItemCrop", kArrow},
        {"TBPen", "MenuItemPen", crPen},
        {"TBLine", "MenuItemLine", kCross},
        {"TBEllipse", "MenuItemEllipse", kCross},
        {"TBFill", "MenuItemFill", crFill},
        {"TBMagnifyPlus", "MenuItemMagnifyPlus", crMagnifyPlus},
        {"TBMagnifyMenus", "MenuItemMagnifyMenus", crMagnifyMenus},
        {"TBMagnifyActualSize", "MenuItemMagnifyActualSize", crMagnifyActualSize},
    };
    for (const Tool& tool : tools) {
        const QCursor cursor = tool.Cursor == kArrow   ? QCursor(Qt::ArrowCursor)
                               : tool.Cursor == kCross ? QCursor(Qt::CrossCursor)
                                                       : Host.screenCursor(tool.Cursor);
        const char* button = tool.Button;
        connectCommand(Host.control(QLatin1String(tool.MenuItem)), Host.prompts(), Frame,
                       [this, button, cursor] { ChooseTool(button, cursor); });
        // A click on the pressed button of the drawing bar releases it: no tool is chosen then.
        connect(Host.control(QLatin1String(button)), &QAction::triggered, this,
                [this, button, cursor] {
                    // Read back rather than taken from the signal: an exclusive group presses
                    // its button again after the click's toggle.
                    if (!Host.control(QLatin1String(button))->isChecked()) {
                        if (TMDIChild* document = Host.currentImage()) {
                            document->setDocumentCursor(QCursor());
                        }
                        return;
                    }
                    runCommand(Host.prompts(), Frame, [&] { ChooseTool(button, cursor); });
                });
    }

    connectCommand(Host.control(QStringLiteral("SBLineColor")), Host.prompts(), Frame,
                   [this] { SBLineColorClick(); });
    LineColorForm = new TLineColorForm(
        {[this]() -> std::int32_t& { return Host.settings().Parameters.Color; }, &Host.prompts(),
         [this] { return Host.currentImage() != nullptr; },
         [this] {
             TMDIChild* document = Host.currentImage();
             return document && document->picture().format() == velmora::PixelFormat::pf1bit;
         }},
        Frame);
    connect(Host.control(QStringLiteral("MenuItemCWin")), &QAction::triggered, this,
            [this] { LineColorForm->setVisible(!LineColorForm->isVisible()); });

    CreateLineWidthMenu();
    ShowPenWidth();
    ShowLineColor();
}

void ToolCommands::CreateLineWidthMenu() {
    // The width menu is replaced by one that draws its items as the widths they stand for.
    QAction* lineWidth = Host.control(QStringLiteral("TBTWin"));
    QMenu* plain = lineWidth->menu();
    auto* widths = new TLineWidthMenu(Frame);
    widths->setObjectName(QStringLiteral("LineWidthMenu"));
    for (int width = 1; width <= 5; ++width) {
        QAction* item = Host.control(QStringLiteral("MILine%1").arg(width));
        widths->addAction(item);
        connect(item, &QAction::triggered, this, [this, width] {
            Host.settings().Parameters.PenWidth = width;
            ShowPenWidth();
        });
    }
    lineWidth->setMenu(widths);
    if (plain) {
        plain->deleteLater();
    }
}

void ToolCommands::ShowPenWidth() {
    // The width drawn with, not the stored number: a hand-edited width outside 1..5 would have
    // no picture, and the button would show its caption instead.
    Host.control(QStringLiteral("TBTWin"))->setIcon(penWidthIcon(penWidth() + 39));
}

void ToolCommands::ShowLineColor() {
    const std::int32_t color = Host.settings().Parameters.Color;
    Host.control(QStringLiteral("SBLineColor"))->setIcon(lineColorGlyph(color));
    Host.control(QStringLiteral("MenuItemCWin"))->setIcon(colorSwatchIcon(color));
}

void ToolCommands::ChooseTool(const char* button, const QCursor& cursor) {
    if (TMDIChild* document = Host.currentImage()) {
        Host.SetCommandState(document->State, document->Modified);
        document->setDocumentCursor(cursor);
    }
    Host.control(QLatin1String(button))->setChecked(true);
}

void ToolCommands::SBLineColorClick() {
    std::int32_t& color = Host.settings().Parameters.Color;
    const std::optional<QColor> chosen =
        Host.prompts().chooseColor(Frame, colorOfWindowsValue(color));
    if (chosen) {
        color = static_cast<std::int32_t>(static_cast<std::uint32_t>(chosen->red()) |
                                          (static_cast<std::uint32_t>(chosen->green()) << 8) |
                                          (static_cast<std::uint32_t>(chosen->blue()) << 16));
    }
    ShowLineColor();
}

bool ToolCommands::toolPressed(const char* button) const {
    const QAction* action = Host.control(QLatin1String(button));
    return action && action->isChecked();
}

void ToolCommands::releaseTool(const char* button) {
    Host.control(QLatin1String(button))->setChecked(false);
}

std::int32_t ToolCommands::lineColor() const {
    return Host.settings().Parameters.Color;
}

int ToolCommands::penWidth() const {
    // The menu offers 1 to 5; a width read from a hand-edited settings file is held to that, so
    // that a stray number cannot make every stroke cover the whole picture.
    return std::clamp(Host.settings().Parameters.PenWidth, 1, 5);
}

void ToolCommands::recordCropStep(int sx, int x, int sy, int y) {
    Host.RecordStep(QStringLiteral("Crop"), {{QStringLiteral("SX"), QString::number(sx)},
                                             {QStringLiteral("X"), QString::number(x)},
                                             {QStringLiteral("SY"), QString::number(sy)},
                                             {QStringLiteral("Y"), QString::number(y)}});
}
