// The grain-boundary reconstruction dialog.
#include "processing/FormGrainBoundaries.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QThreadPool>
#include <QVBoxLayout>
#include <algorithm>

#include "documents/ChildWin.h"
#include "engine/core/error.h"
#include "engine/files/number_text.h"
#include "engine/picture/convert.h"
#include "engine/schemes/segmentation_steps.h"
#include "kit/WaitCursor.h"

namespace {

constexpr velmora::Rgb kBoundaryRed = velmora::makeRgb(255, 0, 0);

// The preview reconstructs at most this many pixels: at about 100 ns a pixel on one core, a
// change is then shown within 50 ms even while the machine is busy with more. A part in view
// with more pixels is previewed at a reduced scale, about the one it is displayed at when the
// document is zoomed out.
constexpr qint64 kPreviewPixels = 250'000;

// Grains that reach this far into the part previewed get their seeds as in the whole picture, so
// the boundaries shown near the window's edge are the ones "Применить" will draw.
constexpr int kPreviewMargin = 48;

QDoubleSpinBox* realEdit(const char* name, double low, double high, double step, double value) {
    auto* edit = new QDoubleSpinBox;
    edit->setObjectName(QLatin1String(name));
    edit->setRange(low, high);
    edit->setDecimals(1);
    edit->setSingleStep(step);
    edit->setValue(value);
    edit->setKeyboardTracking(false);
    return edit;
}

QSpinBox* integerEdit(const char* name, int low, int high, int value) {
    auto* edit = new QSpinBox;
    edit->setObjectName(QLatin1String(name));
    edit->setRange(low, high);
    edit->setValue(value);
    edit->setKeyboardTracking(false);
    return edit;
}

}  // namespace

struct TGrainBoundaryForm::PreviewResult {
    int Generation = 0;
    QRect Region;
    int Factor = 1;
    velmora::Picture Grains;  // of the region; empty when the options could not be used
    int Regions = 0;
};

TGrainBoundaryForm::TGrainBoundaryForm(ProcessingHost& host, QWidget* parent)
    : TDocumentDialog(host, QStringLiteral("GrainBoundaryForm"),
                      QStringLiteral("Реконструкция границ зерен"), parent) {
    const velmora::segmentation::GrainBoundaryOptions defaults;
    GrainsBox = new QComboBox;
    GrainsBox->setObjectName(QStringLiteral("GrainsBox"));
    GrainsBox->addItems(
        {QStringLiteral("светлые, границы тёмные"), QStringLiteral("тёмные, границы светлые")});
    GrainsBox->setCurrentIndex(defaults.DarkGrains ? 1 : 0);
    SigmaEdit = realEdit("SigmaEdit", 0, 100, 0.5, defaults.Sigma);
    DepthEdit = realEdit("DepthEdit", 0, 255, 1, defaults.Depth);
    GapEdit = integerEdit("GapEdit", 0, 100, defaults.Gap);
    WidthEdit = integerEdit("WidthEdit", 1, 100, defaults.Width);
    MinGrainEdit = integerEdit("MinGrainEdit", 0, 1 << 30, defaults.MinGrain);
    CountLabel = new QLabel;
    CountLabel->setObjectName(QStringLiteral("CountLabel"));

    auto* options = new QFormLayout;
    options->addRow(QStringLiteral("Зерна"), GrainsBox);
    options->addRow(QStringLiteral("Сглаживание σ, пикс."), SigmaEdit);
    options->addRow(QStringLiteral("Глубина зерна h, уровней"), DepthEdit);
    options->addRow(QStringLiteral("Перекрываемый разрыв, пикс."), GapEdit);
    options->addRow(QStringLiteral("Ширина границы, пикс."), WidthEdit);
    options->addRow(QStringLiteral("Наименьшее зерно, пикс."), MinGrainEdit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(options);
    layout->addWidget(CountLabel);
    layout->addLayout(buttonRow());
    layout->setSizeConstraint(QLayout::SetFixedSize);

    wire(GrainsBox, &QComboBox::currentIndexChanged, &TGrainBoundaryForm::RequestPreview);
    wire(SigmaEdit, &QDoubleSpinBox::valueChanged, &TGrainBoundaryForm::RequestPreview);
    wire(DepthEdit, &QDoubleSpinBox::valueChanged, &TGrainBoundaryForm::RequestPreview);
    wire(GapEdit, &QSpinBox::valueChanged, &TGrainBoundaryForm::RequestPreview);
    wire(WidthEdit, &QSpinBox::valueChanged, &TGrainBoundaryForm::RequestPreview);
    wire(MinGrainEdit, &QSpinBox::valueChanged, &TGrainBoundaryForm::RequestPreview);
    wire(OKButton, &TGrainBoundaryForm::OKButtonClick);
}

velmora::segmentation::GrainBoundaryOptions TGrainBoundaryForm::Options() const {
    velmora::segmentation::GrainBoundaryOptions options;
    options.DarkGrains = GrainsBox->currentIndex() == 1;
    options.Sigma = SigmaEdit->value();
    options.Depth = DepthEdit->value();
    options.Gap = GapEdit->value();
    options.Width = WidthEdit->value();
    options.MinGrain = MinGrainEdit->value();
    return options;
}

void TGrainBoundaryForm::FormActivate() {
    Document->PressPicture = Document->picture();
    {
        WaitCursor wait;
        Base = Document->PressPicture;
        velmora::convertPicture(Base, velmora::PixelFormat::pf32bit);
        Source = std::make_shared<const velmora::Picture>(Document->PressPicture);
    }
    PreviewRegion = {};
    CountLabel->clear();
    // Scrolling or resizing the document moves or resizes its picture control: the part shown
    // changes, and so does the part previewed.
    Watched = Document->Image;
    Watched->installEventFilter(this);
    RequestPreview();
}

bool TGrainBoundaryForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Watched && Document &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        RequestPreview();
    }
    return TDocumentDialog::eventFilter(watched, event);
}

