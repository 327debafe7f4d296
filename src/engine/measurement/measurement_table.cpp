// The measurement table model: one frame of particle rows per measured picture.
#include "engine/measurement/measurement_table.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/core/error.h"
#include "engine/files/russian_plural.h"
#include "engine/measurement/cell_text.h"
#include "engine/measurement/grain_size.h"
#include "engine/particles/parameters.h"

namespace velmora {

namespace {

enum class Scale { None, Length, Area };

// The parameter columns in the order they appear in the table, which is not the order of the
// flags: the area always comes first, so that column 2 is the area whenever it is measured.
struct ParameterColumn {
    bool TAutoMeasureFlags::*flag;
    std::string_view routineName;  // empty for the area, which labelling already gives
    void (*routine)(ParticleLabels&);
    std::string_view headerBefore;  // the header is headerBefore + unit + headerAfter, or
    std::string_view headerAfter;   // headerBefore alone when the value has no unit
    float TParticle::*field;
    Scale scale;
    // A sum of ratios (form factor) or of directions (angle) is no quantity of anything: those
    // columns show their mean only.
    bool summed = true;
};

constexpr std::array<ParameterColumn, 9> kColumns{{
    {&TAutoMeasureFlags::Square, "", nullptr, "Площадь (кв. ", ")", &TParticle::Square,
     Scale::Area},
    {&TAutoMeasureFlags::Perimeter, "CalcPerimeter", CalcPerimeter, "Периметр (", ")",
     &TParticle::Perimeter, Scale::Length},
    {&TAutoMeasureFlags::Smoothness, "CalcSmoothness", CalcSmoothness, "Гладкость", "",
     &TParticle::Smoothness, Scale::None},
    {&TAutoMeasureFlags::Length, "CalcLength", CalcLength, "Длина (", ")", &TParticle::Length,
     Scale::Length},
    {&TAutoMeasureFlags::Thickness, "CalcThickness", CalcThickness, "Ширина (", ")",
     &TParticle::Thickness, Scale::Length},
    {&TAutoMeasureFlags::FormFactor, "CalcFormFactor", CalcFormFactor, "Форм-фактор", "",
     &TParticle::FormFactor, Scale::None, false},
    {&TAutoMeasureFlags::Diameter, "CalcDiameter", CalcDiameter, "Размер (", ")",
     &TParticle::Diameter, Scale::Length},
    {&TAutoMeasureFlags::DiameterGOST, "CalcDiameterGOST", CalcDiameterGOST, "Диаметр ГОСТ (", ")",
     &TParticle::DiameterGOST, Scale::Length},
    {&TAutoMeasureFlags::EllipseAng, "CalcEllipseAng", CalcEllipseAng, "Угол наклона (град)", "",
     &TParticle::EllipseAng, Scale::None, false},
}};

constexpr int kAreaColumn = 2;

std::string headerOf(const ParameterColumn& column, const std::string& unit) {
    std::string header(column.headerBefore);
    if (column.scale != Scale::None) {
        header += unit;
        header += column.headerAfter;
    }
    return header;
}

// Calls `work` and tells the timer how long it took under `phase`.
template <typename Work>
void timed(const PhaseTimer& timer, std::string_view phase, Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    if (timer) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        timer(phase, elapsed.count());
    }
}

// Fills the parameters of the columns that are on. Each routine scans the whole label map, and
// several of them share work: CalcSmoothness computes the perimeter itself, CalcFormFactor the
// length and width, and CalcAllParameters gets every parameter from one shared scan, with the
// same values the single routines give. So a routine whose values another one computes anyway
// is not run, and when more than one scan would be needed the shared one is run instead.
void runParameterRoutines(ParticleLabels& labels, const TAutoMeasureFlags& flags,
                          const PhaseTimer& timer) {
    const bool perimeter = flags.Perimeter || flags.Smoothness;
    const bool length = flags.Length || flags.FormFactor;
    const bool thickness = flags.Thickness || flags.FormFactor;
    const int scans = int{perimeter} + int{length} + int{thickness} + int{flags.EllipseAng};
    if (scans >= 2) {
        timed(timer, "CalcAllParameters", [&] { CalcAllParameters(labels); });
        return;
    }
    for (const ParameterColumn& column : kColumns) {
        if (!(flags.*column.flag) || !column.routine ||
            (column.routine == CalcPerimeter && flags.Smoothness)) {
            continue;
        }
        timed(timer, column.routineName, [&] { column.routine(labels); });
    }
}

}  // namespace

std::string tableNameFor(int openWindowCount) {
    return "TABLE" + std::to_string(openWindowCount + 1);
}

