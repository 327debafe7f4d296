// The measuring and drawing tools of the image document: what a press, a move and a release on
// the picture do for each tool button of the main window that is pressed, in a fixed order.
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "documents/ChildWin.h"
#include "documents/PointerStatus.h"
#include "engine/files/number_text.h"
#include "engine/measurement/tariration.h"
#include "engine/processing/crop_image.h"
#include "kit/Prompts.h"

namespace {

// The measuring tools' pen: every pixel it covers turns into its inverse, so the rubber line
// shows on any picture.
constexpr velmora::DrawPen kRubberPen{velmora::kBlack, 1, velmora::PenMode::Invert};
// The sides of the angle and the pen of a freshly restored picture.
constexpr velmora::DrawPen kThinBlackPen{velmora::kBlack, 1, velmora::PenMode::Copy};

// Distances are taken between window positions, as a float root of an integer sum of squares.
float distance(QPoint a, QPoint b) {
    const long long dx = static_cast<long long>(a.x()) - b.x();
    const long long dy = static_cast<long long>(a.y()) - b.y();
    return std::sqrt(static_cast<float>(dx * dx + dy * dy));
}

}  // namespace

QPoint TMDIChild::PixelOf(QPoint position) const {
    return {static_cast<int>(position.x() / Zoom), static_cast<int>(position.y() / Zoom)};
}

void TMDIChild::RestorePicture(const velmora::Picture& snapshot) {
    Picture_ = snapshot;
    DrawingPen = kThinBlackPen;
}

void TMDIChild::ShowLength(const QString& caption, double pixels) {
    const velmora::TTariration& calibration = Host.settings().CurrentTariration;
    const std::string number =
        velmora::formatFixed(pixels * calibration.XValue, 2, Host.decimalSeparator());
    Host.prompts().message(this,
                           caption + QString::fromStdString(number) + QStringLiteral(" ") +
                               QString::fromStdString(velmora::UnitNameOfRate(calibration.XRate)) +
                               defaultCalibrationNote(calibration) + QStringLiteral("."));
}

void TMDIChild::SetZoom(float zoom, QSize controlSize) {
    Image->setStretch(true);
    Image->resize(controlSize);
    Zoom = zoom;
}

void TMDIChild::MagnifyPlus() {
    SetZoom(Zoom * 2.0f, Image->size() * 2);
}

void TMDIChild::MagnifyMinus() {
    SetZoom(Zoom * 0.5f, {Image->width() / 2, Image->height() / 2});
}

void TMDIChild::WheelZoom(QWheelEvent* event) {
    // A zoom in the middle of a drag would leave the press point in the old scale.
    if ((State != 2 && State != 3) || Dragging || Picture_.isEmpty()) {
        return;
    }
    WheelDelta += event->angleDelta().y();
    const QPoint inViewport = Scroll->viewport()->mapFromGlobal(event->globalPosition().toPoint());
    const QPoint onImage = Image->mapFrom(Scroll->viewport(), inViewport);
    const QSize before = Image->size();
    // A flick of the wheel gives many notches at once: the steps stop where a larger control
    // could not be painted any more or a smaller one would vanish.
    constexpr int kLargestSide = 32767;
    for (; WheelDelta >= 120; WheelDelta -= 120) {
        if (Image->width() > kLargestSide / 2 || Image->height() > kLargestSide / 2) {
            WheelDelta = 0;
            break;
        }
        MagnifyPlus();
    }
    for (; WheelDelta <= -120; WheelDelta += 120) {
        if (Image->width() < 2 || Image->height() < 2) {
            WheelDelta = 0;
            break;
        }
        MagnifyMinus();
    }
    if (Image->size() == before) {
        return;
    }
    pictureChanged();
    // The point of the picture under the pointer stays under it.
    const double fx = static_cast<double>(Image->width()) / before.width();
    const double fy = static_cast<double>(Image->height()) / before.height();
    Scroll->horizontalScrollBar()->setValue(static_cast<int>(onImage.x() * fx) - inViewport.x());
    Scroll->verticalScrollBar()->setValue(static_cast<int>(onImage.y() * fy) - inViewport.y());
    ShowPointerStatus(Image->mapFrom(Scroll->viewport(), inViewport));
}

