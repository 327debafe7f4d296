// A real main window in a temporary working directory, with scripted prompts, for the front-end
// tests. The working directory is also the process's current one, so relative names (the
// "NONAME" captions) never reach the checkout.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "app/Main.h"
#include "documents/ChildWin.h"
#include "scripted_prompts.h"
#include "text_picture.h"

// Readable failures for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// A file's bytes, to compare a file before and after.
inline std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// `count` separate 3 x 3 squares on a 5-pixel pitch, ten to a row: 9 pixels each, 4-separated.
inline std::vector<std::string> squares(int count) {
    const int rows = (count + 9) / 10;
    std::vector<std::string> picture(static_cast<std::size_t>(rows * 5), std::string(50, '.'));
    for (int k = 0; k < count; ++k) {
        const int top = (k / 10) * 5 + 1;
        const int left = (k % 10) * 5 + 1;
        for (int y = top; y < top + 3; ++y) {
            for (int x = left; x < left + 3; ++x) {
                picture[y][x] = '#';
            }
        }
    }
    return picture;
}

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        previousDir = QDir::currentPath();
        QDir::setCurrent(dir.path());
        form = std::make_unique<TMainForm>(prompts, work());
        form->resize(1200, 900);
        form->show();
        QApplication::processEvents();
    }

    void TearDown() override {
        form.reset();
        QApplication::processEvents();
        QDir::setCurrent(previousDir);
    }

    std::filesystem::path work() const { return dir.path().toStdString(); }
    QString file(const QString& name) const { return dir.filePath(name); }

    QAction* control(const char* name) const {
        QAction* action = form->findChild<QAction*>(QLatin1String(name));
        EXPECT_NE(action, nullptr) << name;
        return action;
    }

    TMDIChild* newDocument(const std::vector<std::string>& rows,
                           velmora::PixelFormat format = velmora::PixelFormat::pf32bit,
                           bool modified = false) {
        TMDIChild* document = form->NewImageDocument(velmora::test::pictureFromText(rows, format),
                                                     form->NonameCaption(), modified);
        QApplication::processEvents();
        return document;
    }

    // Lets queued work run, closed windows included: they are deleted later, not at close.
    static void settle() {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Clicks the picture control as the user would.
    static void press(TMDIChild* document, QPoint at = {1, 1}) {
        QTest::mousePress(document->Image, Qt::LeftButton, {}, at);
        QTest::mouseRelease(document->Image, Qt::LeftButton, {}, at);
    }

    // A pen stroke from `from` to `to` in the line colour, as the user draws it: press, a move
    // with the left button held, release. The pen is put down again afterwards.
    void stroke(TMDIChild* document, QPoint from, QPoint to) {
        QAction* pen = control("TBPen");
        pen->setChecked(true);
        QTest::mousePress(document->Image, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), document->Image->mapToGlobal(QPointF(to)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(document->Image, &move);
        QTest::mouseRelease(document->Image, Qt::LeftButton, {}, to);
        pen->setChecked(false);
    }

    // Runs `body` on the next modal dialog once it is shown; the caller then opens it.
    static void whenModal(std::function<void(QWidget*)> body) {
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, body] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                timer->stop();
                timer->deleteLater();
                body(modal);
            }
        });
        timer->start();
    }

    QTemporaryDir dir;
    QString previousDir;
    ScriptedPrompts prompts;
    std::unique_ptr<TMainForm> form;
};
