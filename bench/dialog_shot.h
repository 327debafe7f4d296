// The common run of the dialog screenshot tools: each picture is opened as a document of a real
// main window and the command is run on it, the calibration set to the given pixel size in
// micrometres; the dialog shown for each picture is first handed to `prepare` (for a dialog that
// measures only when asked), and the one shown for the last picture is grabbed to OUT.png.
//
//   TOOL PIXEL_SIZE_UM OUT.png PICTURE...
#pragma once

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/Main.h"
#include "engine/picture/picture.h"
#include "silent_prompts.h"

template <class Dialog>
int shootDialog(int argc, char** argv, const char* tool, const char* command,
                const std::function<velmora::Picture(const char* path)>& open,
                const std::function<void(Dialog&, const QString& out)>& alsoSave = {},
                const std::function<void(Dialog&)>& prepare = {}) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PIXEL_SIZE_UM OUT.png PICTURE...\n", tool);
        return 2;
    }
    QTemporaryDir work;
    SilentPrompts prompts;
    TMainForm form(prompts, work.path().toStdString());
    form.resize(1300, 950);
    form.show();
    velmora::TTariration& t = form.settings().CurrentTariration;
    t.Name = "100x";
    t.XValue = t.YValue = static_cast<float>(std::atof(argv[1]));
    t.XRate = t.YRate = 0.001f;

    const QString out = QString::fromLocal8Bit(argv[2]);
    int status = 1;
    for (int i = 3; i < argc; ++i) {
        form.NewImageDocument(open(argv[i]), QFileInfo(QString::fromLocal8Bit(argv[i])).fileName(),
                              false);
        QApplication::processEvents();
        const bool last = i == argc - 1;
        QTimer::singleShot(200, [&, last] {
            if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
                if (prepare) {
                    prepare(*dialog);
                }
                if (last) {
                    status = dialog->grab().save(out) ? 0 : 1;
                    if (alsoSave) {
                        alsoSave(*dialog, out);
                    }
                }
                dialog->accept();
            }
        });
        form.findChild<QAction*>(QLatin1String(command))->trigger();
    }
    return status;
}
