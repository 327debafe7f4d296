// The report's view of the measurement table.
#include "engine/reports/report_data.h"

#include <array>
#include <limits>

#include "engine/core/error.h"
#include "engine/files/number_text.h"

namespace velmora {

namespace {

// The parameter columns in table order.
constexpr std::array<bool TAutoMeasureFlags::*, 9> kColumnOrder{
    &TAutoMeasureFlags::Square,   &TAutoMeasureFlags::Perimeter,    &TAutoMeasureFlags::Smoothness,
    &TAutoMeasureFlags::Length,   &TAutoMeasureFlags::Thickness,    &TAutoMeasureFlags::FormFactor,
    &TAutoMeasureFlags::Diameter, &TAutoMeasureFlags::DiameterGOST, &TAutoMeasureFlags::EllipseAng,
};

enum class UnitKind { None, Length, Area, Degrees };

struct DataLineSource {
    bool TAutoMeasureFlags::*Switch;  // CalcSums or CalcMiddles
    bool TAutoMeasureFlags::*Column;
    int Row;
    UnitKind Unit;
};

// Types 1 to 14 (type 0 reads the table's area sum instead of row 1).
constexpr std::array<DataLineSource, 14> kCellLines{{
    {&TAutoMeasureFlags::CalcSums, &TAutoMeasureFlags::Perimeter, 1, UnitKind::Length},
    {&TAutoMeasureFlags::CalcSums, &TAutoMeasureFlags::Length, 1, UnitKind::Length},
    {&TAutoMeasureFlags::CalcSums, &TAutoMeasureFlags::Thickness, 1, UnitKind::Length},
    {&TAutoMeasureFlags::CalcSums, &TAutoMeasureFlags::Diameter, 1, UnitKind::Length},
    {&TAutoMeasureFlags::CalcSums, &TAutoMeasureFlags::DiameterGOST, 1, UnitKind::Length},
    {&TAutoMeasureFlags::CalcMiddles, &TAutoMeasureFlags::Square, 0, UnitKind::Area},
    {&TAutoMeasureFlags::CalcMiddles, &TAutoMeasureFlags::Perimeter, 0, UnitKind::Length},
    {&TAutoMeasureFlags::CalcMiddles, &TAutoMeasureFlags::Smoothness, 0, UnitKind::None},
    {&TAutoMeasureFlags::CalcMiddles, &TAutoMeasureFlags::Length, 0, UnitKind::Length},
    {&TAutoMeasureFlags::CalcMiddles, &TAutoMeasureFlags::Thickness, 0, UnitKind::Length},
    {&TAutoMeasureFlags::CalcMiddles, &TAutoMeasureFlags::FormFactor, 0, UnitKind::None},
    {&TAutoMeasureFlags::CalcMiddles, &TAutoMeasureFlags::Diameter, 0, UnitKind::Length},
    {&TAutoMeasureFlags::CalcMiddles, &TAutoMeasureFlags::DiameterGOST, 0, UnitKind::Length},
    {&TAutoMeasureFlags::CalcMiddles, &TAutoMeasureFlags::EllipseAng, 0, UnitKind::Degrees},
}};

std::string unitText(UnitKind kind, const std::string& unit) {
    switch (kind) {
        case UnitKind::Length:
            return unit;
        case UnitKind::Area:
            return "кв. " + unit;
        case UnitKind::Degrees:
            return "град.";
        case UnitKind::None:
            break;
    }
    return {};
}

// A cell beyond the table (its column was never filled) reads as an empty text, which is no
// number either.
float cellValue(const MeasurementTable& table, int row, int column, char separator) {
    std::string text;
    if (row >= 0 && row < table.rowCount() && column >= 0 && column < table.colCount()) {
        text = table.cell(row, column);
    }
    const std::optional<double> value = parseReal(text, separator);
    if (!value) {
        throw Error("Ячейка таблицы " + table.TableName() + " (строка " + std::to_string(row) +
                    ", столбец " + std::to_string(column) + ") не содержит числа: \"" + text +
                    "\"");
    }
    return static_cast<float>(*value);
}

}  // namespace

int parameterColumn(bool TAutoMeasureFlags::*flag, const TAutoMeasureFlags& flags) {
    int column = 2;
    for (bool TAutoMeasureFlags::*member : kColumnOrder) {
        if (member == flag) {
            break;
        }
        if (flags.*member) {
            ++column;
        }
    }
    return column;
}

namespace {

DataLineValue grainSizeValue(std::int32_t type, const ReportSources& sources) {
    if (!sources.GrainSizeFields || sources.GrainSizeFields->empty()) {
        return {};
    }
    const std::vector<GrainSizeField>& fields = *sources.GrainSizeFields;
    const TTariration& tariration = sources.GrainSizeTariration;
    const GrainSizeSummary s = summarizeGrainSize(fields, tariration);
    const auto value = [](double v) { return static_cast<float>(v); };
    switch (type) {
        case kGrainsPerMm2Type:
            return {value(s.GrainsPerMm2.Mean), "1/кв. мм"};
        case kPlanimetricAstmType:
            return {value(s.PlanimetricGAstm), {}};
        case kPlanimetricIsoType:
            return {value(s.PlanimetricGIso), {}};
        case kGostGrainNumberType:
            return {s.GostNumber ? *s.GostNumber : std::numeric_limits<float>::quiet_NaN(), {}};
        case kMeanInterceptType: {
            // Kept in millimetres; shown in the calibration's unit, as the dialog shows it.
            const double mmToUnit = tariration.XRate != 0
                                        ? 1.0 / tariration.XRate
                                        : std::numeric_limits<double>::quiet_NaN();
            return {value(s.MeanInterceptMm.Mean * mmToUnit), UnitNameOfRate(tariration.XRate)};
        }
        case kInterceptAstmType:
            return {value(s.InterceptGAstm), {}};
        case kInterceptIsoType:
            return {value(s.InterceptGIso), {}};
        case kGrainFieldCountType:
            return {static_cast<float>(fields.size()), {}};
        case kPlanimetricAccuracyType:
            return {value(s.GrainsPerMm2.RelativeAccuracyPercent), "%"};
        case kInterceptAccuracyType:
            return {value(s.MeanInterceptMm.RelativeAccuracyPercent), "%"};
        default:
            return {};
    }
}

DataLineValue tableDataLineValue(std::int32_t type, const ReportSources& sources) {
    const MeasurementTable* table = sources.Table;
    const TAutoMeasureFlags& flags = sources.Flags;
    const std::string unit = UnitNameOfRate(sources.Tariration.XRate);
    switch (type) {
        case 0:
            if (flags.CalcSums && flags.Square) {
                return {table->AreaSum(), unitText(UnitKind::Area, unit)};
            }
            return {};
        case 15:
            return {static_cast<float>(table->FrameCount()), {}};
        case 16:
            return {static_cast<float>(table->RowTotal()), {}};
        case 17:
            return {table->GrainNumber(), {}};
        default:
            break;
    }
    if (type < 1 || type > static_cast<std::int32_t>(kCellLines.size())) {
        return {};
    }
    const DataLineSource& source = kCellLines[static_cast<std::size_t>(type - 1)];
    if (!(flags.*source.Switch) || !(flags.*source.Column)) {
        return {};
    }
    const int column = parameterColumn(source.Column, flags);
    return {cellValue(*table, source.Row, column, sources.Separator), unitText(source.Unit, unit)};
}

bool isCalibrated(std::int32_t type) {
    if (type == 0) {
        return true;
    }
    if (type < 1 || type > static_cast<std::int32_t>(kCellLines.size())) {
        return false;
    }
    const UnitKind kind = kCellLines[static_cast<std::size_t>(type - 1)].Unit;
    return kind == UnitKind::Length || kind == UnitKind::Area;
}

}  // namespace

DataLineValue dataLineValue(std::int32_t type, const ReportSources& sources) {
    if (type >= kGrainsPerMm2Type && type <= kLastDataType) {
        return grainSizeValue(type, sources);
    }
    if (!sources.Table) {
        return {};
    }
    DataLineValue value = tableDataLineValue(type, sources);
    // A length or area measured under the default calibration is no length of the specimen's:
    // the line says so, as the table's caption does.
    if (isCalibrated(type) && !value.Unit.empty() && sources.Table->defaultCalibrationUsed()) {
        value.Unit += ' ';
        value.Unit += kDefaultTarirationNote;
    }
    return value;
}

std::optional<bool TAutoMeasureFlags::*> chartFlag(std::int32_t dataType) {
    if (dataType < 0 || dataType >= static_cast<std::int32_t>(kColumnOrder.size())) {
        return std::nullopt;
    }
    return kColumnOrder[static_cast<std::size_t>(dataType)];
}

std::string chartAxisName(std::int32_t dataType, const std::string& unit) {
    switch (dataType) {
        case 0:
            return "кв." + unit;
        case 2:
        case 5:
            return {};
        case 8:
            return "град.";
        default:
            return unit;
    }
}

std::vector<float> chartValues(const MeasurementTable& table, int column, char separator) {
    std::vector<float> values;
    const int first = MeasurementTable::kFixedRows;
    values.reserve(static_cast<std::size_t>(table.rowCount() - first));
    for (int row = first; row < table.rowCount(); ++row) {
        values.push_back(cellValue(table, row, column, separator));
    }
    return values;
}

}  // namespace velmora
