// The histogram chart: interval counts with accumulated single-precision bounds, and what it draws
// (frame, caption, axis numbers with their skip rules, bars or polyline, percent axis), read back
// from a recording canvas.
#include "engine/reports/qr_graph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace velmora {
namespace {

using Op = RecordingCanvas::Op;
using Kind = RecordingCanvas::Kind;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct Message {
    std::string Text;
    std::string Title;
};

class GraphTest : public ::testing::Test {
protected:
    TQRGraph& graph(int width, int height, std::vector<float> values, std::int32_t intervals,
                    bool percentAxis = true) {
        chart.InitializeGraph();
        chart.SetBounds(width, height);
        chart.SetPercentAxis(percentAxis);
        chart.SetIntervalCount(intervals);
        chart.SetValues(values);
        canvas.clear();
        chart.DrawChart(canvas);
        return chart;
    }

    // The texts drawn with their rectangles, in drawing order, that lie in the band of y.
    std::vector<const Op*> textsAt(int top) const {
        std::vector<const Op*> found;
        for (const Op* op : canvas.texts()) {
            if (op->Rect.Top == top) {
                found.push_back(op);
            }
        }
        return found;
    }

    bool hasLine(int x1, int y1, int x2, int y2) const {
        for (const Op* op : canvas.ofKind(Kind::Line)) {
            if (op->Rect == PixelRect{x1, y1, x2, y2}) {
                return true;
            }
        }
        return false;
    }