void TMDIChild::ToolsPress(QPoint position) {
    const velmora::DrawPen linePen{velmora::rgbOfWindowsColor(Host.lineColor()), Host.penWidth()};
    DrawingPen = linePen;
    QPoint& pressPoint = Host.pressPoint();
    pressPoint = position;
    Dragging = true;
    const QPoint pixel = PixelOf(position);

    if (Host.toolPressed("TBFill")) {
        // Filled in the picture's own format: the fill colour goes to the nearest palette entry,
        // as it would coming back from a 32-bit copy, but an 8-bit picture keeps its palette.
        velmora::floodFill(Picture_, pixel.x(), pixel.y(), linePen.Color, linePen.Color);
    }
    // The snapshot has just marked the labels stale, so the tool labels the picture afresh. Only
    // a binary document has particles: the button stays pressed while a grey document is active,
    // and labelling that one would turn it binary.
    if (Host.particleInfoChosen() && State == 3) {
        Host.ParticleInfo(*this, pixel.x(), pixel.y());
    }
    if (Host.toolPressed("MeasureLineTB")) {
        DrawingPen = kRubberPen;
    }
    if (Host.toolPressed("MeasurePathTB")) {
        PathLength = 0;
        DrawingPen = kRubberPen;
    }
    if (Host.toolPressed("MeasureAngleTB")) {
        AnglePress(position);
    }
    if (Host.toolPressed("TBMagnifyPlus")) {
        MagnifyPlus();
    }
    if (Host.toolPressed("TBMagnifyMenus")) {
        MagnifyMinus();
    }
    if (Host.toolPressed("TBMagnifyActualSize")) {
        SetZoom(1.0f, {ActualWidth, ActualHeight});
    }
    pictureChanged();
}

void TMDIChild::AnglePress(QPoint position) {
    DrawingPen = kRubberPen;
    LastAngle = 0;
    ++AngleStep;
    if (AngleStep == 1) {
        AngleBasePicture = Picture_;
        AnglePoint1 = position;
        return;
    }
    if (AngleStep == 2) {
        RestorePicture(AngleBasePicture);
        AnglePoint2 = position;
        const QPoint from = PixelOf(AnglePoint1);
        const QPoint to = PixelOf(AnglePoint2);
        velmora::drawLine(Picture_, from.x(), from.y(), to.x(), to.y(), kThinBlackPen);
        AngleSidePicture = Picture_;
        return;
    }
    const float a = distance(AnglePoint2, position);
    const float b = distance(AnglePoint1, AnglePoint2);
    const float c = distance(AnglePoint1, position);
    const float s = (a + b + c) * 0.5f;
    AngleStep = 0;
    RestorePicture(AngleBasePicture);
    // The half-angle rule: the root is the cosine of half the angle at the vertex; 360 / 3.14
    // doubles the half-angle and turns it into degrees with the program's pi. A side of length
    // zero leaves no angle: it is reported as 0. Rounding may push the quotient a little past 1
    // (or below 0 for a straight angle); it is held inside, where the root is defined.
    float quotient = (b > 0 && c > 0) ? (s - a) * s / b / c : 1.0f;
    quotient = std::clamp(quotient, 0.0f, 1.0f);
    LastAngle = static_cast<float>(std::acos(std::sqrt(static_cast<double>(quotient))) *
                                   114.64968152866241);
    pictureChanged();
    Host.prompts().message(this, QStringLiteral("Угол равен ") +
                                     QString::fromStdString(velmora::formatFixed(
                                         LastAngle, 2, Host.decimalSeparator())) +
                                     QStringLiteral(" градусов."));
    setDocumentCursor(QCursor());
    Host.releaseTool("MeasureAngleTB");
}

