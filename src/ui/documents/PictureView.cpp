// The picture control and the zero-copy QImage view.
#include "documents/PictureView.h"

#include <QMouseEvent>
#include <QPainter>

QImage imageOfPicture(const velmora::Picture& picture) {
    if (picture.isEmpty()) {
        return {};
    }
    QImage::Format format = QImage::Format_RGB32;
    int tableSize = 0;
    switch (picture.format()) {
        case velmora::PixelFormat::pf1bit:
            format = QImage::Format_Mono;  // most significant bit first, as our rows are
            tableSize = 2;
            break;
        case velmora::PixelFormat::pf8bit:
            format = QImage::Format_Indexed8;
            tableSize = 256;
            break;
        case velmora::PixelFormat::pf32bit:
            break;
    }
    QImage image(picture.bits(), picture.width(), picture.height(),
                 static_cast<qsizetype>(picture.stride()), format);
    if (tableSize > 0) {
        QList<QRgb> table(tableSize, qRgb(0, 0, 0));
        const auto& palette = picture.palette();
        for (int i = 0; i < tableSize && i < static_cast<int>(palette.size()); ++i) {
            table[i] = 0xFF000000u | (palette[i] & 0xFFFFFFu);
        }
        image.setColorTable(table);
    }
    return image;
}

TPictureControl::TPictureControl(const velmora::Picture& picture, QWidget* parent)
    : QWidget(parent), Picture_(picture) {
    resize(sizeHint());
}

void TPictureControl::setStretch(bool stretch) {
    Stretch = stretch;
    pictureChanged();
}

void TPictureControl::pictureChanged() {
    if (!Stretch) {
        resize(sizeHint());
    }
    update();
}

QSize TPictureControl::sizeHint() const {
    return {Picture_.width(), Picture_.height()};
}

void TPictureControl::paintEvent(QPaintEvent*) {
    const QImage image = imageOfPicture(Picture_);
    if (!image.isNull()) {
        QPainter painter(this);
        if (Stretch) {
            painter.drawImage(rect(), image);
        } else {
            painter.drawImage(0, 0, image);
        }
    }
    emit painted();
}

void TPictureControl::mousePressEvent(QMouseEvent* event) {
    emit mousePressed(event);
}
void TPictureControl::mouseMoveEvent(QMouseEvent* event) {
    emit mouseMoved(event);
}
void TPictureControl::mouseReleaseEvent(QMouseEvent* event) {
    emit mouseReleased(event);
}