QRect TGrainBoundaryForm::VisibleRegion() const {
    const QRect whole(0, 0, Base.width(), Base.height());
    const QRect shown = Document->Image->visibleRegion().boundingRect();
    if (shown.isEmpty()) {
        return whole;  // not on screen yet: the whole picture
    }
    const double zoom = Document->Zoom > 0 ? Document->Zoom : 1.0;
    const QRect pixels(
        QPoint(static_cast<int>(shown.left() / zoom), static_cast<int>(shown.top() / zoom)),
        QPoint(static_cast<int>(shown.right() / zoom) + 1,
               static_cast<int>(shown.bottom() / zoom) + 1));
    return pixels.adjusted(-kPreviewMargin, -kPreviewMargin, kPreviewMargin, kPreviewMargin)
        .intersected(whole);
}

void TGrainBoundaryForm::RequestPreview() {
    if (!Document) {
        return;
    }
    ++Generation;
    SinceChange.start();
    if (Running) {
        Pending = true;  // the preview being made is stale; this one follows it
        return;
    }
    StartPreview();
}

void TGrainBoundaryForm::StartPreview() {
    const QRect region = VisibleRegion();
    int factor = 1;
    auto reduced = [&region](int f) {
        return qint64{(region.width() + f - 1) / f} * ((region.height() + f - 1) / f);
    };
    while (reduced(factor) > kPreviewPixels) {
        ++factor;
    }
    Running = true;
    Pending = false;
    const int generation = Generation;
    const velmora::segmentation::GrainBoundaryOptions options = Options();
    QPointer<TGrainBoundaryForm> self(this);
    std::shared_ptr<const velmora::Picture> source = Source;
    QThreadPool::globalInstance()->start([self, generation, region, factor, options, source]() {
        auto result = std::make_shared<PreviewResult>();
        result->Generation = generation;
        result->Region = region;
        result->Factor = factor;
        try {
            velmora::GrainBoundaryPreview grains =
                velmora::previewGrainBoundaries(*source, region.left(), region.top(),
                                                region.width(), region.height(), options, factor);
            result->Grains = std::move(grains.Grains);
            result->Regions = grains.Regions;
        } catch (const std::exception&) {
            // Options the routine refuses show no boundaries; "Применить" names the fault.
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result] {
                if (self) {
                    self->ShowPreview(*result);
                }
            },
            Qt::QueuedConnection);
    });
}

