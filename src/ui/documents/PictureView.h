// Showing a Picture on screen without copying it: a QImage over the picture's own rows, and the
// picture control of a document window, which paints it at zoom 1 or stretched.
#pragma once

#include <QImage>
#include <QWidget>

#include "engine/picture/picture.h"

// A read-only QImage over the picture's bits (Format_Mono, Format_Indexed8 or Format_RGB32). The
// colour table is padded to the full index range with black, as a DIB shows indices past its
// palette. Valid while the picture keeps its size and format; a null image for an empty picture.
QImage imageOfPicture(const velmora::Picture& picture);

// The control `Image` of a document (and the marker control): shows a picture it does not own.
// At zoom 1 it sizes itself to the picture; when stretching it keeps the size it is given and
// scales the picture over it. Pointer events are passed on in control coordinates.
class TPictureControl : public QWidget {
    Q_OBJECT
public:
    explicit TPictureControl(const velmora::Picture& picture, QWidget* parent = nullptr);

    bool stretch() const { return Stretch; }
    void setStretch(bool stretch);
    // Sizes the control to the picture when not stretching, and repaints.
    void pictureChanged();

    QSize sizeHint() const override;

signals:
    void mousePressed(QMouseEvent* event);
    void mouseMoved(QMouseEvent* event);
    void mouseReleased(QMouseEvent* event);
    void painted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const velmora::Picture& Picture_;
    bool Stretch = false;
};
