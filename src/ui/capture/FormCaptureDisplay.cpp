// The preview's settings.
#include "capture/FormCaptureDisplay.h"

#include <QFormLayout>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include "kit/DialogButtons.h"

TCaptureDisplayForm::TCaptureDisplayForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CaptureDisplayForm"));
    setWindowTitle(QStringLiteral("Дисплей"));
    auto* layout = new QVBoxLayout(this);
    FitButton = new QRadioButton(QStringLiteral("Вписать в окно"));
    FitButton->setObjectName(QStringLiteral("FitButton"));
    ActualSizeButton = new QRadioButton(QStringLiteral("Без масштабирования (1:1)"));
    ActualSizeButton->setObjectName(QStringLiteral("ActualSizeButton"));
    layout->addWidget(FitButton);
    layout->addWidget(ActualSizeButton);
    auto* form = new QFormLayout;
    RateEdit = new QSpinBox;
    RateEdit->setObjectName(QStringLiteral("RateEdit"));
    RateEdit->setRange(10, 1000);
    RateEdit->setSuffix(QStringLiteral(" мс"));
    form->addRow(QStringLiteral("Обновление каждые"), RateEdit);
    layout->addLayout(form);
    layout->addLayout(applyCancelButtons(*this).Row);
}

std::optional<PreviewSettings> TCaptureDisplayForm::Execute(const PreviewSettings& current) {
    FitButton->setChecked(current.Fit);
    ActualSizeButton->setChecked(!current.Fit);
    RateEdit->setValue(current.RateMs);
    if (exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return PreviewSettings{FitButton->isChecked(), RateEdit->value()};
}
