// The "Неметаллические включения" command: a drawn unetched section cut into two fields, every
// inclusion outlined in its type's colour with the stringer boxed and the field grid drawn, the
// ratings by the chosen standard, the threshold and rolling direction measuring the picture again,
// pictures of one specimen accumulating, a new series, copying and saving.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <algorithm>

#include "inclusions/FormInclusions.h"
#include "kit/ResultsTable.h"
#include "ui_fixture.h"

namespace {

constexpr int kMatrix = 200;

struct Patch {
    int Left, Top, Width, Height, Level;
};

velmora::Picture section(int width, int height, const std::vector<Patch>& patches) {
    velmora::Picture picture(width, height, velmora::PixelFormat::pf8bit);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.setIndex(x, y, kMatrix);
        }
    }
    for (const Patch& p : patches) {
        for (int y = p.Top; y < p.Top + p.Height; ++y) {
            for (int x = p.Left; x < p.Left + p.Width; ++x) {
                picture.setIndex(x, y, p.Level);
            }
        }
    }
    return picture;
}

// Two fields of 710 x 710 µm at 1 µm/px. The first holds a light grey sulfide 140 x 3 µm; the
// second three dark globules of 5 µm in a row 20 µm apart (a stringer 55 µm long) and one
// globule on its own.
velmora::Picture twoFields() {
    return section(1420, 710,
                   {{100, 300, 140, 3, 120},
                    {900, 400, 5, 5, 30},
                    {925, 400, 5, 5, 30},
                    {950, 400, 5, 5, 30},
                    {1200, 100, 5, 5, 30}});
}

class InclusionsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        velmora::TTariration& t = form->settings().CurrentTariration;
        t.Name = "1 мкм";
        t.XValue = t.YValue = 1;
        t.XRate = t.YRate = 0.001f;
    }
    QString number(const char* text) const {
        return QString::fromLatin1(text).replace(QLatin1Char(','),
                                                 QLatin1Char(form->decimalSeparator()));
    }
    void open(const velmora::Picture& picture) {
        form->NewImageDocument(picture, form->NonameCaption(), false);
        QApplication::processEvents();
    }
    void runCommand(const std::function<void(TInclusionsForm*)>& inspect) {
        bool shown = false;
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<TInclusionsForm*>(modal);
            ASSERT_NE(dialog, nullptr);
            shown = true;
            inspect(dialog);
            dialog->CloseButton->click();
        });
        control("InclusionsMenuItem")->trigger();
        settle();
        EXPECT_TRUE(shown);
    }
    // The cell under the header in the row whose first cell starts with `row`.
    static QString cell(const TInclusionsForm* dialog, const QString& row, const QString& header) {
        const QTableWidget* grid = dialog->ResultsGrid;
        for (int r = 0; r < grid->rowCount(); ++r) {
            if (!grid->item(r, 0)->text().startsWith(row)) {
                continue;
            }
            for (int c = 0; c < grid->columnCount(); ++c) {
                if (grid->horizontalHeaderItem(c)->text() == header) {
                    return grid->item(r, c) ? grid->item(r, c)->text() : QString();
                }
            }
        }
        ADD_FAILURE() << row.toStdString() << " / " << header.toStdString();
        return {};
    }
};

