// The measuring and drawing tools of an image document, driven with real pointer events on the
// picture control of a document in the real main window.
#include <QFrame>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include "documents/FormLineColor.h"
#include "engine/picture/draw.h"
#include "kit/Resources.h"
#include "ui_fixture.h"

namespace {

using velmora::DrawPen;
using velmora::PixelFormat;
using velmora::test::pictureFromText;
using velmora::test::textFromPicture;
using Rows = std::vector<std::string>;

constexpr std::int32_t kRedValue = 0x0000FF;  // Windows colour values 0x00BBGGRR
constexpr std::int32_t kWhiteValue = 0xFFFFFF;

Rows blank(int width, int height) {
    return Rows(height, std::string(width, '.'));
}

class Tools : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        form->settings().CurrentTariration.Name = "Миллиметр";
        form->settings().CurrentTariration.XValue = 1;
        form->settings().CurrentTariration.XRate = 1;
    }

    QString number(const char* text) const {
        return QString::fromUtf8(text).replace(',', QLatin1Char(form->decimalSeparator()));
    }

    void choose(const char* tool) { control(tool)->trigger(); }

    static void pressAt(TMDIChild* document, QPoint at) {
        QTest::mousePress(document->Image, Qt::LeftButton, {}, at);
    }
    static void releaseAt(TMDIChild* document, QPoint at) {
        QTest::mouseRelease(document->Image, Qt::LeftButton, {}, at);
    }
    // QTest's own move carries no buttons; a drag needs the left one held.
    static void moveTo(TMDIChild* document, QPoint at, Qt::MouseButtons held = Qt::LeftButton) {
        QMouseEvent event(QEvent::MouseMove, QPointF(at), document->Image->mapToGlobal(QPointF(at)),
                          Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(document->Image, &event);
    }
    static void drag(TMDIChild* document, QPoint from, const std::vector<QPoint>& moves,
                     QPoint to) {
        pressAt(document, from);
        for (QPoint at : moves) {
            moveTo(document, at);
        }
        releaseAt(document, to);
    }
};

TEST_F(Tools, LineMeasurementShowsARubberLineAndReportsTheLength) {
    TMDIChild* document = newDocument(blank(20, 20));
    const velmora::Picture original = document->picture();
    choose("MeasureLineTB");
    // A drag that did not start on this picture has no press picture to go back to.
    moveTo(document, {12, 12});
    releaseAt(document, {12, 12});
    EXPECT_EQ(document->picture(), original);
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_EQ(document->Image->cursor().shape(), Qt::CrossCursor);

    pressAt(document, {10, 10});
    moveTo(document, {12, 12});
    // The rubber line inverts the white pixels it covers.
    velmora::Picture expected = original;
    velmora::drawLine(expected, 10, 10, 12, 12, DrawPen{velmora::kBlack, 1});
    EXPECT_EQ(textFromPicture(document->picture()), textFromPicture(expected));
    moveTo(document, {5, 12});
    expected = original;
    velmora::drawLine(expected, 10, 10, 5, 12, DrawPen{velmora::kBlack, 1});
    EXPECT_EQ(textFromPicture(document->picture()),
              textFromPicture(expected));  // the earlier rubber line is gone

    releaseAt(document, {13, 14});
    EXPECT_EQ(prompts.messages, QStringList{number("Длина линии 5,00 мм.")});
    EXPECT_EQ(document->picture(), original);
    EXPECT_FALSE(control("MeasureLineTB")->isChecked());
    EXPECT_EQ(document->Image->cursor().shape(), Qt::ArrowCursor);

    // The calibration scales the length; a rate with no unit leaves a blank before the stop.
    form->settings().CurrentTariration.XValue = 0.5f;
    form->settings().CurrentTariration.XRate = 123;
    choose("MeasureLineMenuItem");
    EXPECT_TRUE(control("MeasureLineTB")->isChecked());
    drag(document, {1, 1}, {}, {7, 9});
    EXPECT_EQ(prompts.messages.last(), number("Длина линии 5,00 ."));

    // Under the default calibration the length says it is no calibrated one.
    form->settings().CurrentTariration = velmora::TTariration{};
    choose("MeasureLineMenuItem");
    drag(document, {1, 1}, {}, {7, 9});
    EXPECT_EQ(prompts.messages.last(), number("Длина линии 2,91 мм (калибровка по умолчанию)."));
}

