// The new-calibration window: measuring a distance on the document and naming the calibration.
#include "measurement/FormNewTariration.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>

#include "documents/ChildWin.h"
#include "engine/files/number_text.h"
#include "engine/measurement/tariration.h"
#include "engine/picture/draw.h"
#include "kit/CommandGuard.h"
#include "kit/Prompts.h"
#include "measurement/FormTariration.h"
#include "measurement/MeasurementHost.h"

namespace {

QPushButton* toggleButton(const char* name, const QString& caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(QLatin1String(name));
    b->setCheckable(true);
    return b;
}

}  // namespace

TNewTarirationForm::TNewTarirationForm(MeasurementHost& host, TTarirationForm& tarirationForm,
                                       QWidget* parent)
    : QDialog(parent), Host(host), TarirationForm(tarirationForm) {
    setObjectName(QStringLiteral("NewTarirationForm"));
    setWindowTitle(QStringLiteral("Создать новую калибровку"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    QFont f = font();
    f.setPointSize(8);
    setFont(f);

    HorButton = toggleButton("HorButton", QStringLiteral("Горизонтально"));
    VerButton = toggleButton("VerButton", QStringLiteral("Вертикально"));
    CustomButton = toggleButton("CustomButton", QStringLiteral("Произвольно"));
    HorButton->setToolTip(QStringLiteral("Горизонтальное расстояние"));
    VerButton->setToolTip(QStringLiteral("Вертикальное расстояние"));
    CustomButton->setToolTip(QStringLiteral("Произвольное расстояние"));
    // One of the three is down once the user has chosen: pressing the one that is down keeps it
    // down, since with none down a drag would measure nothing and leave nothing to do.
    auto* modes = new QButtonGroup(this);
    modes->setExclusive(true);
    for (QPushButton* b : {HorButton, VerButton, CustomButton}) {
        modes->addButton(b);
        connect(b, &QPushButton::clicked, this, &TNewTarirationForm::ModeButtonClick);
    }

    NameLabel = new QLabel(QStringLiteral("Имя калибровки"));
    NameLabel->setObjectName(QStringLiteral("NameLabel"));
    TarirationNameEdit = new QLineEdit;
    TarirationNameEdit->setObjectName(QStringLiteral("TarirationNameEdit"));
    SizeLabel = new QLabel(QStringLiteral("Расстояние"));
    SizeLabel->setObjectName(QStringLiteral("SizeLabel"));
    ValueEdit = new QLineEdit;
    ValueEdit->setObjectName(QStringLiteral("ValueEdit"));
    ValueEdit->setPlaceholderText(QStringLiteral("длина отрезка"));
    MeasuredLabel = new QLabel;
    MeasuredLabel->setObjectName(QStringLiteral("MeasuredLabel"));
    RateComboBox = new QComboBox;
    RateComboBox->setObjectName(QStringLiteral("RateComboBox"));
    RateComboBox->setEditable(true);
    RateComboBox->addItems({QStringLiteral("км"), QStringLiteral("м"), QStringLiteral("см"),
                            QStringLiteral("мм"), QStringLiteral("мкм"), QStringLiteral("нм")});
    RateComboBox->setCurrentText(QStringLiteral("мкм"));
    OKButton = new QPushButton(QStringLiteral("Применить"));
    OKButton->setObjectName(QStringLiteral("OKButton"));
    CancelButton = new QPushButton(QStringLiteral("Отменить"));
    CancelButton->setObjectName(QStringLiteral("CancelButton"));

    auto* tools = new QHBoxLayout;
    tools->addWidget(HorButton);
    tools->addWidget(VerButton);
    tools->addWidget(CustomButton);
    auto* fields = new QGridLayout;
    fields->addWidget(NameLabel, 0, 0);
    fields->addWidget(TarirationNameEdit, 0, 1, 1, 2);
    fields->addWidget(SizeLabel, 1, 0);
    fields->addWidget(ValueEdit, 1, 1);
    fields->addWidget(RateComboBox, 1, 2);
    fields->addWidget(MeasuredLabel, 2, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    connect(OKButton, &QPushButton::clicked, this,
            [this] { runCommand(Host.prompts(), this, [this] { OKButtonClick(); }); });
    connect(CancelButton, &QPushButton::clicked, this, &TNewTarirationForm::CancelButtonClick);
    connect(ValueEdit, &QLineEdit::textChanged, this, &TNewTarirationForm::UpdateOKButton);
}

void TNewTarirationForm::UpdateOKButton() {
    // Nothing to store before a distance is measured and its true length typed: the pixel count
    // is no length, and taking it for one gives one unit a pixel.
    OKButton->setEnabled(Naming && !ValueEdit->text().trimmed().isEmpty());
}

void TNewTarirationForm::ModeButtonClick() {
    if (!Naming) {
        return;  // measuring already: the next drag uses the mode now down
    }
    // Ends the naming step's modal loop; the release that opened it measures anew.
    MeasureAgain = true;
    reject();
}

void TNewTarirationForm::SetMeasuring(bool measuring) {
    Naming = !measuring;
    // The mode buttons stay on while naming: pressing one draws the distance again.
    for (QWidget* w : {static_cast<QWidget*>(NameLabel), static_cast<QWidget*>(SizeLabel),
                       static_cast<QWidget*>(TarirationNameEdit), static_cast<QWidget*>(ValueEdit),
                       static_cast<QWidget*>(RateComboBox), static_cast<QWidget*>(MeasuredLabel)}) {
        w->setEnabled(!measuring);
    }
    if (measuring) {
        MeasuredLabel->clear();
    }
    UpdateOKButton();
}

void TNewTarirationForm::StartMeasuring() {
    Armed = false;
    SetMeasuring(true);
    if (!HorButton->isChecked() && !VerButton->isChecked() && !CustomButton->isChecked()) {
        HorButton->setChecked(true);
    }
    show();
    raise();
    activateWindow();
}

void TNewTarirationForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

void TNewTarirationForm::hideEvent(QHideEvent* event) {
    FormClose();
    QDialog::hideEvent(event);
}

void TNewTarirationForm::FormActivate() {
    if (!StateSaved) {
        Document = Host.currentImage();
        if (!Document) {
            return;
        }
        SavedState = Document->State;
        StateSaved = true;
        // Closing the document ends the measuring: there is nothing left to measure on or to
        // restore. The document is half destroyed by the time it says so, hence the explicit
        // forgetting before the form closes.
        connect(Document, &QObject::destroyed, this, [this] {
            Document.clear();
            Armed = false;
            StateSaved = false;
            hide();
        });
    }
    Host.SetCommandState(5, false);
    if (!Armed && Document) {
        Document->State = 5;
        Document->PressPicture = Document->picture();
        Document->Image->installEventFilter(this);
        Armed = true;
    }
}

void TNewTarirationForm::FormClose() {
    Dragging = false;
    if (Document) {
        Document->Image->removeEventFilter(this);
        if (StateSaved) {
            Document->State = SavedState;
            Host.SetCommandState(SavedState, Document->Modified);
        }
        if (Armed) {
            // Erases the measuring lines.
            Document->picture() = Document->PressPicture;
            Document->pictureChanged();
        }
    }
    Armed = false;
    StateSaved = false;
}

QPoint TNewTarirationForm::PicturePoint(QMouseEvent* event) const {
    const QPointF at = event->position();
    const float zoom = Document->Zoom > 0 ? Document->Zoom : 1.0f;
    return {static_cast<int>(static_cast<float>(at.x()) / zoom),
            static_cast<int>(static_cast<float>(at.y()) / zoom)};
}

bool TNewTarirationForm::eventFilter(QObject* watched, QEvent* event) {
    if (!Document || watched != Document->Image || Document->State != 5) {
        return QDialog::eventFilter(watched, event);
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton) {
                Host.pressPoint() = mouse->position().toPoint();
                ImageMouseDown(PicturePoint(mouse));
            }
            return true;
        case QEvent::MouseMove:
            if ((mouse->buttons() & Qt::LeftButton) && Dragging) {
                ImageMouseMove(PicturePoint(mouse));
            }
            return true;
        case QEvent::MouseButtonRelease:
            if (mouse->button() == Qt::LeftButton && Dragging) {
                ImageMouseUp(PicturePoint(mouse));
            }
            return true;
        case QEvent::MouseButtonDblClick:
            return true;
        default:
            return QDialog::eventFilter(watched, event);
    }
}

void TNewTarirationForm::ImageMouseDown(const QPoint& at) {
    // No undo step: the picture is restored from this copy when the form closes.
    Document->PressPicture = Document->picture();
    Start = at;
    Dragging = true;
}

void TNewTarirationForm::ImageMouseMove(const QPoint& at) {
    velmora::Picture& picture = Document->picture();
    picture = Document->PressPicture;
    const int width = picture.width();
    const int height = picture.height();
    // The black not-xor pen: every pixel it covers becomes its inverse.
    const velmora::DrawPen pen{velmora::kBlack, 1, velmora::PenMode::Invert};
    auto drawInvertedLine = [&](int x0, int y0, int x1, int y1) {
        velmora::drawLine(picture, x0, y0, x1, y1, pen);
    };
    if (HorButton->isChecked()) {
        drawInvertedLine(Start.x(), 0, Start.x(), height);
        drawInvertedLine(at.x(), 0, at.x(), height);
        drawInvertedLine(at.x(), at.y(), Start.x(), at.y());
    } else if (VerButton->isChecked()) {
        drawInvertedLine(0, Start.y(), width, Start.y());
        drawInvertedLine(0, at.y(), width, at.y());
        drawInvertedLine(at.x(), at.y(), at.x(), Start.y());
    } else if (CustomButton->isChecked()) {
        drawInvertedLine(Start.x(), Start.y(), at.x(), at.y());
    }
    Document->pictureChanged();
}

void TNewTarirationForm::ImageMouseUp(const QPoint& at) {
    Dragging = false;
    float distance = 0;
    if (HorButton->isChecked()) {
        distance = static_cast<float>(std::abs(Start.x() - at.x()));
    } else if (VerButton->isChecked()) {
        distance = static_cast<float>(std::abs(Start.y() - at.y()));
    } else if (CustomButton->isChecked()) {
        const float dx = static_cast<float>(Start.x() - at.x());
        const float dy = static_cast<float>(Start.y() - at.y());
        distance = std::sqrt(dx * dx + dy * dy);
    }
    if (!(distance > 0)) {
        // A click, or a drag along the other direction: nothing measured, keep measuring.
        Document->picture() = Document->PressPicture;
        Document->pictureChanged();
        return;
    }
    hide();
    SetMeasuring(false);
    MeasuredLabel->setText(QStringLiteral("На изображении: %1 пикс.")
                               .arg(QString::fromStdString(
                                   velmora::formatGeneral(distance, Host.decimalSeparator()))));
    ValueEdit->setText(LastValue);
    UpdateOKButton();
    Distance = distance;
    MeasureAgain = false;
    exec();
    if (MeasureAgain) {
        MeasureAgain = false;
        StartMeasuring();
    }
}

void TNewTarirationForm::OKButtonClick() {
    Prompts& prompts = Host.prompts();
    const QString name = TarirationNameEdit->text().trimmed();
    bool error = false;
    if (name.isEmpty()) {
        prompts.message(this, QStringLiteral("Задайте имя калибровки"));
        error = true;
    } else if (name.contains(u']') || name.contains(u'=') || name.contains(u'\n') ||
               name.contains(u'\r')) {
        // Such a name could not be read back as a section of the calibration store.
        prompts.message(this, QStringLiteral("Имя калибровки не может содержать символы «]», "
                                             "«=» и переводы строки"));
        error = true;
    }
    // The store matches section names without regard to letter case, so a name that differs
    // only in case would overwrite the existing calibration.
    for (const QString& existing : TarirationForm.names()) {
        if (existing.compare(name, Qt::CaseInsensitive) == 0) {
            prompts.message(this, QStringLiteral("Уже есть калибровка с таким именем"));
            error = true;
            break;
        }
    }
    if (error) {
        return;
    }

    const char separator = Host.decimalSeparator();
    const std::optional<double> value =
        velmora::parseReal(ValueEdit->text().toStdString(), separator);
    if (!value || !std::isfinite(*value) || *value <= 0) {
        prompts.message(this, QStringLiteral("Расстояние «%1» должно быть положительным числом")
                                  .arg(ValueEdit->text()));
        return;
    }
    if (!(Distance > 0)) {
        prompts.message(this, QStringLiteral("Расстояние на изображении не измерено: проведите "
                                             "линию на изображении заново"));
        return;
    }
    const std::optional<float> rate =
        velmora::RateOfUnitName(RateComboBox->currentText().toStdString());
    if (!rate) {
        prompts.message(
            this,
            QStringLiteral("Неизвестная единица измерения «%1»").arg(RateComboBox->currentText()));
        return;
    }
    const float size = static_cast<float>(*value / Distance);
    if (!std::isfinite(size) || !(size > 0)) {
        prompts.message(this, QStringLiteral("Размер пикселя вне допустимых пределов"));
        return;
    }

    velmora::TTariration tariration;
    tariration.Name = name.toStdString();
    tariration.XValue = size;
    tariration.YValue = size;
    tariration.XRate = *rate;
    tariration.YRate = *rate;
    velmora::writeTariration(TarirationForm.store(), tariration, separator);
    LastValue = ValueEdit->text().trimmed();
    TarirationForm.selectOnActivation(name);
    accept();
    ShowTarirationFormLater();
}

void TNewTarirationForm::CancelButtonClick() {
    reject();
    ShowTarirationFormLater();
}

void TNewTarirationForm::ShowTarirationFormLater() {
    // Not from inside this form's own handler: its modal loop must end first.
    QTimer::singleShot(0, &TarirationForm, [form = &TarirationForm] { form->exec(); });
}
