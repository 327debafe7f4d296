// Every dialog that previews into a document ends, unless "Применить" is pressed, with no preview
// left behind: the window's close button and Escape are "Отменить".
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "processing/FormBinarization.h"
#include "processing/FormBrightness.h"
#include "processing/FormFiltration.h"
#include "processing/FormMorphoChange.h"
#include "processing/FormTrashClean.h"
#include "processing_fixture.h"

namespace {

using velmora::Picture;
using velmora::PixelFormat;

class PreviewCancel : public ProcessingTest {};

TEST_F(PreviewCancel, CloseButtonAndEscapeLeaveNoPreviewBehind) {
    struct Case {
        const char* command;
        PixelFormat format;
        // Changes the preview through the dialog's own controls.
        std::function<void(QDialog*)> change;
    };
    const Case cases[] = {
        {"BrightnessTB", PixelFormat::pf32bit,
         [](QDialog* d) { static_cast<TBrightnessForm*>(d)->BrightnessTrackBar->setValue(40); }},
        {"BinarizationTB", PixelFormat::pf32bit,
         [](QDialog* d) { static_cast<TBinarizationForm*>(d)->LeftTrackBar->setValue(0); }},
        {"MorphoChangeTB", PixelFormat::pf1bit,
         [](QDialog* d) { static_cast<TMorphoChangeForm*>(d)->ErrozionButton->click(); }},
        {"TrashCleanTB", PixelFormat::pf1bit,
         [](QDialog* d) {
             auto* dialog = static_cast<TTrashCleanForm*>(d);
             dialog->TrashNumberEdit->setText(QStringLiteral("20"));
             dialog->PartsCleanButton->click();
         }},
        {"TBFiltration", PixelFormat::pf1bit,
         [](QDialog* d) {
             auto* dialog = static_cast<TFiltrationForm*>(d);
             dialog->FilterComboBox->setCurrentIndex(0);
             dialog->FromEdit->setText(QStringLiteral("0"));
             dialog->ToEdit->setText(QStringLiteral("100"));
             dialog->FiltrateButton->click();
         }},
    };
    enum class Way { CloseButton, Escape };
    for (const Case& c : cases) {
        for (const Way way : {Way::CloseButton, Way::Escape}) {
            SCOPED_TRACE(std::string(c.command) +
                         (way == Way::CloseButton ? " close button" : " Escape"));
            TMDIChild* source = newDocument(squares(3), c.format);
            const Picture original = source->picture();
            const int before = documentCount();
            bool shown = false;
            inDialog<QDialog>(c.command, [&](QDialog* dialog) {
                c.change(dialog);
                // The preview is on the document, or on the copy binarization works on.
                shown = form->CurrentImage->picture() != original || lastDocument() != source;
                if (way == Way::CloseButton) {
                    dialog->close();
                } else {
                    QTest::keyClick(dialog, Qt::Key_Escape);
                }
                EXPECT_FALSE(dialog->isVisible());
            });
            EXPECT_TRUE(shown);
            EXPECT_EQ(documentCount(), before);
            EXPECT_EQ(source->picture(), original);
            EXPECT_EQ(form->LogItems[source->LogIndex].Picture, original);
            EXPECT_FALSE(source->Modified);
            EXPECT_EQ(form->CurrentImage, source);
            source->close();
            settle();
        }
    }
}

}  // namespace
