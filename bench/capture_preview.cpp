// What the capture window's live preview costs: the share of one core the program uses while
// it shows the test camera at 1280 × 720 and 25 frames a second, and the delay from a frame's
// arrival (the appsink handing it over) to the end of the repaint that showed it. Runs on Qt's
// offscreen platform unless QT_QPA_PLATFORM says otherwise (xvfb-run for an X server).
//
//   capture_preview [--seconds 10] [--pattern ball] [--size 1320x780]
//
// Three runs, each as long: the camera streaming with no window (what GStreamer itself costs,
// the test pattern's drawing included, which a real camera does not need), then the capture
// window previewing it scaled into the window, then 1:1.
#include <sys/resource.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "app/Main.h"
#include "kit/Prompts.h"
#include "capture/CaptureCommands.h"
#include "capture/TableCapture.h"
#include "engine/capture/gst_capture.h"
#include "silent_prompts.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for `seconds` and returns the CPU used as a share of one core.
double coreShare(double seconds) {
    const double cpu = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    return (cpuSeconds() - cpu) / (wall.nsecsElapsed() / 1e9);
}

const velmora::CaptureFormat kFormat{1280, 720, 25, 1, "video/x-raw"};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"seconds", "seconds per run", "n", "10"});
    parser.addOption({"pattern", "videotestsrc pattern", "name", "ball"});
    parser.addOption({"size", "capture window's outer size", "WxH", "1320x780"});
    parser.process(app);
    const double seconds = parser.value("seconds").toDouble();
    const QStringList size = parser.value("size").split('x');
    const std::string pattern = parser.value("pattern").toStdString();

    velmora::GstCaptureOptions options;
    options.RealDevices = false;
    options.TestCamera = velmora::TestCameraSpec{pattern, {}, 0};

    {
        auto device = velmora::makeGstCaptureDrivers(options)->connect(0);
        device->setFormat(kFormat);
        const std::uint64_t before = device->frameCount();
        const double share = coreShare(seconds);
        std::printf("camera alone:       %5.1f %% of one core, %.1f frames/s\n", share * 100,
                    (device->frameCount() - before) / seconds);
    }

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    SilentPrompts prompts;
    TMainForm form(prompts, dir.path().toStdString());
    form.resize(1400, 950);
    form.show();
    form.settings().Parameters.CaptureWidth = size.value(0).toInt();
    form.settings().Parameters.CaptureHeight = size.value(1).toInt();
    auto* commands = form.findChild<CaptureCommands*>();
    commands->setDriverFactory([&] { return velmora::makeGstCaptureDrivers(options); });
    form.control("NewTB")->trigger();
    auto* capture = qobject_cast<TTableCapture*>(form.CaptureWindow);
    capture->device()->setFormat(kFormat);
    QApplication::processEvents();

    for (bool fit : {true, false}) {
        capture->SetPreview(PreviewSettings{fit, 40});
        capture->previewArea()->resetDelays();
        const std::uint64_t frames = capture->device()->frameCount();
        const double share = coreShare(seconds);
        const TCapturePreview::Delays& shownDelays = capture->previewArea()->delays();
        const int shown = shownDelays.Frames;
        std::printf(
            "preview %-10s  %5.1f %% of one core, %.1f frames/s arrived, %.1f shown; delay "
            "arrival to display mean %.1f ms, longest %.1f ms\n",
            fit ? "scaled:" : "1:1:", share * 100,
            (capture->device()->frameCount() - frames) / seconds, shown / seconds,
            shown ? shownDelays.Total.count() / shown : 0.0, shownDelays.Longest.count());
    }
    capture->close();
    return 0;
}