TEST_F(Tools, PathMeasurementAddsTheMovesOnly) {
    TMDIChild* document = newDocument(blank(30, 30));
    const velmora::Picture original = document->picture();

    choose("MeasurePathTB");
    drag(document, {4, 4}, {}, {4, 4});
    EXPECT_EQ(prompts.messages.last(), number("Длина пути 0,00 мм."));
    EXPECT_FALSE(control("MeasurePathTB")->isChecked());

    choose("MeasurePathTB");
    pressAt(document, {1, 1});  // QTest would take (0, 0) for the centre
    moveTo(document, {4, 5});
    moveTo(document, {4, 11});
    moveTo(document, {20, 20}, Qt::NoButton);  // not dragging: neither drawn nor counted
    // The path grows on the picture.
    velmora::Picture expected = original;
    velmora::drawLine(expected, 1, 1, 4, 5, DrawPen{});
    velmora::drawLine(expected, 4, 5, 4, 11, DrawPen{velmora::kBlack, 1, velmora::PenMode::Invert});
    EXPECT_EQ(textFromPicture(document->picture()), textFromPicture(expected));
    // The stretch from the last move to the release does not count.
    releaseAt(document, {25, 25});
    EXPECT_EQ(prompts.messages.last(), number("Длина пути 11,00 мм."));
    EXPECT_EQ(document->picture(), original);
}

TEST_F(Tools, AngleMeasurementTakesThreePresses) {
    struct Case {
        QPoint vertex, first, second;
        const char* message;
    };
    const Case cases[] = {
        // QTest would take (0, 0) for the centre, so the corner is moved to (1, 1).
        {{1, 1}, {11, 1}, {1, 11}, "Угол равен 90,05 градусов."},  // pi taken as 3.14
        {{1, 1}, {11, 1}, {11, 1}, "Угол равен 0,00 градусов."},   // quotient exactly 1
        {{2, 2}, {8, 2}, {2, 2}, "Угол равен 0,00 градусов."},     // second side of length 0
        {{5, 5}, {5, 5}, {9, 1}, "Угол равен 0,00 градусов."},     // first side of length 0
        {{5, 5}, {0, 5}, {10, 5}, "Угол равен 180,09 градусов."},  // a straight angle
    };
    TMDIChild* document = newDocument(blank(13, 13));
    const velmora::Picture original = document->picture();
    for (const Case& c : cases) {
        prompts.messages.clear();
        choose("MeasureAngleTB");
        press(document, c.vertex);
        EXPECT_EQ(document->AngleStep, 1);
        // Between the presses a thin black side follows the pointer, button held or not.
        moveTo(document, {12, 12}, Qt::NoButton);
        velmora::Picture expected = original;
        velmora::drawLine(expected, c.vertex.x(), c.vertex.y(), 12, 12, DrawPen{});
        EXPECT_EQ(textFromPicture(document->picture()), textFromPicture(expected));

        press(document, c.first);
        expected = original;
        velmora::drawLine(expected, c.vertex.x(), c.vertex.y(), c.first.x(), c.first.y(),
                          DrawPen{});
        EXPECT_EQ(textFromPicture(document->picture()), textFromPicture(expected));
        EXPECT_TRUE(prompts.messages.isEmpty());

        press(document, c.second);
        EXPECT_EQ(prompts.messages, QStringList{number(c.message)}) << c.message;
        EXPECT_EQ(document->picture(), original);
        EXPECT_EQ(document->AngleStep, 0);
        EXPECT_FALSE(control("MeasureAngleTB")->isChecked());
    }
}

TEST_F(Tools, CropOpensTheRectangleAsANewModifiedDocument) {
    velmora::Picture source(60, 50, PixelFormat::pf32bit);
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 60; ++x) {
            source.setPixel32(x, y, velmora::makeRgb(x * 4, y * 5, 7));
        }
    }
    TMDIChild* document = form->NewImageDocument(source, form->NonameCaption(), false);
    QApplication::processEvents();
    choose("TBCrop");

    pressAt(document, {50, 40});
    moveTo(document, {30, 30});
    velmora::Picture framed = source;
    velmora::drawDottedRectangle(framed, 30, 30, 50, 40);
    EXPECT_EQ(document->picture(), framed);
    releaseAt(document, {10, 20});
    QApplication::processEvents();

    EXPECT_EQ(document->picture(), source);
    EXPECT_FALSE(document->Modified);  // the source only lent its pixels
    EXPECT_EQ(document->UndoCount, 0);
    EXPECT_FALSE(control("TBCrop")->isChecked());

    TMDIChild* cropped = form->CurrentImage;
    ASSERT_NE(cropped, document);
    ASSERT_NE(cropped, nullptr);
    EXPECT_EQ(cropped->windowTitle(), QStringLiteral("NONAME0"));
    EXPECT_TRUE(cropped->Modified);
    ASSERT_EQ(cropped->picture().width(), 40);
    ASSERT_EQ(cropped->picture().height(), 20);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            ASSERT_EQ(cropped->picture().pixel32(x, y), source.pixel32(x + 10, y + 20))
                << x << "," << y;
        }
    }
    EXPECT_EQ(cropped->Image->size(), QSize(40, 20));
}

