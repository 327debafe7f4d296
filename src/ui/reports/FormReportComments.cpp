// The comment prompt of report composition.
#include "reports/FormReportComments.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

namespace {
constexpr int kMargin = 8;
}

TReportCommentsForm::TReportCommentsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ReportCommentsForm"));
    setWindowTitle(QStringLiteral("Введите комментарии"));
    QFont f = font();
    f.setPointSize(8);
    setFont(f);

    CommentsMemo = new QPlainTextEdit(this);
    CommentsMemo->setObjectName(QStringLiteral("CommentsMemo"));
    CommentsMemo->move(kMargin, kMargin);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->resize(75, 25);
    OKButton->setAutoDefault(false);
    connect(OKButton, &QPushButton::clicked, this, &TReportCommentsForm::OKButtonClick);
}

QStringList TReportCommentsForm::Edit(const QStringList& lines, int width, int height) {
    CommentsMemo->clear();
    CommentsMemo->resize(std::clamp(width, kMinMemoWidth, kMaxMemoSide),
                         std::clamp(height, kMinMemoHeight, kMaxMemoSide));
    CommentsMemo->setPlainText(lines.join(QLatin1Char('\n')));
    exec();
    const QString text = CommentsMemo->toPlainText();
    return text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n'));
}

void TReportCommentsForm::showEvent(QShowEvent* event) {
    FormActivate();
    QDialog::showEvent(event);
}

void TReportCommentsForm::FormActivate() {
    const QRect memo = CommentsMemo->geometry();
    OKButton->move(memo.left() + (memo.width() - OKButton->width()) / 2,
                   memo.top() + memo.height() + 10);
    // The window fits its content.
    setFixedSize(std::max(memo.right(), OKButton->geometry().right()) + 1 + kMargin,
                 OKButton->geometry().bottom() + 1 + kMargin);
}

void TReportCommentsForm::OKButtonClick() {
    if (CommentsMemo->toPlainText().isEmpty()) {
        return;
    }
    accept();
}
