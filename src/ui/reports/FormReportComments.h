// TReportCommentsForm: edits the text of one comment slot of a report in a memo of the slot's
// size. OK closes it only when the memo holds text; the close box closes it in any case.
#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

class TReportCommentsForm : public QDialog {
    Q_OBJECT
public:
    // A memo never smaller than this, nor larger than a landscape page, so the dialog stays usable
    // whatever the template says.
    static constexpr int kMinMemoWidth = 60;
    static constexpr int kMinMemoHeight = 20;
    static constexpr int kMaxMemoSide = 1123;

    explicit TReportCommentsForm(QWidget* parent = nullptr);

    // Shows `lines` in a memo of width x height and returns the lines as the user left them.
    QStringList Edit(const QStringList& lines, int width, int height);

    QPlainTextEdit* CommentsMemo = nullptr;
    QPushButton* OKButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormActivate();
    void OKButtonClick();
};
