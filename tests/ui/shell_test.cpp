// The frame around the documents: the settings dialog and folder chooser, the file-dialog filter
// translation, the tool-bar pictures and cursors, and the About box.
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>

#include "app/FormConfiguration.h"
#include "kit/Resources.h"
#include "ui_fixture.h"

namespace {

class Shell : public UiTest {
protected:
    // Opens the settings dialog from its menu command and lets `body` work in it.
    void inSettingsDialog(const std::function<void(TConfigurationForm*)>& body) {
        bool ran = false;
        whenModal([&](QWidget* modal) {
            ran = true;
            auto* dialog = qobject_cast<TConfigurationForm*>(modal);
            ASSERT_NE(dialog, nullptr);
            body(dialog);
            if (dialog->isVisible()) {
                dialog->CancelButton->click();
            }
        });
        control("MenuItemConfiguration")->trigger();
        EXPECT_TRUE(ran);
    }

    static QLineEdit* edit(QWidget* dialog, const char* name) {
        return dialog->findChild<QLineEdit*>(QLatin1String(name));
    }
};

TEST_F(Shell, FrameLayout) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral(" Velmora"));
    EXPECT_EQ(form->font().pointSize(), 8);
    QTabWidget* pages = form->pageControl();
    ASSERT_EQ(pages->count(), 3);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("Файл"));
    EXPECT_EQ(pages->tabText(1), QStringLiteral("Изображение"));
    EXPECT_EQ(pages->tabText(2), QStringLiteral("Рисование"));
    EXPECT_EQ(pages->currentIndex(), 1);
    // The third letter of the settings command is a Latin c.
    EXPECT_EQ(control("MenuItemConfiguration")->text(),
              QStringLiteral("На") + QLatin1String("c&") + QStringLiteral("тройки    "));
    const auto panels = form->statusBar()->findChildren<QLabel*>();
    ASSERT_EQ(panels.size(), 4);
    for (QLabel* panel : panels) {
        // The two panels of 50 stay empty; the third shows the pointer's place on a picture, the
        // fourth the calibration every figure is in.
        if (panel->objectName() == QStringLiteral("CalibrationPanel")) {
            EXPECT_EQ(panel->text(), QStringLiteral("Калибровка по умолчанию, 0") +
                                         QLatin1Char(form->decimalSeparator()) +
                                         QStringLiteral("290947 мм/пиксел"));
            continue;
        }
        if (panel->objectName() != QStringLiteral("PointerPanel")) {
            EXPECT_EQ(panel->width(), 50);
        }
        EXPECT_TRUE(panel->text().isEmpty());
    }
}

TEST_F(Shell, EveryToolButtonSaysWhatItDoes) {
    for (QToolBar* bar : form->pageControl()->findChildren<QToolBar*>()) {
        for (QAction* action : bar->actions()) {
            if (action->isSeparator()) {
                continue;
            }
            const QString hint = action->property("hint").toString();
            EXPECT_FALSE(hint.isEmpty()) << action->objectName().toStdString();
            EXPECT_EQ(action->toolTip(), hint) << action->objectName().toStdString();
            EXPECT_FALSE(hint.contains(QLatin1Char('&')) || hint.contains(QStringLiteral("  ")))
                << hint.toStdString();
        }
    }
}

TEST_F(Shell, EveryToolButtonHasAPicture) {
    for (QToolBar* bar : form->pageControl()->findChildren<QToolBar*>()) {
        for (QAction* action : bar->actions()) {
            if (!action->isSeparator()) {
                EXPECT_FALSE(action->icon().pixmap(24, 24).isNull())
                    << action->objectName().toStdString();
            }
        }
    }
    for (int image = 40; image <= 44; ++image) {
        EXPECT_FALSE(penWidthIcon(image).pixmap(24, 24).isNull()) << image;
    }
    EXPECT_TRUE(penWidthIcon(39).isNull());  // a pen width of 0 shows no picture
    EXPECT_EQ(form->screenCursor(crPen).pixmap().isNull(), false);
    for (int number = 20; number <= 26; ++number) {
        ASSERT_NE(cursorResource(number), nullptr) << number;
        EXPECT_FALSE(form->screenCursor(number).pixmap().isNull()) << number;
    }
    EXPECT_STREQ(cursorResource(25)->Name, "MAGNIFYASIZE");
}

TEST_F(Shell, PenWidthAndColourShowTheSettings) {
    form->settings().Parameters.PenWidth = 3;
    form->settings().Parameters.Color = 0x0000FF;  // red as a Windows colour value
    form->ShowPenWidth();
    form->ShowLineColor();
    const QImage swatch = control("SBLineColor")->icon().pixmap(24, 24).toImage();
    EXPECT_EQ(swatch.pixelColor(12, 12), QColor(255, 0, 0));
    EXPECT_EQ(control("TBTWin")->icon().pixmap(24, 24).toImage(),
              penWidthIcon(42).pixmap(24, 24).toImage());
}