TEST_F(InclusionsTest, FieldsRatedAndOutlinedWithSettingsMeasuringAgain) {
    open(twoFields());
    ASSERT_TRUE(control("InclusionsMenuItem")->isEnabled());
    runCommand([&](TInclusionsForm* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Неметаллические включения"));
        ASSERT_EQ(dialog->fields().size(), 2u);
        EXPECT_EQ(dialog->standard(), velmora::InclusionStandard::Iso4967);
        const QString first = QString::fromStdString(dialog->fields()[0].Name);
        const QString second = QString::fromStdString(dialog->fields()[1].Name);
        // 140 µm of thin sulfide: level 1 (from 127 µm); a 55 µm stringer: B 0.5 (from 17 µm);
        // one globule: D 0.5.
        EXPECT_EQ(cell(dialog, first, QStringLiteral("A тонкие, мкм")), number("140,0"));
        EXPECT_EQ(cell(dialog, first, QStringLiteral("A тонкие, балл")), QStringLiteral("1"));
        EXPECT_EQ(cell(dialog, second, QStringLiteral("B тонкие, мкм")), number("55,0"));
        EXPECT_EQ(cell(dialog, second, QStringLiteral("B тонкие, балл")), number("0,5"));
        EXPECT_EQ(cell(dialog, second, QStringLiteral("D тонкие, шт.")), QStringLiteral("1"));
        const QString worst = QStringLiteral("Метод A");
        EXPECT_EQ(cell(dialog, worst, QStringLiteral("A тонкие, балл")), QStringLiteral("1"));
        EXPECT_EQ(cell(dialog, worst, QStringLiteral("B тонкие, балл")), number("0,5"));
        EXPECT_EQ(cell(dialog, QStringLiteral("Метод D: полей с баллом 1"),
                       QStringLiteral("A тонкие, балл")),
                  QStringLiteral("1"));

        // Outlines in the types' colours, the stringer's box across the gaps, the field grid.
        const QImage& image = dialog->outlinePicture();
        ASSERT_EQ(image.size(), QSize(1420, 710));
        const auto colour = [&](int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
        const auto& types = TInclusionsForm::typeColours();
        EXPECT_EQ(colour(170, 300), types[int(velmora::InclusionType::A)]);
        EXPECT_EQ(colour(1202, 100), types[int(velmora::InclusionType::D)]);
        EXPECT_EQ(colour(927, 402), types[int(velmora::InclusionType::B)]);
        EXPECT_EQ(colour(915, 392), TInclusionsForm::stringerColour());
        int grid = 0;
        for (int y = 0; y < 710; ++y) {
            grid += colour(710, y) == TInclusionsForm::gridColour();
        }
        EXPECT_GT(grid, 200);
        EXPECT_EQ(colour(500, 500), velmora::makeRgb(kMatrix, kMatrix, kMatrix));

        // Rolling down the picture: the row of globules lies across it and falls apart into
        // four type D; the sulfide is as long as it is thin.
        dialog->RollingCombo->setCurrentIndex(1);
        EXPECT_EQ(cell(dialog, second, QStringLiteral("D тонкие, шт.")), QStringLiteral("4"));
        EXPECT_EQ(cell(dialog, second, QStringLiteral("B тонкие, мкм")), number("0,0"));
        EXPECT_EQ(cell(dialog, first, QStringLiteral("A тонкие, мкм")), number("0,0"));
        ASSERT_EQ(dialog->fields().size(), 2u);
        dialog->RollingCombo->setCurrentIndex(0);

        // A threshold set by hand below the sulfide's grey leaves only the dark oxides.
        const int automatic = dialog->ThresholdSpin->value();
        EXPECT_GE(automatic, 120);
        EXPECT_FALSE(dialog->ThresholdSpin->isEnabled());
        dialog->AutoThresholdCheck->setChecked(false);
        dialog->ThresholdSpin->setValue(60);
        EXPECT_EQ(cell(dialog, first, QStringLiteral("A тонкие, мкм")), number("0,0"));
        EXPECT_EQ(cell(dialog, second, QStringLiteral("B тонкие, мкм")), number("55,0"));
        EXPECT_NE(dialog->NotesLabel->text().indexOf(QStringLiteral("порог 60")), -1);
        dialog->AutoThresholdCheck->setChecked(true);
        EXPECT_EQ(dialog->ThresholdSpin->value(), automatic);
        EXPECT_EQ(cell(dialog, first, QStringLiteral("A тонкие, мкм")), number("140,0"));

        // A standard without a public table rates nothing and says why.
        dialog->StandardCombo->setCurrentIndex(int(velmora::InclusionStandard::Gost1778));
        EXPECT_EQ(dialog->ResultsGrid->rowCount(), 0);
        EXPECT_NE(dialog->NotesLabel->text().indexOf(QStringLiteral("оценка не выполняется")), -1);
        dialog->StandardCombo->setCurrentIndex(int(velmora::InclusionStandard::AstmE45));
        EXPECT_EQ(dialog->ResultsGrid->horizontalHeaderItem(0)->text(),
                  QStringLiteral("Поле (ASTM E45)"));
    });
}

TEST_F(InclusionsTest, PicturesOfASpecimenAccumulateAndTheResultsCanBeCopiedAndSaved) {
    open(twoFields());
    runCommand([](TInclusionsForm*) {});
    // A picture smaller than a field: rated as a part of one, with a warning.
    open(section(300, 200, {{50, 50, 150, 3, 120}}));
    runCommand([&](TInclusionsForm* dialog) {
        ASSERT_EQ(dialog->fields().size(), 3u);
        EXPECT_TRUE(dialog->fields()[2].Partial);
        EXPECT_NE(dialog->NotesLabel->text().indexOf(QStringLiteral("часть поля")), -1);
        EXPECT_EQ(cell(dialog, QStringLiteral("Метод D: полей с баллом 1"),
                       QStringLiteral("A тонкие, балл")),
                  QStringLiteral("2"));

        // Copied whole: the headers, every row and the notes, tab-separated.
        dialog->CopyButton->click();
        const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Поле (ISO 4967)\tA тонкие, мкм\t")));
        EXPECT_EQ(lines.size(), 1 + dialog->ResultsGrid->rowCount() +
                                    dialog->NotesLabel->text().count(QLatin1Char('\n')) + 1 + 1);
        // A selected block alone, headed by its columns.
        dialog->ResultsGrid->setRangeSelected(QTableWidgetSelectionRange(0, 1, 0, 1), true);
        dialog->CopyAction->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(),
                  QStringLiteral("A тонкие, мкм\n") + number("140,0") + "\n");

        // Saved: every rated standard's block, then why the others are not rated.
        const velmora::TextRows rows = dialog->resultRows();
        const auto starts = [&](const char* text) {
            return std::count_if(rows.begin(), rows.end(), [&](const auto& row) {
                return !row.empty() && row[0].rfind(text, 0) == 0;
            });
        };
        EXPECT_EQ(starts("Поле (ASTM E45)"), 1);
        EXPECT_EQ(starts("Поле (ISO 4967)"), 1);
        EXPECT_EQ(starts("Метод A"), 2);
        EXPECT_EQ(starts("ГОСТ 1778-70: оценка не выполняется"), 1);
        QString sheet;
        int saved = 0;
        dialog->Export = [&](const velmora::TextGrid& grid, const QString&, const QString& name) {
            sheet = name;
            saved = grid.rows;
            return true;
        };
        EXPECT_TRUE(dialog->ExportButtonClick());
        EXPECT_EQ(sheet, QStringLiteral("Включения"));
        EXPECT_EQ(saved, static_cast<int>(rows.size()));

        // A new specimen starts from the last picture.
        dialog->NewSeriesButton->click();
        ASSERT_EQ(dialog->fields().size(), 1u);
        EXPECT_TRUE(dialog->fields()[0].Partial);
    });
}

