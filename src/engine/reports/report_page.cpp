// The report page.
#include "engine/reports/report_page.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/files/number_text.h"

namespace velmora {

namespace {

struct DataLineFormat {
    const char* Prefix;
    int Decimals;
};

constexpr std::array<DataLineFormat, 28> kDataLines{{
    {"Суммарная площадь: ", 1},
    {"Суммарный периметр: ", 1},
    {"Суммарная длина: ", 1},
    {"Суммарная толщина: ", 1},
    {"Суммарный диаметр: ", 1},
    {"Суммарный диаметр ГОСТ: ", 1},
    {"Средняя площадь: ", 1},
    {"Средний периметр: ", 1},
    {"Средняя гладкость: ", 1},
    {"Средняя длина: ", 1},
    {"Средняя толщина: ", 1},
    {"Средний форм-фактор: ", 2},
    {"Средний диаметр: ", 1},
    {"Средний диаметр ГОСТ: ", 1},
    {"Средний угол наклона эллипса: ", 1},
    {"Число кадров: ", 0},
    {"Число частиц: ", 0},
    {"Номер зерна: ", 1},
    {"Зерен на кв. мм (N_A): ", 1},
    {"Балл зерна G по ASTM E112 (планиметрический): ", 2},
    {"Балл зерна G по ISO 643 (планиметрический): ", 2},
    {"Номер зерна по ГОСТ 5639-82: ", 2},
    {"Средняя хорда: ", 3},
    {"Балл зерна G по ASTM E112 (секущих): ", 2},
    {"Балл зерна G по ISO 643 (секущих): ", 2},
    {"Число полей: ", 0},
    {"Относительная точность (планиметрический): ", 1},
    {"Относительная точность (секущих): ", 1},
}};

constexpr std::int32_t kGrainNumberType = 17;

// An element takes the rectangle from its top-left to its bottom-right point, in whatever order
// they come; the coordinates are small enough (see the template reader) not to overflow.
PixelRect rectOf(Coords tl, Coords dr) {
    return {tl.X, tl.Y, dr.X, dr.Y};
}

bool visible(const PixelRect& rect) {
    return rect.width() > 0 && rect.height() > 0;
}

}  // namespace

std::string dataLineText(std::int32_t type, float value, std::string_view unit, char separator) {
    DataLineFormat format{"", 1};
    if (type >= 0 && type < static_cast<std::int32_t>(kDataLines.size())) {
        format = kDataLines[static_cast<std::size_t>(type)];
    }
    std::string text = format.Prefix;
    if ((type == kGrainNumberType && value > 20) || !std::isfinite(value)) {
        return text + "не определяется.";
    }
    text += formatFixed(value, format.Decimals, separator);
    text += ' ';
    text += unit;
    return text;
}

std::vector<std::string> wrapLines(const std::vector<std::string>& lines, int width,
                                   ReportCanvas& measure, const ReportFont& font) {
    std::vector<std::string> wrapped;
    for (const std::string& line : lines) {
        if (measure.textWidth(line, font) <= width) {
            wrapped.push_back(line);
            continue;
        }
        // Widths are summed word by word, so a long line costs no more than its length.
        std::string current;
        int currentWidth = 0;
        std::size_t at = 0;
        while (at <= line.size()) {
            std::size_t blank = line.find(' ', at);
            if (blank == std::string::npos) {
                blank = line.size();
            }
            const std::string word = line.substr(at, blank - at);
            if (current.empty()) {
                current = word;
                currentWidth = measure.textWidth(word, font);
            } else {
                const std::string spaced = ' ' + word;
                const int spacedWidth = measure.textWidth(spaced, font);
                if (currentWidth + spacedWidth > width) {
                    wrapped.push_back(current);
                    current = word;
                    currentWidth = measure.textWidth(word, font);
                } else {
                    current += spaced;
                    currentWidth += spacedWidth;
                }
            }
            at = blank + 1;
        }
        wrapped.push_back(current);
    }
    return wrapped;
}

ReportPage::ReportPage(GraphMessage message, char separator)
    : Message_(std::move(message)), Separator_(separator) {}

void ReportPage::LoadPicture(const Picture& picture, std::string caption, Coords tl, Coords dr) {
    const PixelRect rect = rectOf(tl, dr);
    Elements_.emplace_back(PictureElement{rect, std::make_shared<const Picture>(picture)});
    TextElement label;
    label.Rect = {rect.Left, rect.Top + rect.height() + 10, rect.Left,
                  rect.Top + rect.height() + 10};
    label.Lines = {std::move(caption)};
    label.Font = kPageFont;
    Elements_.emplace_back(std::move(label));
}

void ReportPage::LoadComment(std::vector<std::string> lines, Coords tl, Coords dr) {
    TextElement memo;
    memo.Rect = rectOf(tl, dr);
    memo.SizedToText = false;
    memo.Lines = std::move(lines);
    memo.Font = kSmallFont;
    Elements_.emplace_back(std::move(memo));
}

void ReportPage::LoadData(std::int32_t type, Coords pos, float value, std::string_view unit) {
    TextElement label;
    label.Rect = {pos.X, pos.Y, pos.X, pos.Y};
    label.Lines = {dataLineText(type, value, unit, Separator_)};
    label.Font = kSmallFont;
    Elements_.emplace_back(std::move(label));
}

TQRGraph& ReportPage::NewChart(std::string caption, bool percentAxis, Coords tl, Coords dr) {
    auto graph = std::make_unique<TQRGraph>(Message_, Separator_);
    TQRGraph& chart = *graph;
    const PixelRect rect = rectOf(tl, dr);
    Elements_.emplace_back(ChartElement{rect, std::move(graph)});
    chart.InitializeGraph();
    chart.SetBounds(rect.width(), rect.height());
    chart.SetPercentAxis(percentAxis);
    chart.SetCaption(std::move(caption));
    return chart;
}

TQRGraph& ReportPage::LoadChart(std::string caption, std::string xAxisName, std::string yAxisName,
                                bool percentAxis, std::span<const float> values, Coords tl,
                                Coords dr, std::int32_t intervalCount, TChartStyle style) {
    TQRGraph& chart = NewChart(std::move(caption), percentAxis, tl, dr);
    chart.SetChartStyle(style);
    chart.SetXAxisName(std::move(xAxisName));
    chart.SetYAxisName(std::move(yAxisName));
    chart.SetIntervalCount(intervalCount);
    chart.SetValues(values);
    return chart;
}

TQRGraph& ReportPage::LoadChart(std::string caption, std::string xAxisName, std::string yAxisName,
                                bool percentAxis, Coords tl, Coords dr) {
    TQRGraph& chart = NewChart(std::move(caption), percentAxis, tl, dr);
    chart.SetXAxisName(std::move(xAxisName));
    chart.SetYAxisName(std::move(yAxisName));
    return chart;
}

void ReportPage::paint(ReportCanvas& canvas) const {
    for (const Element& element : Elements_) {
        if (const auto* picture = std::get_if<PictureElement>(&element)) {
            if (!visible(picture->Rect)) {
                continue;
            }
            canvas.beginElement(picture->Rect.Left, picture->Rect.Top, picture->Rect.width(),
                                picture->Rect.height());
            canvas.picture({0, 0, picture->Rect.width(), picture->Rect.height()}, *picture->Image);
            canvas.endElement();
        } else if (const auto* text = std::get_if<TextElement>(&element)) {
            const int lineHeight = canvas.lineHeight(text->Font);
            if (text->SizedToText) {
                const std::string& line = text->Lines.front();
                const int width = canvas.textWidth(line, text->Font);
                if (width <= 0) {
                    continue;
                }
                canvas.beginElement(text->Rect.Left, text->Rect.Top, width, lineHeight);
                canvas.text({0, 0, width, lineHeight}, line, text->Font, kBlack);
                canvas.endElement();
                continue;
            }
            if (!visible(text->Rect)) {
                continue;
            }
            const int width = text->Rect.width();
            const int height = text->Rect.height();
            canvas.beginElement(text->Rect.Left, text->Rect.Top, width, height);
            int y = 0;
            for (const std::string& line : wrapLines(text->Lines, width, canvas, text->Font)) {
                if (y >= height) {
                    break;
                }
                if (!line.empty()) {
                    canvas.text({0, y, width, y + lineHeight}, line, text->Font, kBlack);
                }
                y += lineHeight;
            }
            canvas.endElement();
        } else if (const auto* chart = std::get_if<ChartElement>(&element)) {
            if (!visible(chart->Rect)) {
                continue;
            }
            // The chart draws on a surface of kSurfaceSize square; what lies beyond is lost.
            canvas.beginElement(chart->Rect.Left, chart->Rect.Top,
                                std::min(chart->Rect.width(), TQRGraph::kSurfaceSize),
                                std::min(chart->Rect.height(), TQRGraph::kSurfaceSize));
            chart->Graph->DrawChart(canvas);
            canvas.endElement();
        }
    }
}

}  // namespace velmora
