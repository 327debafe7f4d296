// The brightness and contrast dialog driven through its command: previews on the source, the
// stored offsets, apply, cancel and the window's close button.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "engine/processing/brightness_contrast.h"
#include "processing/FormBrightness.h"
#include "processing_fixture.h"

namespace {

using velmora::makeRgb;
using velmora::Picture;
using velmora::PixelFormat;

class Brightness : public ProcessingTest {
protected:
    TMDIChild* colourDocument() {
        Picture picture(2, 1, PixelFormat::pf32bit);
        picture.setPixel32(0, 0, makeRgb(120, 100, 200));
        picture.setPixel32(1, 0, makeRgb(127, 128, 0));
        TMDIChild* document = form->NewImageDocument(picture, QStringLiteral("colour.bmp"), false);
        QApplication::processEvents();
        return document;
    }
};

TEST_F(Brightness, PreviewsTheLastSliderAndAppliesIntoANewDocument) {
    TMDIChild* source = colourDocument();
    const Picture original = source->picture();
    record();
    TMDIChild* during = nullptr;
    inDialog<TBrightnessForm>("BrightnessTB", [&](TBrightnessForm* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Изменение яркости и контрастности"));
        EXPECT_EQ(dialog->BrightnessTrackBar->value(), 127);
        EXPECT_EQ(dialog->BrightnessTrackBar->singleStep(), 3);
        for (QCheckBox* box : {dialog->RedCheckBox, dialog->GreenCheckBox, dialog->BlueCheckBox}) {
            EXPECT_TRUE(box->isChecked() && box->isEnabled());
        }
        EXPECT_EQ(source->PressPicture, original);

        // Brightness +50 on red only.
        dialog->GreenCheckBox->setChecked(false);
        dialog->BlueCheckBox->setChecked(false);
        dialog->BrightnessTrackBar->setValue(177);
        EXPECT_EQ(source->picture().pixel32(0, 0), makeRgb(170, 100, 200));
        EXPECT_EQ(source->picture().pixel32(1, 0), makeRgb(177, 128, 0));
        EXPECT_EQ(dialog->ID1Red, 50);
        EXPECT_EQ(dialog->ID1Green, 0);

        // Contrast −50 on every channel: the picture shows the contrast of the backup only.
        dialog->GreenCheckBox->setChecked(true);
        dialog->BlueCheckBox->setChecked(true);
        dialog->ContrastTrackBar->setValue(77);
        EXPECT_EQ(source->picture().pixel32(0, 0), makeRgb(127, 127, 150));
        EXPECT_EQ(source->picture().pixel32(1, 0), makeRgb(127, 127, 50));
        EXPECT_EQ(dialog->ID1Red, 50);
        QTest::keyClick(dialog, Qt::Key_Escape);  // no way out that leaves the preview behind
        EXPECT_TRUE(dialog->isVisible());
        const int before = documentCount();
        dialog->OKButton->click();
        EXPECT_EQ(documentCount(), before + 1);
        during = form->CurrentImage;
    });
    EXPECT_EQ(during, source);  // the result is not current while the dialog is still open

    TMDIChild* result = lastDocument();
    ASSERT_NE(result, source);
    EXPECT_EQ(result->windowTitle(), QStringLiteral("NONAME0"));
    EXPECT_TRUE(result->Modified);
    EXPECT_EQ(result->picture().pixel32(0, 0), makeRgb(127, 127, 150));
    EXPECT_EQ(source->picture(), original);
    EXPECT_EQ(form->CurrentImage, result);
    const std::vector<RecordedStep> expected = {{QStringLiteral("ChangeImageState"),
                                                 {{"ID1Red", "50"},
                                                  {"ID1Blue", "0"},
                                                  {"ID1Green", "0"},
                                                  {"ID2Red", "-50"},
                                                  {"ID2Blue", "-50"},
                                                  {"ID2Green", "-50"}}}};
    EXPECT_EQ(steps, expected);
}

// The picture a slider change shows is exactly the routine applied to the backup, whatever the
// slider, the offset and the boxes.
TEST_F(Brightness, EveryPreviewIsTheRoutineOnTheBackup) {
    for (const PixelFormat format : {PixelFormat::pf32bit, PixelFormat::pf8bit}) {
        TMDIChild* source = form->NewImageDocument(noisePicture(203, 40, format),
                                                   QStringLiteral("noise.bmp"), false);
        QApplication::processEvents();
        const Picture original = source->picture();
        inDialog<TBrightnessForm>("BrightnessTB", [&](TBrightnessForm* dialog) {
            struct Move {
                QSlider* slider;
                int position;
                bool green;
            };
            const Move moves[] = {
                {dialog->BrightnessTrackBar, 255, true},
                {dialog->BrightnessTrackBar, 0, false},
                {dialog->ContrastTrackBar, 200, true},
                {dialog->ContrastTrackBar, 3, false},
            };
            for (const Move& m : moves) {
                if (format == PixelFormat::pf32bit) {
                    dialog->GreenCheckBox->setChecked(m.green);
                }
                m.slider->setValue(m.position);
                Picture expected = original;
                velmora::ChangeImageState(
                    expected, dialog->RedCheckBox->isChecked(), dialog->GreenCheckBox->isChecked(),
                    dialog->BlueCheckBox->isChecked(), m.position - 127,
                    m.slider == dialog->BrightnessTrackBar ? velmora::kBrightnessMode
                                                           : velmora::kContrastMode);
                ASSERT_EQ(source->picture(), expected)
                    << velmora::formatName(format) << " " << m.position;
            }
            dialog->CancelButton->click();
        });
        EXPECT_EQ(source->picture(), original);
        source->close();
        settle();
    }
}

// The six stored offsets as the dialog shows them: brightness red, green, blue, then contrast.
std::vector<QString> shownOffsets(TBrightnessForm* dialog) {
    std::vector<QString> texts;
    for (const char* name : {"ID1RedLabel", "ID1GreenLabel", "ID1BlueLabel", "ID2RedLabel",
                             "ID2GreenLabel", "ID2BlueLabel"}) {
        auto* label = dialog->findChild<QLabel*>(QLatin1String(name));
        texts.push_back(label ? label->text() : QStringLiteral("missing"));
    }
    return texts;
}

TEST_F(Brightness, NumbersShowTheOffsetsAndTypingMovesTheSliders) {
    TMDIChild* source = colourDocument();
    TBrightnessForm* dialog = form->BrightnessForm;
    dialog->ID2Blue = -9;  // left from an earlier showing
    inDialog<TBrightnessForm>("BrightnessTB", [&](TBrightnessForm*) {
        EXPECT_EQ(dialog->BrightnessEdit->value(), 0);
        EXPECT_EQ(dialog->ContrastEdit->value(), 0);
        EXPECT_EQ(shownOffsets(dialog), (std::vector<QString>{"0", "0", "0", "0", "0", "-9"}));

        dialog->BlueCheckBox->setChecked(false);
        dialog->BrightnessTrackBar->setValue(177);
        EXPECT_EQ(dialog->BrightnessEdit->value(), 50);
        EXPECT_EQ(shownOffsets(dialog), (std::vector<QString>{"50", "50", "0", "0", "0", "-9"}));

        // A typed offset moves the slider to 127 + offset and previews it.
        dialog->ContrastEdit->setFocus();
        dialog->ContrastEdit->selectAll();
        QTest::keyClicks(dialog->ContrastEdit, QStringLiteral("-50"));
        EXPECT_EQ(dialog->ContrastTrackBar->value(), 127);  // not before Enter
        QTest::keyClick(dialog->ContrastEdit, Qt::Key_Return);
        EXPECT_EQ(dialog->ContrastTrackBar->value(), 77);
        EXPECT_EQ(source->picture().pixel32(0, 0), makeRgb(127, 127, 200));
        EXPECT_EQ(shownOffsets(dialog),
                  (std::vector<QString>{"50", "50", "0", "-50", "-50", "-9"}));
        dialog->CancelButton->click();
    });
}

TEST_F(Brightness, EightBitPicturesIgnoreTheBoxesAndCloseKeepsThePreview) {
    Picture picture(3, 1, PixelFormat::pf8bit);
    for (int x = 0; x < 3; ++x) {
        picture.setIndex(x, 0, 100 * x);
    }
    TMDIChild* source = form->NewImageDocument(picture, QStringLiteral("grey.bmp"), false);
    QApplication::processEvents();
    TBrightnessForm* dialog = form->BrightnessForm;
    dialog->ID1Red = 7;
    dialog->ID2Green = -9;

    inDialog<TBrightnessForm>("BrightnessMenuItem", [&](TBrightnessForm*) {
        for (QCheckBox* box : {dialog->RedCheckBox, dialog->GreenCheckBox, dialog->BlueCheckBox}) {
            EXPECT_FALSE(box->isChecked() || box->isEnabled());
        }
        dialog->BrightnessTrackBar->setValue(177);
        EXPECT_EQ(source->picture().format(), PixelFormat::pf8bit);
        EXPECT_EQ(source->picture().index(0, 0), 50);
        EXPECT_EQ(source->picture().index(2, 0), 250);
        dialog->CancelButton->click();
    });
    EXPECT_EQ(source->picture(), picture);
    EXPECT_EQ(documentCount(), 1);
    // Both sliders were in the middle at activation and no box was checked afterwards.
    EXPECT_EQ(dialog->ID1Red, 7);
    EXPECT_EQ(dialog->ID2Green, -9);
    EXPECT_EQ(dialog->BrightnessTrackBar->value(), 177);  // positions are kept

    inDialog<TBrightnessForm>("BrightnessTB", [&](TBrightnessForm*) {
        // Bringing the brightness slider back to the middle ran its change with every box
        // checked; the contrast slider did not move and kept its offsets.
        EXPECT_EQ(dialog->ID1Red, 0);
        EXPECT_EQ(dialog->ID2Green, -9);
        dialog->ContrastTrackBar->setValue(177);
        dialog->close();  // the window's close button
    });
    EXPECT_EQ(source->picture().index(1, 0), 50);  // contrast +50 stays in the source
    EXPECT_EQ(form->LogItems[source->LogIndex].Picture, source->picture());  // and in the log
    EXPECT_EQ(documentCount(), 1);
}

}  // namespace
