// The camera's controls as sliders.
#include "capture/FormCaptureSource.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <vector>

#include "kit/CommandGuard.h"
#include "kit/DialogButtons.h"

TCaptureSourceForm::TCaptureSourceForm(Prompts& prompts, QWidget* parent)
    : QDialog(parent), prompts_(prompts) {
    setObjectName(QStringLiteral("CaptureSourceForm"));
    setWindowTitle(QStringLiteral("Источник"));
    auto* layout = new QVBoxLayout(this);
    Rows = new QWidget;
    layout->addWidget(Rows);
    const DialogButtons buttons = applyCancelButtons(*this);
    auto* defaults = new QPushButton(QStringLiteral("По умолчанию"));
    defaults->setObjectName(QStringLiteral("DefaultButton"));
    defaults->setAutoDefault(false);
    buttons.Ok->setDefault(true);
    buttons.Row->insertWidget(0, defaults);
    layout->addLayout(buttons.Row);
    connect(defaults, &QPushButton::clicked, this, [this] {
        for (QSlider* slider : Rows->findChildren<QSlider*>()) {
            slider->setValue(slider->property("default").toInt());
        }
    });
}

void TCaptureSourceForm::Set(velmora::CaptureDevice& device, const std::string& id, int value) {
    runCommand(prompts_, this, [&] { device.setControl(id, value); });
}

void TCaptureSourceForm::Execute(velmora::CaptureDevice& device) {
    // The controls are the camera's, so the rows are made afresh for every showing.
    delete Rows->layout();
    qDeleteAll(Rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto* grid = new QGridLayout(Rows);
    const std::vector<velmora::CaptureControl> controls = device.controls();
    int row = 0;
    for (const velmora::CaptureControl& control : controls) {
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setObjectName(QString::fromStdString(control.Id));
        slider->setAccessibleName(QString::fromStdString(control.Name));
        slider->setRange(control.Minimum, control.Maximum);
        slider->setSingleStep(control.Step);
        slider->setPageStep(std::max(control.Step, (control.Maximum - control.Minimum) / 10));
        slider->setValue(control.Value);
        slider->setProperty("default", control.Default);
        slider->setMinimumWidth(240);
        auto* number = new QLabel(QString::number(control.Value));
        number->setMinimumWidth(number->fontMetrics().horizontalAdvance(QStringLiteral("-00000")));
        grid->addWidget(new QLabel(QString::fromStdString(control.Name)), row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(number, row, 2);
        connect(slider, &QSlider::valueChanged, this,
                [this, &device, number, id = control.Id](int v) {
                    number->setText(QString::number(v));
                    Set(device, id, v);
                });
        ++row;
    }
    if (exec() == QDialog::Rejected) {
        for (const velmora::CaptureControl& control : controls) {
            Set(device, control.Id, control.Value);
        }
    }
    // No slider may reach the device once the dialog is closed.
    for (QSlider* slider : Rows->findChildren<QSlider*>()) {
        slider->disconnect(this);
    }
}
