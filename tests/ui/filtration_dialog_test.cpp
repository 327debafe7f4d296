// The particle filtration dialog: accepted presses that accumulate and record, the silent
// refusals, the conversion errors, apply and cancel.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "processing/FormFiltration.h"
#include "processing_fixture.h"

namespace {

using velmora::PixelFormat;
using velmora::test::textFromPicture;

using Rows = std::vector<std::string>;

// A particle of 9 pixels and one of 10.
const Rows kTwoParticles = {
    "###.......", "###...##..", "###...##..", "......##..", "......##..", "......##..",
};

class Filtration : public ProcessingTest {
protected:
    void SetUp() override {
        ProcessingTest::SetUp();
        form->settings().CurrentTariration.XValue = 1;
    }
    QString real(const char* text) const {
        return QString::fromLatin1(text).replace(QLatin1Char('.'),
                                                 QLatin1Char(form->decimalSeparator()));
    }
};

TEST_F(Filtration, RefusesSilentlyOrWithAConversionError) {
    TMDIChild* source = newDocument(kTwoParticles, PixelFormat::pf1bit);
    record();
    struct Case {
        int item;  // -1: nothing chosen
        const char* from;
        const char* to;
        const char* message;  // nullptr: refused without a word
    };
    const Case cases[] = {
        {-1, "0", "10", nullptr},
        {0, "5", "5", nullptr},
        {0, "6", "5", nullptr},
        {0, "-1", "5", nullptr},
        {0, "abc", "5", "\"abc\" не является числом."},
        {0, "0", "", "\"\" не является числом."},
        {-1, "", "", "\"\" не является числом."},  // the texts are read before the choice
    };
    inDialog<TFiltrationForm>("TBFiltration", [&](TFiltrationForm* dialog) {
        EXPECT_EQ(dialog->FilterComboBox->count(), 9);
        EXPECT_EQ(dialog->FilterComboBox->itemText(8), QStringLiteral("Угол наклона"));
        EXPECT_EQ(dialog->FilterComboBox->currentIndex(), -1);
        EXPECT_TRUE(dialog->FromEdit->text().isEmpty());
        for (const Case& c : cases) {
            prompts.messages.clear();
            dialog->FilterComboBox->setCurrentIndex(c.item);
            dialog->FromEdit->setText(QString::fromUtf8(c.from));
            dialog->ToEdit->setText(QString::fromUtf8(c.to));
            dialog->FiltrateButton->click();
            EXPECT_EQ(textFromPicture(source->picture()), kTwoParticles) << c.from << " " << c.to;
            if (c.message) {
                EXPECT_EQ(prompts.messages, QStringList{QString::fromUtf8(c.message)});
            } else {
                EXPECT_TRUE(prompts.messages.isEmpty()) << c.from << " " << c.to;
            }
        }
        dialog->CancelButton->click();
    });
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(documentCount(), 1);
}

TEST_F(Filtration, PressesAccumulateAndRecordEachStep) {
    TMDIChild* source = newDocument(kTwoParticles, PixelFormat::pf1bit);
    record();
    inDialog<TFiltrationForm>("MenuItemFiltration", [&](TFiltrationForm* dialog) {
        dialog->FilterComboBox->setCurrentIndex(0);  // "Площадь"
        dialog->FromEdit->setText(QStringLiteral("0"));
        dialog->ToEdit->setText(QStringLiteral("10"));
        dialog->FiltrateButton->click();  // 9 < 10 goes, 10 stays: the bounds are exclusive
        EXPECT_EQ(textFromPicture(source->picture())[0], "..........");
        EXPECT_EQ(textFromPicture(source->picture())[1], "......##..");
        dialog->FromEdit->setText(real("9.5"));
        dialog->ToEdit->setText(QStringLiteral("11"));
        dialog->FiltrateButton->click();
        EXPECT_EQ(textFromPicture(source->picture())[1], "..........");
        dialog->OKButton->click();
    });
    TMDIChild* result = lastDocument();
    ASSERT_NE(result, source);
    EXPECT_TRUE(result->Modified);
    EXPECT_EQ(textFromPicture(result->picture()), Rows(6, ".........."));
    EXPECT_EQ(textFromPicture(source->picture()), kTwoParticles);
    EXPECT_FALSE(source->Labels.LabelsValid);
    EXPECT_EQ(form->CurrentImage, result);
    const std::vector<RecordedStep> expected = {
        {QStringLiteral("Filtration"), {{"Type", "1"}, {"From", "0"}, {"To", "10"}}},
        {QStringLiteral("Filtration"), {{"Type", "1"}, {"From", real("9.5")}, {"To", "11"}}},
    };
    EXPECT_EQ(steps, expected);

    // The choice and the texts are kept; Cancel restores the document.
    inDialog<TFiltrationForm>("TBFiltration", [&](TFiltrationForm* dialog) {
        EXPECT_EQ(dialog->FilterComboBox->currentIndex(), 0);
        EXPECT_EQ(dialog->FromEdit->text(), real("9.5"));
        dialog->FromEdit->setText(QStringLiteral("0"));
        dialog->FilterComboBox->setCurrentIndex(0);
        dialog->FiltrateButton->click();
        dialog->CancelButton->click();
    });
    EXPECT_EQ(documentCount(), 2);
    EXPECT_EQ(textFromPicture(result->picture()), Rows(6, ".........."));
}

TEST_F(Filtration, AreaIsComparedInCalibratedUnits) {
    form->settings().CurrentTariration.XValue = 0.5f;
    // 11 pixels are 2.75 square units and go; 12 pixels are 3 and stay.
    TMDIChild* source =
        newDocument({"###########.", "............", "############"}, PixelFormat::pf1bit);
    inDialog<TFiltrationForm>("TBFiltration", [&](TFiltrationForm* dialog) {
        dialog->FilterComboBox->setCurrentIndex(0);
        dialog->FromEdit->setText(QStringLiteral("0"));
        dialog->ToEdit->setText(QStringLiteral("3"));
        dialog->FiltrateButton->click();
        EXPECT_EQ(textFromPicture(source->picture()),
                  (Rows{"............", "............", "############"}));
        dialog->OKButton->click();
    });
    EXPECT_EQ(textFromPicture(lastDocument()->picture()),
              (Rows{"............", "............", "############"}));
    EXPECT_EQ(documentCount(), 2);
}

}  // namespace
