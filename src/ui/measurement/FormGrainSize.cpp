// The grain-size dialog.
#include "measurement/FormGrainSize.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "documents/PictureView.h"

namespace {

constexpr int kPatternWidth = 520;
constexpr int kPatternHeight = 390;

void fillGrid(QTableWidget* grid, const velmora::TextRows& rows) {
    grid->clear();
    grid->setRowCount(rows.empty() ? 0 : static_cast<int>(rows.size()) - 1);
    grid->setColumnCount(rows.empty() ? 0 : static_cast<int>(rows[0].size()));
    if (rows.empty()) {
        return;
    }
    QStringList headers;
    for (const std::string& text : rows[0]) {
        headers << QString::fromStdString(text);
    }
    grid->setHorizontalHeaderLabels(headers);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdString(rows[r][c]));
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            grid->setItem(static_cast<int>(r) - 1, static_cast<int>(c), item);
        }
    }
    grid->resizeColumnsToContents();
}

// The picture in colour with the pattern over it: lines and circles in red, a pen wide enough to
// stay visible when the picture is shown smaller than it is.
QImage drawPattern(const velmora::Picture& picture) {
    QImage image = imageOfPicture(picture).convertToFormat(QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = std::max(1.0, std::max(picture.width() / double(kPatternWidth),
                                                picture.height() / double(kPatternHeight)));
    painter.setPen(QPen(QColor(220, 30, 30), 2 * scale));
    painter.setBrush(Qt::NoBrush);
    for (const velmora::PatternElement& e :
         velmora::threeCirclePattern(picture.width(), picture.height())) {
        if (e.IsCircle) {
            painter.drawEllipse(QPointF(e.Circle.CX, e.Circle.CY), e.Circle.R, e.Circle.R);
        } else {
            painter.drawLine(QPointF(e.Line.X0, e.Line.Y0), QPointF(e.Line.X1, e.Line.Y1));
        }
    }
    return image;
}

}  // namespace

TGrainSizeForm::TGrainSizeForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("GrainSizeForm"));
    setWindowTitle(QStringLiteral("Размер зерна"));
    QFont f = font();
    f.setPointSize(8);
    setFont(f);

    PatternImage = new QLabel;
    PatternImage->setObjectName(QStringLiteral("PatternImage"));
    PatternImage->setFixedSize(kPatternWidth, kPatternHeight);
    PatternImage->setAlignment(Qt::AlignCenter);

    MethodComboBox = new QComboBox;
    MethodComboBox->setObjectName(QStringLiteral("MethodComboBox"));
    MethodComboBox->addItem(QStringLiteral("Оба метода"),
                            static_cast<int>(velmora::GrainSizeMethod::Both));
    MethodComboBox->addItem(QStringLiteral("Планиметрический (Джеффрис)"),
                            static_cast<int>(velmora::GrainSizeMethod::Planimetric));
    MethodComboBox->addItem(QStringLiteral("Секущих (три окружности)"),
                            static_cast<int>(velmora::GrainSizeMethod::Intercept));
    connect(MethodComboBox, &QComboBox::currentIndexChanged, this, [this] { ShowResults(); });

    ResultsGrid = new QTableWidget;
    ResultsGrid->setObjectName(QStringLiteral("ResultsGrid"));
    ResultsGrid->verticalHeader()->hide();
    ElementsGrid = new QTableWidget;
    ElementsGrid->setObjectName(QStringLiteral("ElementsGrid"));
    ElementsGrid->verticalHeader()->hide();
    ElementsGrid->setMinimumHeight(230);

    AdviceLabel = new QLabel;
    AdviceLabel->setObjectName(QStringLiteral("AdviceLabel"));
    AdviceLabel->setWordWrap(true);
    AdviceLabel->setStyleSheet(QStringLiteral("color: #b00000"));

    NewSeriesButton = new QPushButton(QStringLiteral("Новая серия"));
    NewSeriesButton->setObjectName(QStringLiteral("NewSeriesButton"));
    CloseButton = new QPushButton(QStringLiteral("Закрыть"));
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    connect(NewSeriesButton, &QPushButton::clicked, this, [this] { NewSeriesButtonClick(); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);

    // The picture with its pattern and the counts per element side by side, the results of all
    // fields below them across the whole width.
    auto* elements = new QVBoxLayout;
    elements->addWidget(new QLabel(QStringLiteral("Секущие последнего поля:")));
    elements->addWidget(ElementsGrid);
    auto* methodRow = new QHBoxLayout;
    methodRow->addWidget(new QLabel(QStringLiteral("Метод:")));
    methodRow->addWidget(MethodComboBox, 1);
    elements->addLayout(methodRow);
    elements->addWidget(AdviceLabel);
    elements->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(PatternImage);
    top->addLayout(elements, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(NewSeriesButton);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(ResultsGrid, 1);
    layout->addLayout(buttons);
    resize(1100, 820);
}

void TGrainSizeForm::AddField(const QString& name, const velmora::Picture& picture,
                              const velmora::TTariration& tariration, char separator) {
    Tariration = tariration;
    Separator = separator;
    velmora::GrainSizeField field =
        velmora::measureGrainSizeField(name.toStdString(), picture, tariration);
    const auto same = std::find_if(Fields.begin(), Fields.end(),
                                   [&](const auto& f) { return f.Name == field.Name; });
    if (same != Fields.end()) {
        *same = std::move(field);
        CurrentField = static_cast<int>(same - Fields.begin());
    } else {
        Fields.push_back(std::move(field));
        CurrentField = static_cast<int>(Fields.size()) - 1;
    }
    PatternPicture = drawPattern(picture);
    PatternImage->setPixmap(QPixmap::fromImage(PatternPicture.scaled(
        PatternImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    ShowResults();
}

void TGrainSizeForm::ShowResults() {
    const auto method =
        static_cast<velmora::GrainSizeMethod>(MethodComboBox->currentData().toInt());
    fillGrid(ResultsGrid, velmora::grainSizeRows(Fields, Tariration, method, Separator));
    if (CurrentField >= 0) {
        fillGrid(ElementsGrid,
                 velmora::interceptElementRows(Fields[CurrentField], Tariration, Separator));
    } else {
        fillGrid(ElementsGrid, {});
    }
    QStringList advice;
    for (const std::string& line :
         velmora::grainSizeAdvice(Fields, Tariration, method, Separator)) {
        advice << QString::fromStdString(line);
    }
    AdviceLabel->setText(advice.join(QLatin1Char('\n')));
}

// A new specimen: the fields measured so far go, the last one stays as the first of the new
// series.
void TGrainSizeForm::NewSeriesButtonClick() {
    if (CurrentField >= 0) {
        velmora::GrainSizeField last = std::move(Fields[CurrentField]);
        Fields.clear();
        Fields.push_back(std::move(last));
        CurrentField = 0;
    }
    ShowResults();
}
