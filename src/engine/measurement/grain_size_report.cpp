// The grain-size results as rows of texts.
#include "engine/measurement/grain_size_report.h"

#include <algorithm>
#include <cmath>

#include "engine/files/number_text.h"
#include "engine/files/russian_plural.h"

namespace velmora {
namespace {

constexpr const char* kDash = "—";
constexpr const char* kPlanimetricName = "планиметрический";
constexpr const char* kInterceptName = "секущих";

std::string fixed2(double value, char separator) {
    return std::isfinite(value) ? formatFixed(value, 2, separator) : std::string(kDash);
}

std::string unitOf(const TTariration& t) {
    return UnitNameOfRate(t.XRate);
}

double unitsPerPixel(const TTariration& t) {
    return static_cast<double>(t.XValue);
}

bool wants(GrainSizeMethod method, GrainSizeMethod one) {
    return method == GrainSizeMethod::Both || method == one;
}

}  // namespace

std::optional<GrainSizeMethod> grainSizeMethodNamed(std::string_view name) {
    if (name == "planimetric") {
        return GrainSizeMethod::Planimetric;
    }
    if (name == "intercept") {
        return GrainSizeMethod::Intercept;
    }
    if (name == "both") {
        return GrainSizeMethod::Both;
    }
    return std::nullopt;
}

std::string significantText(double value, char separator) {
    if (!std::isfinite(value)) {
        return kDash;
    }
    int decimals = 2;
    if (value != 0) {
        const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
        decimals = std::clamp(3 - magnitude, 2, 10);
    }
    return formatFixed(value, decimals, separator);
}

TextRows grainSizeRows(const std::vector<GrainSizeField>& fields, const TTariration& tariration,
                       GrainSizeMethod method, char separator) {
    const std::string unit = unitOf(tariration);
    TextRows rows;
    rows.push_back({"Поле", "Метод", "Зерен", "N_A (1/кв. мм)", "Пересечений",
                    "Средняя хорда (" + unit + ")", "G ASTM E112", "G ISO 643",
                    "Номер ГОСТ 5639-82"});
    for (const GrainSizeField& field : fields) {
        if (wants(method, GrainSizeMethod::Planimetric)) {
            const PlanimetricCount& p = field.Planimetric;
            const GrainSizeSummary one = summarizeGrainSize({field}, tariration);
            rows.push_back(
                {field.Name, kPlanimetricName, fixed2(p.Equivalent, separator),
                 significantText(p.GrainsPerMm2, separator), "", "", fixed2(p.GAstm, separator),
                 fixed2(p.GIso, separator),
                 one.GostNumber ? fixed2(*one.GostNumber, separator) : std::string(kDash)});
        }
        if (wants(method, GrainSizeMethod::Intercept)) {
            const InterceptCount& c = field.Intercept;
            rows.push_back(
                {field.Name, kInterceptName, "", "", fixed2(c.Intercepts, separator),
                 significantText(c.MeanInterceptPx * unitsPerPixel(tariration), separator),
                 fixed2(c.GAstm, separator), fixed2(c.GIso, separator), ""});
        }
    }

    const GrainSizeSummary s = summarizeGrainSize(fields, tariration);
    const std::string mean = "Среднее по " + countedNoun(static_cast<std::int64_t>(fields.size()),
                                                         "полю", "полям", "полям");
    // Intercept statistics are kept in millimetres; the rows show the calibration's unit.
    const double mmToUnit = tariration.XRate != 0 ? 1.0 / tariration.XRate : NAN;
    auto statisticRows = [&](const char* methodName, const FieldStatistics& st, int column,
                             double scale, double gAstm, double gIso, const std::string& gost) {
        auto row = [&](const std::string& what, const std::string& value, const std::string& a,
                       const std::string& i, const std::string& g) {
            std::vector<std::string> r(9);
            r[0] = what;
            r[1] = methodName;
            r[column] = value;
            r[6] = a;
            r[7] = i;
            r[8] = g;
            rows.push_back(std::move(r));
        };
        row(mean, significantText(st.Mean * scale, separator), fixed2(gAstm, separator),
            fixed2(gIso, separator), gost);
        row("Стандартное отклонение", significantText(st.StandardDeviation * scale, separator), "",
            "", "");
        row("95 % доверительный интервал ±",
            significantText(st.ConfidenceInterval95 * scale, separator), "", "", "");
        row("Относительная точность (%)", fixed2(st.RelativeAccuracyPercent, separator), "", "",
            "");
    };
    if (wants(method, GrainSizeMethod::Planimetric)) {
        statisticRows(kPlanimetricName, s.GrainsPerMm2, 3, 1.0, s.PlanimetricGAstm,
                      s.PlanimetricGIso,
                      s.GostNumber ? fixed2(*s.GostNumber, separator) : std::string(kDash));
    }
    if (wants(method, GrainSizeMethod::Intercept)) {
        statisticRows(kInterceptName, s.MeanInterceptMm, 5, mmToUnit, s.InterceptGAstm,
                      s.InterceptGIso, "");
    }
    return rows;
}

TextRows interceptElementRows(const GrainSizeField& field, const TTariration& tariration,
                              char separator) {
    const std::string unit = unitOf(tariration);
    TextRows rows;
    rows.push_back(
        {"Элемент", "Пересечений", "В зернах (" + unit + ")", "Средняя хорда (" + unit + ")"});
    const double k = unitsPerPixel(tariration);
    for (const ElementCount& e : field.Intercept.Elements) {
        const double mean = e.Intercepts > 0 ? e.GrainLengthPx / e.Intercepts : NAN;
        rows.push_back({e.Name, fixed2(e.Intercepts, separator),
                        significantText(e.GrainLengthPx * k, separator),
                        significantText(mean * k, separator)});
    }
    return rows;
}

std::vector<std::string> grainSizeAdvice(const std::vector<GrainSizeField>& fields,
                                         const TTariration& tariration, GrainSizeMethod method,
                                         char separator) {
    const GrainSizeSummary s = summarizeGrainSize(fields, tariration);
    std::vector<std::string> advice;
    auto advise = [&](const char* methodName, const FieldStatistics& st) {
        if (st.MoreFieldsAdvised) {
            advice.push_back("Метод " + std::string(methodName) + ": относительная точность " +
                             fixed2(st.RelativeAccuracyPercent, separator) +
                             " % больше 10 %: по ASTM E112 следует измерить больше полей "
                             "(вчетверо больше полей уменьшают её примерно вдвое).");
        }
    };
    if (wants(method, GrainSizeMethod::Planimetric)) {
        advise(kPlanimetricName, s.GrainsPerMm2);
    }
    if (wants(method, GrainSizeMethod::Intercept)) {
        advise(kInterceptName, s.MeanInterceptMm);
    }
    return advice;
}

}  // namespace velmora