TEST_F(Tools, LineEllipseAndPenLeaveExactlyTheirStrokes) {
    form->settings().Parameters.Color = kRedValue;
    form->settings().Parameters.PenWidth = 2;
    const DrawPen pen{velmora::makeRgb(255, 0, 0), 2};
    using Shape = void (*)(velmora::Picture&, int, int, int, int, const DrawPen&);
    struct Case {
        const char* tool;
        Shape shape;
    };
    for (const Case& c :
         {Case{"TBLine", velmora::drawLine}, Case{"TBEllipse", velmora::drawEllipse}}) {
        TMDIChild* document = newDocument(blank(30, 30));
        const velmora::Picture original = document->picture();
        choose(c.tool);
        pressAt(document, {2, 3});
        moveTo(document, {10, 10});
        moveTo(document, {20, 5});
        velmora::Picture expected = original;
        c.shape(expected, 2, 3, 20, 5, pen);
        EXPECT_EQ(document->picture(), expected) << c.tool << " while dragging";
        // Released away from the last move: only the final shape stays.
        releaseAt(document, {25, 20});
        expected = original;
        c.shape(expected, 2, 3, 25, 20, pen);
        EXPECT_EQ(document->picture(), expected) << c.tool;
        EXPECT_TRUE(control(c.tool)->isChecked());  // stays chosen for the next shape
    }

    // The pen keeps every stroke; on a binary picture red is drawn black.
    TMDIChild* binary = newDocument(blank(12, 12), PixelFormat::pf1bit);
    choose("TBPen");
    EXPECT_EQ(binary->Image->cursor().pixmap().toImage(),
              form->screenCursor(crPen).pixmap().toImage());
    drag(binary, {1, 1}, {{5, 1}, {5, 6}}, {5, 6});
    velmora::Picture expected = pictureFromText(blank(12, 12));
    velmora::drawLine(expected, 1, 1, 5, 1, DrawPen{velmora::kBlack, 2});
    velmora::drawLine(expected, 5, 1, 5, 6, DrawPen{velmora::kBlack, 2});
    EXPECT_EQ(textFromPicture(binary->picture()), textFromPicture(expected));
}

TEST_F(Tools, FloodFillIsBoundedByTheLineColourInEveryFormat) {
    const Rows start = {
        "........", ".####...", ".#..#...", ".####.#.", "........",
    };
    const Rows filled = {
        "........", ".####...", ".####...", ".####.#.", "........",
    };
    form->settings().Parameters.Color = 0;
    for (PixelFormat format : {PixelFormat::pf1bit, PixelFormat::pf8bit, PixelFormat::pf32bit}) {
        TMDIChild* document = newDocument(start, format);
        const auto palette = document->picture().palette();
        choose("MenuItemFill");  // the button would release itself on a second click
        press(document, {2, 2});
        EXPECT_EQ(textFromPicture(document->picture()), filled) << velmora::formatName(format);
        EXPECT_EQ(document->picture().format(), format);
        EXPECT_EQ(document->picture().palette(), palette);  // a grey palette stays grey
    }
    // Filling with white from outside the box whitens everything the box does not enclose.
    form->settings().Parameters.Color = kWhiteValue;
    TMDIChild* document = newDocument(start, PixelFormat::pf32bit);
    choose("MenuItemFill");
    press(document, {6, 3});
    EXPECT_EQ(textFromPicture(document->picture()), (Rows{
                                                        "........",
                                                        ".####...",
                                                        ".#..#...",
                                                        ".####...",
                                                        "........",
                                                    }));
}