MeasurementTable::MeasurementTable(std::string tableName, int decimals)
    : TableName_(std::move(tableName)), decimals_(std::max(decimals, 0)), caption_(TableName_) {
    for (auto& row : fixedRows_) {
        row.resize(2);
    }
}

const MeasurementTable::FrameRows* MeasurementTable::frameOfRow(int row) const {
    // Frames are appended in row order, so the last one starting at or before the row holds it.
    auto it = std::upper_bound(frames_.begin(), frames_.end(), row,
                               [](int r, const FrameRows& f) { return r < f.firstRow; });
    if (it == frames_.begin()) {
        return nullptr;
    }
    --it;
    return row < it->firstRow + it->rowCount ? &*it : nullptr;
}

void MeasurementTable::appendCell(std::string& out, int row, int col) const {
    if (row < 0 || row >= rowCount() || col < 0 || col >= colCount_) {
        throw std::out_of_range("measurement table cell out of range");
    }
    if (row < kFixedRows) {
        const std::vector<std::string>& texts = fixedRows_[row];
        if (static_cast<std::size_t>(col) < texts.size()) {
            out += texts[col];
        }
        return;
    }
    const FrameRows* frame = frameOfRow(row);
    if (!frame) {
        return;
    }
    if (col == 0) {
        out += std::to_string(frame->frame);
    } else if (col == 1) {
        out += std::to_string(row - 2);
    } else if (static_cast<std::size_t>(col - 2) < frame->columns.size()) {
        const std::vector<float>& values = frame->columns[col - 2].values;
        appendCellText(out, values[row - frame->firstRow], decimals_, frame->separator);
    }
}

std::optional<double> MeasurementTable::cellValue(int row, int col) const {
    if (row < 0 || row >= rowCount() || col < 0 || col >= colCount_) {
        throw std::out_of_range("measurement table cell out of range");
    }
    if (row < kNumberRows) {
        const std::vector<float>& numbers = fixedNumbers_[row];
        if (static_cast<std::size_t>(col) < numbers.size() && !std::isnan(numbers[col])) {
            return numbers[col];
        }
        return std::nullopt;
    }
    if (row < kFixedRows) {
        return std::nullopt;
    }
    const FrameRows* frame = frameOfRow(row);
    if (!frame) {
        return std::nullopt;
    }
    if (col == 0) {
        return frame->frame;
    }
    if (col == 1) {
        return row - 2;
    }
    if (static_cast<std::size_t>(col - 2) < frame->columns.size()) {
        return frame->columns[col - 2].values[row - frame->firstRow];
    }
    return std::nullopt;
}

std::optional<float> MeasurementTable::AreaFraction() const {
    if (!hasAreaFraction_) {
        return std::nullopt;
    }
    return AreaSum_ / FieldArea_ * 100.0f;
}

std::string MeasurementTable::cell(int row, int col) const {
    std::string text;
    appendCell(text, row, col);
    return text;
}

float MeasurementTable::columnSum(int col, std::int64_t* nonEmpty) const {
    // The sum runs over the frames in order, so the running sum of the frames summed before
    // continues to the same float a sum from the first row would reach: each frame's rows are
    // read once over the table's life instead of at every frame added.
    if (static_cast<std::size_t>(col) >= sumCache_.size()) {
        sumCache_.resize(static_cast<std::size_t>(col) + 1);
    }
    ColumnSumCache& cache = sumCache_[static_cast<std::size_t>(col)];
    if (cache.frames > frames_.size()) {
        cache = {};
    }
    float sum = cache.sum;
    std::int64_t count = cache.count;
    for (std::size_t f = cache.frames; f < frames_.size(); ++f) {
        const FrameRows& frame = frames_[f];
        if (static_cast<std::size_t>(col - 2) >= frame.columns.size()) {
            continue;
        }
        for (float value : frame.columns[col - 2].values) {
            // Each number is what the cell's text reads back as; the running sum stays a float.
            sum = static_cast<float>(sum + cellNumber(value, decimals_, frame.separator));
        }
        count += frame.rowCount;
    }
    cache = {frames_.size(), sum, count};
    if (nonEmpty) {
        *nonEmpty = count;
    }
    return sum;
}

std::optional<std::string> MeasurementTable::AddFrame(Picture& picture, ParticleLabels& labels,
                                                      const TAutoMeasureFlags& flags,
                                                      const TTariration& tariration, char separator,
                                                      const PhaseTimer& timer) {
    if (!labels.LabelsValid) {
        timed(timer, "label", [&] { LabelParticles(picture, labels); });
    }
    checkRoomFor(labels);
    runParameterRoutines(labels, flags, timer);
    return AddMeasuredFrame(picture.width(), picture.height(), labels, flags, tariration, separator,
                            timer);
}

