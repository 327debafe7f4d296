// Lines drawn by inverting the pixels under them (a black pen in not-xor mode): drawing the same
// line twice restores the picture, which the calibration measuring relies on for rubber bands.
#pragma once

#include "picture/picture.h"

// Inverts the pixels from (x0, y0) up to, but not including, (x1, y1), as a pen's line-to does;
// points outside the picture are skipped. Indexed pictures invert their indices, 32-bit ones
// their colour bytes (the fourth byte stays as it is).
void drawInvertedLine(velmora::Picture& picture, int x0, int y0, int x1, int y1);
