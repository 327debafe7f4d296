// The plumbing shared by the processing dialogs.
#include "processing/DocumentDialog.h"

#include <QHBoxLayout>

#include "documents/ChildWin.h"

void setUpDialog(QDialog& dialog, const QString& name, const QString& title) {
    dialog.setObjectName(name);
    dialog.setWindowTitle(title);
    QFont f = dialog.font();
    f.setPointSize(8);
    dialog.setFont(f);
}

TDocumentDialog::TDocumentDialog(ProcessingHost& host, const QString& name, const QString& title,
                                 QWidget* parent)
    : QDialog(parent), Host(host) {
    setUpDialog(*this, name, title);
}

void TDocumentDialog::Execute(TMDIChild& document) {
    Document = &document;
    document.LogPictureHeld = true;
    if (runCommand(Host.prompts(), parentWidget(), [this] { FormActivate(); })) {
        exec();
    }
    if (Document) {
        Document->LogPictureHeld = false;
        Document->FormPaint();
    }
    Document = nullptr;
}

void TDocumentDialog::done(int result) {
    // The window's close button and Escape come here through reject(), as "Отменить" does.
    if (result != Accepted && Document && isVisible()) {
        runCommand(Host.prompts(), this, [this] { CancelPreview(); });
    }
    QDialog::done(result);
}

void TDocumentDialog::CancelPreview() {
    RestorePicture();
}

QPushButton* TDocumentDialog::button(const char* name, const QString& caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

QHBoxLayout* TDocumentDialog::buttonRow() {
    OKButton = button("OKButton", QStringLiteral("Применить"));
    CancelButton = button("CancelButton", QStringLiteral("Отменить"));
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(OKButton);
    row->addWidget(CancelButton);
    return row;
}

void TDocumentDialog::ApplyPreview() {
    Host.NewImageDocument(Document->picture(), Host.NonameCaption(), true);
    RestorePicture();
    accept();
}

void TDocumentDialog::RestorePicture() {
    // The labels are stale from here on, whatever the copy below does.
    Document->Labels.LabelsValid = false;
    Document->picture() = Document->PressPicture;
    Document->pictureChanged();
}
