// The "Размер зерна" command: the dialog with the test pattern over the field, the results of the
// fields of one specimen accumulating, the advice, and a new series.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "engine/files/number_text.h"
#include "engine/measurement/grain_size.h"
#include "engine/picture/bmp_codec.h"
#include "measurement/FormGrainSize.h"
#include "ui_fixture.h"

namespace {

// The texts of the rows of the results grid whose method cell is `method`.
QList<QStringList> rowsOf(const QTableWidget* grid, const QString& method) {
    QList<QStringList> rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        if (grid->item(r, 1) && grid->item(r, 1)->text() == method) {
            QStringList row;
            for (int c = 0; c < grid->columnCount(); ++c) {
                row << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
            }
            rows << row;
        }
    }
    return rows;
}

// A grid of square grains `cell` pixels apart, separated by one-pixel boundaries.
std::vector<std::string> grainGrid(int size, int cell) {
    std::vector<std::string> rows(static_cast<std::size_t>(size), std::string(size, '#'));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (x % cell == cell - 1 || y % cell == cell - 1) {
                rows[y][x] = '.';
            }
        }
    }
    return rows;
}

class GrainSizeTest : public UiTest {
protected:
    // Runs the command on the active document; `inspect` sees the dialog before it is closed.
    void runCommand(const std::function<void(TGrainSizeForm*)>& inspect) {
        bool shown = false;
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<TGrainSizeForm*>(modal);
            ASSERT_NE(dialog, nullptr);
            shown = true;
            inspect(dialog);
            dialog->CloseButton->click();
        });
        control("GrainSizeMenuItem")->trigger();
        settle();
        EXPECT_TRUE(shown);
    }
};

TEST_F(GrainSizeTest, SteelFieldShowsThePatternAndBothMethods) {
    const velmora::Picture steel =
        velmora::readBmpFile(velmora::test::micrograph("steel_etched_grains_1bit.bmp")).picture;
    TMDIChild* document = form->NewImageDocument(steel, form->NonameCaption(), false);
    settle();
    ASSERT_TRUE(control("GrainSizeMenuItem")->isEnabled());
    const velmora::TTariration calibration = form->settings().CurrentTariration;

    runCommand([&](TGrainSizeForm* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Размер зерна"));
        ASSERT_EQ(dialog->fields().size(), 1u);
        const auto planimetric = rowsOf(dialog->ResultsGrid, QStringLiteral("планиметрический"));
        const auto intercept = rowsOf(dialog->ResultsGrid, QStringLiteral("секущих"));
        ASSERT_EQ(planimetric.size(), 5);
        ASSERT_EQ(intercept.size(), 5);
        EXPECT_EQ(planimetric[0][0], document->windowTitle());
        // The grid shows what the engine measures for the document's picture.
        const velmora::GrainSizeField field =
            velmora::measureGrainSizeField("steel", steel, calibration);
        const char sep = form->decimalSeparator();
        EXPECT_EQ(intercept[0][6].toStdString(),
                  velmora::formatFixed(field.Intercept.GAstm, 2, sep));
        EXPECT_EQ(planimetric[0][6].toStdString(),
                  velmora::formatFixed(field.Planimetric.GAstm, 2, sep));
        // Seven elements of the pattern, each with its intercepts.
        EXPECT_EQ(dialog->ElementsGrid->rowCount(), 7);
        EXPECT_EQ(dialog->ElementsGrid->item(0, 0)->text(), QStringLiteral("Горизонтальная линия"));
        // The pattern is drawn over the picture: red where the largest circle passes, the
        // picture's own black or white away from the pattern.
        const QImage& shown = dialog->patternPicture();
        ASSERT_EQ(shown.size(), QSize(steel.width(), steel.height()));
        const auto circle = velmora::threeCirclePattern(steel.width(), steel.height())[4].Circle;
        const QColor onCircle = shown.pixelColor(int(circle.CX + circle.R), int(circle.CY));
        EXPECT_GT(onCircle.red(), 150);
        EXPECT_LT(onCircle.green(), 100);
        const QColor away = shown.pixelColor(5, 5);
        EXPECT_EQ(away.red(), away.green());
        EXPECT_FALSE(dialog->PatternImage->pixmap().isNull());
        // Choosing a method shows only its rows.
        dialog->MethodComboBox->setCurrentIndex(1);
        EXPECT_EQ(rowsOf(dialog->ResultsGrid, QStringLiteral("секущих")).size(), 0);
        EXPECT_EQ(rowsOf(dialog->ResultsGrid, QStringLiteral("планиметрический")).size(), 5);
        dialog->MethodComboBox->setCurrentIndex(0);
    });
}

TEST_F(GrainSizeTest, FieldsAccumulateOncePerDocumentUntilANewSeries) {
    TMDIChild* fine = newDocument(grainGrid(120, 10), velmora::PixelFormat::pf1bit);
    runCommand([](TGrainSizeForm* dialog) {
        EXPECT_EQ(dialog->fields().size(), 1u);
        EXPECT_TRUE(dialog->AdviceLabel->text().isEmpty());
    });
    // Measuring the same document again replaces its field.
    runCommand([](TGrainSizeForm* dialog) { EXPECT_EQ(dialog->fields().size(), 1u); });

    newDocument(grainGrid(120, 30), velmora::PixelFormat::pf1bit);
    runCommand([&](TGrainSizeForm* dialog) {
        ASSERT_EQ(dialog->fields().size(), 2u);
        EXPECT_EQ(dialog->fields()[0].Name, fine->windowTitle().toStdString());
        const auto intercept = rowsOf(dialog->ResultsGrid, QStringLiteral("секущих"));
        ASSERT_EQ(intercept.size(), 6);
        EXPECT_EQ(intercept[2][0], QStringLiteral("Среднее по 2 полям"));
        // Grains three times coarser in the second field: two fields cannot bound the mean
        // within 10 %, and the dialog says so.
        EXPECT_TRUE(dialog->AdviceLabel->text().contains(QStringLiteral("больше 10 %")))
            << dialog->AdviceLabel->text().toStdString();

        dialog->NewSeriesButton->click();
        ASSERT_EQ(dialog->fields().size(), 1u);
        EXPECT_NE(dialog->fields()[0].Name, fine->windowTitle().toStdString());
        EXPECT_TRUE(dialog->AdviceLabel->text().isEmpty());
    });
}

TEST_F(GrainSizeTest, OfferedOnlyForBinaryDocuments) {
    newDocument({"#.", ".#"}, velmora::PixelFormat::pf32bit);
    EXPECT_FALSE(control("GrainSizeMenuItem")->isEnabled());
    newDocument({"#.", ".#"}, velmora::PixelFormat::pf1bit);
    EXPECT_TRUE(control("GrainSizeMenuItem")->isEnabled());
}

}  // namespace
