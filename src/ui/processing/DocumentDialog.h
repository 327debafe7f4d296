// TDocumentDialog: what the modal processing dialogs share. Each showing works on one document;
// every handler runs as a user command, so a failure ends with a message instead of leaving the
// dialog half done; "Применить" and "Отменить" sit at the bottom right; and every way of ending
// the dialog but "Применить" (the window's close button, Escape) is "Отменить", so no preview is
// ever left behind in a document.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QPushButton>

#include "kit/CommandGuard.h"
#include "processing/ProcessingHost.h"

class QHBoxLayout;
class TMDIChild;

// The name, the caption and the small font every processing dialog starts with.
void setUpDialog(QDialog& dialog, const QString& name, const QString& title);

class TDocumentDialog : public QDialog {
    Q_OBJECT
public:
    // Shows the dialog modally for the document once FormActivate has prepared it without a
    // failure; returns when it has closed.
    void Execute(TMDIChild& document);

    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

public slots:
    // Any end but acceptance undoes the preview first (CancelPreview).
    void done(int result) override;

protected:
    TDocumentDialog(ProcessingHost& host, const QString& name, const QString& title,
                    QWidget* parent);

    // Prepares a showing for Document: the backup of its picture, the controls.
    virtual void FormActivate() = 0;
    // What "Отменить" undoes: by default the document gets the backup FormActivate made in
    // PressPicture back.
    virtual void CancelPreview();

    // A push button that Enter does not press.
    static QPushButton* button(const char* name, const QString& caption);
    // Creates OKButton and CancelButton ("Отменить" rejects the dialog) and returns the row
    // holding them at the right.
    QHBoxLayout* buttonRow();

    // The ends of a dialog that previews on the document itself, with the backup FormActivate
    // made in PressPicture. "Применить": the previewed picture opens as a new modified document,
    // the document gets its backup back and the dialog is accepted.
    void ApplyPreview();

    // The handler runs as a user command whenever the sender emits the signal.
    template <class Form, class Sender, class Signal>
    void wire(Sender* sender, Signal signal, void (Form::*handler)()) {
        connect(sender, signal, this, [this, handler] {
            runCommand(Host.prompts(), this,
                       [this, handler] { (static_cast<Form*>(this)->*handler)(); });
        });
    }
    template <class Form>
    void wire(QPushButton* b, void (Form::*handler)()) {
        wire(b, &QPushButton::clicked, handler);
    }

    ProcessingHost& Host;
    QPointer<TMDIChild> Document;

private:
    void RestorePicture();
};