TEST_F(Tools, ZoomToolsScaleTheControlAndAnyChoiceReturnsToActualSize) {
    TMDIChild* document = newDocument(blank(101, 20));
    choose("TBMagnifyPlus");
    EXPECT_EQ(document->Image->cursor().pixmap().toImage(),
              form->screenCursor(crMagnifyPlus).pixmap().toImage());
    press(document);
    press(document);
    EXPECT_FLOAT_EQ(document->Zoom, 4.0f);
    EXPECT_EQ(document->Image->size(), QSize(404, 80));
    // Choosing a tool would start again at zoom 1, so the zoom-out button is pressed directly.
    control("TBMagnifyMenus")->setChecked(true);
    EXPECT_FALSE(control("TBMagnifyPlus")->isChecked());
    press(document);
    EXPECT_FLOAT_EQ(document->Zoom, 2.0f);
    EXPECT_EQ(document->Image->size(), QSize(202, 40));
    EXPECT_TRUE(document->Image->stretch());
    // Picture pixels are window positions divided by the zoom: a pen stroke lands at half.
    form->settings().Parameters.PenWidth = 1;
    form->settings().Parameters.Color = 0;
    control("TBPen")->setChecked(true);
    drag(document, {40, 10}, {{40, 10}, {46, 10}}, {46, 10});
    EXPECT_EQ(textFromPicture(document->picture())[5].substr(19, 6), ".####.");

    choose("TBMagnifyActualSize");
    EXPECT_FLOAT_EQ(document->Zoom, 1.0f);
    EXPECT_EQ(document->Image->size(), QSize(101, 20));
    choose("TBMagnifyMenus");
    press(document);
    EXPECT_FLOAT_EQ(document->Zoom, 0.5f);
    EXPECT_EQ(document->Image->size(), QSize(50, 10));
    control("TBMagnifyActualSize")->setChecked(true);
    press(document);
    EXPECT_FLOAT_EQ(document->Zoom, 1.0f);
    EXPECT_EQ(document->Image->size(), QSize(101, 20));

    for (const char* tool : {"MenuItemLine", "MeasureAngleMenuItem", "TBCrop"}) {
        control("TBMagnifyPlus")->setChecked(true);
        press(document);
        ASSERT_FLOAT_EQ(document->Zoom, 2.0f);
        choose(tool);
        EXPECT_FLOAT_EQ(document->Zoom, 1.0f) << tool;
        EXPECT_EQ(document->Image->size(), QSize(101, 20)) << tool;
        EXPECT_FALSE(document->Image->stretch()) << tool;
    }
}

TEST_F(Tools, OnlyAGestureThatChangesPixelsTakesAnUndoStepAndMarksTheDocumentModified) {
    form->settings().Parameters.Color = 0;
    struct Case {
        const char* tool;  // "" for none
        std::vector<QPoint> presses;
        std::vector<QPoint> moves;  // with the left button held, after the first press
        bool changes;
    };
    const Case cases[] = {
        {"", {{2, 2}}, {}, false},
        {"", {{2, 2}}, {{4, 4}}, false},
        {"TBMagnifyPlus", {{2, 2}}, {}, false},
        {"TBMagnifyActualSize", {{2, 2}}, {}, false},
        {"MeasureLineTB", {{1, 1}}, {{5, 5}}, false},
        {"MeasurePathTB", {{1, 1}}, {{5, 1}, {5, 5}}, false},
        {"MeasureAngleTB", {{1, 1}, {6, 1}, {1, 6}}, {}, false},
        {"TBPen", {{2, 2}}, {}, false},  // a click with the pen draws nothing
        {"TBPen", {{1, 1}}, {{5, 5}}, true},
        {"TBLine", {{1, 1}}, {{5, 3}}, true},
        {"TBEllipse", {{1, 1}}, {{5, 5}}, true},
        {"TBFill", {{2, 2}}, {}, true},
        {"TBFill", {{7, 7}}, {}, false},  // inside black already: nothing to fill
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + (c.moves.empty() ? " click" : " drag"));
        Rows rows = blank(8, 8);
        rows[7][7] = '#';
        TMDIChild* document = newDocument(rows);
        const velmora::Picture original = document->picture();
        if (*c.tool) {
            control(c.tool)->setChecked(true);
        }
        pressAt(document, c.presses[0]);
        for (QPoint at : c.moves) {
            moveTo(document, at);
        }
        releaseAt(document, c.moves.empty() ? c.presses[0] : c.moves.back());
        for (std::size_t k = 1; k < c.presses.size(); ++k) {
            press(document, c.presses[k]);
        }
        if (*c.tool) {
            control(c.tool)->setChecked(false);
        }
        EXPECT_EQ(document->picture() != original, c.changes);
        EXPECT_EQ(document->Modified, c.changes);
        EXPECT_EQ(document->UndoCount, c.changes ? 1 : 0);
        EXPECT_EQ(control("TBRollback")->isEnabled(), c.changes);
        EXPECT_EQ(control("SaveTB")->isEnabled(), c.changes);  // at once, no window switch
        if (c.changes) {
            control("TBRollback")->trigger();
            EXPECT_EQ(document->picture(), original);
        }
    }
}

