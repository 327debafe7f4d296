// The small-object removal dialog.
#include "processing/FormTrashClean.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "documents/ChildWin.h"
#include "engine/processing/trash_sweep.h"
#include "kit/UpDown.h"
#include "kit/WaitCursor.h"
#include "processing/EditNumbers.h"

TTrashCleanForm::TTrashCleanForm(ProcessingHost& host, QWidget* parent)
    : TDocumentDialog(host, QStringLiteral("TrashCleanForm"),
                      QStringLiteral("Удаление мелких частиц"), parent) {
    GroupBox1 = new QGroupBox(QStringLiteral(" Удалять "));
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    PartsCleanButton = button("PartsCleanButton", QStringLiteral("Частицы"));
    SpotsCleanButton = button("SpotsCleanButton", QStringLiteral("Пятна на частицах"));
    Label1 = new QLabel(QStringLiteral("Размер удаляемых частиц"));
    Label1->setObjectName(QStringLiteral("Label1"));
    TrashNumberEdit = new QLineEdit(QStringLiteral("1"));
    TrashNumberEdit->setObjectName(QStringLiteral("TrashNumberEdit"));
    TrashNumberEdit->setFixedWidth(60);
    TrashNumberUpDown = new TUpDown(TrashNumberEdit, 1, 32767, 1);
    TrashNumberUpDown->setObjectName(QStringLiteral("TrashNumberUpDown"));
    Label2 = new QLabel(QStringLiteral("Пикселей"));
    Label2->setObjectName(QStringLiteral("Label2"));

    auto* kinds = new QHBoxLayout(GroupBox1);
    kinds->addWidget(PartsCleanButton);
    kinds->addWidget(SpotsCleanButton);
    auto* size = new QHBoxLayout;
    size->addWidget(TrashNumberEdit);
    size->addWidget(TrashNumberUpDown);
    size->addWidget(Label2);
    size->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addWidget(Label1);
    layout->addLayout(size);
    layout->addLayout(buttonRow());
    layout->setSizeConstraint(QLayout::SetFixedSize);

    wire(PartsCleanButton, &TTrashCleanForm::PartsCleanButtonClick);
    wire(SpotsCleanButton, &TTrashCleanForm::SpotsCleanButtonClick);
    wire(OKButton, &TTrashCleanForm::OKButtonClick);
}

void TTrashCleanForm::FormActivate() {
    Document->PressPicture = Document->picture();
}

void TTrashCleanForm::Sweep(bool black, std::int32_t& largest) {
    // Read before anything is touched: a text that is no integer changes neither the picture nor
    // the recorded sizes.
    const std::int32_t n = integerOfText(TrashNumberEdit->text());
    if (n > largest) {
        largest = n;
    }
    {
        WaitCursor wait;
        Document->Labels.LabelsValid = false;
        velmora::TrashSweep(Document->picture(), black, n);
    }
    Document->pictureChanged();
}

void TTrashCleanForm::PartsCleanButtonClick() {
    Sweep(true, MaxBlack);
}

void TTrashCleanForm::SpotsCleanButtonClick() {
    Sweep(false, MaxWhite);
}

void TTrashCleanForm::OKButtonClick() {
    Host.RecordStep(QStringLiteral("TrashSweep"),
                    {{QStringLiteral("MaxBlack"), QString::number(MaxBlack)},
                     {QStringLiteral("MaxWhite"), QString::number(MaxWhite)}});
    ApplyPreview();
}
