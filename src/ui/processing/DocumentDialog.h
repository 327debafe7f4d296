// TDocumentDialog: what the modal processing dialogs share. Each showing works on one document;
// every handler runs as a user command, so a failure ends with a message instead of leaving the
// dialog half done; "Применить" and "Отменить" sit at the bottom right; and the dialog says once
// how it may end besides through those buttons.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QPushButton>

#include "kit/CommandGuard.h"
#include "processing/ProcessingHost.h"

class QHBoxLayout;
class QKeyEvent;
class TMDIChild;

// The name, the caption and the small font every processing dialog starts with.
void setUpDialog(QDialog& dialog, const QString& name, const QString& title);

class TDocumentDialog : public QDialog {
    Q_OBJECT
public:
    // How the dialog may end besides through its own buttons.
    enum class Closing {
        // No window-frame buttons; Escape and a close request from the window system are ignored.
        ButtonsOnly,
        // The window's close button ends the dialog and keeps the preview in the document. Escape
        // would do the same unnoticed, so it is ignored.
        CloseButtonKeepsPreview,
    };

    // Shows the dialog modally for the document once FormActivate has prepared it without a
    // failure; returns when it has closed.
    void Execute(TMDIChild& document);

    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

public slots:
    void reject() override;

protected:
    TDocumentDialog(ProcessingHost& host, Closing closing, const QString& name,
                    const QString& title, QWidget* parent);

    // Prepares a showing for Document: the backup of its picture, the controls.
    virtual void FormActivate() = 0;

    void keyPressEvent(QKeyEvent* event) override;

    // A push button that Enter does not press.
    static QPushButton* button(const char* name, const QString& caption);
    // Creates OKButton and CancelButton and returns the row holding them at the right.
    QHBoxLayout* buttonRow();

    // The ends of a dialog that previews on the document itself, with the backup FormActivate
    // made in PressPicture. "Применить": the previewed picture opens as a new modified document,
    // the document gets its backup back and the dialog is accepted.
    void ApplyPreview();
    // "Отменить": the document gets its backup back and the dialog is rejected.
    void DiscardPreview();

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

    Closing Closing_;
};
