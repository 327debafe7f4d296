#include "engine/output/text_grid.h"

#include "engine/measurement/measurement_table.h"

namespace velmora {

TextGrid gridOf(const MeasurementTable& table) {
    return {table.rowCount(), table.colCount(),
            [&table](std::string& out, int row, int col) { table.appendCell(out, row, col); }};
}

}  // namespace velmora
