// What the data lines and charts of a report take from the measurement table: the value and unit
// of each data line type, and the values of a chart's column over the particle rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/measurement/auto_measure_flags.h"
#include "engine/measurement/measurement_table.h"
#include "engine/measurement/tariration.h"

namespace velmora {

// The table the report reads (none when no table window is open), the auto-measure flags and
// calibration as they are now, and the decimal separator the cells are read with.
struct ReportSources {
    const MeasurementTable* Table = nullptr;
    TAutoMeasureFlags Flags;
    TTariration Tariration;
    char Separator = ',';
};

struct DataLineValue {
    float Value = 0;
    std::string Unit;
};

// Types 0 to 17; a type whose flags are off, a type outside that range, or no table give 0 and
// an empty unit. Throws velmora::Error when the cell read is not a number.
DataLineValue dataLineValue(std::int32_t type, const ReportSources& sources);

// The parameter column of a flag: columns start at 2 and follow the table's column order, one
// for each flag that is on now. Only meaningful while the flags are the ones the table was built
// with.
int parameterColumn(bool TAutoMeasureFlags::*flag, const TAutoMeasureFlags& flags);

// The flag charted by a chart DataType (0 to 8), and the X-axis name of that type.
std::optional<bool TAutoMeasureFlags::*> chartFlag(std::int32_t dataType);
std::string chartAxisName(std::int32_t dataType, const std::string& unit);

// The column's numbers over the particle rows (row 3 on). Throws velmora::Error naming the cell
// when one is not a number.
std::vector<float> chartValues(const MeasurementTable& table, int column, char separator);

}  // namespace velmora
