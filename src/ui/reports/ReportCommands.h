// The report commands: "&Выбор шаблона отчета" opens a template into a new report window,
// "&Report Designer" starts the template designer, "&Печать" prints the current report; beyond
// these the page can be saved as a PDF file and previewed before printing.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "documents/DocumentHost.h"
#include "engine/measurement/grain_size.h"
#include "engine/settings/zun_settings.h"
#include "reports/ChildReport.h"

class OutputServices;
class Prompts;
class QAction;
class QMdiArea;
class QWidget;
class TReportCommentsForm;
class TReportImageForm;

// What the report commands need from the frame.
class ReportCommandsHost : public ReportWindowHost {
public:
    virtual Prompts& prompts() = 0;
    virtual QAction* control(const QString& name) const = 0;
    virtual QWidget* currentTable() const = 0;
    virtual const velmora::ProgramSettings& settings() const = 0;
    virtual char decimalSeparator() const = 0;
    virtual QMdiArea* mdiArea() const = 0;
    virtual FileDialogState& reportOpenDialog() = 0;
    // Every image document since start-up; the open ones are offered for picture slots.
    virtual const std::vector<TLogItem>& documentLog() const = 0;
    // The fields the grain-size dialog measured (possibly none) and their calibration, for the
    // grain-size data lines.
    virtual const std::vector<velmora::GrainSizeField>& grainSizeFields() const = 0;
    virtual const velmora::TTariration& grainSizeTariration() const = 0;

protected:
    ~ReportCommandsHost() = default;
};

inline const QString kReportFilter = QStringLiteral("Файлы отчетов (*.rep)|*.rep");
inline const QString kReportPdfFilter = QStringLiteral("Документ PDF (*.pdf)|*.pdf");

class ReportCommands : public QObject {
    Q_OBJECT
public:
    // Creates the two prompt dialogs and wires the commands. `frame` parents the dialogs.
    ReportCommands(ReportCommandsHost& host, QWidget* frame);
    ~ReportCommands() override;

    TReportImageForm* reportImageForm() const { return ReportImageForm; }
    TReportCommentsForm* reportCommentsForm() const { return ReportCommentsForm; }

    // OpenReportMenuItem and OpenReportTB.
    void OpenReportMenuItemClick();
    // Opens the template in a new report window, composing its page; the window stays open with
    // what was placed when composing fails (the error is thrown on).
    TReportChild* OpenReport(const QString& path);
    // ReportDesignerMenuItem and ReportDesignerTB.
    void ReportDesignerMenuItemClick();
    // PreviewReportMenuItem and PreviewReportTB: the page on the printer the user chooses.
    void PreviewReportMenuItemClick();
    // ReportPdfMenuItem: the page as a PDF file.
    void ReportPdfMenuItemClick();
    // ReportPrintPreviewMenuItem: the page as it would print.
    void ReportPrintPreviewMenuItemClick();

    // Takes ownership; the real desktop services until then.
    void setServices(OutputServices* services);

private:
    TReportChild* report() const;

    ReportCommandsHost& Host;
    QWidget* Frame;
    std::unique_ptr<OutputServices> Services;
    TReportImageForm* ReportImageForm = nullptr;
    // The folder of the template opened last in this session.
    QString LastTemplateFolder;
    TReportCommentsForm* ReportCommentsForm = nullptr;
};
