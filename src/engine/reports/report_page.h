// TQRRuntime: the report page and the operations that place its elements (pictures with their
// caption label, comment memos, data lines and charts) at page pixels, 96 per inch from the
// page's top-left corner, and paint them onto a ReportCanvas.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "engine/picture/picture.h"
#include "engine/reports/qr_graph.h"
#include "engine/reports/report_canvas.h"

namespace velmora {

// A point on the page.
struct Coords {
    std::int32_t X = 0;
    std::int32_t Y = 0;
};

// The label of a data line of `type`: its prefix, then the value with the type's decimals, a
// space and the unit (the space also when the unit is empty); for type 17 with a value above 20
// the prefix and "не определяется." only. Types outside 0 to 17 have no prefix and one decimal.
std::string dataLineText(std::int32_t type, float value, std::string_view unit, char separator);

// Long lines broken at blanks to fit `width` pixels; a word wider than that keeps a line of its
// own.
std::vector<std::string> wrapLines(const std::vector<std::string>& lines, int width,
                                   ReportCanvas& measure, const ReportFont& font);

class ReportPage {
public:
    // A4 at 96 pixels per inch.
    static constexpr int kShortSide = 794;
    static constexpr int kLongSide = 1123;
    static constexpr int kMarginMillimetres = 10;

    struct PictureElement {
        PixelRect Rect;
        std::shared_ptr<const Picture> Image;
    };
    // One line sized to its text at (Left, Top), or lines in a fixed rectangle (a memo, whose
    // long lines wrap).
    struct TextElement {
        PixelRect Rect;
        bool SizedToText = true;
        std::vector<std::string> Lines;
        ReportFont Font;
    };
    struct ChartElement {
        PixelRect Rect;
        std::unique_ptr<TQRGraph> Graph;
    };
    using Element = std::variant<PictureElement, TextElement, ChartElement>;

    // `message` shows the charts' refusals; `separator` is the decimal separator of every number.
    explicit ReportPage(GraphMessage message = {}, char separator = ',');

    // Portrait is 794 x 1123 pixels, landscape 1123 x 794.
    void setPortrait(bool portrait) { Portrait_ = portrait; }
    bool portrait() const { return Portrait_; }
    int width() const { return Portrait_ ? kShortSide : kLongSide; }
    int height() const { return Portrait_ ? kLongSide : kShortSide; }

    // The picture stretched to tl-dr, and its caption in the page font 10 pixels below it.
    void LoadPicture(const Picture& picture, std::string caption, Coords tl, Coords dr);
    void LoadComment(std::vector<std::string> lines, Coords tl, Coords dr);
    void LoadData(std::int32_t type, Coords pos, float value, std::string_view unit);
    // A chart of the values with the given intervals and style...
    TQRGraph& LoadChart(std::string caption, std::string xAxisName, std::string yAxisName,
                        bool percentAxis, std::span<const float> values, Coords tl, Coords dr,
                        std::int32_t intervalCount, TChartStyle style);
    // ...or one with its caption and axes only, in the chart's own style and interval count.
    TQRGraph& LoadChart(std::string caption, std::string xAxisName, std::string yAxisName,
                        bool percentAxis, Coords tl, Coords dr);

    const std::vector<Element>& elements() const { return Elements_; }

    // Every element in the order placed, each cut to its own rectangle; an element with no width
    // or height shows nothing. The page's background is the caller's.
    void paint(ReportCanvas& canvas) const;

private:
    // Created, initialised and given its rectangle, percent axis and caption, in that order.
    TQRGraph& NewChart(std::string caption, bool percentAxis, Coords tl, Coords dr);

    GraphMessage Message_;
    char Separator_;
    bool Portrait_ = true;
    std::vector<Element> Elements_;
};

}  // namespace velmora
