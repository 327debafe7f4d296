// The About box: the program's name, version and purpose.
#include "app/AboutBox.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "kit/Resources.h"

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "0.1"
#endif

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("О программе"));
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
    auto* icon = new QLabel;
    icon->setPixmap(toolIcon(QStringLiteral("app")).pixmap(64, 64));
    auto* text = new QLabel(
        QStringLiteral("<b>Velmora</b><br>Версия %1<br><br>Количественный анализ микроструктуры "
                       "по изображениям шлифов металлов и сплавов.")
            .arg(QLatin1String(VELMORA_VERSION)));
    text->setWordWrap(true);
    text->setMinimumWidth(260);
    auto* row = new QHBoxLayout;
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
