// Painting report pages.
#include "reports/ReportPainter.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPrinter>
#include <cmath>

#include "documents/PictureView.h"
#include "engine/core/error.h"

namespace {

QColor colorOf(velmora::Rgb color) {
    return QColor(velmora::redOf(color), velmora::greenOf(color), velmora::blueOf(color));
}

// How far a text may be narrowed to fit its rectangle before it is cut instead.
constexpr qreal kNarrowestText = 0.7;

QString textOf(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QFont reportFont(const velmora::ReportFont& font) {
    QFont result(QString::fromStdString(font.Family));
    result.setPixelSize(std::max(font.PixelHeight, 1));
    // Glyph positions must not snap to a screen's pixels: on paper the text would change width.
    result.setHintingPreference(QFont::PreferNoHinting);
    return result;
}

void QtReportCanvas::line(int x1, int y1, int x2, int y2, velmora::Rgb color) {
    Painter.setPen(QPen(colorOf(color), 1));
    Painter.drawLine(x1, y1, x2, y2);
}

void QtReportCanvas::fillRect(const velmora::PixelRect& rect, velmora::Rgb color) {
    if (rect.width() > 0 && rect.height() > 0) {
        Painter.fillRect(QRect(rect.Left, rect.Top, rect.width(), rect.height()), colorOf(color));
    }
}

void QtReportCanvas::text(const velmora::PixelRect& rect, std::string_view text,
                          const velmora::ReportFont& font, velmora::Rgb color) {
    if (rect.width() <= 0 || rect.height() <= 0) {
        return;
    }
    const QRect box(rect.Left, rect.Top, rect.width(), rect.height());
    Painter.save();
    Painter.setClipRect(box, Qt::IntersectClip);
    Painter.setFont(reportFont(font));
    Painter.setPen(colorOf(color));
    const QString line = textOf(text);
    const QFont qfont = reportFont(font);
    // The rectangles of axis numbers are cut to the narrow font the charts were laid out for; a
    // number cut short would read as another number, so a text a little too wide is narrowed to
    // fit and only a much wider one is cut.
    const qreal width = QFontMetricsF(qfont).horizontalAdvance(line);
    const qreal ratio = width > 0 ? box.width() / width : 1;
    if (ratio < 1 && ratio >= kNarrowestText) {
        Painter.translate(box.left(), box.top());
        Painter.scale(ratio, 1);
        Painter.drawText(QRectF(0, 0, width, box.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                         line);
    } else {
        Painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                         line);
    }
    Painter.restore();
}

void QtReportCanvas::picture(const velmora::PixelRect& rect, const velmora::Picture& picture) {
    if (picture.isEmpty() || rect.width() <= 0 || rect.height() <= 0) {
        return;
    }
    Painter.save();
    Painter.setRenderHint(QPainter::SmoothPixmapTransform);
    Painter.drawImage(QRect(rect.Left, rect.Top, rect.width(), rect.height()),
                      imageOfPicture(picture));
    Painter.restore();
}

void QtReportCanvas::beginElement(int left, int top, int clipWidth, int clipHeight) {
    Painter.save();
    Painter.translate(left, top);
    Painter.setClipRect(QRect(0, 0, clipWidth, clipHeight), Qt::IntersectClip);
}

void QtReportCanvas::endElement() {
    Painter.restore();
}

int QtReportCanvas::textWidth(std::string_view text, const velmora::ReportFont& font) {
    return static_cast<int>(
        std::ceil(QFontMetricsF(reportFont(font)).horizontalAdvance(textOf(text))));
}

int QtReportCanvas::lineHeight(const velmora::ReportFont& font) {
    return static_cast<int>(std::ceil(QFontMetricsF(reportFont(font)).height()));
}

void paintReportPage(QPainter& painter, const velmora::ReportPage& page) {
    painter.fillRect(QRect(0, 0, page.width(), page.height()), Qt::white);
    QtReportCanvas canvas(painter);
    page.paint(canvas);
}

void printReportPage(QPagedPaintDevice& device, const velmora::ReportPage& page) {
    // Coordinates count from the corner of the paper; the page's margins only matter to
    // elements that keep to them, which is the template's business.
    auto* printer = dynamic_cast<QPrinter*>(&device);
    if (printer) {
        printer->setFullPage(true);
    }
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageOrientation(page.portrait() ? QPageLayout::Portrait : QPageLayout::Landscape);
    device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&device)) {
        QString where;
        if (printer) {
            where = printer->outputFileName().isEmpty()
                        ? printer->printerName()
                        : QDir::toNativeSeparators(printer->outputFileName());
        }
        throw velmora::Error(
            QStringLiteral("Не удается начать печать: %1").arg(where).toStdString());
    }
    // Qt rounds A4 to 793 pixels across at 96 per inch; mapping the page's own 794 onto the
    // paper's full width keeps every element where the template put it.
    painter.setViewport(0, 0, device.width(), device.height());
    painter.setWindow(0, 0, page.width(), page.height());
    paintReportPage(painter, page);
    painter.end();
}
