// Speed of particle filtration on a grain structure of about 100,000 particles: labelling alone
// for reference, filtrations removing half or all of the particles, and one RemoveParticle (what
// every removed particle would cost if each one rescanned the map).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/particles/labels.h"
#include "engine/processing/filtration.h"
#include "synthetic.h"

namespace {

using namespace velmora;

// 170,000 grains on 8192² in the synthetic structure; this side gives about 100,000.
constexpr int kSide = 6283;

const Picture& grains() {
    static const Picture picture = bench::grainPicture(kSide, kSide);
    return picture;
}

float medianArea() {
    static const float median = [] {
        Picture picture = grains();
        ParticleLabels labels;
        LabelParticles(picture, labels);
        std::vector<float> areas;
        for (int k = 1; k <= labels.ParticleCount; ++k) {
            areas.push_back(labels.Particles[k].Square);
        }
        std::nth_element(areas.begin(), areas.begin() + areas.size() / 2, areas.end());
        return areas[areas.size() / 2];
    }();
    return median;
}

void report(benchmark::State& state, const ParticleLabels& labels, int removed) {
    state.counters["particles"] = labels.ParticleCount;
    state.counters["removed"] = removed;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kSide) * kSide);
}

void BM_LabelOnly(benchmark::State& state) {
    ParticleLabels labels;
    for (auto _ : state) {
        state.PauseTiming();
        Picture picture = grains();
        state.ResumeTiming();
        LabelParticles(picture, labels);
        benchmark::DoNotOptimize(picture.bits());
    }
    report(state, labels, 0);
}

void filtrate(benchmark::State& state, int type, float from, float to) {
    ParticleLabels labels;
    int removed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Picture picture = grains();
        state.ResumeTiming();
        removed = Filtration(picture, labels, type, from, to, 1.0f);
        benchmark::DoNotOptimize(picture.bits());
    }
    report(state, labels, removed);
}

void BM_FiltrationAreaHalf(benchmark::State& state) {
    filtrate(state, kFiltrationSquare, 0, medianArea());
}

void BM_FiltrationAreaAll(benchmark::State& state) {
    filtrate(state, kFiltrationSquare, 0, 1e30f);
}

void BM_FiltrationPerimeter(benchmark::State& state) {
    filtrate(state, kFiltrationPerimeter, 0, 2 * std::sqrt(3.14f * medianArea()));
}

void BM_RemoveOneParticle(benchmark::State& state) {
    Picture picture = grains();
    ParticleLabels labels;
    LabelParticles(picture, labels);
    const Picture labelled = picture;
    const TLabelMap map = labels.LabelMap;
    for (auto _ : state) {
        state.PauseTiming();
        picture = labelled;
        labels.LabelMap = map;
        state.ResumeTiming();
        RemoveParticle(picture, labels, labels.ParticleCount / 2);
        benchmark::DoNotOptimize(picture.bits());
    }
    report(state, labels, 1);
}

BENCHMARK(BM_LabelOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiltrationAreaHalf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiltrationAreaAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiltrationPerimeter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveOneParticle)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
