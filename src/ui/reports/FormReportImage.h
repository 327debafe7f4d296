// TReportImageForm: which open image document fills a picture slot of a report. OK closes it only
// with an entry chosen and the frame has no close box; when no document is open at all, the
// slot can be skipped ("Пропустить"), or the composition could never go on.
#pragma once

#include <QDialog>
#include <QStringList>
#include <optional>

class QComboBox;
class QPushButton;

class TReportImageForm : public QDialog {
    Q_OBJECT
public:
    explicit TReportImageForm(QWidget* parent = nullptr);

    // Shows the dialog for the slot `slotName` with `names` to choose from; the chosen name, or
    // nullopt when the slot was skipped.
    std::optional<QString> Choose(const QString& slotName, const QStringList& names);

    QComboBox* ReportImageCB = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* SkipButton = nullptr;

public slots:
    // Escape and the window manager do not close it: a picture must be chosen (or skipped).
    void reject() override;

private:
    void OKButtonClick();
    void SkipButtonClick();

    bool Skipped = false;
};