// Clicking a field's row frames that field in the highlight colour on its picture, bringing back
// an earlier picture of the specimen for its fields; a row of no field takes the frame away.
TEST_F(InclusionsTest, ClickingAFieldsRowFramesTheFieldOnItsPicture) {
    open(twoFields());
    runCommand([](TInclusionsForm*) {});
    open(section(300, 200, {{50, 50, 150, 3, 120}}));
    runCommand([&](TInclusionsForm* dialog) {
        QTableWidget* grid = dialog->ResultsGrid;
        const auto shown = [&] { return dialog->OutlineImage->pixmap().toImage(); };
        const auto click = [&](int row) {
            grid->scrollToItem(grid->item(row, 0));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualItemRect(grid->item(row, 0)).center());
            return shown();
        };
        const auto highlighted = [](const QImage& image, int left, int right) {
            int count = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = left; x < right; ++x) {
                    count += (image.pixel(x, y) & 0xFFFFFF) == TInclusionsForm::highlightColour();
                }
            }
            return count;
        };
        // A row per field, then the specimen's.
        ASSERT_GT(grid->rowCount(), 3);
        ASSERT_TRUE(grid->item(3, 0)->text().startsWith(QStringLiteral("Метод A")));
        const QImage last = shown();
        EXPECT_EQ(highlighted(last, 0, last.width()), 0);
        EXPECT_EQ(dialog->highlightedField(), -1);

        // The first picture, its two fields side by side in 640 x 320: the second framed all
        // round, the first not at all.
        QImage image = click(1);
        ASSERT_EQ(image.size(), QSize(640, 320));
        EXPECT_EQ(dialog->OutlineImage->size(), image.size());
        EXPECT_EQ(dialog->highlightedField(), 1);
        EXPECT_EQ(highlighted(image, 0, 320), 0);
        EXPECT_GT(highlighted(image, 320, 640), 4 * 300);
        for (const QPoint p :
             {QPoint(321, 160), QPoint(638, 160), QPoint(480, 1), QPoint(480, 318)}) {
            EXPECT_EQ(image.pixel(p) & 0xFFFFFF, TInclusionsForm::highlightColour()) << p.x();
        }
        image = click(0);
        EXPECT_EQ(dialog->highlightedField(), 0);
        EXPECT_GT(highlighted(image, 0, 320), 4 * 300);
        EXPECT_EQ(highlighted(image, 320, 640), 0);

        // The Method A row is no field's: the frame goes, the picture stays.
        image = click(3);
        EXPECT_EQ(dialog->highlightedField(), -1);
        EXPECT_EQ(image.size(), QSize(640, 320));
        EXPECT_EQ(highlighted(image, 0, 640), 0);

        // The last picture's field brings it back, framed.
        image = click(2);
        EXPECT_EQ(dialog->highlightedField(), 2);
        EXPECT_EQ(image.size(), last.size());
        EXPECT_GT(highlighted(image, 0, image.width()), 0);

        // Rows made anew for another standard are no longer selected: nothing is framed.
        dialog->StandardCombo->setCurrentIndex(int(velmora::InclusionStandard::AstmE45));
        EXPECT_EQ(dialog->highlightedField(), -1);
        EXPECT_EQ(highlighted(shown(), 0, last.width()), 0);
    });
}

TEST_F(InclusionsTest, BinaryPictureIsNotRated) {
    newDocument({"#.", ".#"}, velmora::PixelFormat::pf1bit);
    EXPECT_FALSE(control("InclusionsMenuItem")->isEnabled());
}

}  // namespace
