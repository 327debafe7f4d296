// Arbitrary bytes as a report template, composed headless against a measured table and two open
// pictures and painted: no crash, no hang and no allocation driven by the counts, coordinates or
// interval counts the file gives.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/error.h"
#include "engine/files/ini_file.h"
#include "engine/reports/report_template.h"

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

class FuzzHost : public velmora::ReportCompositionHost {
public:
    FuzzHost() {
        for (int y = 0; y < first_.height(); ++y) {
            for (int x = 0; x < first_.width(); ++x) {
                first_.setIndex(x, y, (x * 7 + y * 3) % 5 == 0 ? 0 : 1);
            }
        }
    }
    std::vector<velmora::ReportDocument> openDocuments() override {
        return {{"NONAME1", &first_}, {"steel", &second_}, {"NONAME1", &second_}};
    }
    std::optional<std::string> choosePicture(std::string_view slotName,
                                             const std::vector<std::string>& names) override {
        // Skips every other slot, so both answers are taken.
        if (names.empty() || slotName.size() % 2 == 1) {
            return std::nullopt;
        }
        return names[slotName.size() % names.size()];
    }
    std::vector<std::string> editComment(std::vector<std::string> lines, int, int) override {
        return lines;
    }
    std::vector<std::string> readComment(const std::filesystem::path&) override {
        return {"Сталь 45, отжиг", "", "травление 4% HNO3 в спирте, увеличение 200"};
    }

    const velmora::Picture& picture() const { return first_; }

private:
    velmora::Picture first_{23, 17, velmora::PixelFormat::pf1bit};
    velmora::Picture second_{5, 4, velmora::PixelFormat::pf32bit};
};

// Counts what is drawn instead of keeping it, and checks every element stays within the limits
// the reader sets.
class CountingCanvas : public velmora::ReportCanvas {
public:
    void line(int, int, int, int, velmora::Rgb) override { ++ops; }
    void fillRect(const velmora::PixelRect&, velmora::Rgb) override { ++ops; }
    void text(const velmora::PixelRect&, std::string_view, const velmora::ReportFont&,
              velmora::Rgb) override {
        ++ops;
    }
    void picture(const velmora::PixelRect& rect, const velmora::Picture&) override {
        check(rect.width() > 0 && rect.height() > 0);
        ++ops;
    }
    void beginElement(int left, int top, int width, int height) override {
        check(left >= -velmora::kMaxReportCoordinate && left <= velmora::kMaxReportCoordinate);
        check(top >= -velmora::kMaxReportCoordinate && top <= velmora::kMaxReportCoordinate + 10);
        check(width > 0 && height > 0);
    }
    void endElement() override {}
    int textWidth(std::string_view text, const velmora::ReportFont&) override {
        return 7 * velmora::characterCount(text);
    }
    int lineHeight(const velmora::ReportFont& font) override { return font.PixelHeight + 2; }

    std::size_t ops = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzHost host;
    static const velmora::MeasurementTable table = [] {
        velmora::TAutoMeasureFlags flags;
        for (const auto& key : velmora::kAutoMeasureFlagKeys) {
            flags.*key.Member = true;
        }
        velmora::Picture picture = host.picture();
        velmora::ParticleLabels labels;
        velmora::MeasurementTable measured("TABLE1");
        measured.AddFrame(picture, labels, flags, {}, ',');
        return measured;
    }();

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The same bytes as a comment file: any encoding is read or refused, never crashes.
    try {
        const std::vector<std::string> lines =
            velmora::splitLines(velmora::decodeReportText(bytes, "/reports/fuzzComm0.txt"));
        check(lines.size() <= size);
    } catch (const velmora::Error&) {
    }
    velmora::IniDocument report;
    try {
        report = velmora::parseReportTemplate(bytes, "/reports/fuzz.rep");
    } catch (const velmora::Error&) {
        return 0;  // no text: refused before anything is composed
    }
    velmora::ReportSources sources;
    sources.Table = size % 3 == 0 ? nullptr : &table;
    for (const auto& key : velmora::kAutoMeasureFlagKeys) {
        sources.Flags.*key.Member = true;
    }
    sources.Flags.Smoothness = size % 2 == 0;
    std::size_t messages = 0;
    velmora::ReportPage page([&](std::string_view, std::string_view) { ++messages; }, ',');
    try {
        velmora::composeReport(report, "/reports/fuzz.rep", sources, host, page);
    } catch (const velmora::Error&) {
        // A refused template; what was placed is still painted.
    }
    check(page.elements().size() <= 8u * velmora::kMaxReportSlots);
    CountingCanvas canvas;
    page.paint(canvas);
    return 0;
}
