// The frame of the analysis dialogs.
#include "kit/AnalysisPanel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

QPushButton* plainButton(const QString& objectName, const QString& text) {
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

TAnalysisPanel::TAnalysisPanel(QDialog& dialog, const Shape& shape)
    : Picture(new QLabel),
      Legend(new QGridLayout),
      Side(new QVBoxLayout),
      Results(new TResultsTable),
      Below(new QVBoxLayout),
      Dialog(dialog),
      DialogSize(shape.DialogSize),
      Layout(new QVBoxLayout),
      Box(shape.PictureBox),
      ButtonRow(new QHBoxLayout) {
    dialog.setObjectName(QLatin1String(shape.Name));
    dialog.setWindowTitle(shape.Title);
    QFont font = dialog.font();
    font.setPointSize(8);
    dialog.setFont(font);

    Picture->setObjectName(QLatin1String(shape.PictureName));
    Picture->setFixedSize(Box);
    Picture->setAlignment(Qt::AlignCenter);
    Results->setObjectName(QStringLiteral("ResultsGrid"));

    auto* picture = new QVBoxLayout;
    picture->addWidget(Picture);
    picture->addLayout(Legend);
    picture->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addLayout(picture);
    top->addLayout(Side, 1);
    ButtonRow->addStretch(1);
    Layout->addLayout(top, shape.PictureStretch);
    if (!shape.ResultsCaption.isEmpty()) {
        Layout->addWidget(new QLabel(shape.ResultsCaption));
    }
    Layout->addWidget(Results, shape.ResultsStretch);
    Layout->addLayout(Below);
    Layout->addLayout(ButtonRow);
}

void TAnalysisPanel::finish() {
    Dialog.setLayout(Layout);
    Dialog.resize(DialogSize);
}

void TAnalysisPanel::setCopiedText(std::function<QString()> copied) {
    Copied = std::move(copied);
    Results->Copy = [this] { copy(); };
    if (!CopyAction) {
        CopyAction = new QAction(QStringLiteral("Копировать"), Results);
        CopyAction->setObjectName(QStringLiteral("CopyAction"));
        QObject::connect(CopyAction, &QAction::triggered, Results, [this] { copy(); });
        Results->addAction(CopyAction);
        Results->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
}

void TAnalysisPanel::copy() const {
    if (Copied && Results->rowCount() > 0) {
        QApplication::clipboard()->setText(Copied());
    }
}

QPushButton* TAnalysisPanel::addButton(const char* objectName, const QString& text) {
    QPushButton* button = plainButton(QLatin1String(objectName), text);
    ButtonRow->addWidget(button);
    return button;
}

void TAnalysisPanel::addLegend(const QColor& colour, const QString& text, int row, int column,
                               int columnSpan) {
    Legend->addWidget(legendEntry(colour, text), row, column, 1, columnSpan);
}

double TAnalysisPanel::shrinkOf(int width, int height) const {
    return std::max(width / double(Box.width()), height / double(Box.height()));
}

void TAnalysisPanel::showPicture(const QImage& image) {
    if (image.isNull()) {
        Picture->clear();
        return;
    }
    Picture->setPixmap(QPixmap::fromImage(fitted(image)));
}

QImage TAnalysisPanel::fitted(const QImage& image) const {
    return image.scaled(Box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void TAnalysisPanel::showFitted(const QImage& image) {
    Picture->setFixedSize(image.size());
    Picture->setPixmap(QPixmap::fromImage(image));
    // The legend moves with the picture's lower edge now, not at the next turn of the event loop.
    if (QLayout* layout = Dialog.layout()) {
        layout->activate();
    }
}
