// The report window.
#include "reports/ChildReport.h"

#include <QCloseEvent>
#include <QPainter>
#include <QScrollArea>

#include "reports/ReportPainter.h"

TQRRuntime::TQRRuntime(velmora::GraphMessage message, char separator, QWidget* parent)
    : QWidget(parent), Page(std::move(message), separator) {
    setObjectName(QStringLiteral("QRRuntime"));
    fitToPage();
}

void TQRRuntime::fitToPage() {
    setFixedSize(Page.width(), Page.height());
}

void TQRRuntime::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintReportPage(painter, Page);
}

TReportChild::TReportChild(ReportWindowHost& host, velmora::GraphMessage message, char separator,
                           QWidget* parent)
    : QMdiSubWindow(parent), Host(host) {
    setAttribute(Qt::WA_DeleteOnClose);
    QFont f = font();
    f.setPointSize(8);
    setFont(f);
    resize(544, 375);

    auto* scroller = new QScrollArea;
    scroller->setObjectName(QStringLiteral("ReportScroller"));
    scroller->setBackgroundRole(QPalette::Dark);
    scroller->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QRRuntime = new TQRRuntime(std::move(message), separator);
    scroller->setWidget(QRRuntime);
    setWidget(scroller);

    connect(this, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates before, Qt::WindowStates now) {
                if ((now & Qt::WindowActive) && !(before & Qt::WindowActive)) {
                    FormActivate();
                }
            });
}

void TReportChild::Compose(const std::filesystem::path& templatePath,
                           const velmora::ReportSources& sources,
                           velmora::ReportCompositionHost& composition) {
    // Whatever happens, the view shows the page as far as it was composed.
    struct Refit {
        TQRRuntime* view;
        ~Refit() {
            view->fitToPage();
            view->update();
        }
    } refit{QRRuntime};
    const velmora::IniDocument report = velmora::readReportTemplate(templatePath);
    velmora::composeReport(report, templatePath, sources, composition, QRRuntime->page());
}

void TReportChild::FormActivate() {
    Host.SetCommandState(7, false);
    Host.setCurrentReport(this);
}

void TReportChild::closeEvent(QCloseEvent* event) {
    Host.SetCommandState(0, false);
    if (Host.currentReport() == this) {
        Host.setCurrentReport(nullptr);
    }
    QMdiSubWindow::closeEvent(event);
}
