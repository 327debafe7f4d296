// The "Неметаллические включения" dialog over grey micrographs of unetched sections, saved as a
// PNG for looking at, the outlined picture at full size beside it (OUT_outlines.png) and the
// dialog again with the row of the first field selected, that field framed (OUT_selected.png);
// each picture is rated as one more picture of the specimen.
//
//   inclusions_dialog_shot PIXEL_SIZE_UM OUT.png PICTURE...
#include "dialog_shot.h"
#include "engine/formats/image_file.h"
#include "inclusions/FormInclusions.h"

int main(int argc, char** argv) {
    return shootDialog<TInclusionsForm>(
        argc, argv, "inclusions_dialog_shot", "InclusionsMenuItem",
        [](const char* path) { return velmora::readImageFile(path).picture; },
        [](TInclusionsForm& dialog, const QString& out) {
            const QFileInfo file(out);
            const QString base = file.path() + "/" + file.completeBaseName();
            dialog.outlinePicture().save(base + "_outlines.png");
            dialog.ResultsGrid->selectRow(0);
            dialog.grab().save(base + "_selected.png");
        });
}
