// The report page: data line texts, the picture with its caption below, memos that wrap and
// stay in their box, and charts cut to their rectangle.
#include "engine/reports/report_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using Kind = RecordingCanvas::Kind;
using ::testing::ElementsAre;

TEST(DataLineText, PrefixDecimalsAndUnitByType) {
    struct Case {
        std::int32_t type;
        float value;
        std::string unit;
        std::string text;
    };
    const Case cases[] = {
        {0, 0, "", "Суммарная площадь: 0,0 "},
        {0, 12.25f, "кв. мкм", "Суммарная площадь: 12,3 кв. мкм"},
        {5, 3.04f, "мм", "Суммарный диаметр ГОСТ: 3,0 мм"},
        {11, 0.786f, "", "Средний форм-фактор: 0,79 "},
        {14, -12.5f, "град.", "Средний угол наклона эллипса: -12,5 град."},
        {15, 2, "", "Число кадров: 2 "},
        {16, 37, "", "Число частиц: 37 "},
        {17, 21, "", "Номер зерна: не определяется."},
        {17, 20, "", "Номер зерна: 20,0 "},
        {17, 7.4f, "", "Номер зерна: 7,4 "},
        {99, 5, "мкм", "5,0 мкм"},
        {-1, 5, "", "5,0 "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dataLineText(c.type, c.value, c.unit, ','), c.text) << c.type;
    }
    EXPECT_EQ(dataLineText(17, 7.4f, "", '.'), "Номер зерна: 7.4 ");
}

TEST(ReportPage, OrientationGivesThePageSize) {
    ReportPage page;
    EXPECT_EQ(page.width(), 794);
    EXPECT_EQ(page.height(), 1123);
    page.setPortrait(false);
    EXPECT_EQ(page.width(), 1123);
    EXPECT_EQ(page.height(), 794);
}

TEST(ReportPage, PictureCaptionLiesTenPixelsBelowThePicture) {
    const Picture picture(8, 6, PixelFormat::pf8bit);
    for (const int height : {1, 40, 333}) {
        ReportPage page;
        page.LoadPicture(picture, "Шлиф", {100, 50}, {300, 50 + height});
        RecordingCanvas canvas;
        page.paint(canvas);
        const auto begins = canvas.ofKind(Kind::BeginElement);
        ASSERT_EQ(begins.size(), 2u);
        EXPECT_EQ(begins[0]->Rect, (PixelRect{100, 50, 300, 50 + height}));
        const auto pictures = canvas.ofKind(Kind::Picture);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0]->Rect, (PixelRect{0, 0, 200, height}));
        EXPECT_EQ(pictures[0]->PictureWidth, 8);
        // The label is as wide as its text (4 characters of 7 pixels) in the page font.
        EXPECT_EQ(begins[1]->Rect, (PixelRect{100, 60 + height, 128, 60 + height + 15}));
        ASSERT_NE(canvas.findText("Шлиф"), nullptr);
        EXPECT_EQ(canvas.findText("Шлиф")->Font, kPageFont);
    }
}

TEST(ReportPage, MemoWrapsAtBlanksAndStopsAtItsBottom) {
    ReportPage page;
    // 70 pixels hold ten characters; three lines of 13 pixels fit in 40.
    page.LoadComment({"Зерно мелкое, равноосное", "", "Травление 4% HNO3", "лишняя"}, {10, 20},
                     {80, 60});
    RecordingCanvas canvas;
    page.paint(canvas);
    std::vector<std::string> lines;
    std::vector<int> tops;
    for (const auto* op : canvas.texts()) {
        lines.push_back(op->Text);
        tops.push_back(op->Rect.Top);
        EXPECT_EQ(op->Font, kSmallFont);
    }
    EXPECT_THAT(lines, ElementsAre("Зерно", "мелкое,", "равноосное"));
    EXPECT_THAT(tops, ElementsAre(0, 13, 26));
}

TEST(WrapLines, LongWordsKeepALineOfTheirOwn) {
    RecordingCanvas measure(1);
    EXPECT_THAT(wrapLines({"ab cd efghijk l", "short"}, 5, measure, kSmallFont),
                ElementsAre("ab cd", "efghijk", "l", "short"));
}

TEST(ReportPage, ElementsWithoutAreaShowNothing) {
    ReportPage page;
    const Picture picture(4, 4, PixelFormat::pf1bit);
    page.LoadPicture(picture, "", {300, 300}, {200, 400});  // inverted
    page.LoadComment({"текст"}, {50, 50}, {50, 90});        // no width
    page.LoadChart("Пусто", "X", "частиц", true, {500, 500}, {400, 600});
    EXPECT_EQ(page.elements().size(), 4u);
    RecordingCanvas canvas;
    page.paint(canvas);
    EXPECT_TRUE(canvas.ops().empty());
}

TEST(ReportPage, ChartIsCutToItsSurface) {
    ReportPage page;
    page.LoadChart("Гистограмма", "X", "частиц", false, {10, 20}, {2010, 320});
    RecordingCanvas canvas;
    page.paint(canvas);
    const auto begins = canvas.ofKind(Kind::BeginElement);
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(begins[0]->Rect, (PixelRect{10, 20, 10 + TQRGraph::kSurfaceSize, 320}));
    EXPECT_NE(canvas.findText("частиц"), nullptr);
}

TEST(ReportPage, ChartOperationsSetTheGraphUpInOrder) {
    std::vector<std::string> messages;
    ReportPage page([&](std::string_view text, std::string_view) { messages.emplace_back(text); });
    const std::vector<float> values{1, 2, 3};
    TQRGraph& chart = page.LoadChart("Площадь", "кв.мкм", "частиц", false, values, {0, 0},
                                     {300, 200}, 0, TChartStyle::csGraph);
    EXPECT_THAT(messages, ElementsAre(std::string(kIntervalCountRefusal)));
    EXPECT_EQ(chart.IntervalCount(), 10);
    EXPECT_EQ(chart.width(), 300);
    EXPECT_EQ(chart.height(), 200);
    EXPECT_FALSE(chart.PercentAxis());
    EXPECT_EQ(chart.ChartStyle(), TChartStyle::csGraph);
    EXPECT_EQ(chart.XAxisName(), "кв.мкм");
    EXPECT_EQ(chart.YAxisName(), "частиц");
    EXPECT_TRUE(chart.hasValues());

    TQRGraph& axes = page.LoadChart("Оси", "X", "частиц", true, {0, 0}, {300, 200});
    EXPECT_EQ(axes.ChartStyle(), TChartStyle::csChart);
    EXPECT_EQ(axes.IntervalCount(), 10);
    EXPECT_FALSE(axes.hasValues());
}

}  // namespace
}  // namespace velmora