TEST_F(Tools, LineColourAndWidthCommands) {
    // SBLineColor: the colour dialog, and the glyph repainted after OK and after Cancel.
    prompts.colorAnswers.push_back(QColor(0, 200, 0));
    control("SBLineColor")->trigger();
    EXPECT_EQ(form->settings().Parameters.Color, 0x00C800);
    prompts.colorAnswers.push_back(std::nullopt);
    control("SBLineColor")->trigger();
    EXPECT_EQ(form->settings().Parameters.Color, 0x00C800);
    const QImage glyph = control("SBLineColor")->icon().pixmap(16, 16).toImage();
    EXPECT_EQ(glyph.pixelColor(5, 12), QColor(0, 200, 0));
    EXPECT_EQ(glyph.pixelColor(0, 9), QColor(Qt::black));
    EXPECT_EQ(glyph.pixelColor(5, 4).alpha(), 0);

    // The width menu.
    control("MILine3")->trigger();
    EXPECT_EQ(form->settings().Parameters.PenWidth, 3);
    EXPECT_EQ(control("TBTWin")->icon().pixmap(24, 24).toImage(),
              penWidthIcon(42).pixmap(24, 24).toImage());

    // Its items draw themselves: a black line as thick as the width, on light blue under the
    // pointer.
    QMenu* menu = control("TBTWin")->menu();
    ASSERT_NE(menu, nullptr);
    menu->popup(QPoint(0, 0));
    QApplication::processEvents();
    menu->setActiveAction(control("MILine4"));
    const QImage shot = menu->grab().toImage();
    menu->hide();
    for (int width = 1; width <= 5; ++width) {
        const QRect area = menu->actionGeometry(
            control(QStringLiteral("MILine%1").arg(width).toLatin1().constData()));
        const int x = area.center().x();
        // The run of black rows through the middle of the item; the frame of the highlighted
        // item is black too but lies apart from it.
        const int middle = area.top() + (area.bottom() - area.top()) / 2;
        auto isBlack = [&](int y) { return shot.pixelColor(x, y) == QColor(Qt::black); };
        int top = middle;
        int bottom = middle;
        while (top > area.top() && isBlack(top - 1)) {
            --top;
        }
        while (bottom < area.bottom() && isBlack(bottom + 1)) {
            ++bottom;
        }
        const int black = isBlack(middle) ? bottom - top + 1 : 0;
        EXPECT_EQ(black, width) << "item " << width;
        EXPECT_EQ(shot.pixelColor(x, area.top() + 3) == QColor(0x75, 0xBA, 0xFF), width == 4)
            << "item " << width;
    }
}

TEST_F(Tools, LineColourWindowOffersBlackAndWhiteForABinaryDocument) {
    TLineColorForm* window = form->LineColorForm;
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible());
    // Without an active document "Изменить" does nothing.
    control("MenuItemCWin")->trigger();
    EXPECT_TRUE(window->isVisible());
    window->ChangeButton->click();

    form->settings().Parameters.Color = kWhiteValue;
    newDocument({"#."}, PixelFormat::pf1bit);
    control("MenuItemCWin")->trigger();  // hides
    EXPECT_FALSE(window->isVisible());
    control("MenuItemCWin")->trigger();
    EXPECT_EQ(window->ChosenColor, kWhiteValue);
    bool offered = false;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TBinaryLineColorForm*>(modal);
        ASSERT_NE(dialog, nullptr);
        offered = true;
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Цвет"));
        EXPECT_TRUE(dialog->WhiteSB->isChecked());
        dialog->BlackSB->click();
        EXPECT_FALSE(dialog->WhiteSB->isChecked());
        dialog->OKButton->click();
    });
    window->ChangeButton->click();
    EXPECT_TRUE(offered);
    EXPECT_EQ(form->settings().Parameters.Color, 0);
    EXPECT_EQ(window->shownColor(), 0);

    // "Отменить" keeps the colour.
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TBinaryLineColorForm*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->WhiteSB->click();
        dialog->CancelButton->click();
    });
    window->ChangeButton->click();
    EXPECT_EQ(form->settings().Parameters.Color, 0);

    // A colour document gets the colour dialog instead.
    newDocument({"#."}, PixelFormat::pf32bit);
    prompts.colorAnswers.push_back(QColor(255, 0, 0));
    window->ChangeButton->click();
    EXPECT_EQ(form->settings().Parameters.Color, kRedValue);
    EXPECT_EQ(window->shownColor(), kRedValue);

    // Closed some other way, the window only hides, and the command shows it again.
    window->close();
    EXPECT_FALSE(window->isVisible());
    control("MenuItemCWin")->trigger();
    EXPECT_TRUE(window->isVisible());
}

}  // namespace