void MeasurementTable::MeasureParticles(Picture& picture, ParticleLabels& labels,
                                        const TAutoMeasureFlags& flags, const PhaseTimer& timer) {
    if (!labels.LabelsValid) {
        timed(timer, "label", [&] { LabelParticles(picture, labels); });
    }
    runParameterRoutines(labels, flags, timer);
}

MeasuredFrame measureFrame(Picture& picture, ParticleLabels& labels, const TAutoMeasureFlags& flags,
                           const TTariration& tariration) {
    MeasurementTable::MeasureParticles(picture, labels, flags);
    MeasuredFrame frame;
    frame.width = picture.width();
    frame.height = picture.height();
    frame.particles.Particles = labels.Particles;
    frame.particles.ParticleCount = labels.ParticleCount;
    frame.particles.LabelsValid = true;
    frame.flags = flags;
    frame.tariration = tariration;
    return frame;
}

void MeasurementTable::checkRoomFor(const ParticleLabels& labels) const {
    const std::int32_t n = labels.ParticleCount;
    if (n < 0 || labels.Particles.size() < static_cast<std::size_t>(n) + 1) {
        throw std::logic_error("particle records do not match the particle count");
    }
    if (n > std::numeric_limits<std::int32_t>::max() - kFixedRows - RowTotal_) {
        throw Error("Таблица не может вместить " + std::to_string(n) + " частиц: в ней уже " +
                    std::to_string(RowTotal_) + " строк.");
    }
}

