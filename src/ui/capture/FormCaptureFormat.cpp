// The camera's formats as a list.
#include "capture/FormCaptureFormat.h"

#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>
#include "kit/DialogButtons.h"

TCaptureFormatForm::TCaptureFormatForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CaptureFormatForm"));
    setWindowTitle(QStringLiteral("Формат"));
    auto* layout = new QVBoxLayout(this);
    FormatList = new QListWidget;
    FormatList->setObjectName(QStringLiteral("FormatList"));
    layout->addWidget(FormatList);
    layout->addLayout(applyCancelButtons(*this).Row);
    connect(FormatList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

std::optional<velmora::CaptureFormat> TCaptureFormatForm::Execute(
    const std::vector<velmora::CaptureFormat>& formats,
    const std::optional<velmora::CaptureFormat>& current) {
    FormatList->clear();
    for (const velmora::CaptureFormat& format : formats) {
        FormatList->addItem(QString::fromStdString(format.text()));
    }
    const auto found =
        current ? std::find(formats.begin(), formats.end(), *current) : formats.end();
    FormatList->setCurrentRow(found == formats.end() ? -1
                                                     : static_cast<int>(found - formats.begin()));
    const int before = FormatList->currentRow();
    if (exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const int row = FormatList->currentRow();
    if (row < 0 || row == before) {
        return std::nullopt;
    }
    return formats[static_cast<std::size_t>(row)];
}