    std::vector<Message> messages;
    TQRGraph chart{[this](std::string_view text, std::string_view title) {
        messages.push_back({std::string(text), std::string(title)});
    }};
    RecordingCanvas canvas;
};

TEST(IntervalCounts, BoundsAdvanceByRepeatedSinglePrecisionAddition) {
    struct Case {
        std::vector<float> values;
        std::int32_t intervals;
        std::vector<std::int32_t> counts;
    };
    const Case cases[] = {
        // The width is 1 exactly, the last bound reaches 10 exactly and 10 is left out.
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 9, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        // 0.1f / 3 added three times passes 0.1f (recomputing 3 * width would not), so the
        // largest value is counted.
        {{0.0f, 0.1f}, 3, {1, 0, 1}},
        {{0.0f, 0.5f, 1.0f}, 10, {1, 0, 0, 0, 0, 1, 0, 0, 0, 1}},
        // All equal: the intervals have no width and hold nothing.
        {{2.5f, 2.5f}, 4, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<float> sorted = c.values;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_THAT(intervalCounts(sorted, sorted.front(), sorted.back(), c.intervals),
                    ElementsAreArray(c.counts))
            << c.values.size() << " values, " << c.intervals << " intervals";
    }
}

TEST_F(GraphTest, FrameAxesAndCaptionFollowThePercentAxis) {
    for (const bool percent : {true, false}) {
        graph(400, 300, {}, 10, percent);
        const int bottom = percent ? 260 : 280;
        EXPECT_TRUE(hasLine(60, bottom, 380, bottom)) << percent;  // X axis
        EXPECT_TRUE(hasLine(60, bottom, 60, 20)) << percent;       // Y axis
        EXPECT_TRUE(hasLine(380, bottom, 375, bottom - 2)) << percent;
        EXPECT_TRUE(hasLine(60, 20, 58, 25)) << percent;
        ASSERT_NE(canvas.findText("X"), nullptr);
        EXPECT_EQ(canvas.findText("X")->Rect, (PixelRect{360, bottom + 5, 400, bottom + 25}));
        EXPECT_EQ(canvas.findText("число")->Rect, (PixelRect{15, 13, 55, 33}));
        EXPECT_EQ(canvas.findText("Y")->Rect, (PixelRect{15, 25, 55, 45}));
        const Op* axis = canvas.findText("%");
        if (percent) {
            ASSERT_NE(axis, nullptr);
            EXPECT_EQ(axis->Rect.Top, 285);
            EXPECT_TRUE(hasLine(60, 280, 380, 280));
        } else {
            EXPECT_EQ(axis, nullptr);
        }
    }
}

TEST_F(GraphTest, CaptionOfTwentyCharactersIsCentredInOneHundredFortyPixels) {
    chart.SetCaption("Распределение частиц");
    graph(400, 300, {}, 10);
    const Op* caption = canvas.findText("Распределение частиц");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->Rect, (PixelRect{150, 10, 290, 30}));

    // A font wider than seven pixels a character widens the rectangle around the same centre.
    RecordingCanvas wide(10);
    chart.DrawChart(wide);
    EXPECT_EQ(wide.findText("Распределение частиц")->Rect, (PixelRect{120, 10, 320, 30}));
}

TEST_F(GraphTest, SingleFilledIntervalLabelsItsCountOnceAndOneHundredPercent) {
    // Intervals [1,2) [2,3) [3,4) [4,5): the 5 sits on the last bound and is left out.
    // x2 - x1 = 48, so the percent labels stand 12 pixels apart.
    graph(178, 300, {1, 1, 1, 1, 5}, 4);
    EXPECT_THAT(chart.counts(), ElementsAre(4, 0, 0, 0));

    std::vector<std::string> yLabels;
    for (const Op* op : canvas.texts()) {
        if (op->Rect.Left == 37) {
            yLabels.push_back(op->Text);
            // At the level of the bar's top, which is the top of the bar area.
            EXPECT_EQ(op->Rect, (PixelRect{37, 43, 57, 57}));
        }
    }
    EXPECT_THAT(yLabels, ElementsAre("4"));
    // Every count gets its tick, the zeros at the axis.
    EXPECT_TRUE(hasLine(60, 50, 57, 50));
    EXPECT_TRUE(hasLine(60, 260, 57, 260));

    // 100 under the first interval (half width 11); a 0 only where it clears its neighbour.
    const std::vector<const Op*> percent = textsAt(283);
    ASSERT_EQ(percent.size(), 3u);
    EXPECT_EQ(percent[0]->Text, "100");
    EXPECT_EQ(percent[0]->Rect, (PixelRect{55, 283, 77, 298}));
    EXPECT_EQ(percent[1]->Text, "0");
    EXPECT_EQ(percent[1]->Rect, (PixelRect{85, 283, 95, 298}));
    EXPECT_EQ(percent[2]->Rect, (PixelRect{97, 283, 107, 298}));
}

TEST_F(GraphTest, IntervalBoundLabelsWidenWithTheirValue) {
    struct Case {
        float min;
        float max;
        std::string first;
        int firstHalf;
        std::string last;
        int lastHalf;
    };
    const Case cases[] = {
        {5, 9.5f, "5,0", 8, "9,5", 8},
        {50, 150, "50,0", 11, "150,0", 14},
        {500, 1500, "500,0", 14, "1500,0", 17},
    };
    for (const Case& c : cases) {
        graph(400, 300, {c.min, c.max}, 1);
        const std::vector<const Op*> bounds = textsAt(263);
        ASSERT_EQ(bounds.size(), 2u) << c.first;
        EXPECT_EQ(bounds[0]->Text, c.first);
        EXPECT_EQ(bounds[0]->Rect, (PixelRect{60 - c.firstHalf, 263, 60 + c.firstHalf, 278}));
        EXPECT_EQ(bounds[1]->Text, c.last);
        EXPECT_EQ(bounds[1]->Rect, (PixelRect{330 - c.lastHalf, 263, 330 + c.lastHalf, 278}));
    }
}

TEST_F(GraphTest, OverlappingBoundLabelsAreSkippedButTicked) {
    // Ten intervals over 270 pixels: 27 apart, labels 22 wide from 10 on.
    std::vector<float> values;
    for (int v = 0; v <= 100; ++v) {
        values.push_back(static_cast<float>(v));
    }
    graph(400, 300, values, 10);
    std::vector<std::string> written;
    for (const Op* op : textsAt(263)) {
        written.push_back(op->Text);
    }
    EXPECT_THAT(written, ElementsAre("0,0", "10,0", "20,0", "30,0", "40,0", "50,0", "60,0", "70,0",
                                     "80,0", "90,0", "100,0"));
    for (int m = 0, x = 60; m <= 10; ++m, x += 27) {
        EXPECT_TRUE(hasLine(x, 260, x, 263)) << m;
    }

    // Twenty intervals: 13 pixels apart, every other label would overlap.
    graph(400, 300, values, 20);
    written.clear();
    for (const Op* op : textsAt(263)) {
        written.push_back(op->Text);
    }
    EXPECT_THAT(written, ElementsAre("0,0", "10,0", "20,0", "30,0", "40,0", "50,0", "60,0", "70,0",
                                     "80,0", "90,0", "100,0"));
}

TEST_F(GraphTest, BarsAreOutlinedRectanglesAndTheGraphJoinsIntervalCentres) {
    chart.SetGraphColor(makeRgb(0, 0, 255));
    chart.InitializeGraph();
    chart.SetChartStyle(TChartStyle::csChart);
    graph(400, 300, {0, 1, 1, 2}, 2);  // [0,1) holds 1, [1,2) holds 2, the 2 is left out
    ASSERT_THAT(chart.counts(), ElementsAre(1, 2));
    const std::vector<const Op*> fills = canvas.ofKind(Kind::FillRect);
    ASSERT_EQ(fills.size(), 5u);  // the background, then two per bar
    EXPECT_EQ(fills[1]->Rect, (PixelRect{60, 155, 195, 260}));
    EXPECT_EQ(fills[1]->Color, kBlack);
    EXPECT_EQ(fills[2]->Rect, (PixelRect{61, 156, 194, 259}));
    EXPECT_EQ(fills[2]->Color, makeRgb(0, 0, 255));
    EXPECT_EQ(fills[3]->Rect, (PixelRect{195, 50, 330, 260}));

    chart.SetChartStyle(TChartStyle::csGraph);
    canvas.clear();
    chart.DrawChart(canvas);
    EXPECT_EQ(canvas.ofKind(Kind::FillRect).size(), 1u);
    std::vector<const Op*> blue;
    for (const Op* op : canvas.ofKind(Kind::Line)) {
        if (op->Color == makeRgb(0, 0, 255)) {
            blue.push_back(op);
        }
    }
    ASSERT_EQ(blue.size(), 1u);
    EXPECT_EQ(blue[0]->Rect, (PixelRect{127, 155, 262, 50}));
}

TEST_F(GraphTest, WithoutAnyCountTheChartKeepsToItsAxes) {
    const std::vector<std::vector<float>> cases = {{}, {3, 3, 3}};
    for (const std::vector<float>& values : cases) {
        graph(400, 300, values, 5);
        EXPECT_EQ(canvas.ofKind(Kind::FillRect).size(), 1u) << values.size();
        std::vector<std::string> texts;
        for (const Op* op : canvas.texts()) {
            texts.push_back(op->Text);
        }
        EXPECT_THAT(texts, ElementsAre("Гистограмма", "X", "число", "Y", "%")) << values.size();
    }
}

TEST_F(GraphTest, IntervalCountOutsideItsRangeIsRefusedAndKept) {
    chart.InitializeGraph();
    for (const std::int32_t bad : {0, -3}) {
        messages.clear();
        chart.SetIntervalCount(bad);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Text, kIntervalCountRefusal);
        EXPECT_EQ(chart.IntervalCount(), 10);
    }
    chart.SetIntervalCount(7);
    messages.clear();
    chart.SetIntervalCount(1000000000);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text, "Значение IntervalCount должно быть не больше 1123");
    EXPECT_EQ(chart.IntervalCount(), 7);
}

TEST_F(GraphTest, SettersBeforeInitialisationSayHowToInitialiseAndDrawNothing) {
    chart.SetCaption("A");
    chart.SetValues(std::vector<float>{1, 2});
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].Text, kGraphNotInitialised);
    EXPECT_EQ(messages[0].Title, "TQRGraph");
    chart.DrawChart(canvas);
    EXPECT_TRUE(canvas.ops().empty());

    messages.clear();
    chart.InitializeGraph();
    chart.SetCaption("B");
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace velmora