void TMDIChild::ToolsMove(QPoint position, bool leftHeld) {
    leftHeld = leftHeld && Dragging;
    QPoint& pressPoint = Host.pressPoint();
    const QPoint pixel = PixelOf(position);
    const velmora::DrawPen linePen{velmora::rgbOfWindowsColor(Host.lineColor()), Host.penWidth()};
    bool changed = false;

    if (leftHeld && Host.toolPressed("MeasureLineTB")) {
        RestorePicture(PressPicture);
        const QPoint from = PixelOf(pressPoint);
        velmora::drawLine(Picture_, from.x(), from.y(), pixel.x(), pixel.y(), kRubberPen);
        DrawingPen = kRubberPen;
        changed = true;
    }
    if (leftHeld && Host.toolPressed("MeasurePathTB")) {
        const QPoint from = PixelOf(pressPoint);
        velmora::drawLine(Picture_, from.x(), from.y(), pixel.x(), pixel.y(), kRubberPen);
        PathLength += distance(pressPoint, position);
        pressPoint = position;
        changed = true;
    }
    if ((AngleStep == 1 || AngleStep == 2) && Host.toolPressed("MeasureAngleTB")) {
        RestorePicture(AngleStep == 1 ? AngleBasePicture : AngleSidePicture);
        const QPoint from = PixelOf(AnglePoint1);
        velmora::drawLine(Picture_, from.x(), from.y(), pixel.x(), pixel.y(), kThinBlackPen);
        changed = true;
    }
    if (leftHeld && Host.toolPressed("TBLine")) {
        RestorePicture(PressPicture);
        DrawingPen = linePen;
        const QPoint from = PixelOf(pressPoint);
        velmora::drawLine(Picture_, from.x(), from.y(), pixel.x(), pixel.y(), DrawingPen);
        changed = true;
    }
    if (leftHeld && Host.toolPressed("TBPen")) {
        const QPoint from = PixelOf(pressPoint);
        velmora::drawLine(Picture_, from.x(), from.y(), pixel.x(), pixel.y(), DrawingPen);
        pressPoint = position;
        changed = true;
    }
    if (leftHeld && Host.toolPressed("TBEllipse")) {
        RestorePicture(PressPicture);
        DrawingPen = linePen;
        const QPoint from = PixelOf(pressPoint);
        velmora::drawEllipse(Picture_, from.x(), from.y(), pixel.x(), pixel.y(), DrawingPen);
        changed = true;
    }
    if (leftHeld && Host.toolPressed("TBCrop")) {
        RestorePicture(PressPicture);
        const QPoint from = PixelOf(pressPoint);
        velmora::drawDottedRectangle(Picture_, from.x(), from.y(), pixel.x(), pixel.y());
        changed = true;
    }
    if (changed) {
        pictureChanged();
    }
}

void TMDIChild::ToolsRelease(QPoint position) {
    if (!Dragging) {
        return;
    }
    Dragging = false;
    const QPoint pressPoint = Host.pressPoint();
    const velmora::DrawPen linePen{velmora::rgbOfWindowsColor(Host.lineColor()), Host.penWidth()};
    DrawingPen.Color = linePen.Color;
    const QPoint from = PixelOf(pressPoint);
    const QPoint to = PixelOf(position);

    if (Host.toolPressed("MeasureLineTB")) {
        RestorePicture(PressPicture);
        pictureChanged();
        ShowLength(QStringLiteral("Длина линии "), distance(pressPoint, position));
        setDocumentCursor(QCursor());
        Host.releaseTool("MeasureLineTB");
    }
    if (Host.toolPressed("MeasurePathTB")) {
        RestorePicture(PressPicture);
        pictureChanged();
        ShowLength(QStringLiteral("Длина пути "), PathLength);
        setDocumentCursor(QCursor());
        Host.releaseTool("MeasurePathTB");
    }
    // The line and the ellipse start again from the press picture, so that a release away from
    // the last move leaves only the shape that ends there, not the last preview beside it.
    if (Host.toolPressed("TBLine")) {
        RestorePicture(PressPicture);
        DrawingPen = linePen;
        velmora::drawLine(Picture_, from.x(), from.y(), to.x(), to.y(), DrawingPen);
        pictureChanged();
    }
    if (Host.toolPressed("TBEllipse")) {
        RestorePicture(PressPicture);
        DrawingPen = linePen;
        velmora::drawEllipse(Picture_, from.x(), from.y(), to.x(), to.y(), DrawingPen);
        pictureChanged();
    }
    if (Host.toolPressed("TBCrop")) {
        RestorePicture(PressPicture);
        pictureChanged();
        TMDIChild* cropped = Host.newImageDocument(Picture_, true);
        // Window coordinates: choosing the crop tool put the document at zoom 1.
        cropped->CropImage(pressPoint.x(), position.x(), pressPoint.y(), position.y());
        Host.releaseTool("TBCrop");
    }
}

void TMDIChild::CropImage(int sx, int x, int sy, int y) {
    Host.recordCropStep(sx, x, sy, y);
    velmora::CropImage(Picture_, sx, x, sy, y);
    FitClientToPicture();
}
