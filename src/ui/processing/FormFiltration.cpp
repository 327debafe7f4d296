// The particle filtration dialog.
#include "processing/FormFiltration.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "documents/ChildWin.h"
#include "engine/files/number_text.h"
#include "engine/processing/filtration.h"
#include "kit/WaitCursor.h"
#include "processing/EditNumbers.h"

namespace {

// In the order of the parameter types 1..9.
const char* const kFilterItems[] = {
    "Площадь",     "Периметр", "Длина",           "Ширина",       "Гладкость",
    "Форм-фактор", "Размер",   "Диаметр по ГОСТ", "Угол наклона",
};

QLabel* label(const char* name, const QString& caption) {
    auto* l = new QLabel(caption);
    l->setObjectName(QLatin1String(name));
    return l;
}

// The bounds are single precision; a typed number beyond its range stands for infinity rather
// than for whatever an out-of-range conversion would make of it.
float singleOf(double value) {
    if (value > std::numeric_limits<float>::max()) {
        return std::numeric_limits<float>::infinity();
    }
    if (value < -std::numeric_limits<float>::max()) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

}  // namespace

TFiltrationForm::TFiltrationForm(ProcessingHost& host, QWidget* parent)
    : TDocumentDialog(host, QStringLiteral("FiltrationForm"), QStringLiteral("Фильтрация частиц"),
                      parent) {
    Label1 = label("Label1", QStringLiteral("Фильтрация по"));
    FilterComboBox = new QComboBox;
    FilterComboBox->setObjectName(QStringLiteral("FilterComboBox"));
    FilterComboBox->setEditable(false);
    for (const char* item : kFilterItems) {
        FilterComboBox->addItem(QString::fromUtf8(item));
    }
    FilterComboBox->setCurrentIndex(-1);  // nothing chosen until the user picks a parameter
    GroupBox1 = new QGroupBox(QStringLiteral(" Удалять частицы с параметрами "));
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Label13 = label("Label13", QStringLiteral("От"));
    FromEdit = new QLineEdit;
    FromEdit->setObjectName(QStringLiteral("FromEdit"));
    Label2 = label("Label2", QStringLiteral("До"));
    ToEdit = new QLineEdit;
    ToEdit->setObjectName(QStringLiteral("ToEdit"));
    FiltrateButton = button("FiltrateButton", QStringLiteral("Фильтровать"));

    auto* bounds = new QGridLayout(GroupBox1);
    bounds->addWidget(Label13, 0, 0);
    bounds->addWidget(FromEdit, 0, 1);
    bounds->addWidget(Label2, 0, 2);
    bounds->addWidget(ToEdit, 0, 3);
    auto* choice = new QHBoxLayout;
    choice->addWidget(Label1);
    choice->addWidget(FilterComboBox, 1);
    QHBoxLayout* buttons = buttonRow();
    buttons->insertWidget(0, FiltrateButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choice);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    wire(FiltrateButton, &TFiltrationForm::FiltrateButtonClick);
    wire(OKButton, &TFiltrationForm::OKButtonClick);
}

void TFiltrationForm::FormActivate() {
    Document->PressPicture = Document->picture();
}

void TFiltrationForm::FiltrateButtonClick() {
    const char separator = Host.decimalSeparator();
    const float from = singleOf(realOfText(FromEdit->text(), separator));
    const float to = singleOf(realOfText(ToEdit->text(), separator));
    // Bounds that select nothing sensible are refused without a word.
    const int item = FilterComboBox->currentIndex();
    if (item < 0 || FromEdit->text().isEmpty() || ToEdit->text().isEmpty() || !(from < to) ||
        from < 0) {
        return;
    }
    const int type = item + 1;
    {
        WaitCursor wait;
        velmora::Filtration(Document->picture(), Document->Labels, type, from, to,
                            Host.currentTariration().XValue);
    }
    Document->pictureChanged();
    Host.RecordStep(
        QStringLiteral("Filtration"),
        {{QStringLiteral("Type"), QString::number(type)},
         {QStringLiteral("From"), QString::fromStdString(velmora::formatGeneral(from, separator))},
         {QStringLiteral("To"), QString::fromStdString(velmora::formatGeneral(to, separator))}});
}

void TFiltrationForm::OKButtonClick() {
    ApplyPreview();
}
