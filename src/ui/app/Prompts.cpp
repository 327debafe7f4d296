// The real prompts: Qt's message boxes and dialogs.
#include "app/Prompts.h"

#include <QApplication>
#include <QMessageBox>

void QtPrompts::message(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, QApplication::applicationName(), text, QMessageBox::Ok);
}
