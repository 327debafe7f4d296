// The commands on binary documents: negative and edge correction on a copy, the morphology and
// small-object dialogs with their accumulating presses, apply, cancel and conversion errors.
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "kit/UpDown.h"
#include "processing/FormMorphoChange.h"
#include "processing/FormTrashClean.h"
#include "processing_fixture.h"

namespace {

using velmora::Picture;
using velmora::PixelFormat;
using velmora::test::pictureFromText;
using velmora::test::textFromPicture;

using Rows = std::vector<std::string>;

int blackPixels(const Picture& picture) {
    int count = 0;
    for (const std::string& row : textFromPicture(picture)) {
        count += static_cast<int>(std::count(row.begin(), row.end(), '#'));
    }
    return count;
}

class BinaryCommands : public ProcessingTest {};

TEST_F(BinaryCommands, NegativeAndEdgeCorrectionWorkOnACopy) {
    struct Case {
        const char* command;
        const char* method;
        Rows result;
    };
    const Rows source = {
        "#.....",
        "..##..",
        "..#...",
        ".....#",
    };
    const Case cases[] = {
        {"NegativeTB", "Negativate", {".#####", "##..##", "##.###", "#####."}},
        {"IncompleteCleanMenuItem", "IncompleteClean", {"......", "..##..", "..#...", "......"}},
    };
    record();
    for (const Case& c : cases) {
        TMDIChild* input = newDocument(source, PixelFormat::pf1bit);
        const int before = documentCount();
        const QString caption = form->NonameCaption();
        steps.clear();
        control(c.command)->trigger();
        settle();
        ASSERT_EQ(documentCount(), before + 1) << c.command;
        TMDIChild* copy = lastDocument();
        EXPECT_EQ(form->CurrentImage, copy);
        EXPECT_EQ(copy->windowTitle(), caption);
        EXPECT_EQ(copy->State, 3u);
        EXPECT_EQ(copy->picture().format(), PixelFormat::pf1bit);
        EXPECT_EQ(textFromPicture(copy->picture()), c.result) << c.command;
        EXPECT_EQ(textFromPicture(input->picture()), source) << c.command;
        const std::vector<RecordedStep> expected = {{QString::fromLatin1(c.method), {}}};
        EXPECT_EQ(steps, expected);
        // A result nobody saved yet: closing it asks, and "Отмена" keeps it.
        EXPECT_TRUE(copy->Modified) << c.command;
        EXPECT_TRUE(control("SaveTB")->isEnabled()) << c.command;
        QPointer<TMDIChild> kept(copy);
        prompts.answers.push_back(Prompts::Answer::Cancel);
        copy->close();
        settle();
        EXPECT_EQ(prompts.questions.size(), 1) << c.command;
        EXPECT_FALSE(kept.isNull()) << c.command;
        prompts.questions.clear();
    }
}

TEST_F(BinaryCommands, MorphologyPressesAccumulateAndApplyOpensTheResult) {
    Rows dot(11, std::string(11, '.'));
    dot[5][5] = '#';
    TMDIChild* source = newDocument(dot, PixelFormat::pf1bit);
    inDialog<TMorphoChangeForm>("MorphoChangeTB", [&](TMorphoChangeForm* dialog) {
        EXPECT_EQ(dialog->MorphoNumberEdit->text(), QStringLiteral("1"));
        // n = 1 runs two steps per press: a diamond of radius 2 (13 pixels), then of radius 4.
        dialog->DilatationButton->click();
        EXPECT_EQ(blackPixels(source->picture()), 13);
        dialog->DilatationButton->click();
        EXPECT_EQ(blackPixels(source->picture()), 41);
        // n = 0 is one step: the diamond shrinks to radius 3.
        dialog->MorphoNumberEdit->setText(QStringLiteral("0"));
        dialog->ErrozionButton->click();
        EXPECT_EQ(blackPixels(source->picture()), 25);

        const Picture before = source->picture();
        dialog->MorphoNumberEdit->setText(QStringLiteral("1,5"));
        dialog->OpenButton->click();
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_EQ(prompts.messages[0], QStringLiteral("\"1,5\" не является целым числом."));
        EXPECT_EQ(source->picture(), before);

        dialog->OKButton->click();
    });
    TMDIChild* result = lastDocument();
    ASSERT_NE(result, source);
    EXPECT_TRUE(result->Modified);
    EXPECT_EQ(blackPixels(result->picture()), 25);
    EXPECT_EQ(textFromPicture(source->picture()), dot);
    EXPECT_EQ(form->CurrentImage, result);

    // Cancel after presses gives the picture back as it was when the dialog opened.
    inDialog<TMorphoChangeForm>("MorphoChangeMenuItem", [&](TMorphoChangeForm* dialog) {
        EXPECT_EQ(dialog->MorphoNumberEdit->text(), QStringLiteral("1,5"));  // kept
        dialog->MorphoNumberEdit->setText(QStringLiteral("1"));
        dialog->CloseButton->click();  // a closing leaves the diamond as it is
        EXPECT_EQ(blackPixels(result->picture()), 25);
        dialog->ErrozionButton->click();
        EXPECT_EQ(blackPixels(result->picture()), 5);
        dialog->CancelButton->click();
    });
    EXPECT_EQ(blackPixels(result->picture()), 25);
    EXPECT_EQ(documentCount(), 2);
}

TEST_F(BinaryCommands, UpDownStepsTheNumberTypedInItsEdit) {
    TUpDown* upDown = form->MorphoChangeForm->MorphoNumberUpDown;
    QLineEdit* edit = form->MorphoChangeForm->MorphoNumberEdit;
    struct Case {
        const char* typed;
        QToolButton* button;
        const char* shown;
    };
    const Case cases[] = {
        {"1", upDown->UpButton, "2"},    {"7", upDown->DownButton, "6"},
        {"1", upDown->DownButton, "1"},   // minimum 1
        {"-4", upDown->UpButton, "2"},    // a typed number below the range counts as 1
        {"text", upDown->UpButton, "3"},  // no number: steps from the last position
    };
    for (const Case& c : cases) {
        edit->setText(QString::fromLatin1(c.typed));
        c.button->click();
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown)) << c.typed;
    }
}

