#include "engine/output/text_grid.h"

#include <algorithm>

#include "engine/measurement/measurement_table.h"

namespace velmora {

namespace {
// The table writes every value with two decimals and the area fraction without.
constexpr int kValueDecimals = 2;
constexpr int kFractionDecimals = 0;
// GrainNumber's mark for "not determinable".
constexpr float kNoGrainNumber = 21;
}  // namespace

TextGrid gridOf(const MeasurementTable& table) {
    TextGrid grid{table.rowCount(),
                  table.colCount(),
                  [&table](std::string& out, int row, int col) { table.appendCell(out, row, col); },
                  [&table](int row, int col) -> std::optional<GridNumber> {
                      const std::optional<double> value = table.cellValue(row, col);
                      if (!value) {
                          return std::nullopt;
                      }
                      return GridNumber{*value, col < 2 ? 0 : kValueDecimals};
                  },
                  {}};
    if (const std::optional<float> fraction = table.AreaFraction()) {
        grid.results.push_back(
            {"Доля площади частиц (%)", GridNumber{*fraction, kFractionDecimals}, {}});
    }
    if (table.HasGrainNumber()) {
        const std::string label = "Номер зерна (ГОСТ 5639-82)";
        if (table.GrainNumber() < kNoGrainNumber) {
            grid.results.push_back({label, GridNumber{table.GrainNumber(), kValueDecimals}, {}});
        } else {
            grid.results.push_back({label, std::nullopt, "не определяется"});
        }
    }
    return grid;
}

TextGrid gridOfRows(const std::vector<std::vector<std::string>>& rows) {
    std::size_t cols = 0;
    for (const auto& row : rows) {
        cols = std::max(cols, row.size());
    }
    return {static_cast<int>(rows.size()),
            static_cast<int>(cols),
            [&rows](std::string& out, int row, int col) {
                const auto& cells = rows[static_cast<std::size_t>(row)];
                if (static_cast<std::size_t>(col) < cells.size()) {
                    out += cells[static_cast<std::size_t>(col)];
                }
            },
            {},
            {}};
}

}  // namespace velmora
