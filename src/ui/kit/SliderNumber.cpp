// Keeping a slider and its number in step.
#include "kit/SliderNumber.h"

#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

QSpinBox* sliderNumber(QSlider* slider, const char* name, int offset) {
    auto* number = new QSpinBox;
    number->setObjectName(QLatin1String(name));
    number->setRange(slider->minimum() + offset, slider->maximum() + offset);
    number->setKeyboardTracking(false);
    number->setAlignment(Qt::AlignRight);
    number->setValue(slider->value() + offset);
    QObject::connect(slider, &QSlider::valueChanged, number, [number, offset](int position) {
        // Blocked so that showing the position does not set the slider again.
        const QSignalBlocker blocker(number);
        number->setValue(position + offset);
    });
    QObject::connect(number, &QSpinBox::valueChanged, slider,
                     [slider, offset](int value) { slider->setValue(value - offset); });
    return number;
}
