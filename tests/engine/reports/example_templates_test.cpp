// The example templates shipped beside the program compose without a fault from a table measured
// on the steel micrograph, every slot filled as the README describes.
#include <gtest/gtest.h>

#include "engine/picture/bmp_codec.h"
#include "engine/reports/report_template.h"

namespace velmora {
namespace {

const std::filesystem::path kExamples =
    std::filesystem::path(VELMORA_TEST_DATA).parent_path().parent_path() / "examples" / "reports";

class FirstDocument : public ReportCompositionHost {
public:
    explicit FirstDocument(const Picture& picture) : picture_(picture) {}
    std::vector<ReportDocument> openDocuments() override { return {{"steel", &picture_}}; }
    std::optional<std::string> choosePicture(std::string_view,
                                             const std::vector<std::string>& names) override {
        return names.front();
    }
    std::vector<std::string> editComment(std::vector<std::string> lines, int, int) override {
        return lines;
    }

private:
    const Picture& picture_;
};

TEST(ExampleTemplates, ComposeFromTheSteelMicrograph) {
    Picture grains =
        readBmpFile(std::filesystem::path(VELMORA_MICROGRAPHS) / "steel_etched_grains_1bit.bmp")
            .picture;
    TAutoMeasureFlags flags;
    for (const AutoMeasureFlagKey& key : kAutoMeasureFlagKeys) {
        flags.*key.Member = true;
    }
    const TTariration calibration{"STEEL", 0.2252f, 0.2252f, 0.001f, 0.001f};
    ParticleLabels labels;
    MeasurementTable table("TABLE1");
    table.AddFrame(grains, labels, flags, calibration, ',');
    ASSERT_GT(table.RowTotal(), 100);

    struct Case {
        std::string name;
        bool portrait;
        std::size_t pictures;
        std::size_t charts;
    };
    for (const Case& c :
         {Case{"grain_size.rep", true, 1, 1}, Case{"particle_shape.rep", false, 2, 2}}) {
        const std::filesystem::path path = kExamples / c.name;
        ReportSources sources{&table, flags, calibration, ','};
        FirstDocument host(grains);
        std::vector<std::string> messages;
        ReportPage page(
            [&](std::string_view text, std::string_view) { messages.emplace_back(text); });
        composeReport(readReportTemplate(path), path, sources, host, page);
        EXPECT_TRUE(messages.empty()) << c.name << ": " << messages.front();
        EXPECT_EQ(page.portrait(), c.portrait) << c.name;
        std::size_t pictures = 0;
        std::size_t charts = 0;
        for (const ReportPage::Element& element : page.elements()) {
            pictures += std::holds_alternative<ReportPage::PictureElement>(element);
            if (const auto* chart = std::get_if<ReportPage::ChartElement>(&element)) {
                ++charts;
                // Every particle but those on the last bound is counted.
                std::int64_t counted = 0;
                for (const std::int32_t count : chart->Graph->counts()) {
                    counted += count;
                }
                EXPECT_GT(counted, table.RowTotal() / 2) << c.name;
                EXPECT_LE(counted, table.RowTotal()) << c.name;
            }
            // Every element lies on the page.
            std::visit(
                [&](const auto& e) {
                    EXPECT_GE(e.Rect.Left, 0) << c.name;
                    EXPECT_LE(e.Rect.Right, page.width()) << c.name;
                    EXPECT_LE(e.Rect.Bottom, page.height()) << c.name;
                },
                element);
        }
        EXPECT_EQ(pictures, c.pictures) << c.name;
        EXPECT_EQ(charts, c.charts) << c.name;
    }
}

}  // namespace
}  // namespace velmora
