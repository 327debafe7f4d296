// The scale marker of a document: a 130 x 41 raster with a 110-pixel bar and its physical length
// under the current calibration, and the stamping of it into the log's copy of the picture.
#pragma once

#include <QFont>
#include <QString>

#include "engine/measurement/tariration.h"
#include "engine/picture/picture.h"

inline constexpr int kMarkerWidth = 130;
inline constexpr int kMarkerHeight = 41;
inline constexpr int kMarkerBarPixels = 110;

// "32,00 мм." for the default calibration: XValue × 110 with two decimals, a blank, the unit name
// of XRate (empty when no unit matches) and a full stop.
QString markerText(const velmora::TTariration& tariration, char decimalSeparator);

// The marker picture (pf32bit, black on white): the bar from x 10 to 120 at y 31, ticks at both
// ends from y 26 to 36 (each line without its last pixel, as a pen draws it), and the text with
// its top at y 10, centred over the bar. The text is drawn without smoothing so the marker stays
// black and white.
velmora::Picture drawMarkerPicture(const QString& text, const QFont& font);

// Copies the marker's pixels into the picture with the marker's top-left corner at (left, top),
// clipped to the picture. Indexed pictures take the nearest palette entry of each colour.
void stampMarker(velmora::Picture& picture, const velmora::Picture& marker, int left, int top);
