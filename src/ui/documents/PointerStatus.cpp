// The pointer panel's text.
#include "documents/PointerStatus.h"

#include "engine/files/number_text.h"

const QString kWidestPointerStatus = QStringLiteral(
    "x = 00000, y = 00000 пикс. (00000,00; 00000,00 мкм (калибровка по умолчанию)); R 255, G "
    "255, B 255");

namespace {

QString pixelValueText(const velmora::Picture& picture, int x, int y) {
    const velmora::Rgb colour = picture.pixel(x, y) & 0xFFFFFFu;
    const int r = velmora::redOf(colour);
    const int g = velmora::greenOf(colour);
    const int b = velmora::blueOf(colour);
    switch (picture.format()) {
        case velmora::PixelFormat::pf1bit:
            if (colour == velmora::kBlack) {
                return QStringLiteral("черный");
            }
            if (colour == velmora::kWhite) {
                return QStringLiteral("белый");
            }
            break;  // a two-colour palette of other colours: say what they are
        case velmora::PixelFormat::pf8bit:
            // An 8-bit picture converted on Save has a colour palette; only a grey entry is a
            // grey level.
            if (r == g && g == b) {
                return QStringLiteral("уровень серого %1").arg(r);
            }
            break;
        case velmora::PixelFormat::pf32bit:
            break;
    }
    return QStringLiteral("R %1, G %2, B %3").arg(r).arg(g).arg(b);
}

}  // namespace

QString pointerStatusText(const velmora::Picture& picture, QPoint pixel,
                          const velmora::TTariration& calibration, char decimalSeparator) {
    if (pixel.x() < 0 || pixel.y() < 0 || pixel.x() >= picture.width() ||
        pixel.y() >= picture.height()) {
        return {};
    }
    auto length = [&](int pixels) {
        return QString::fromStdString(velmora::formatFixed(
            pixels * static_cast<double>(calibration.XValue), 2, decimalSeparator));
    };
    QString units = length(pixel.x()) + QStringLiteral("; ") + length(pixel.y());
    const std::string unit = velmora::UnitNameOfRate(calibration.XRate);
    if (!unit.empty()) {
        units += QStringLiteral(" ") + QString::fromStdString(unit);
    }
    units += defaultCalibrationNote(calibration);
    return QStringLiteral("x = %1, y = %2 пикс. (%3); %4")
        .arg(pixel.x())
        .arg(pixel.y())
        .arg(units, pixelValueText(picture, pixel.x(), pixel.y()));
}

QString defaultCalibrationNote(const velmora::TTariration& calibration) {
    if (!velmora::isDefaultTariration(calibration)) {
        return {};
    }
    return QStringLiteral(" ") + QString::fromUtf8(velmora::kDefaultTarirationNote.data(),
                                                   velmora::kDefaultTarirationNote.size());
}

QString calibrationStatusText(const velmora::TTariration& calibration, char decimalSeparator) {
    // Six significant digits: the float's own tail ("0,290946990251541") says nothing here.
    const QString size = QString::number(static_cast<double>(calibration.XValue), 'g', 6)
                             .replace(QLatin1Char('.'), QLatin1Char(decimalSeparator)) +
                         QLatin1Char(' ') +
                         QString::fromStdString(velmora::UnitNameOfRate(calibration.XRate)) +
                         QStringLiteral("/пиксел");
    if (velmora::isDefaultTariration(calibration)) {
        return QString::fromUtf8(velmora::kDefaultTarirationShownName.data(),
                                 velmora::kDefaultTarirationShownName.size()) +
               QStringLiteral(", ") + size;
    }
    return QStringLiteral("Калибровка: ") + QString::fromStdString(calibration.Name) +
           QStringLiteral(", ") + size;
}
