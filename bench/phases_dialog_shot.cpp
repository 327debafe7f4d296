// The "Фазовый состав" dialog over grey or colour micrographs, saved as a PNG for looking at: the
// phases are set by multi-level Otsu and each picture is added as one more field.
//
//   phases_dialog_shot PIXEL_SIZE_UM OUT.png PICTURE...
#include "dialog_shot.h"
#include "engine/formats/image_file.h"
#include "phases/FormPhases.h"

int main(int argc, char** argv) {
    return shootDialog<TPhasesForm>(
        argc, argv, "phases_dialog_shot", "PhasesMenuItem",
        [](const char* path) { return velmora::readImageFile(path).picture; }, {},
        [](TPhasesForm& dialog) {
            dialog.AutoButtonClick();
            dialog.AddFieldButtonClick();
        });
}
