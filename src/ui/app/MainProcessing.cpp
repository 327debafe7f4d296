// The processing commands of the main window: each hands the current document, or a copy of it,
// to its dialog or routine. The dialogs themselves live in processing/.
#include <QAction>
#include <QActionGroup>

#include "app/Main.h"
#include "app/Resources.h"
#include "documents/ChildWin.h"
#include "engine/processing/edge_correction.h"
#include "engine/processing/negative.h"
#include "processing/FormBinarization.h"
#include "processing/FormBrightness.h"
#include "processing/FormFiltration.h"
#include "processing/FormMorphoChange.h"
#include "processing/FormParticleInfo.h"
#include "processing/FormTrashClean.h"
#include "processing/WaitCursor.h"

void TMainForm::ConnectProcessingCommands() {
    const std::pair<const char*, void (TMainForm::*)()> commands[] = {
        {"BrightnessMenuItem", &TMainForm::BrightnessMenuItemClick},
        {"BrightnessTB", &TMainForm::BrightnessMenuItemClick},
        {"BinarizationMenuItem", &TMainForm::BinarizationMenuItemClick},
        {"BinarizationTB", &TMainForm::BinarizationMenuItemClick},
        {"NegativeMenuItem", &TMainForm::NegativeMenuItemClick},
        {"NegativeTB", &TMainForm::NegativeMenuItemClick},
        {"IncompleteCleanMenuItem", &TMainForm::IncompleteCleanMenuItemClick},
        {"IncompleteCleanTB", &TMainForm::IncompleteCleanMenuItemClick},
        {"MorphoChangeMenuItem", &TMainForm::MorphoChangeMenuItemClick},
        {"MorphoChangeTB", &TMainForm::MorphoChangeMenuItemClick},
        {"TrashCleanMenuItem", &TMainForm::TrashCleanMenuItemClick},
        {"TrashCleanTB", &TMainForm::TrashCleanMenuItemClick},
        {"MenuItemFiltration", &TMainForm::MenuItemFiltrationClick},
        {"TBFiltration", &TMainForm::MenuItemFiltrationClick},
        {"ParticleInfoTB", &TMainForm::ParticleInfoTBClick},
        {"MenuItemParticleInfo", &TMainForm::MenuItemParticleInfoClick},
    };
    for (const auto& [name, command] : commands) {
        Connect(control(QLatin1String(name)), command);
    }

    // The particle-information button and the measuring tools release each other, and the menu
    // item's check mark follows the button however it is pressed or released.
    QAction* info = control("ParticleInfoTB");
    connect(info, &QAction::toggled, this, [this](bool down) {
        control("MenuItemParticleInfo")->setChecked(down);
        if (down) {
            for (QAction* tool : MeasureGroup->actions()) {
                tool->setChecked(false);
            }
        }
    });
    for (QAction* tool : MeasureGroup->actions()) {
        connect(tool, &QAction::toggled, info, [info](bool down) {
            if (down) {
                info->setChecked(false);
            }
        });
    }
}

void TMainForm::RecordStep(const QString& method, const SchemeValues& values) {
    if (!Recording) {
        return;
    }
    if (StepRecorder) {
        StepRecorder(method, values);
    }
}

void TMainForm::BrightnessMenuItemClick() {
    if (CurrentImage) {
        BrightnessForm->Execute(*CurrentImage);
    }
}

void TMainForm::BinarizationMenuItemClick() {
    TMDIChild* source = CurrentImage;
    if (!source) {
        return;
    }
    QAction* button = control("BinarizationTB");
    button->setChecked(false);
    button->setEnabled(false);
    // The button comes back, and availability follows the current document again, however the
    // dialog ends; after "Отменить" the copy is gone and the source becomes current once the
    // dialog has closed.
    auto refresh = [this] {
        if (CurrentImage) {
            SetCommandState(CurrentImage->State, CurrentImage->Modified);
        } else {
            SetCommandState(0, false);
        }
    };
    try {
        // The copy finds its own place in the area; the source and the other windows stay where
        // the user put them, maximised or not.
        TMDIChild* copy = NewImageDocument(source->picture(), NonameCaption(), false);
        button->setEnabled(false);  // the copy's command state has just switched it on
        BinarizationForm->Execute(*copy);
    } catch (...) {
        refresh();
        throw;
    }
    refresh();
}

void TMainForm::ProcessCopy(const QString& method, void (*routine)(velmora::Picture&)) {
    if (!CurrentImage) {
        return;
    }
    TMDIChild* copy = NewImageDocument(CurrentImage->picture(), NonameCaption(), false);
    RecordStep(method, {});
    {
        WaitCursor wait;
        routine(copy->picture());
    }
    copy->pictureChanged();
}

void TMainForm::NegativeMenuItemClick() {
    ProcessCopy(QStringLiteral("Negativate"), velmora::Negativate);
}

void TMainForm::IncompleteCleanMenuItemClick() {
    ProcessCopy(QStringLiteral("IncompleteClean"), velmora::IncompleteClean);
}

void TMainForm::MorphoChangeMenuItemClick() {
    if (CurrentImage) {
        MorphoChangeForm->Execute(*CurrentImage);
    }
}

void TMainForm::TrashCleanMenuItemClick() {
    if (CurrentImage) {
        TrashCleanForm->Execute(*CurrentImage);
    }
}

void TMainForm::MenuItemFiltrationClick() {
    if (CurrentImage) {
        FiltrationForm->Execute(*CurrentImage);
    }
}

// ---- the particle-information tool ----

void TMainForm::ParticleInfoTBClick() {
    const bool chosen = control("ParticleInfoTB")->isChecked();
    control("MenuItemParticleInfo")->setChecked(chosen);
    ShowParticleInfoCursor(chosen);
}

void TMainForm::MenuItemParticleInfoClick() {
    // Qt has already toggled the check mark of the item.
    const bool chosen = control("MenuItemParticleInfo")->isChecked();
    control("ParticleInfoTB")->setChecked(chosen);
    ShowParticleInfoCursor(chosen);
}

void TMainForm::ShowParticleInfoCursor(bool chosen) {
    if (CurrentImage) {
        CurrentImage->setDocumentCursor(chosen ? screenCursor(crInfo) : QCursor());
    }
}

bool TMainForm::particleInfoChosen() const {
    return control("ParticleInfoTB")->isChecked();
}

void TMainForm::ParticleInfo(TMDIChild& document, int column, int row) {
    ParticleInfoForm->ParticleInfo(document, column, row);
}
