// The plumbing shared by the processing dialogs.
#include "processing/DocumentDialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>

#include "documents/ChildWin.h"

namespace {

Qt::WindowFlags framesOf(TDocumentDialog::Closing closing) {
    if (closing == TDocumentDialog::Closing::ButtonsOnly) {
        return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    }
    return {};
}

}  // namespace

void setUpDialog(QDialog& dialog, const QString& name, const QString& title) {
    dialog.setObjectName(name);
    dialog.setWindowTitle(title);
    QFont f = dialog.font();
    f.setPointSize(8);
    dialog.setFont(f);
}

TDocumentDialog::TDocumentDialog(ProcessingHost& host, Closing closing, const QString& name,
                                 const QString& title, QWidget* parent)
    : QDialog(parent, framesOf(closing)), Host(host), Closing_(closing) {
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

void TDocumentDialog::reject() {
    // Without window-frame buttons only the dialog's own buttons end it, through done().
    if (Closing_ == Closing::CloseButtonKeepsPreview) {
        QDialog::reject();
    }
}

void TDocumentDialog::keyPressEvent(QKeyEvent* event) {
    if (Closing_ == Closing::CloseButtonKeepsPreview && event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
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

void TDocumentDialog::DiscardPreview() {
    RestorePicture();
    done(Rejected);
}

void TDocumentDialog::RestorePicture() {
    // The labels are stale from here on, whatever the copy below does.
    Document->Labels.LabelsValid = false;
    Document->picture() = Document->PressPicture;
    Document->pictureChanged();
}
