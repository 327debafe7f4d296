// The arrow buttons beside the size edits.
#include "kit/UpDown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "engine/files/number_text.h"

TUpDown::TUpDown(QLineEdit* buddy, int minimum, int maximum, int position, QWidget* parent)
    : QWidget(parent), Buddy(buddy), Minimum(minimum), Maximum(maximum), Position(position) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto arrow = [&](Qt::ArrowType type, int step) {
        auto* button = new QToolButton;
        button->setArrowType(type);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(16, 11);
        connect(button, &QToolButton::clicked, this, [this, step] { stepBy(step); });
        layout->addWidget(button);
        return button;
    };
    UpButton = arrow(Qt::UpArrow, 1);
    DownButton = arrow(Qt::DownArrow, -1);
    Buddy->installEventFilter(this);
}

void TUpDown::stepBy(int steps) {
    if (const std::optional<std::int32_t> typed =
            velmora::parseInt32(Buddy->text().toStdString())) {
        Position = std::clamp<int>(*typed, Minimum, Maximum);
    }
    Position = std::clamp(Position + steps, Minimum, Maximum);
    Buddy->setText(QString::number(Position));
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event) {
    // The arrow keys in the edit step the number, as the buttons do.
    if (watched == Buddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            stepBy(key == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
