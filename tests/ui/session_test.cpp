// The program among the system's other parts: termination signals, Qt's Russian catalogue and
// the buttons of the real message boxes.
#include <signal.h>

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

#include "app/QtTranslations.h"
#include "app/SessionEnd.h"
#include "app/SignalWatcher.h"
#include "engine/files/ini_file.h"
#include "measurement/CaptureTable.h"
#include "ui_fixture.h"

namespace {

class Session : public UiTest {};

TEST_F(Session, TerminationSignalsSaveTheSettingsWithoutAsking) {
    struct sigaction before {};
    ::sigaction(SIGTERM, nullptr, &before);
    // A table with a measured frame nobody exported is lost at the end as well.
    newDocument({"#..", "..#"}, velmora::PixelFormat::pf1bit);
    control("AutoMeasureTB")->trigger();
    settle();
    auto* table = qobject_cast<TTableChild*>(form->CurrentTable.data());
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->Unsaved);
    for (const int number : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(number);
        form->settings().Parameters.CaptureWidth = 600 + number;
        TMDIChild* unsaved = newDocument({"#."}, velmora::PixelFormat::pf32bit, true);
        int received = 0;
        QStringList named;
        {
            SignalWatcher watcher({SIGTERM, SIGHUP});
            QObject::connect(&watcher, &SignalWatcher::received, form.get(), [&](int n) {
                received = n;
                named = endSession(*form, n);
            });
            ASSERT_EQ(::raise(number), 0);
            const QDeadlineTimer deadline(5000);
            while (received == 0 && !deadline.hasExpired()) {
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            }
        }
        EXPECT_EQ(received, number);
        EXPECT_EQ(velmora::IniFile(work() / "ZUN.ini").readString("Parameters", "CaptureWidth", ""),
                  std::to_string(600 + number));
        EXPECT_TRUE(prompts.questions.isEmpty());
        EXPECT_TRUE(named.contains(unsaved->windowTitle()));
        EXPECT_TRUE(named.contains(table->windowTitle())) << named.join('|').toStdString();
    }
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);  // the watcher put the old handler back

    // endSession told the application to exit, which every modal dialog after it in this process
    // would obey at once; one turn of the application's loop, ended the same way, clears that.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

TEST_F(Session, QtDialogsSpeakRussian) {
    ASSERT_TRUE(installQtTranslations(*qApp));
    auto* translator = qApp->findChild<QTranslator*>();
    ASSERT_NE(translator, nullptr);
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Открыть"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    {
        QFileDialog dialog(form.get());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.show();
        QStringList texts;
        for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
            texts << button->text();
        }
        EXPECT_TRUE(texts.contains(QStringLiteral("&Открыть"))) << texts.join('|').toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("Отмена"))) << texts.join('|').toStdString();
    }
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

TEST_F(Session, MessageBoxButtonsAreRussian) {
    QtPrompts real;
    struct Case {
        QMessageBox::StandardButton clicked;
        Prompts::Answer answer;
    } cases[] = {{QMessageBox::Yes, Prompts::Answer::Yes},
                 {QMessageBox::No, Prompts::Answer::No},
                 {QMessageBox::Cancel, Prompts::Answer::Cancel}};
    for (const Case& c : cases) {
        QStringList texts;
        whenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            for (auto button : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
                texts << box->button(button)->text();
            }
            box->button(c.clicked)->click();
        });
        EXPECT_EQ(
            real.askYesNoCancel(form.get(), QStringLiteral("NONAME0 не сохранен. Сохранить?")),
            c.answer);
        EXPECT_EQ(texts, QStringList({QStringLiteral("&Да"), QStringLiteral("&Нет"),
                                      QStringLiteral("Отмена")}));
    }
    QString okText;
    whenModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        okText = box->button(QMessageBox::Ok)->text();
        box->button(QMessageBox::Ok)->click();
    });
    real.message(form.get(), QStringLiteral("Уже есть одно окно захвата"));
    EXPECT_EQ(okText, QStringLiteral("OK"));
}

}  // namespace
