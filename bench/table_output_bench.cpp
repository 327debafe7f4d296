// Speed of taking a large measurement table out: the workbook, the CSV file and the print layout,
// over a grid of 11 columns of number texts like the table's (frame, particle, nine parameters).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "engine/measurement/cell_text.h"
#include "engine/output/table_csv.h"
#include "engine/output/table_print_layout.h"
#include "engine/output/table_workbook.h"

namespace {

using namespace velmora;

constexpr int kCols = 11;

TextGrid numberGrid(int rows) {
    TextGrid grid;
    grid.rows = rows;
    grid.cols = kCols;
    grid.appendCell = [](std::string& out, int r, int c) {
        if (c == 0) {
            out += '1';
        } else if (c == 1) {
            out += std::to_string(r + 1);
        } else {
            appendCellText(out, static_cast<float>((r * 7919 + c * 104729) % 100000) / 37.0f, 2,
                           ',');
        }
    };
    return grid;
}

// A 10-point font's width, roughly: what the printer's metrics cost is not measured here.
int textWidth(std::string_view text) {
    return static_cast<int>(text.size()) * 21;
}

std::filesystem::path scratch(const char* name) {
    return std::filesystem::temp_directory_path() / name;
}

void BM_Workbook(benchmark::State& state) {
    const TextGrid grid = numberGrid(static_cast<int>(state.range(0)));
    const std::filesystem::path file = scratch("velmora-bench-table.xlsx");
    for (auto _ : state) {
        writeTableWorkbook(file, grid, "TABLE2", "TABLE2", ',');
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    std::filesystem::remove(file);
}
BENCHMARK(BM_Workbook)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Csv(benchmark::State& state) {
    const TextGrid grid = numberGrid(static_cast<int>(state.range(0)));
    const std::filesystem::path file = scratch("velmora-bench-table.csv");
    for (auto _ : state) {
        writeTableCsv(file, grid, "TABLE2");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    std::filesystem::remove(file);
}
BENCHMARK(BM_Csv)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_PrintLayout(benchmark::State& state) {
    const TextGrid grid = numberGrid(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::size_t texts = 0;
        const TablePrintPlan plan = planTablePrint(grid, 3, 2480, textWidth);
        layOutTablePrint(grid, plan, {"steel.bmp", "Калибровка"}, {9, 5, 8, 12, 2003}, textWidth,
                         [&](const PrintedText&) { ++texts; });
        benchmark::DoNotOptimize(texts);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PrintLayout)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
