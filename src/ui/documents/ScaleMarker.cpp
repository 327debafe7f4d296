// Drawing the scale marker.
#include "documents/ScaleMarker.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <limits>
#include <map>

#include "engine/files/number_text.h"

QString markerText(const velmora::TTariration& tariration, char decimalSeparator) {
    const double length = static_cast<double>(tariration.XValue) * kMarkerBarPixels;
    return QString::fromStdString(velmora::formatFixed(length, 2, decimalSeparator)) +
           QLatin1Char(' ') + QString::fromStdString(velmora::UnitNameOfRate(tariration.XRate)) +
           QLatin1Char('.');
}

velmora::Picture drawMarkerPicture(const QString& text, const QFont& font) {
    velmora::Picture marker(kMarkerWidth, kMarkerHeight, velmora::PixelFormat::pf32bit);
    for (int y = 0; y < kMarkerHeight; ++y) {
        for (int x = 0; x < kMarkerWidth; ++x) {
            marker.setPixel32(x, y, velmora::kWhite);
        }
    }
    const int barY = kMarkerHeight - 10;
    const int left = 10;
    const int right = kMarkerWidth - 10;
    for (int x = left; x < right; ++x) {
        marker.setPixel32(x, barY, velmora::kBlack);
    }
    for (int y = kMarkerHeight - 15; y < kMarkerHeight - 5; ++y) {
        marker.setPixel32(left, y, velmora::kBlack);
        marker.setPixel32(right, y, velmora::kBlack);
    }

    QFont plain = font;
    plain.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(plain);
    const int textLeft = (kMarkerWidth - 20 - metrics.horizontalAdvance(text)) / 2 + 10;
    {
        QImage canvas(marker.bits(), kMarkerWidth, kMarkerHeight,
                      static_cast<qsizetype>(marker.stride()), QImage::Format_RGB32);
        QPainter painter(&canvas);
        painter.setFont(plain);
        painter.setPen(Qt::black);
        painter.drawText(textLeft, 10 + metrics.ascent(), text);
    }
    // QPainter fills the reserved byte; our pictures keep it 0.
    for (int y = 0; y < kMarkerHeight; ++y) {
        for (int x = 0; x < kMarkerWidth; ++x) {
            marker.setPixel32(x, y, marker.pixel32(x, y) & 0xFFFFFF);
        }
    }
    return marker;
}

namespace {

int nearestIndex(const std::vector<velmora::Rgb>& palette, velmora::Rgb colour) {
    int best = 0;
    long bestDistance = std::numeric_limits<long>::max();
    for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
        const long dr = velmora::redOf(palette[i]) - velmora::redOf(colour);
        const long dg = velmora::greenOf(palette[i]) - velmora::greenOf(colour);
        const long db = velmora::blueOf(palette[i]) - velmora::blueOf(colour);
        const long distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

void stampMarker(velmora::Picture& picture, const velmora::Picture& marker, int left, int top) {
    const bool indexed = picture.format() != velmora::PixelFormat::pf32bit;
    std::map<velmora::Rgb, int> indexOf;  // the marker has two colours; match each once
    for (int y = std::max(0, -top); y < marker.height() && top + y < picture.height(); ++y) {
        for (int x = std::max(0, -left); x < marker.width() && left + x < picture.width(); ++x) {
            const velmora::Rgb colour = marker.pixel(x, y) & 0xFFFFFF;
            if (!indexed) {
                picture.setPixel32(left + x, top + y, colour);
                continue;
            }
            auto found = indexOf.find(colour);
            if (found == indexOf.end()) {
                found = indexOf.emplace(colour, nearestIndex(picture.palette(), colour)).first;
            }
            picture.setIndex(left + x, top + y, found->second);
        }
    }
}