void TGrainBoundaryForm::ShowPreview(const PreviewResult& result) {
    Running = false;
    if (!Document) {
        return;
    }
    if (Pending || result.Generation != Generation) {
        StartPreview();  // a newer change is waiting: this result is already stale
        return;
    }
    velmora::Picture& shown = Document->picture();
    const QRect& drawn = PreviewRegion;
    if (drawn.isEmpty() || shown.format() != Base.format() || shown.width() != Base.width() ||
        shown.height() != Base.height()) {
        shown = Base;
    } else {
        // The picture shown differs from the one opened only where the last preview drew: only
        // that part is put back, not the whole picture on every change.
        const std::size_t bytes = static_cast<std::size_t>(drawn.width()) * 4;
        const std::size_t offset = static_cast<std::size_t>(drawn.left()) * 4;
        for (int y = drawn.top(); y <= drawn.bottom(); ++y) {
            std::copy_n(Base.scanLine(y) + offset, bytes, shown.scanLine(y) + offset);
        }
    }
    if (!result.Grains.isEmpty()) {
        // A boundary pixel of a reduced preview covers its whole block: about one pixel on the
        // screen at the scale the part is shown.
        const QRect& r = result.Region;
        const int f = result.Factor;
        for (int y = 0; y < result.Grains.height(); ++y) {
            for (int x = 0; x < result.Grains.width(); ++x) {
                if (result.Grains.index(x, y) == 0) {
                    continue;  // black: inside a grain
                }
                for (int by = y * f; by < std::min((y + 1) * f, r.height()); ++by) {
                    for (int bx = x * f; bx < std::min((x + 1) * f, r.width()); ++bx) {
                        shown.setPixel32(r.left() + bx, r.top() + by, kBoundaryRed);
                    }
                }
            }
        }
        CountLabel->setText(QStringLiteral("Зерен на видимой части: %1").arg(result.Regions));
    } else {
        CountLabel->setText(QStringLiteral("Параметры не подходят"));
    }
    PreviewRegion = result.Region;
    PreviewFactor = result.Factor;
    PreviewMilliseconds = SinceChange.elapsed();
    Document->pictureChanged();
}

void TGrainBoundaryForm::WaitForPreview() {
    while (Running || Pending) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
}

void TGrainBoundaryForm::OKButtonClick() {
    const velmora::segmentation::GrainBoundaryOptions options = Options();
    velmora::Picture grains = Document->PressPicture;
    {
        WaitCursor wait;
        velmora::reconstructGrains(grains, options);
    }
    const char separator = Host.decimalSeparator();
    auto real = [separator](double value) {
        return QString::fromStdString(velmora::formatGeneral(value, separator));
    };
    Host.RecordStep(QStringLiteral("GrainBoundaries"),
                    {{QStringLiteral("DarkGrains"), QString::number(int{options.DarkGrains})},
                     {QStringLiteral("Sigma"), real(options.Sigma)},
                     {QStringLiteral("Depth"), real(options.Depth)},
                     {QStringLiteral("Gap"), QString::number(options.Gap)},
                     {QStringLiteral("Width"), QString::number(options.Width)},
                     {QStringLiteral("MinGrain"), QString::number(options.MinGrain)}});
    if (Watched) {
        Watched->removeEventFilter(this);  // the result shown below is no change to preview
        Watched = nullptr;
    }
    Document->picture() = std::move(grains);
    ApplyPreview();
}

void TGrainBoundaryForm::done(int result) {
    ++Generation;  // a preview still being made is dropped when it arrives
    Pending = false;
    if (Watched) {
        Watched->removeEventFilter(this);
        Watched = nullptr;
    }
    TDocumentDialog::done(result);
    Base = {};
    Source.reset();  // a preview still being made keeps its own reference
}
