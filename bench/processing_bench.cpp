// Speed of the picture operations: binarization against a plain copy of the same picture (the
// live preview must keep up with a slider), and the sweep and morphology on large binary pictures.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/picture/picture.h"
#include "engine/processing/binarization.h"
#include "engine/processing/brightness_contrast.h"
#include "engine/processing/morphology.h"
#include "engine/processing/trash_sweep.h"

namespace {

using namespace velmora;

// A grey micrograph-like picture: smooth grain shading with noise, so the grey levels spread
// over the whole range and the threshold cuts through every row.
Picture greyPicture(int side) {
    Picture p(side, side, PixelFormat::pf32bit);
    std::mt19937 random(1);
    std::uniform_int_distribution<int> noise(-20, 20);
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(p.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const int base = ((x / 37 + y / 29) * 53 + (x ^ y) / 7) % 256;
            const int b = std::clamp(base + noise(random), 0, 255);
            const int g = std::clamp(base + noise(random), 0, 255);
            const int r = std::clamp(base + noise(random), 0, 255);
            row[x] = makeRgb(r, g, b);
        }
    }
    return p;
}

// A binary picture of round grains of many sizes with speckle noise and small pores: regions of
// every size for the sweep, outlines everywhere for morphology.
Picture blobPicture(int side) {
    Picture p(side, side, PixelFormat::pf1bit);
    p.fillBytes(0xFF);  // white
    std::mt19937 random(2);
    std::uniform_int_distribution<int> position(0, side - 1);
    std::uniform_int_distribution<int> radius(1, 24);
    const long long grains = static_cast<long long>(side) * side / 900;
    for (long long i = 0; i < grains; ++i) {
        const int cx = position(random);
        const int cy = position(random);
        const int rad = radius(random);
        for (int y = std::max(0, cy - rad); y <= std::min(side - 1, cy + rad); ++y) {
            for (int x = std::max(0, cx - rad); x <= std::min(side - 1, cx + rad); ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad) {
                    p.setIndex(x, y, 0);
                }
            }
        }
    }
    // Specks and pores: single pixels flipped at random.
    const long long specks = static_cast<long long>(side) * side / 200;
    for (long long i = 0; i < specks; ++i) {
        const int x = position(random);
        const int y = position(random);
        p.setIndex(x, y, 1 - p.index(x, y));
    }
    return p;
}

void BM_Memcpy(benchmark::State& state) {
    const Picture source = greyPicture(4096);
    std::vector<std::uint8_t> target(source.byteCount());
    for (auto _ : state) {
        std::memcpy(target.data(), source.bits(), source.byteCount());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.byteCount()));
}
BENCHMARK(BM_Memcpy)->Name("Memcpy32bit/4096")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Binarization(benchmark::State& state) {
    const Picture source = greyPicture(4096);
    for (auto _ : state) {
        state.PauseTiming();
        Picture p = source;
        state.ResumeTiming();
        Binarization(p, 112, 144);
        benchmark::DoNotOptimize(p.bits());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.byteCount()));
}
BENCHMARK(BM_Binarization)
    ->Name("Binarization32bit/4096")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What a slider change of the binarization dialog computes: the backup binarized into the
// preview that the previous change left, whose memory is reused.
void BM_BinarizationPreview(benchmark::State& state) {
    const Picture backup = greyPicture(static_cast<int>(state.range(0)));
    Picture preview;
    Binarization(backup, preview, 112, 144);
    int left = 100;
    for (auto _ : state) {
        left = left == 140 ? 100 : left + 1;
        Binarization(backup, preview, left, 144);
        benchmark::DoNotOptimize(preview.bits());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * backup.byteCount()));
}
BENCHMARK(BM_BinarizationPreview)
    ->Name("BinarizationPreview32bit")
    ->Arg(1024)
    ->Arg(4096)
    ->Arg(8192)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same for the brightness and contrast dialog: backup adjusted into the preview.
void BM_ChangeImageStatePreview(benchmark::State& state) {
    const Picture backup = greyPicture(static_cast<int>(state.range(0)));
    Picture preview = backup;
    int d = 0;
    for (auto _ : state) {
        d = d == 60 ? -60 : d + 1;
        ChangeImageState(backup, preview, true, true, true, d, (d & 1) + 1);
        benchmark::DoNotOptimize(preview.bits());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * backup.byteCount()));
}
BENCHMARK(BM_ChangeImageStatePreview)
    ->Name("ChangeImageStatePreview32bit")
    ->Arg(1024)
    ->Arg(4096)
    ->Arg(8192)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_TrashSweep(benchmark::State& state) {
    const Picture source = blobPicture(static_cast<int>(state.range(0)));
    const bool black = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        Picture p = source;
        state.ResumeTiming();
        TrashSweep(p, black, 50);
        benchmark::DoNotOptimize(p.bits());
    }
}
BENCHMARK(BM_TrashSweep)
    ->Name("TrashSweep")
    ->ArgNames({"side", "black"})
    ->ArgsProduct({{2048, 4096, 8192}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MorphoChange(benchmark::State& state) {
    const Picture source = blobPicture(static_cast<int>(state.range(0)));
    const bool erode = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        Picture p = source;
        state.ResumeTiming();
        MorphoChange(p, erode, !erode, 1);  // the dialog's default: two steps
        benchmark::DoNotOptimize(p.bits());
    }
}
BENCHMARK(BM_MorphoChange)
    ->Name("MorphoChange")
    ->ArgNames({"side", "erode"})
    ->ArgsProduct({{2048, 4096, 8192}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
