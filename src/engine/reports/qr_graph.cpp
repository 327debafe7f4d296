// The histogram chart.
#include "engine/reports/qr_graph.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/files/number_text.h"
#include "engine/files/russian_plural.h"

namespace velmora {

namespace {

// Fractional coordinates become pixels by truncation toward zero.
int pixel(double value) {
    if (!(value > -2147483648.0)) {  // also NaN
        return std::numeric_limits<int>::min();
    }
    if (value >= 2147483647.0) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(value);
}

std::int32_t largest(const std::vector<std::int32_t>& counts) {
    std::int32_t maxCount = 0;
    for (const std::int32_t c : counts) {
        maxCount = std::max(maxCount, c);
    }
    return maxCount;
}

}  // namespace

std::vector<std::int32_t> intervalCounts(std::span<const float> sorted, float min, float max,
                                         std::int32_t intervalCount) {
    std::vector<std::int32_t> counts(static_cast<std::size_t>(std::max(intervalCount, 0)), 0);
    const float step = (max - min) / static_cast<float>(intervalCount);
    float lower = min;
    float upper = min + step;
    for (std::int32_t& count : counts) {
        // The values with lower <= v < upper; none when the bounds are not in order (or NaN).
        if (lower < upper) {
            const auto from = std::lower_bound(sorted.begin(), sorted.end(), lower);
            const auto to = std::lower_bound(from, sorted.end(), upper);
            count = static_cast<std::int32_t>(to - from);
        }
        lower += step;
        upper += step;
    }
    return counts;
}

void GraphMessageDigest::add(std::string_view text, std::string_view title) {
    // A page has few distinct faults, so a look along the list is cheap.
    for (Entry& entry : Entries_) {
        if (entry.Text == text && entry.Title == title) {
            ++entry.Count;
            return;
        }
    }
    Entries_.push_back({std::string(text), std::string(title), 1});
}

std::vector<std::pair<std::string, std::string>> GraphMessageDigest::take() {
    std::vector<std::pair<std::string, std::string>> messages;
    for (Entry& entry : Entries_) {
        std::string text = std::move(entry.Text);
        if (entry.Count > 1) {
            text += " (" + countedNoun(entry.Count, "диаграмма", "диаграммы", "диаграмм") + ")";
        }
        messages.emplace_back(std::move(text), std::move(entry.Title));
    }
    Entries_.clear();
    return messages;
}

TQRGraph::TQRGraph(GraphMessage message, char separator)
    : Message_(std::move(message)), Separator_(separator) {}

void TQRGraph::Redraw() const {
    // The drawing itself happens whenever the chart is shown; what a setter can still get wrong
    // is being called on a chart nobody initialised.
    if (!Initialised_ && Message_) {
        Message_(kGraphNotInitialised, kGraphTitle);
    }
}

void TQRGraph::InitializeGraph() {
    Initialised_ = true;
    Redraw();
}

void TQRGraph::SetBounds(int width, int height) {
    Width_ = width;
    Height_ = height;
}

void TQRGraph::SetPercentAxis(bool value) {
    PercentAxis_ = value;
    Redraw();
}

void TQRGraph::SetChartStyle(TChartStyle value) {
    ChartStyle_ = value;
    Redraw();
}

void TQRGraph::SetIntervalCount(std::int32_t value) {
    if (value <= 0) {
        if (Message_) {
            Message_(kIntervalCountRefusal, {});
        }
        return;
    }
    if (value > kMaxIntervalCount) {
        if (Message_) {
            Message_(
                "Значение IntervalCount должно быть не больше " + std::to_string(kMaxIntervalCount),
                {});
        }
        return;
    }
    IntervalCount_ = value;
    Redraw();
}

void TQRGraph::SetXAxisName(std::string value) {
    XAxisName_ = std::move(value);
    Redraw();
}

void TQRGraph::SetYAxisName(std::string value) {
    YAxisName_ = std::move(value);
    Redraw();
}

void TQRGraph::SetAxisColor(Rgb value) {
    AxisColor_ = value;
    Redraw();
}

void TQRGraph::SetBackgroundColor(Rgb value) {
    BackgroundColor_ = value;
    Redraw();
}

void TQRGraph::SetGraphColor(Rgb value) {
    GraphColor_ = value;
    Redraw();
}

void TQRGraph::SetCaption(std::string value) {
    Caption_ = std::move(value);
    Redraw();
}

void TQRGraph::SetValues(std::span<const float> values) {
    Max_ = 0;
    Min_ = 4294967296.0f;
    Sorted_.clear();
    Sorted_.reserve(values.size());
    for (const float v : values) {
        if (std::isnan(v)) {
            continue;
        }
        Max_ = std::max(Max_, v);
        Min_ = std::min(Min_, v);
        Sorted_.push_back(v);
    }
    std::sort(Sorted_.begin(), Sorted_.end());
    HasValues_ = true;
    Redraw();
}

std::vector<std::int32_t> TQRGraph::counts() const {
    if (!HasValues_) {
        return {};
    }
    return intervalCounts(Sorted_, Min_, Max_, IntervalCount_);
}

void TQRGraph::DrawChart(ReportCanvas& canvas) const {
    if (!Initialised_) {
        return;
    }
    const int left = 60;
    const int top = 20;
    const int right = Width_ - 20;
    const int bottom = PercentAxis_ ? Height_ - 40 : Height_ - 20;

    canvas.fillRect({0, 0, Width_, Height_}, BackgroundColor_);
    DrawCaption(canvas, left, right, top);
    DrawXAxis(canvas, left, right, bottom, XAxisName_);
    DrawYAxis(canvas, top, bottom, left, YAxisName_);
    if (PercentAxis_) {
        DrawXAxis(canvas, left, right, bottom + 20, "%");
    }
    if (!HasValues_) {
        return;
    }
    const std::vector<std::int32_t> intervals = counts();
    // No value in any interval (none at all, or all equal so the intervals have no width): the
    // bar scale and the percentages would divide by zero, so the chart keeps to its axes.
    if (largest(intervals) == 0) {
        return;
    }
    DrawValues(canvas, intervals, left, right - 50, top + 30, bottom);
    DrawXYAxesNumbers(canvas, intervals, left, right - 50, top + 30, bottom);
    if (PercentAxis_) {
        DrawPercentAxisNumbers(canvas, intervals, left, right - 50, bottom + 20);
    }
}

void TQRGraph::DrawCaption(ReportCanvas& canvas, int x1, int x2, int yTop) const {
    // Seven pixels a character; a font that draws the caption wider gets the room it needs, so
    // the caption stays centred instead of being cut.
    const int w = std::max(7 * characterCount(Caption_), canvas.textWidth(Caption_, kSmallFont));
    canvas.text({(x1 + x2 - w) / 2, yTop - 10, (x1 + x2 + w) / 2, yTop + 10}, Caption_, kSmallFont,
                AxisColor_);
}

void TQRGraph::DrawXAxis(ReportCanvas& canvas, int x1, int x2, int y, std::string_view name) const {
    canvas.line(x1, y, x2, y, AxisColor_);
    canvas.line(x2, y, x2 - 5, y - 2, AxisColor_);
    canvas.line(x2, y, x2 - 5, y + 2, AxisColor_);
    canvas.text({x2 - 20, y + 5, x2 + 20, y + 25}, name, kSmallFont, AxisColor_);
}

void TQRGraph::DrawYAxis(ReportCanvas& canvas, int y1, int y2, int x, std::string_view name) const {
    canvas.line(x, y2, x, y1, AxisColor_);
    canvas.line(x, y1, x - 2, y1 + 5, AxisColor_);
    canvas.line(x, y1, x + 2, y1 + 5, AxisColor_);
    canvas.text({x - 45, y1 - 7, x - 5, y1 + 13}, "число", kSmallFont, AxisColor_);
    canvas.text({x - 45, y1 + 5, x - 5, y1 + 25}, name, kSmallFont, AxisColor_);
}

void TQRGraph::DrawValues(ReportCanvas& canvas, const std::vector<std::int32_t>& counts, int x1,
                          int x2, int yTop, int yBottom) const {
    const std::int32_t n = static_cast<std::int32_t>(counts.size());
    const double scale = static_cast<double>(yBottom - yTop) / largest(counts);
    const float barWidth = static_cast<float>(x2 - x1) / static_cast<float>(n);
    float x = static_cast<float>(x1);
    double previousTop = 0;
    for (std::int32_t j = 0; j < n; ++j) {
        const double barTop = yBottom - counts[static_cast<std::size_t>(j)] * scale;
        if (ChartStyle_ == TChartStyle::csChart) {
            const PixelRect bar{pixel(x), pixel(barTop), pixel(x + barWidth), yBottom};
            canvas.fillRect(bar, kBlack);
            canvas.fillRect({bar.Left + 1, bar.Top + 1, bar.Right - 1, bar.Bottom - 1},
                            GraphColor_);
        } else if (j > 0) {
            canvas.line(pixel(x - barWidth * 0.5), pixel(previousTop), pixel(x + barWidth * 0.5),
                        pixel(barTop), GraphColor_);
        }
        previousTop = barTop;
        x += barWidth;
    }
}

void TQRGraph::DrawXYAxesNumbers(ReportCanvas& canvas, const std::vector<std::int32_t>& counts,
                                 int x1, int x2, int yTop, int yBottom) const {
    const std::int32_t n = static_cast<std::int32_t>(counts.size());
    const double scale = static_cast<double>(yBottom - yTop) / largest(counts);
    const float barWidth = static_cast<float>(x2 - x1) / static_cast<float>(n);

    // Counts in ascending order; a label that would overlap the one below it is left out, so a
    // count of 0 (at the axis) and repeated counts are written once at most.
    std::vector<std::int32_t> ascending = counts;
    std::sort(ascending.begin(), ascending.end());
    int last = yBottom;
    for (const std::int32_t c : ascending) {
        const int y = pixel(yBottom - c * scale);
        canvas.line(x1, y, x1 - 3, y, AxisColor_);
        const PixelRect label{x1 - 23, y - 7, x1 - 3, y + 7};
        if (label.Bottom < last) {
            canvas.text(label, std::to_string(c), kSmallFont, AxisColor_);
            last = label.Top;
        }
    }

    // The interval bounds, n + 1 of them, each written where it does not overlap the last one.
    int x = x1;
    int lastRight = 0;
    float v = Min_;
    const float valueStep = (Max_ - Min_) / static_cast<float>(n);
    for (std::int32_t m = 0; m <= n; ++m) {
        canvas.line(x, yBottom, x, yBottom + 3, AxisColor_);
        const int half = v > 999.9f ? 17 : v > 99.9f ? 14 : v > 9.9f ? 11 : 8;
        const PixelRect label{x - half, yBottom + 3, x + half, yBottom + 18};
        if (lastRight < x - half) {
            canvas.text(label, formatFixed(v, 1, Separator_), kSmallFont, AxisColor_);
            lastRight = label.Right;
        }
        x = pixel(x + barWidth);
        v += valueStep;
    }
}

void TQRGraph::DrawPercentAxisNumbers(ReportCanvas& canvas, const std::vector<std::int32_t>& counts,
                                      int x1, int x2, int y) const {
    const std::int32_t n = static_cast<std::int32_t>(counts.size());
    const std::int64_t total = std::accumulate(counts.begin(), counts.end(), std::int64_t{0});
    const int w = (x2 - x1) / n;
    int x = x1 + w / 2;
    int lastRight = 0;
    for (const std::int32_t c : counts) {
        canvas.line(x, y, x, y + 3, AxisColor_);
        const float p = static_cast<float>(c) / static_cast<float>(total) * 100.0f;
        const int half = p == 100.0f ? 11 : p > 9.9f ? 8 : 5;
        const PixelRect label{x - half, y + 3, x + half, y + 18};
        if (lastRight < x - half) {
            canvas.text(label, formatFixed(p, 0, Separator_), kSmallFont, AxisColor_);
            lastRight = label.Right;
        }
        x += w;
    }
}

}  // namespace velmora
