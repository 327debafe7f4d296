// The morphology dialog.
#include "processing/FormMorphoChange.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "documents/ChildWin.h"
#include "engine/processing/morphology.h"
#include "kit/UpDown.h"
#include "kit/WaitCursor.h"
#include "processing/EditNumbers.h"

TMorphoChangeForm::TMorphoChangeForm(ProcessingHost& host, QWidget* parent)
    : TDocumentDialog(host, QStringLiteral("MorphoChangeForm"),
                      QStringLiteral("Морфологические преобразования"), parent) {
    ErrozionButton = button("ErrozionButton", QStringLiteral("Эрозия"));
    DilatationButton = button("DilatationButton", QStringLiteral("Дилатация"));
    OpenButton = button("OpenButton", QStringLiteral("Открытие"));
    CloseButton = button("CloseButton", QStringLiteral("Закрытие"));
    MorphoNumberEdit = new QLineEdit(QStringLiteral("1"));
    MorphoNumberEdit->setObjectName(QStringLiteral("MorphoNumberEdit"));
    MorphoNumberEdit->setFixedWidth(50);
    MorphoNumberUpDown = new TUpDown(MorphoNumberEdit, 1, 32767, 1);
    MorphoNumberUpDown->setObjectName(QStringLiteral("MorphoNumberUpDown"));
    Label1 = new QLabel(QStringLiteral("Величина изменения"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("Пикселей"));
    Label2->setObjectName(QStringLiteral("Label2"));

    auto* operations = new QGridLayout;
    operations->addWidget(ErrozionButton, 0, 0);
    operations->addWidget(DilatationButton, 0, 1);
    operations->addWidget(OpenButton, 1, 0);
    operations->addWidget(CloseButton, 1, 1);
    auto* amount = new QHBoxLayout;
    amount->addWidget(Label1);
    amount->addWidget(MorphoNumberEdit);
    amount->addWidget(MorphoNumberUpDown);
    amount->addWidget(Label2);
    amount->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(operations);
    layout->addLayout(amount);
    layout->addLayout(buttonRow());
    layout->setSizeConstraint(QLayout::SetFixedSize);

    wire(ErrozionButton, &TMorphoChangeForm::ErrozionButtonClick);
    wire(DilatationButton, &TMorphoChangeForm::DilatationButtonClick);
    wire(OpenButton, &TMorphoChangeForm::OpenButtonClick);
    wire(CloseButton, &TMorphoChangeForm::CloseButtonClick);
    wire(OKButton, &TMorphoChangeForm::OKButtonClick);
}

void TMorphoChangeForm::FormActivate() {
    Document->PressPicture = Document->picture();
}

void TMorphoChangeForm::Change(bool erode, bool dilate) {
    // Read before anything is touched: a text that is no integer leaves the picture as it is.
    const int n = integerOfText(MorphoNumberEdit->text());
    {
        WaitCursor wait;
        Document->Labels.LabelsValid = false;
        velmora::MorphoChange(Document->picture(), erode, dilate, n);
    }
    Document->pictureChanged();
}

void TMorphoChangeForm::ErrozionButtonClick() {
    Change(true, false);
}

void TMorphoChangeForm::DilatationButtonClick() {
    Change(false, true);
}

void TMorphoChangeForm::OpenButtonClick() {
    Change(true, false);
    Change(false, true);
}

void TMorphoChangeForm::CloseButtonClick() {
    Change(false, true);
    Change(true, false);
}

void TMorphoChangeForm::OKButtonClick() {
    ApplyPreview();
}
