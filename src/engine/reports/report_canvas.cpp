// The recording canvas.
#include "engine/reports/report_canvas.h"

namespace velmora {

int characterCount(std::string_view text) {
    int count = 0;
    for (const char c : text) {
        // Continuation bytes of a UTF-8 sequence do not start a character.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

void RecordingCanvas::line(int x1, int y1, int x2, int y2, Rgb color) {
    Op op;
    op.What = Kind::Line;
    op.Rect = {x1, y1, x2, y2};
    op.Color = color;
    ops_.push_back(std::move(op));
}

void RecordingCanvas::fillRect(const PixelRect& rect, Rgb color) {
    Op op;
    op.What = Kind::FillRect;
    op.Rect = rect;
    op.Color = color;
    ops_.push_back(std::move(op));
}

void RecordingCanvas::text(const PixelRect& rect, std::string_view text, const ReportFont& font,
                           Rgb color) {
    Op op;
    op.What = Kind::Text;
    op.Rect = rect;
    op.Color = color;
    op.Text = std::string(text);
    op.Font = font;
    ops_.push_back(std::move(op));
}

void RecordingCanvas::picture(const PixelRect& rect, const Picture& picture) {
    Op op;
    op.What = Kind::Picture;
    op.Rect = rect;
    op.PictureWidth = picture.width();
    op.PictureHeight = picture.height();
    ops_.push_back(std::move(op));
}

void RecordingCanvas::beginElement(int left, int top, int clipWidth, int clipHeight) {
    Op op;
    op.What = Kind::BeginElement;
    op.Rect = {left, top, left + clipWidth, top + clipHeight};
    ops_.push_back(std::move(op));
}

void RecordingCanvas::endElement() {
    Op op;
    op.What = Kind::EndElement;
    ops_.push_back(std::move(op));
}

int RecordingCanvas::textWidth(std::string_view text, const ReportFont&) {
    return characterWidth_ * characterCount(text);
}

int RecordingCanvas::lineHeight(const ReportFont& font) {
    return font.PixelHeight + 2;
}

std::vector<const RecordingCanvas::Op*> RecordingCanvas::ofKind(Kind kind) const {
    std::vector<const Op*> found;
    for (const Op& op : ops_) {
        if (op.What == kind) {
            found.push_back(&op);
        }
    }
    return found;
}

const RecordingCanvas::Op* RecordingCanvas::findText(std::string_view text) const {
    for (const Op& op : ops_) {
        if (op.What == Kind::Text && op.Text == text) {
            return &op;
        }
    }
    return nullptr;
}

}  // namespace velmora
