// The report page painted with QPainter: the canvas the engine's page and charts draw on, on
// screen, on a printer and into a PDF file, and the page mapped onto the paper.
#pragma once

#include <QFont>
#include <QPainter>

#include "engine/reports/report_canvas.h"
#include "engine/reports/report_page.h"

class QPagedPaintDevice;

// The font of a report text: the family the page names (the desktop substitutes what it has) at
// a height in page pixels.
QFont reportFont(const velmora::ReportFont& font);

class QtReportCanvas : public velmora::ReportCanvas {
public:
    explicit QtReportCanvas(QPainter& painter) : Painter(painter) {}

    void line(int x1, int y1, int x2, int y2, velmora::Rgb color) override;
    void fillRect(const velmora::PixelRect& rect, velmora::Rgb color) override;
    void text(const velmora::PixelRect& rect, std::string_view text,
              const velmora::ReportFont& font, velmora::Rgb color) override;
    void picture(const velmora::PixelRect& rect, const velmora::Picture& picture) override;
    void beginElement(int left, int top, int clipWidth, int clipHeight) override;
    void endElement() override;
    int textWidth(std::string_view text, const velmora::ReportFont& font) override;
    int lineHeight(const velmora::ReportFont& font) override;

private:
    QPainter& Painter;
};

// The page on white, in page pixels from the painter's origin.
void paintReportPage(QPainter& painter, const velmora::ReportPage& page);

// The page on a printer's paper or a PDF page: the whole sheet (not only its printable area) is
// the page, and its 794 x 1123 pixels (or 1123 x 794) are stretched onto it, so the page comes out
// at the same place and size on any printer. Sets the paper to A4 in the page's orientation.
// Throws velmora::Error when the device cannot start.
void printReportPage(QPagedPaintDevice& device, const velmora::ReportPage& page);
