// The measurement table: particles of binary pictures measured frame by frame into a grid of
// texts with sums, means, area fraction and grain number. The table window only shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/measurement/auto_measure_flags.h"
#include "engine/measurement/tariration.h"
#include "engine/particles/labels.h"
#include "engine/picture/picture.h"

namespace velmora {

// Told the name and the duration of each phase of a measurement: "label", each parameter routine
// run under its own name ("CalcPerimeter", ..., "CalcAllParameters") and "table" for the table's
// own work.
using PhaseTimer = std::function<void(std::string_view phase, double seconds)>;

inline constexpr std::string_view kGrainNumberRequirement =
    "Для определения номера зерна необходимо включить подсчет площади и длины зерна в "
    "настройках автоизмерений";

// A column the caller measured itself, put after the parameter columns: its header and one value
// per particle of the frame (values[k - 1] for particle k), already in calibrated units.
struct ExtraColumn {
    std::string header;
    std::vector<float> values;
};

// "TABLE" followed by the number of windows open before the table is created, plus one.
std::string tableNameFor(int openWindowCount);

class MeasurementTable {
public:
    static constexpr int kFixedRows = 3;
    static constexpr int kMeansRow = 0;
    static constexpr int kSumsRow = 1;
    static constexpr int kHeaderRow = 2;

    // `decimals` is the number of digits after the separator of every value, sum and mean.
    explicit MeasurementTable(std::string tableName, int decimals = 2);

    const std::string& TableName() const { return TableName_; }
    std::int32_t FrameCount() const { return FrameCount_; }
    std::int32_t RowTotal() const { return RowTotal_; }
    float FieldArea() const { return FieldArea_; }
    float AreaSum() const { return AreaSum_; }
    float GrainNumber() const { return GrainNumber_; }
    const std::string& caption() const { return caption_; }
    // Some frame was measured under the default calibration, not one made for the picture.
    bool defaultCalibrationUsed() const { return DefaultCalibration_; }

    int rowCount() const { return RowTotal_ + kFixedRows; }
    int colCount() const { return colCount_; }
    // Column 0 only while the table holds one frame; columns 0 and 1 from the second frame on.
    int fixedColumns() const { return FrameCount_ >= 2 ? 2 : 1; }

    // The text of a cell; throws std::out_of_range outside rowCount() x colCount().
    std::string cell(int row, int col) const;
    void appendCell(std::string& out, int row, int col) const;
    // The number a cell's text was written from, unrounded (the area sum without its percentage);
    // nothing for texts and empty cells. Throws std::out_of_range as cell() does.
    std::optional<double> cellValue(int row, int col) const;

    // The area sum as a percentage of the measured fields' area, as the sums row shows it after
    // the sum; nothing until a frame was summed with the area column on.
    std::optional<float> AreaFraction() const;
    // Whether GrainNumber() was computed (21 when the grain number is not determinable).
    bool HasGrainNumber() const { return hasGrainNumber_; }

    // Measures the picture into the table as one more frame: labels it when `labels` is not
    // valid, runs parameter routines for the columns that are on (only those parameters are
    // guaranteed to be filled in `labels.Particles`), appends one row per
    // particle and recomputes sums, means, caption and grain number. Returns the message for
    // the user when the grain number was asked for without the area or length column.
    // If it throws, the table is as it was before the call.
    std::optional<std::string> AddFrame(Picture& picture, ParticleLabels& labels,
                                        const TAutoMeasureFlags& flags,
                                        const TTariration& tariration, char separator,
                                        const PhaseTimer& timer = {});

    // The two halves of AddFrame, for callers that measure pictures on several threads and add
    // the frames in order: MeasureParticles labels the picture when `labels` is not valid and runs
    // the parameter routines of the columns that are on; AddMeasuredFrame appends particles so
    // measured with the same flags, reading only the picture's size and the particle records,
    // and then the extra columns, which count in sums and means as the others do.
    static void MeasureParticles(Picture& picture, ParticleLabels& labels,
                                 const TAutoMeasureFlags& flags, const PhaseTimer& timer = {});
    std::optional<std::string> AddMeasuredFrame(int pictureWidth, int pictureHeight,
                                                const ParticleLabels& labels,
                                                const TAutoMeasureFlags& flags,
                                                const TTariration& tariration, char separator,
                                                const PhaseTimer& timer = {},
                                                const std::vector<ExtraColumn>& extra = {});

private:
    // The values one frame wrote into one column, one per particle row of the frame.
    struct FrameColumn {
        std::vector<float> values;
    };
    // The particle rows of one frame. Their texts are kept as the values they were written
    // from: a text is a function of value, decimals and separator, and four bytes per cell keep
    // tables of millions of particles in memory.
    struct FrameRows {
        std::int32_t firstRow = 0;
        std::int32_t rowCount = 0;
        std::int32_t frame = 0;
        char separator = ',';
        std::vector<FrameColumn> columns;  // columns[i] is grid column 2 + i
    };

    const FrameRows* frameOfRow(int row) const;
    // Throws when the records do not match their count or the table has no room for them.
    void checkRoomFor(const ParticleLabels& labels) const;
    // Sum of the numbers of the non-empty particle cells of a column, accumulated in single
    // precision, and how many cells were non-empty.
    float columnSum(int col, std::int64_t* nonEmpty = nullptr) const;

    std::string TableName_;
    int decimals_;
    std::int32_t FrameCount_ = 0;
    std::int32_t RowTotal_ = 0;
    float FieldArea_ = 0;
    float AreaSum_ = 0;
    float GrainNumber_ = 0;
    bool DefaultCalibration_ = false;
    std::string caption_;

    int colCount_ = 2;
    // Rows 0 to 2 of every column ever used; texts stay when the column count shrinks.
    std::vector<std::string> fixedRows_[kFixedRows];
    // The numbers behind the means and sums rows, NaN where a cell holds no number.
    static constexpr int kNumberRows = 2;
    static constexpr float kNoNumber = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> fixedNumbers_[kNumberRows];
    bool hasAreaFraction_ = false;
    bool hasGrainNumber_ = false;
    std::vector<FrameRows> frames_;
    // Per grid column: the running sum and count of its cells over the first `frames` frames.
    struct ColumnSumCache {
        std::size_t frames = 0;
        float sum = 0;
        std::int64_t count = 0;
    };
    mutable std::vector<ColumnSumCache> sumCache_;
};

// One frame measured apart from the table it will join (by a worker thread, or kept to be added
// later): the picture's size, the particle records without the label map, and the settings it
// was measured with, as AddMeasuredFrame takes them.
struct MeasuredFrame {
    int width = 0;
    int height = 0;
    ParticleLabels particles;  // records only
    TAutoMeasureFlags flags;
    TTariration tariration;
};

// MeasureParticles on `picture` (labelling it into `labels` unless they are valid), kept as a
// frame.
MeasuredFrame measureFrame(Picture& picture, ParticleLabels& labels, const TAutoMeasureFlags& flags,
                           const TTariration& tariration);

}  // namespace velmora
