// The picture prompt of report composition.
#include "reports/FormReportImage.h"

#include <QComboBox>
#include <QPushButton>

TReportImageForm::TReportImageForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("ReportImageForm"));
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
    setFixedSize(350, 96);

    ReportImageCB = new QComboBox(this);
    ReportImageCB->setObjectName(QStringLiteral("ReportImageCB"));
    ReportImageCB->setEditable(false);
    ReportImageCB->setGeometry(8, 16, 329, 24);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(135, 56, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &TReportImageForm::OKButtonClick);

    SkipButton = new QPushButton(QStringLiteral("Пропустить"), this);
    SkipButton->setObjectName(QStringLiteral("SkipButton"));
    SkipButton->setGeometry(220, 56, 117, 25);
    connect(SkipButton, &QPushButton::clicked, this, &TReportImageForm::SkipButtonClick);
}

std::optional<QString> TReportImageForm::Choose(const QString& slotName, const QStringList& names) {
    setWindowTitle(QStringLiteral("Выберите изображение для ") + slotName);
    ReportImageCB->clear();
    ReportImageCB->addItems(names);
    ReportImageCB->setCurrentIndex(-1);
    SkipButton->setVisible(names.isEmpty());
    Skipped = false;
    exec();
    if (Skipped) {
        return std::nullopt;
    }
    return ReportImageCB->currentText();
}

void TReportImageForm::reject() {}

void TReportImageForm::OKButtonClick() {
    if (ReportImageCB->currentText().isEmpty()) {
        return;
    }
    accept();
}

void TReportImageForm::SkipButtonClick() {
    Skipped = true;
    done(QDialog::Rejected);
}
