// The text of the status bar's pointer panel: where the pointer is on a picture, in pixels and
// in the units of the current calibration, and what the pixel there holds.
#pragma once

#include <QPoint>
#include <QString>

#include "engine/measurement/tariration.h"
#include "engine/picture/picture.h"

// "x = 120, y = 45 пикс. (27,02; 10,13 мкм); уровень серого 128". Lengths go through XValue as
// every length the program shows; the value is the grey level of an 8-bit grey pixel, the red,
// green and blue of a colour one, black or white on a binary picture. Empty for a pixel outside
// the picture.
QString pointerStatusText(const velmora::Picture& picture, QPoint pixel,
                          const velmora::TTariration& calibration, char decimalSeparator);

// About the longest text the panel shows, to size it by.
extern const QString kWidestPointerStatus;

// The status bar's calibration panel: "Калибровка: сталь x500, 0,225 мкм/пиксел", or
// "Калибровка по умолчанию, 0,290947 мм/пиксел" while the picture is measured with the default.
QString calibrationStatusText(const velmora::TTariration& calibration, char decimalSeparator);

// " (калибровка по умолчанию)" after a calibrated figure while the default is in force, else
// nothing.
QString defaultCalibrationNote(const velmora::TTariration& calibration);
