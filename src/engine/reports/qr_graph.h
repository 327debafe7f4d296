// TQRGraph: the histogram chart of a report. The values are sorted into equal intervals between
// their smallest and largest value; each interval's count is drawn as a bar or as a point of a
// polyline, under a caption, with two axes, their numbers and, on request, the percentage of each
// interval on a second axis. The chart draws onto a ReportCanvas in its own pixels, (0, 0) being
// its top-left corner.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/picture/picture.h"
#include "engine/reports/report_canvas.h"

namespace velmora {

enum class TChartStyle : std::int32_t { csChart = 0, csGraph = 1 };

inline constexpr std::string_view kIntervalCountRefusal =
    "Значение IntervalCount должно быть больше 0";
inline constexpr std::string_view kGraphNotInitialised =
    "Объект не инициализирован. Используйте функцию InitializeGraph.";
inline constexpr std::string_view kGraphTitle = "TQRGraph";

// A message box with an OK button: its text and its title (empty: the program's).
using GraphMessage = std::function<void(std::string_view text, std::string_view title)>;

// Gathers the charts' messages while a page is composed, so that a template of a thousand charts
// with the same fault says so once rather than in a thousand boxes.
class GraphMessageDigest {
public:
    void add(std::string_view text, std::string_view title);
    // One message per distinct text and title, in the order they first came; a text more than
    // one chart gave says how many, "… (998 диаграмм)". Leaves the digest empty.
    std::vector<std::pair<std::string, std::string>> take();

private:
    struct Entry {
        std::string Text;
        std::string Title;
        std::int64_t Count = 0;
    };
    std::vector<Entry> Entries_;
};

// Where each interval of a drawing starts and what it holds. The bounds advance by repeated
// single-precision addition of the interval width, as drawn, not recomputed from the index, so
// the largest value falls into the last interval only when the accumulated bound passed it.
// `sorted` holds no NaN and is in ascending order.
std::vector<std::int32_t> intervalCounts(std::span<const float> sorted, float min, float max,
                                         std::int32_t intervalCount);

class TQRGraph {
public:
    // The drawing surface is as large as a landscape page is wide: any chart on a page fits it.
    static constexpr int kSurfaceSize = 1123;
    // More intervals than the surface has pixels across would make bars narrower than a pixel.
    static constexpr std::int32_t kMaxIntervalCount = kSurfaceSize;

    // `message` shows the chart's refusals; `separator` is the decimal separator of its numbers.
    explicit TQRGraph(GraphMessage message = {}, char separator = ',');

    bool PercentAxis() const { return PercentAxis_; }
    TChartStyle ChartStyle() const { return ChartStyle_; }
    std::int32_t IntervalCount() const { return IntervalCount_; }
    const std::string& XAxisName() const { return XAxisName_; }
    const std::string& YAxisName() const { return YAxisName_; }
    Rgb AxisColor() const { return AxisColor_; }
    Rgb BackgroundColor() const { return BackgroundColor_; }
    Rgb GraphColor() const { return GraphColor_; }
    const std::string& Caption() const { return Caption_; }
    bool initialised() const { return Initialised_; }
    int width() const { return Width_; }
    int height() const { return Height_; }

    // Marks the chart initialised; until then every setter shows kGraphNotInitialised instead of
    // drawing.
    void InitializeGraph();
    // The control's size; the next drawing uses it.
    void SetBounds(int width, int height);

    void SetPercentAxis(bool value);
    void SetChartStyle(TChartStyle value);
    // Refuses a count of 0 or less with kIntervalCountRefusal, and one above kMaxIntervalCount,
    // keeping the count it had.
    void SetIntervalCount(std::int32_t value);
    void SetXAxisName(std::string value);
    void SetYAxisName(std::string value);
    void SetAxisColor(Rgb value);
    void SetBackgroundColor(Rgb value);
    void SetGraphColor(Rgb value);
    void SetCaption(std::string value);
    // Keeps its own copy; the caller's array may go at once.
    void SetValues(std::span<const float> values);
    bool hasValues() const { return HasValues_; }

    // Draws the whole chart as it is now; nothing before InitializeGraph. Drawing is cut to the
    // surface by the caller (see kSurfaceSize).
    void DrawChart(ReportCanvas& canvas) const;
    // The per-interval counts a drawing shows now (empty without values).
    std::vector<std::int32_t> counts() const;

private:
    void Redraw() const;
    void DrawCaption(ReportCanvas& canvas, int x1, int x2, int yTop) const;
    void DrawXAxis(ReportCanvas& canvas, int x1, int x2, int y, std::string_view name) const;
    void DrawYAxis(ReportCanvas& canvas, int y1, int y2, int x, std::string_view name) const;
    void DrawValues(ReportCanvas& canvas, const std::vector<std::int32_t>& counts, int x1, int x2,
                    int yTop, int yBottom) const;
    void DrawXYAxesNumbers(ReportCanvas& canvas, const std::vector<std::int32_t>& counts, int x1,
                           int x2, int yTop, int yBottom) const;
    void DrawPercentAxisNumbers(ReportCanvas& canvas, const std::vector<std::int32_t>& counts,
                                int x1, int x2, int y) const;

    GraphMessage Message_;
    char Separator_;

    bool PercentAxis_ = true;
    TChartStyle ChartStyle_ = TChartStyle::csChart;
    std::int32_t IntervalCount_ = 10;
    std::string XAxisName_ = "X";
    std::string YAxisName_ = "Y";
    Rgb AxisColor_ = kBlack;
    Rgb BackgroundColor_ = kWhite;
    Rgb GraphColor_ = makeRgb(0, 0, 255);
    std::string Caption_ = "Гистограмма";

    bool Initialised_ = false;
    bool HasValues_ = false;
    int Width_ = 105;
    int Height_ = 105;
    // The values without NaN (which no interval holds), ascending; and the largest (from 0) and
    // smallest (from 2^32) of them.
    std::vector<float> Sorted_;
    float Max_ = 0;
    float Min_ = 4294967296.0f;
};

}  // namespace velmora
