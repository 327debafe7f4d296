// label_repeat: particle labelling of one BMP file called again and again in one process, each
// call timed alone, for bench/compare_opencv.sh. The first call of a fresh process is the cold
// one (its memory is fresh from the system); the later calls are warm.
//
//   label_repeat FILE.bmp CALLS
//
// Prints one line per call: "label", wall seconds, particles, the call's user and system CPU
// seconds and its minor page faults, separated by tabs. Like a document labelled again, each
// call replaces the labelling of the one before.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <sys/resource.h>

#include "engine/particles/labels.h"
#include "engine/picture/bmp_codec.h"

int main(int argc, char** argv) {
    if (argc != 3 || std::atoi(argv[2]) < 1) {
        std::fputs("usage: label_repeat FILE.bmp CALLS\n", stderr);
        return 2;
    }
    try {
        velmora::Picture picture = velmora::readBmpFile(argv[1]).picture;
        velmora::ParticleLabels labels;
        auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
        for (int call = std::atoi(argv[2]); call > 0; --call) {
            rusage before{};
            rusage after{};
            getrusage(RUSAGE_SELF, &before);
            const auto start = std::chrono::steady_clock::now();
            velmora::LabelParticles(picture, labels);
            const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
            getrusage(RUSAGE_SELF, &after);
            std::printf("label\t%.6f\t%d\t%.6f\t%.6f\t%ld\n", wall.count(), labels.ParticleCount,
                        seconds(after.ru_utime) - seconds(before.ru_utime),
                        seconds(after.ru_stime) - seconds(before.ru_stime),
                        after.ru_minflt - before.ru_minflt);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "label_repeat: %s\n", error.what());
        return 1;
    }
    return 0;
}