TEST_F(Shell, SettingsDialogAppliesAndFileDialogsFollow) {
    form->settings().Parameters.ImagesPath = "/old/images";
    prompts.folderAnswers.push_back(dir.path());
    inSettingsDialog([&](TConfigurationForm* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Настройки программы"));
        EXPECT_EQ(edit(dialog, "HeightEdit")->text(), QStringLiteral("100"));
        EXPECT_EQ(edit(dialog, "ImagesPathEdit")->text(), QStringLiteral("/old/images"));
        dialog->findChild<QPushButton*>(QStringLiteral("ImagesPathButton"))->click();
        edit(dialog, "WidthEdit")->setText(QStringLiteral("640"));
        edit(dialog, "HeightEdit")->setText(QStringLiteral(" 480"));
        edit(dialog, "RDPathEdit")->setText(QStringLiteral("/no/such/folder"));
        dialog->OKButton->click();
        EXPECT_FALSE(dialog->isVisible());
    });
    EXPECT_EQ(prompts.folderStarts, QStringList{QStringLiteral("/old/images")});
    const velmora::TZUNParameters& p = form->settings().Parameters;
    EXPECT_EQ(p.CaptureWidth, 640);
    EXPECT_EQ(p.CaptureHeight, 480);
    EXPECT_EQ(QString::fromStdString(p.ImagesPath), dir.path());
    EXPECT_EQ(p.RDPath, "/no/such/folder");  // stored as typed
    EXPECT_EQ(form->OpenPictureDialog.InitialDir, dir.path());
    EXPECT_EQ(form->SavePictureDialog.InitialDir, dir.path());

    prompts.openAnswers.push_back(std::nullopt);
    control("OpenTB")->trigger();
    EXPECT_EQ(prompts.openRequests.back().InitialDir, dir.path());
}

TEST_F(Shell, SettingsDialogRefusesANonInteger) {
    inSettingsDialog([&](TConfigurationForm* dialog) {
        edit(dialog, "HeightEdit")->setText(QStringLiteral("300"));
        edit(dialog, "WidthEdit")->setText(QStringLiteral("wide"));
        edit(dialog, "ImagesPathEdit")->setText(QStringLiteral("/new"));
        dialog->OKButton->click();
        EXPECT_TRUE(dialog->isVisible());
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_TRUE(prompts.messages[0].contains(QStringLiteral("wide")));
    });
    const velmora::TZUNParameters& p = form->settings().Parameters;
    EXPECT_EQ(p.CaptureHeight, 300);  // converted before the width failed
    EXPECT_EQ(p.CaptureWidth, 100);
    EXPECT_EQ(p.ImagesPath, "");
}

TEST_F(Shell, SettingsDialogCancelChangesNothing) {
    inSettingsDialog([&](TConfigurationForm* dialog) {
        edit(dialog, "HeightEdit")->setText(QStringLiteral("1"));
        dialog->CancelButton->click();
    });
    EXPECT_EQ(form->settings().Parameters.CaptureHeight, 100);
}

TEST_F(Shell, FolderChooserKeepsItsFolderAndCancelReturnsTheStart) {
    TDirectoryChooseForm& chooser = form->DirectoryChooseForm;
    prompts.folderAnswers = {QStringLiteral("/chosen"), std::nullopt, std::nullopt};
    EXPECT_EQ(chooser.Execute(form.get(), QStringLiteral("/start")), QStringLiteral("/chosen"));
    EXPECT_EQ(chooser.Execute(form.get(), QStringLiteral("/again")), QStringLiteral("/again"));
    // An empty edit starts where the chooser was left.
    EXPECT_EQ(chooser.Execute(form.get(), QString()), QStringLiteral("/again"));
    EXPECT_EQ(prompts.folderStarts, QStringList({QStringLiteral("/start"), QStringLiteral("/again"),
                                                 QStringLiteral("/again")}));
}

TEST(QtNameFilters, WindowsFiltersBecomeQtFilters) {
    struct Case {
        QString windows;
        QStringList qt;
    };
    const Case cases[] = {
        {QStringLiteral("Bitmaps (*.bmp)|*.bmp"), {QStringLiteral("Bitmaps (*.bmp)")}},
        {QStringLiteral("32- bit Bitmaps            (*.bmp) |*.bmp|8 - bit Bitmaps             "
                        "(*.bmp) |*.bmp|Monochrome Bitmaps (*.bmp)|*.bmp"),
         {QStringLiteral("32- bit Bitmaps (*.bmp)"), QStringLiteral("8 - bit Bitmaps (*.bmp)"),
          QStringLiteral("Monochrome Bitmaps (*.bmp)")}},
        {QStringLiteral("Schemes|*.sch;*.txt"), {QStringLiteral("Schemes (*.sch *.txt)")}},
        {QStringLiteral(
             "Все изображения (*.bmp *.png)|*.bmp;*.png|TIFF (*.tif *.tiff)|*.tif;*.tiff"),
         {QStringLiteral("Все изображения (*.bmp *.png)"), QStringLiteral("TIFF (*.tif *.tiff)")}},
        {QString(), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qtNameFilters(c.windows), c.qt) << c.windows.toStdString();
    }
}

TEST_F(Shell, AboutBoxOpensFromTheHelpMenu) {
    bool shown = false;
    whenModal([&](QWidget* modal) {
        shown = modal->windowTitle() == QStringLiteral("О программе");
        static_cast<QDialog*>(modal)->accept();
    });
    control("AboutMenuItem")->trigger();
    EXPECT_TRUE(shown);
}

}  // namespace
