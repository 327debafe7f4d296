// The number beside a slider: it shows the slider's position so that a setting can be written
// down, and a number typed into it moves the slider, which then runs its change as a drag would.
#pragma once

class QSlider;
class QSpinBox;

// A spin box showing `slider` position + `offset`, over the slider's range shifted alike. A typed
// number takes effect on Enter or when the field is left, not at every key, so that typing "150"
// never passes through 1 and 15 on the way.
QSpinBox* sliderNumber(QSlider* slider, const char* name, int offset = 0);