std::optional<std::string> MeasurementTable::AddMeasuredFrame(
    int pictureWidth, int pictureHeight, const ParticleLabels& labels,
    const TAutoMeasureFlags& flags, const TTariration& tariration, char separator,
    const PhaseTimer& timer, const std::vector<ExtraColumn>& extra) {
    checkRoomFor(labels);
    const std::int32_t n = labels.ParticleCount;
    for (const ExtraColumn& column : extra) {
        if (column.values.size() != static_cast<std::size_t>(n)) {
            throw std::logic_error("an extra column does not have one value per particle");
        }
    }

    std::optional<std::string> message;
    const auto start = std::chrono::steady_clock::now();

    // Everything is worked out on the side and put in place only at the end, so a failure
    // (memory, mostly) leaves the table as it was.
    const std::int32_t frame = FrameCount_ + 1;
    const std::string unit = UnitNameOfRate(tariration.XRate);
    const float k = tariration.XValue;

    FrameRows rows;
    rows.firstRow = RowTotal_ + kFixedRows;
    rows.rowCount = n;
    rows.frame = frame;
    rows.separator = separator;

    std::array<std::vector<std::string>, kFixedRows> fixed;
    for (int r = 0; r < kFixedRows; ++r) {
        fixed[r] = fixedRows_[r];
    }
    std::array<std::vector<float>, kNumberRows> fixedNumbers;
    for (int r = 0; r < kNumberRows; ++r) {
        fixedNumbers[r] = fixedNumbers_[r];
    }
    fixed[kMeansRow][1] = "Среднее";
    fixed[kSumsRow][1] = "Сумма";
    fixed[kHeaderRow][0] = "Кадр";
    fixed[kHeaderRow][1] = "Частица";

    std::vector<bool> summed(2, false);  // per grid column of this frame
    for (const ParameterColumn& column : kColumns) {
        if (!(flags.*column.flag)) {
            continue;
        }
        const std::size_t c = 2 + rows.columns.size();
        summed.push_back(column.summed);
        std::vector<float>& values = rows.columns.emplace_back().values;
        values.resize(static_cast<std::size_t>(n));
        for (std::int32_t p = 1; p <= n; ++p) {
            float value = labels.Particles[p].*column.field;
            if (column.scale == Scale::Length) {
                value = value * k;
            } else if (column.scale == Scale::Area) {
                value = value * k * k;
            }
            values[p - 1] = value;
        }
        for (auto& row : fixed) {
            row.resize(std::max(row.size(), c + 1));
        }
        for (auto& row : fixedNumbers) {
            row.resize(std::max(row.size(), c + 1), kNoNumber);
        }
        fixed[kHeaderRow][c] = headerOf(column, unit);
    }
    for (const ExtraColumn& column : extra) {
        const std::size_t c = 2 + rows.columns.size();
        rows.columns.emplace_back().values = column.values;
        for (auto& row : fixed) {
            row.resize(std::max(row.size(), c + 1));
        }
        fixed[kHeaderRow][c] = column.header;
    }
    const int columns = 2 + static_cast<int>(rows.columns.size());

    frames_.reserve(frames_.size() + 1);
    frames_.push_back(std::move(rows));
    const std::int32_t rowTotal = RowTotal_ + n;
    float fieldArea = FieldArea_;
    float areaSum = AreaSum_;
    float grainNumber = GrainNumber_;
    bool hasAreaFraction = hasAreaFraction_;
    bool hasGrainNumber = hasGrainNumber_;
    std::string caption;
    try {
        // The field counts towards the area fraction whenever this frame's particle areas do,
        // whether or not the sums are shown this time: a fraction over fewer fields than the
        // areas it sums would be wrong.
        if (flags.Square) {
            const float height = static_cast<float>(pictureHeight) * tariration.YValue;
            const float width = static_cast<float>(pictureWidth) * k;
            fieldArea = fieldArea + height * width;
        }
        if (flags.CalcSums || flags.CalcMiddles) {
            for (int c = 2; c < columns; ++c) {
                const float sum = columnSum(c);
                if (flags.CalcSums && !summed[static_cast<std::size_t>(c)]) {
                    fixed[kSumsRow][c].clear();
                } else if (flags.CalcSums) {
                    std::string text = cellText(sum, decimals_, separator);
                    fixedNumbers[kSumsRow][c] = sum;
                    if (flags.Square && c == kAreaColumn) {
                        areaSum = sum;
                        hasAreaFraction = true;
                        const float percent = areaSum / fieldArea * 100.0f;
                        text += " (" + cellText(percent, 0, separator) + "%)";
                    }
                    fixed[kSumsRow][c] = std::move(text);
                }
                if (flags.CalcMiddles) {
                    // Empty cells count in the divisor; a table without particle rows has no
                    // mean at all rather than a division by zero.
                    const float mean =
                        rowTotal == 0 ? kNoNumber
                                      : static_cast<float>(static_cast<double>(sum) / rowTotal);
                    fixed[kMeansRow][c] =
                        rowTotal == 0 ? std::string() : cellText(mean, decimals_, separator);
                    fixedNumbers[kMeansRow][c] = mean;
                }
            }
        }

        caption = TableName_ + " Всего " + countedNoun(rowTotal, "частица", "частицы", "частиц") +
                  ". " + countedNoun(frame, "кадр", "кадра", "кадров");
        // Lengths and areas of a frame measured under the default calibration are not the
        // picture's own: the caption says so for as long as such a frame is in the table.
        const bool defaultCalibration = DefaultCalibration_ || isDefaultTariration(tariration);
        if (defaultCalibration) {
            caption += ' ';
            caption += kDefaultTarirationNote;
        }
        caption += '.';
        if (flags.CalcNumber) {
            if (!flags.Square || !flags.Length) {
                message = std::string(kGrainNumberRequirement);
            } else {
                // The mean area of the rows that have one: rows of earlier frames measured
                // without the area column say nothing about the grain size.
                std::int64_t measured = 0;
                const float sum = columnSum(kAreaColumn, &measured);
                float a = std::numeric_limits<float>::quiet_NaN();
                if (measured > 0) {
                    a = sum / static_cast<float>(measured);
                    a = a * tariration.XRate;
                    a = a * tariration.XRate;
                }
                hasGrainNumber = true;
                if (const std::optional<float> gost = gostGrainNumber(a)) {
                    grainNumber = *gost;
                    caption += " Номер зерна " + cellText(grainNumber, 2, separator) + ".";
                } else {
                    caption += " Номер зерна не определяется.";
                    grainNumber = 21;
                }
            }
        }
    } catch (...) {
        frames_.pop_back();
        sumCache_.clear();
        throw;
    }

    for (int r = 0; r < kFixedRows; ++r) {
        fixedRows_[r].swap(fixed[r]);
    }
    for (int r = 0; r < kNumberRows; ++r) {
        fixedNumbers_[r].swap(fixedNumbers[r]);
    }
    hasAreaFraction_ = hasAreaFraction;
    hasGrainNumber_ = hasGrainNumber;
    FrameCount_ = frame;
    DefaultCalibration_ = DefaultCalibration_ || isDefaultTariration(tariration);
    RowTotal_ = rowTotal;
    colCount_ = columns;
    FieldArea_ = fieldArea;
    AreaSum_ = areaSum;
    GrainNumber_ = grainNumber;
    caption_.swap(caption);

    if (timer) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        timer("table", elapsed.count());
    }
    return message;
}

}  // namespace velmora
