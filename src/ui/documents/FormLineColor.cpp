// The line-colour windows.
#include "documents/FormLineColor.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "kit/CommandGuard.h"
#include "kit/Prompts.h"
#include "kit/Resources.h"

namespace {

constexpr std::int32_t kBlackValue = 0x000000;
constexpr std::int32_t kWhiteValue = 0xFFFFFF;

std::int32_t windowsValueOf(const QColor& color) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(color.red()) |
                                     (static_cast<std::uint32_t>(color.green()) << 8) |
                                     (static_cast<std::uint32_t>(color.blue()) << 16));
}

QToolButton* colourButton(const char* name, const QString& caption, const QColor& colour) {
    auto* button = new QToolButton;
    button->setObjectName(QLatin1String(name));
    button->setText(caption);
    button->setToolTip(caption);
    button->setCheckable(true);
    button->setAutoRaise(false);
    QPixmap swatch(24, 24);
    swatch.fill(colour);
    button->setIcon(QIcon(swatch));
    button->setIconSize(QSize(24, 24));
    return button;
}

}  // namespace

TBinaryLineColorForm::TBinaryLineColorForm(std::int32_t& chosenColor, QWidget* parent)
    : QDialog(parent), ChosenColor(chosenColor) {
    setObjectName(QStringLiteral("BinaryLineColorForm"));
    setWindowTitle(QStringLiteral("Цвет"));
    setModal(true);
    QFont f = font();
    f.setPointSize(8);
    setFont(f);

    BlackSB = colourButton("BlackSB", QStringLiteral("Черный"), Qt::black);
    WhiteSB = colourButton("WhiteSB", QStringLiteral("Белый"), Qt::white);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(BlackSB);
    group->addButton(WhiteSB);

    OKButton = new QPushButton(QStringLiteral("Применить"));
    OKButton->setObjectName(QStringLiteral("OKButton"));
    CancelButton = new QPushButton(QStringLiteral("Отменить"));
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(OKButton, &QPushButton::clicked, this, &TBinaryLineColorForm::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* colours = new QHBoxLayout;
    colours->addWidget(BlackSB);
    colours->addWidget(WhiteSB);
    colours->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(colours);
    layout->addLayout(buttons);
}

void TBinaryLineColorForm::showEvent(QShowEvent* event) {
    (ChosenColor == kWhiteValue ? WhiteSB : BlackSB)->setChecked(true);
    QDialog::showEvent(event);
}

void TBinaryLineColorForm::OKButtonClick() {
    ChosenColor = BlackSB->isChecked() ? kBlackValue : kWhiteValue;
    accept();
}

TLineColorForm::TLineColorForm(Links links, QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      Links_(std::move(links)) {
    setObjectName(QStringLiteral("LineColorForm"));
    setWindowTitle(QStringLiteral("Цвет линии"));
    QFont f = font();
    f.setPointSize(8);
    setFont(f);

    CurrentLabel = new QLabel(QStringLiteral("Текущий цвет"));
    ColorShape = new QFrame;
    ColorShape->setObjectName(QStringLiteral("ColorShape"));
    ColorShape->setFrameShape(QFrame::Box);
    ColorShape->setFixedSize(40, 24);
    ColorShape->setAutoFillBackground(true);
    ChangeButton = new QPushButton(QStringLiteral("Изменить"));
    ChangeButton->setObjectName(QStringLiteral("ChangeButton"));
    connect(ChangeButton, &QPushButton::clicked, this,
            [this] { runCommand(*Links_.Dialogs, this, [this] { ChangeButtonClick(); }); });

    auto* row = new QHBoxLayout;
    row->addWidget(CurrentLabel);
    row->addWidget(ColorShape);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(ChangeButton);

    BinaryLineColorForm = new TBinaryLineColorForm(ChosenColor, this);
}

void TLineColorForm::showEvent(QShowEvent* event) {
    // Shown without taking the focus (offscreen or behind a modal box) it still has to show the
    // colour of the moment.
    FormActivate();
    QWidget::showEvent(event);
}

void TLineColorForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        FormActivate();
    }
    QWidget::changeEvent(event);
}

void TLineColorForm::FormActivate() {
    ChosenColor = Links_.Color();
    ShowSwatch(ChosenColor);
}

void TLineColorForm::ShowSwatch(std::int32_t color) {
    ShownColor = color;
    QPalette palette = ColorShape->palette();
    palette.setColor(QPalette::Window, colorOfWindowsValue(color));
    ColorShape->setPalette(palette);
}

void TLineColorForm::ChangeButtonClick() {
    if (!Links_.HasDocument()) {
        return;
    }
    if (Links_.DocumentIsBinary()) {
        BinaryLineColorForm->exec();
        Links_.Color() = ChosenColor;
        ShowSwatch(ChosenColor);
        return;
    }
    const std::optional<QColor> chosen =
        Links_.Dialogs->chooseColor(this, colorOfWindowsValue(Links_.Color()));
    if (chosen) {
        Links_.Color() = windowsValueOf(*chosen);
        ShowSwatch(Links_.Color());
    }
}

QIcon lineColorGlyph(std::int32_t windowsColor) {
    QPixmap glyph(16, 16);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(colorOfWindowsValue(windowsColor));
    // Right and bottom exclusive: columns 0 to 14, rows 9 to 14.
    painter.drawRect(QRect(QPoint(0, 9), QPoint(14, 14)));
    return QIcon(glyph);
}
