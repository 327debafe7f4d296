// Speed of particle labelling and of the particle parameters on grain structures and random
// blobs of 2048, 4096 and 8192 pixels square, reported per pixel.
//
// Two helper modes serve bench/particles_vs_opencv.py and the memory budget:
//   particles_bench --write_pictures=DIR   writes the benchmark pictures as .npy (1 = particle)
//   particles_bench --memory               peak memory of labelling plus every parameter
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/atomic_file.h"
#include "engine/particles/labels.h"
#include "engine/particles/parameters.h"
#include "synthetic.h"

// Every allocation of the program is counted, so that the memory mode can tell the peak of the
// bytes held during one labelling and measurement.
namespace {

std::atomic<std::size_t> gHeldBytes{0};
std::atomic<std::size_t> gPeakBytes{0};

constexpr std::size_t kHeader = 16;  // keeps the block aligned for any fundamental type

// Kept out of line: inlined into operator delete, GCC takes free() for a mismatched release.
[[gnu::noinline]] void* countedAlloc(std::size_t size) {
    void* block = std::malloc(size + kHeader);
    if (block == nullptr) {
        return nullptr;
    }
    std::memcpy(block, &size, sizeof size);
    const std::size_t held = gHeldBytes.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t peak = gPeakBytes.load(std::memory_order_relaxed);
    while (held > peak && !gPeakBytes.compare_exchange_weak(peak, held)) {
    }
    return static_cast<char*>(block) + kHeader;
}

// Large blocks bypass operator new; the allocator tells of them instead.
void countLargeBlock(std::ptrdiff_t bytes) {
    if (bytes < 0) {
        gHeldBytes.fetch_sub(static_cast<std::size_t>(-bytes), std::memory_order_relaxed);
        return;
    }
    const std::size_t size = static_cast<std::size_t>(bytes);
    const std::size_t held = gHeldBytes.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t peak = gPeakBytes.load(std::memory_order_relaxed);
    while (held > peak && !gPeakBytes.compare_exchange_weak(peak, held)) {
    }
}

[[gnu::noinline]] void countedFree(void* pointer) {
    if (pointer == nullptr) {
        return;
    }
    void* block = static_cast<char*>(pointer) - kHeader;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    gHeldBytes.fetch_sub(size, std::memory_order_relaxed);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = countedAlloc(size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return countedAlloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return countedAlloc(size);
}
void operator delete(void* p) noexcept {
    countedFree(p);
}
void operator delete[](void* p) noexcept {
    countedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    countedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    countedFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    countedFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    countedFree(p);
}

namespace {

using namespace velmora;

enum class Kind { grains, blobs };
const char* kindName(Kind kind) {
    return kind == Kind::grains ? "grains" : "blobs";
}
const int kSides[] = {2048, 4096, 8192};

const Picture& benchPicture(Kind kind, int side) {
    static std::map<std::pair<Kind, int>, Picture> cache;
    auto found = cache.find({kind, side});
    if (found == cache.end()) {
        Picture picture =
            kind == Kind::grains ? bench::grainPicture(side, side) : bench::blobPicture(side, side);
        found = cache.emplace(std::make_pair(kind, side), std::move(picture)).first;
    }
    return found->second;
}

// Reports the time per pixel (shown as ns).
void countPixels(benchmark::State& state, int side, const ParticleLabels& labels) {
    state.counters["per_px"] = benchmark::Counter(
        static_cast<double>(side) * side,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["particles"] = labels.ParticleCount;
}

// A fresh labelling every time, as a new document gets: the map's memory is part of the cost.
void labelBench(benchmark::State& state, Kind kind, int side, bool withParameters) {
    Picture picture = benchPicture(kind, side);
    auto labels = std::make_unique<ParticleLabels>();
    for (auto _ : state) {
        state.PauseTiming();
        labels = std::make_unique<ParticleLabels>();
        state.ResumeTiming();
        LabelParticles(picture, *labels);
        if (withParameters) {
            CalcAllParameters(*labels);
        }
        benchmark::DoNotOptimize(labels->Particles.data());
    }
    countPixels(state, side, *labels);
}

void routineBench(benchmark::State& state, Kind kind, int side, void (*routine)(ParticleLabels&)) {
    Picture picture = benchPicture(kind, side);
    ParticleLabels labels;
    LabelParticles(picture, labels);
    for (auto _ : state) {
        routine(labels);
        benchmark::DoNotOptimize(labels.Particles.data());
    }
    countPixels(state, side, labels);
}

void registerBenchmarks() {
    const std::pair<const char*, void (*)(ParticleLabels&)> routines[] = {
        {"CalcPerimeter", CalcPerimeter},
        {"CalcSmoothness", CalcSmoothness},
        {"CalcLength", CalcLength},
        {"CalcThickness", CalcThickness},
        {"CalcFormFactor", CalcFormFactor},
        {"CalcDiameter", CalcDiameter},
        {"CalcDiameterGOST", CalcDiameterGOST},
        {"CalcEllipseAng", CalcEllipseAng},
        {"CalcAllParameters", CalcAllParameters},
    };
    for (Kind kind : {Kind::grains, Kind::blobs}) {
        for (int side : kSides) {
            const std::string suffix =
                std::string("/") + kindName(kind) + "/" + std::to_string(side);
            benchmark::RegisterBenchmark(("LabelParticles" + suffix).c_str(), labelBench, kind,
                                         side, false)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("LabelAndAllParameters" + suffix).c_str(), labelBench,
                                         kind, side, true)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            for (const auto& [name, routine] : routines) {
                benchmark::RegisterBenchmark((name + suffix).c_str(), routineBench, kind, side,
                                             routine)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
}

// The picture as a NumPy array of bytes, 1 where the pixel is black (a particle).
void writeNpy(const Picture& picture, const std::string& path) {
    std::string header = "{'descr': '|u1', 'fortran_order': False, 'shape': (" +
                         std::to_string(picture.height()) + ", " + std::to_string(picture.width()) +
                         "), }";
    while ((10 + header.size() + 1) % 64 != 0) {
        header += ' ';
    }
    header += '\n';
    std::string data = "\x93NUMPY";
    data += '\x01';
    data += '\x00';
    data += static_cast<char>(header.size() & 0xFF);
    data += static_cast<char>(header.size() >> 8);
    data += header;
    data.reserve(data.size() + static_cast<std::size_t>(picture.width()) * picture.height());
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            data += static_cast<char>(picture.index(x, y) == 0 ? 1 : 0);
        }
    }
    writeFileAtomically(path, data);
}

int writePictures(const std::string& folder) {
    for (Kind kind : {Kind::grains, Kind::blobs}) {
        for (int side : kSides) {
            const std::string path =
                folder + "/" + kindName(kind) + "_" + std::to_string(side) + ".npy";
            writeNpy(benchPicture(kind, side), path);
            std::printf("%s\n", path.c_str());
        }
    }
    return 0;
}

long statusKilobytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t keyLength = std::strlen(key);
    while (std::getline(status, line)) {
        if (line.compare(0, keyLength, key) == 0) {
            return std::atol(line.c_str() + keyLength + 1);
        }
    }
    return -1;
}

// Peak of the bytes allocated during LabelParticles plus CalcAllParameters on a fresh document,
// and, as a check from the system's side, the rise of the resident set's high-water mark.
int measureMemory() {
    velmora::setLargeBlockObserver(countLargeBlock);
    for (Kind kind : {Kind::grains, Kind::blobs}) {
        const int side = 8192;
        Picture picture = benchPicture(kind, side);
        const double pixels = static_cast<double>(side) * side;
        {
            std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM to the current RSS
        }
        const long rssBefore = statusKilobytes("VmRSS:");
        const std::size_t heldBefore = gHeldBytes.load();
        gPeakBytes.store(heldBefore);
        std::size_t labelPeak = 0;
        int particles = 0;
        {
            ParticleLabels labels;
            LabelParticles(picture, labels);
            labelPeak = gPeakBytes.load() - heldBefore;
            CalcAllParameters(labels);
            particles = labels.ParticleCount;
        }
        const std::size_t peak = gPeakBytes.load() - heldBefore;
        const long hwm = statusKilobytes("VmHWM:");
        std::printf(
            "%s %dx%d, %d particles: peak allocated %.1f MB = %.3f bytes/pixel "
            "(labelling alone %.3f); resident high-water mark rose %.1f MB = %.3f bytes/pixel\n",
            kindName(kind), side, side, particles, peak / 1e6, peak / pixels, labelPeak / pixels,
            (hwm - rssBefore) / 1e3, (hwm - rssBefore) * 1024.0 / pixels);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--write_pictures=", 0) == 0) {
            return writePictures(arg.substr(std::strlen("--write_pictures=")));
        }
        if (arg == "--memory") {
            return measureMemory();
        }
    }
    registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
