// The settings dialog.
#include "app/FormConfiguration.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/FormDirectoryChoose.h"
#include "kit/Prompts.h"
#include "engine/files/number_text.h"

TConfigurationForm::TConfigurationForm(velmora::TZUNParameters& parameters,
                                       TDirectoryChooseForm& chooser, Prompts& prompts,
                                       QWidget* parent)
    : QDialog(parent), Parameters(parameters), Chooser(chooser), prompts_(prompts) {
    setObjectName(QStringLiteral("ConfigurationForm"));
    setWindowTitle(QStringLiteral("Настройки программы"));
    QFont f = font();
    f.setPointSize(8);
    setFont(f);

    auto* paths = new QGroupBox(QStringLiteral(" Пути по умолчанию "));
    auto* pathRows = new QGridLayout(paths);
    auto addPathRow = [&](int row, const QString& label, const char* editName,
                          const char* buttonName) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QLatin1String(editName));
        edit->setMinimumWidth(280);
        auto* button = new QPushButton(QStringLiteral("...."));
        button->setObjectName(QLatin1String(buttonName));
        button->setFixedWidth(32);
        pathRows->addWidget(new QLabel(label), row, 0);
        pathRows->addWidget(edit, row, 1);
        pathRows->addWidget(button, row, 2);
        connect(button, &QPushButton::clicked, this, [this, edit] { Browse(edit); });
        return edit;
    };
    ImagesPathEdit =
        addPathRow(0, QStringLiteral("Изображения"), "ImagesPathEdit", "ImagesPathButton");
    ReportsPathEdit =
        addPathRow(1, QStringLiteral("Отчеты"), "ReportsPathEdit", "ReportsPathButton");
    SchemasPathEdit =
        addPathRow(2, QStringLiteral("Схемы действий"), "SchemasPathEdit", "SchemasPathButton");
    RDPathEdit = addPathRow(3, QStringLiteral("Report Designer"), "RDPathEdit", "RDPathButton");

    auto* capture = new QGroupBox(QStringLiteral(" Размеры окна захвата "));
    auto* sizeRow = new QHBoxLayout(capture);
    HeightEdit = new QLineEdit;
    HeightEdit->setObjectName(QStringLiteral("HeightEdit"));
    WidthEdit = new QLineEdit;
    WidthEdit->setObjectName(QStringLiteral("WidthEdit"));
    sizeRow->addWidget(new QLabel(QStringLiteral("Высота")));
    sizeRow->addWidget(HeightEdit);
    sizeRow->addSpacing(16);
    sizeRow->addWidget(new QLabel(QStringLiteral("Ширина")));
    sizeRow->addWidget(WidthEdit);

    OKButton = new QPushButton(QStringLiteral("Применить"));
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Отменить"));
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(OKButton, &QPushButton::clicked, this, &TConfigurationForm::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(paths);
    layout->addWidget(capture);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TConfigurationForm::showEvent(QShowEvent* event) {
    FormActivate();
    QDialog::showEvent(event);
}

void TConfigurationForm::FormActivate() {
    HeightEdit->setText(QString::number(Parameters.CaptureHeight));
    WidthEdit->setText(QString::number(Parameters.CaptureWidth));
    ImagesPathEdit->setText(QString::fromStdString(Parameters.ImagesPath));
    ReportsPathEdit->setText(QString::fromStdString(Parameters.ReportsPath));
    SchemasPathEdit->setText(QString::fromStdString(Parameters.SchemasPath));
    RDPathEdit->setText(QString::fromStdString(Parameters.RDPath));
}

void TConfigurationForm::Browse(QLineEdit* edit) {
    edit->setText(Chooser.Execute(this, edit->text()));
}

void TConfigurationForm::OKButtonClick() {
    // Each size takes effect as soon as it is read, so a bad width still leaves a good height
    // applied; the dialog stays open for the correction.
    for (auto [edit, field] : {std::pair{HeightEdit, &velmora::TZUNParameters::CaptureHeight},
                               std::pair{WidthEdit, &velmora::TZUNParameters::CaptureWidth}}) {
        const std::optional<std::int32_t> value = velmora::parseInt32(edit->text().toStdString());
        if (!value) {
            prompts_.message(this,
                             QStringLiteral("\"%1\" не является целым числом.").arg(edit->text()));
            edit->setFocus();
            return;
        }
        Parameters.*field = *value;
    }
    Parameters.ImagesPath = ImagesPathEdit->text().toStdString();
    Parameters.ReportsPath = ReportsPathEdit->text().toStdString();
    Parameters.SchemasPath = SchemasPathEdit->text().toStdString();
    Parameters.RDPath = RDPathEdit->text().toStdString();
    accept();
}
