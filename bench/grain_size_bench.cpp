// Speed of the grain-size measurement of one field (one labelling, the planimetric count and the
// intercept count over the three-circle pattern) on grain structures of 2048, 4096 and 8192
// pixels square, reported per pixel.
#include <benchmark/benchmark.h>

#include "engine/measurement/grain_size.h"
#include "synthetic.h"

namespace {

void BM_GrainSizeField(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const velmora::Picture picture = velmora::bench::grainPicture(side, side);
    velmora::TTariration tariration;
    tariration.XValue = tariration.YValue = 0.2252f;
    tariration.XRate = tariration.YRate = 0.001f;
    for (auto _ : state) {
        velmora::GrainSizeField field =
            velmora::measureGrainSizeField("field", picture, tariration);
        benchmark::DoNotOptimize(field);
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_GrainSizeField)->Arg(2048)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