TEST_F(BinaryCommands, SweepRemembersTheLargestSizesForTheScheme) {
    const Rows picture = {
        "#..........", "...##......", "...##.####.", "...##.####.", "......####.",
    };
    TMDIChild* source = newDocument(picture, PixelFormat::pf1bit);
    record();
    inDialog<TTrashCleanForm>("TrashCleanTB", [&](TTrashCleanForm* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Удаление мелких частиц"));
        EXPECT_EQ(dialog->TrashNumberEdit->text(), QStringLiteral("1"));
        dialog->PartsCleanButton->click();  // the dot goes
        EXPECT_EQ(blackPixels(source->picture()), 6 + 12);
        dialog->TrashNumberEdit->setText(QStringLiteral("10"));
        dialog->PartsCleanButton->click();  // then the particle of 6: presses accumulate
        EXPECT_EQ(blackPixels(source->picture()), 12);
        dialog->TrashNumberEdit->setText(QStringLiteral("3"));
        dialog->PartsCleanButton->click();
        dialog->TrashNumberEdit->setText(QStringLiteral("many"));
        dialog->SpotsCleanButton->click();
        EXPECT_EQ(prompts.messages,
                  QStringList{QStringLiteral("\"many\" не является целым числом.")});
        EXPECT_EQ(dialog->MaxWhite, 0);
        dialog->OKButton->click();
    });
    EXPECT_EQ(textFromPicture(source->picture()), picture);
    EXPECT_TRUE(lastDocument()->Modified);
    EXPECT_EQ(blackPixels(lastDocument()->picture()), 12);

    // Later showings keep the sizes; the window's close button cancels.
    TMDIChild* second = newDocument({"#.#", "...", "#.#"}, PixelFormat::pf1bit);
    inDialog<TTrashCleanForm>("TrashCleanMenuItem", [&](TTrashCleanForm* dialog) {
        dialog->TrashNumberEdit->setText(QStringLiteral("2"));
        dialog->SpotsCleanButton->click();
        dialog->OKButton->click();
    });
    const int documents = documentCount();
    TMDIChild* swept = form->CurrentImage;
    ASSERT_NE(swept, second);
    const Picture before = swept->picture();
    inDialog<TTrashCleanForm>("TrashCleanTB", [&](TTrashCleanForm* dialog) {
        dialog->PartsCleanButton->click();
        EXPECT_EQ(blackPixels(swept->picture()), 0);
        dialog->close();
    });
    EXPECT_EQ(documentCount(), documents);
    EXPECT_EQ(swept->picture(), before);
    const std::vector<RecordedStep> expected = {
        {QStringLiteral("TrashSweep"), {{"MaxBlack", "10"}, {"MaxWhite", "0"}}},
        {QStringLiteral("TrashSweep"), {{"MaxBlack", "10"}, {"MaxWhite", "2"}}},
    };
    EXPECT_EQ(steps, expected);
}

}  // namespace
