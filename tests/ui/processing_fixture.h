// Helpers for the tests of the processing dialogs: grey pictures, the dialog of a command run to
// its end, and the scheme steps the dialogs record.
#pragma once

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <random>
#include <vector>

#include "processing/ProcessingHost.h"
#include "ui_fixture.h"

// A pf32bit picture of grey levels, one vector per row.
inline velmora::Picture greyPicture(const std::vector<std::vector<int>>& rows) {
    velmora::Picture picture(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()),
                             velmora::PixelFormat::pf32bit);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const int v = rows[y][x];
            picture.setPixel32(x, y, velmora::makeRgb(v, v, v));
        }
    }
    return picture;
}

// A picture of random bytes (reserved bytes of pf32bit pixels included), wide enough for the
// vector paths and their row tails.
inline velmora::Picture noisePicture(int width, int height, velmora::PixelFormat format,
                                     unsigned seed = 5) {
    velmora::Picture picture(width, height, format);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::size_t i = 0; i < picture.byteCount(); ++i) {
        picture.bits()[i] = static_cast<std::uint8_t>(byte(random));
    }
    return picture;
}

struct RecordedStep {
    QString method;
    SchemeValues values;
};

inline void PrintTo(const RecordedStep& step, std::ostream* out) {
    *out << step.method.toStdString() << " {";
    for (const auto& [key, value] : step.values) {
        *out << ' ' << key.toStdString() << '=' << value.toStdString();
    }
    *out << " }";
}

inline bool operator==(const RecordedStep& a, const RecordedStep& b) {
    return a.method == b.method && a.values == b.values;
}

class ProcessingTest : public UiTest {
protected:
    // Turns recording on with a recorder that keeps the steps here.
    void record() {
        form->Recording = true;
        form->StepRecorder = [this](const QString& method, const SchemeValues& values) {
            steps.push_back({method, values});
        };
    }

    // Triggers the command and runs `body` in its dialog. The dialog is closed afterwards if the
    // body left it open (a failed assertion returns early), so a failing test never hangs.
    template <typename Dialog>
    void inDialog(const char* command, const std::function<void(Dialog*)>& body) {
        bool ran = false;
        whenModal([&](QWidget* modal) {
            ran = true;
            auto* dialog = qobject_cast<Dialog*>(modal);
            EXPECT_NE(dialog, nullptr) << modal->metaObject()->className();
            if (dialog) {
                body(dialog);
            }
            if (auto* open = qobject_cast<QDialog*>(modal); open && open->isVisible()) {
                open->done(QDialog::Rejected);
            }
        });
        control(command)->trigger();
        settle();
        EXPECT_TRUE(ran) << command;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the wait cursor is gone
    }

    int documentCount() const { return static_cast<int>(form->mdiArea()->subWindowList().size()); }
    TMDIChild* lastDocument() const {
        const auto windows = form->mdiArea()->subWindowList(QMdiArea::CreationOrder);
        return windows.isEmpty() ? nullptr : static_cast<TMDIChild*>(windows.last());
    }

    std::vector<RecordedStep> steps;
};
