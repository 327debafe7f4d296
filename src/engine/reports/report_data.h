// What the data lines and charts of a report take from the measurement table: the value and unit
// of each data line type, and the values of a chart's column over the particle rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/measurement/auto_measure_flags.h"
#include "engine/measurement/grain_size.h"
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
    // The fields of the grain-size dialog (none when it measured none) and the calibration they
    // were measured under.
    const std::vector<GrainSizeField>* GrainSizeFields = nullptr;
    TTariration GrainSizeTariration;
};

// The data line types of the grain-size results, after the table's 0 to 17: over all fields of
// the grain-size dialog, N_A and its G by ASTM E112 and ISO 643 (planimetric count), the grain
// number of GOST 5639-82 from the mean grain area, the mean intercept in the calibration's unit
// and its G by both standards, the number of fields, and the relative accuracy of either count.
enum GrainSizeDataType : std::int32_t {
    kGrainsPerMm2Type = 18,
    kPlanimetricAstmType = 19,
    kPlanimetricIsoType = 20,
    kGostGrainNumberType = 21,
    kMeanInterceptType = 22,
    kInterceptAstmType = 23,
    kInterceptIsoType = 24,
    kGrainFieldCountType = 25,
    kPlanimetricAccuracyType = 26,
    kInterceptAccuracyType = 27,
    kLastDataType = kInterceptAccuracyType,
};

struct DataLineValue {
    float Value = 0;
    std::string Unit;
};

// Types 0 to 17 read the table: a type whose flags are off or no table give 0 and an empty unit.
// Types 18 to 27 read the grain-size fields: no fields give 0 and an empty unit, a result that
// cannot be determined (the GOST number out of its scale, a count of nothing) NaN. A type outside
// 0 to 27 gives 0 and an empty unit. Throws velmora::Error when the cell read is not a number.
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
