// The drawing surface of report pages and charts: lines, filled rectangles, texts clipped to a
// rectangle and stretched pictures, in page pixels (96 per inch). The window paints it with
// QPainter on screen, printer or PDF; tests and the fuzz target record it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/picture/picture.h"

namespace velmora {

// Left and top inside, right and bottom outside, as a filled rectangle covers them.
struct PixelRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int width() const { return Right - Left; }
    int height() const { return Bottom - Top; }
    bool operator==(const PixelRect&) const = default;
};

// A font by family and height in page pixels: pixel heights scale with the page onto any printer.
struct ReportFont {
    std::string Family;
    int PixelHeight = 11;

    bool operator==(const ReportFont&) const = default;
};

// The report page's own font, and the small font of data lines, memos and chart texts (8 points
// at 96 pixels per inch).
inline const ReportFont kPageFont{"Arial", 13};
inline const ReportFont kSmallFont{"MS Sans Serif", 11};

class ReportCanvas {
public:
    virtual ~ReportCanvas() = default;

    virtual void line(int x1, int y1, int x2, int y2, Rgb color) = 0;
    virtual void fillRect(const PixelRect& rect, Rgb color) = 0;
    // The text starts at the rectangle's top-left corner and is cut at its edges.
    virtual void text(const PixelRect& rect, std::string_view text, const ReportFont& font,
                      Rgb color) = 0;
    // The picture stretched to the rectangle.
    virtual void picture(const PixelRect& rect, const Picture& picture) = 0;

    // Until endElement, coordinates count from (left, top) and drawing is cut to the rectangle
    // (0, 0, clipWidth, clipHeight) there. Elements do not nest.
    virtual void beginElement(int left, int top, int clipWidth, int clipHeight) = 0;
    virtual void endElement() = 0;

    // How wide a text is drawn and how far apart lines are: what labels size themselves by and
    // memos wrap by. The window answers from the font; recorders from a fixed width.
    virtual int textWidth(std::string_view text, const ReportFont& font) = 0;
    virtual int lineHeight(const ReportFont& font) = 0;
};

// The number of characters of a UTF-8 text (what a caption is measured by).
int characterCount(std::string_view text);

// Records every call, for tests and for drawing without a screen. Texts are measured at a fixed
// width per character and lines are the font's pixel height plus 2 apart.
class RecordingCanvas : public ReportCanvas {
public:
    enum class Kind { Line, FillRect, Text, Picture, BeginElement, EndElement };
    struct Op {
        Kind What = Kind::Line;
        PixelRect Rect;  // a line's ends are (Left, Top) and (Right, Bottom)
        Rgb Color = 0;
        std::string Text;
        ReportFont Font;
        int PictureWidth = 0;
        int PictureHeight = 0;
    };

    explicit RecordingCanvas(int characterWidth = 7) : characterWidth_(characterWidth) {}

    void line(int x1, int y1, int x2, int y2, Rgb color) override;
    void fillRect(const PixelRect& rect, Rgb color) override;
    void text(const PixelRect& rect, std::string_view text, const ReportFont& font,
              Rgb color) override;
    void picture(const PixelRect& rect, const Picture& picture) override;
    void beginElement(int left, int top, int clipWidth, int clipHeight) override;
    void endElement() override;
    int textWidth(std::string_view text, const ReportFont& font) override;
    int lineHeight(const ReportFont& font) override;

    const std::vector<Op>& ops() const { return ops_; }
    // The texts in drawing order, and the ops of one kind.
    std::vector<const Op*> texts() const { return ofKind(Kind::Text); }
    std::vector<const Op*> ofKind(Kind kind) const;
    // The first text op with exactly that text, or nullptr.
    const Op* findText(std::string_view text) const;
    void clear() { ops_.clear(); }

private:
    int characterWidth_;
    std::vector<Op> ops_;
};

}  // namespace velmora
