// What the user gets from pointer and keys without choosing a command: the status panel under
// the pointer, Ctrl+wheel zoom, Ctrl+Z undo, and the line-width button's picture.
#include <QLabel>
#include <QStatusBar>
#include <QWheelEvent>
#include <fstream>

#include "engine/measurement/tariration.h"
#include "kit/Resources.h"
#include "ui_fixture.h"

namespace {

using velmora::makeRgb;
using velmora::Picture;
using velmora::PixelFormat;

class PointerAndKeys : public UiTest {
protected:
    QString panelText() const {
        const QLabel* panel = form->findChild<QLabel*>(QStringLiteral("PointerPanel"));
        EXPECT_NE(panel, nullptr);
        return panel ? panel->text() : QString();
    }

    static void hover(TMDIChild* document, QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), document->Image->mapToGlobal(QPointF(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(document->Image, &move);
    }

    static void wheel(TMDIChild* document, QPoint at, int delta,
                      Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QWheelEvent event(QPointF(at), document->Image->mapToGlobal(QPointF(at)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(document->Image, &event);
    }

    // A number as the panel writes it, with the locale's separator.
    QString number(const char* text) const {
        return QString::fromLatin1(text).replace(QLatin1Char('.'),
                                                 QLatin1Char(form->decimalSeparator()));
    }
};

TEST_F(PointerAndKeys, StatusPanelShowsPositionInPixelsAndUnitsAndThePixel) {
    velmora::TTariration& calibration = form->settings().CurrentTariration;
    calibration.Name = "Шлиф x400";
    calibration.XValue = 0.25f;
    calibration.XRate = *velmora::RateOfUnitName("мкм");

    Picture binary = velmora::test::pictureFromText({"#...", "...."});
    Picture grey(4, 2, PixelFormat::pf8bit);  // a grey ramp palette
    grey.setIndex(2, 1, 128);
    Picture colour(4, 2, PixelFormat::pf32bit);
    colour.setPixel32(3, 1, makeRgb(200, 100, 50));
    struct Case {
        const char* what;
        const Picture& picture;
        QPoint at;
        const char* units;
        QString value;
    } cases[] = {
        {"binary black", binary, {0, 0}, "0.00; 0.00", QStringLiteral("черный")},
        {"binary white", binary, {3, 1}, "0.75; 0.25", QStringLiteral("белый")},
        {"grey", grey, {2, 1}, "0.50; 0.25", QStringLiteral("уровень серого 128")},
        {"colour", colour, {3, 1}, "0.75; 0.25", QStringLiteral("R 200, G 100, B 50")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMDIChild* document = form->NewImageDocument(c.picture, form->NonameCaption(), false);
        QApplication::processEvents();
        hover(document, c.at);
        EXPECT_EQ(panelText(), QStringLiteral("x = %1, y = %2 пикс. (%3 мкм); %4")
                                   .arg(c.at.x())
                                   .arg(c.at.y())
                                   .arg(number(c.units), c.value));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(document->Image, &leave);
        EXPECT_EQ(panelText(), QString());
    }
    // Without a unit name the numbers stand alone.
    calibration.XRate = 12345.0f;
    TMDIChild* document = form->NewImageDocument(grey, form->NonameCaption(), false);
    hover(document, {2, 1});
    EXPECT_EQ(
        panelText(),
        QStringLiteral("x = 2, y = 1 пикс. (%1); уровень серого 128").arg(number("0.50; 0.25")));

    // Under the default calibration the figures say they are not the picture's own.
    form->settings().CurrentTariration = velmora::TTariration{};
    hover(document, {2, 1});
    EXPECT_EQ(
        panelText(),
        QStringLiteral("x = 2, y = 1 пикс. (%1 мм (калибровка по умолчанию)); уровень серого 128")
            .arg(number("0.58; 0.29")));
}

TEST_F(PointerAndKeys, CtrlWheelZoomsInAndOutAsTheZoomTools) {
    // 101 wide: halving truncates as the zoom-out tool does.
    TMDIChild* document = form->NewImageDocument(Picture(101, 60, PixelFormat::pf32bit),
                                                 form->NonameCaption(), false);
    QApplication::processEvents();
    wheel(document, {10, 10}, 120, Qt::NoModifier);  // a plain wheel only scrolls
    EXPECT_EQ(document->Zoom, 1.0f);

    wheel(document, {10, 10}, 120);
    EXPECT_EQ(document->Zoom, 2.0f);
    EXPECT_EQ(document->Image->size(), QSize(202, 120));
    EXPECT_TRUE(document->Image->stretch());
    wheel(document, {10, 10}, -360);  // three notches at once
    EXPECT_EQ(document->Zoom, 0.25f);
    EXPECT_EQ(document->Image->size(), QSize(25, 15));
    // Zooming is looking, not editing: no undo step, nothing to save.
    EXPECT_EQ(document->UndoCount, 0);
    EXPECT_FALSE(document->Modified);
    // The panel names the picture's pixel under the pointer at this zoom.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 3), document->Image->mapToGlobal(QPointF(5, 3)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(document->Image, &move);
    EXPECT_TRUE(panelText().startsWith(QStringLiteral("x = 20, y = 12 пикс.")));
}

TEST_F(PointerAndKeys, CtrlZUndoes) {
    TMDIChild* document = newDocument({"....", "...."}, PixelFormat::pf32bit);
    const Picture before = document->picture();
    stroke(document, {1, 1}, {3, 1});
    ASSERT_NE(document->picture(), before);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(document->picture(), before);
    EXPECT_EQ(document->UndoCount, 0);
    EXPECT_FALSE(control("MenuItemRollback")->isEnabled());
}

// The picture of the line-width button after a settings file with a width the menu does not
// offer: the width drawn with, as the pen clamps it.
TEST(LineWidthButton, ShowsThePictureOfTheWidthInUse) {
    struct Case {
        const char* stored;
        int shown;
    } cases[] = {{"9", 5}, {"0", 1}, {"-3", 1}, {"thick", 1}, {"3", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        QTemporaryDir dir;
        const std::filesystem::path work = dir.path().toStdString();
        std::ofstream(work / "ZUN.ini") << "[Parameters]\nPenWidth=" << c.stored << "\n";
        ScriptedPrompts prompts;
        TMainForm form(prompts, work);
        const QIcon icon = form.control("TBTWin")->icon();
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.pixmap(24, 24).toImage(),
                  penWidthIcon(39 + c.shown).pixmap(24, 24).toImage());
        EXPECT_EQ(form.penWidth(), c.shown);
    }
}

}  // namespace
