// velmora-cli on TIFF, PNG and JPEG files: what info says of them, convert into PNG and TIFF,
// measure and run on them, and damaged files refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "engine/formats/image_file.h"
#include "engine/picture/bmp_codec.h"
#include "text_picture.h"

namespace velmora {
namespace {

using test::CliRun;
using test::fileText;
using test::runCli;

using FormatsCli = test::CliTest;

std::string fixture(const std::string& name) {
    return test::testData("formats/" + name);
}

// The 16-bit camera picture and the 8-bit one it was made from, binarized with the same
// thresholds, measure to the same table: the 16-bit samples map back exactly.
TEST_F(FormatsCli, SixteenBitSteelMeasuresAsTheBmp) {
    for (const char* name : {"steel_etched_gray8.bmp", "steel_etched_gray16.tif"}) {
        SCOPED_TRACE(name);
        const std::string stem = std::filesystem::path(name).stem().string();
        const CliRun binarized = runCli({"binarize", test::micrograph(name), path(stem + ".bmp"),
                                         "--left", "112", "--right", "144"});
        ASSERT_EQ(binarized.exitCode, 0) << binarized.errors;
        const CliRun measured = runCli({"measure", path(stem + ".bmp"), "--all", "--pixel-size",
                                        "0.2252", "--unit", "мкм", "--csv", path(stem + ".csv")});
        ASSERT_EQ(measured.exitCode, 0) << measured.errors;
    }
    const std::string table = fileText(path("steel_etched_gray8.csv"));
    EXPECT_GT(table.size(), 10000u);
    EXPECT_EQ(fileText(path("steel_etched_gray16.csv")), table);
}

TEST_F(FormatsCli, InfoSaysHowTheFileWasMapped) {
    const struct {
        std::string file;
        std::vector<std::string> lines;
    } cases[] = {
        {test::micrograph("steel_etched_gray16.tif"),
         {"format: TIFF", "size: 800x600", "bits per sample: 16", "compression: Deflate",
          "pages: 1", "pixel format: pf8bit",
          "mapping: 16 bits to 8: 0..65535 to 0..255, the highest value 63736 rounded up"}},
        {fixture("hand_gray12_maxsample_w7.tif"),
         {"mapping: 16 bits to 8: 0..4095 to 0..255, the file's MaxSampleValue"}},
        {fixture("im_two_pages_w7.tif"), {"pages: 2 (the first is read)", "size: 7x3"}},
        {fixture("im_bilevel_g4_w33.tif"),
         {"colour: grey, 0 is white", "compression: CCITT", "pixel format: pf1bit",
          "mapping: 1 bit: 0 is white in the file, bits inverted"}},
        {fixture("pil_RGB_progressive_w33.jpg"),
         {"format: JPEG", "compression: progressive", "colour: YCbCr", "pixel format: pf32bit"}},
        {fixture("pil_P_w13.png"), {"format: PNG", "colour: palette", "pixel format: pf8bit"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const CliRun r = runCli({"info", c.file});
        EXPECT_EQ(r.exitCode, 0) << r.errors;
        for (const std::string& line : c.lines) {
            EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << line << "\n" << r.out;
        }
    }
}

TEST_F(FormatsCli, ConvertWritesPngAndTiffByTheOutputName) {
    const std::string input = test::micrograph("steel_etched_gray16.tif");
    ASSERT_EQ(runCli({"convert", input, path("steel.bmp"), "--bits", "8"}).exitCode, 0);
    const Picture expected = readBmpFile(path("steel.bmp")).picture;
    for (const char* name : {"steel.png", "steel.tif", "steel.TIFF"}) {
        SCOPED_TRACE(name);
        const CliRun r = runCli({"convert", input, path(name), "--bits", "8"});
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        const DecodedImage written = readImageFile(path(name));
        EXPECT_EQ(written.info.kind, writeKindForName(name));
        EXPECT_EQ(written.picture, expected);
    }
    const CliRun r = runCli({"convert", input, path("steel24.png"), "--bits", "24"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.errors.find("--bits 24 is for BMP files"), std::string::npos) << r.errors;
    EXPECT_FALSE(std::filesystem::exists(path("steel24.png")));
}

TEST_F(FormatsCli, RunReadsPngAsItReadsTheBmp) {
    const char* const scheme =
        "[Common]\r\nActions=2\r\n"
        "[Action1]\r\nMethod=Binarization\r\nLeft=112\r\nRight=144\r\n"
        "[Action2]\r\nMethod=Tabulation\r\nPerimeter=1\r\nSquare=1\r\nSmoothness=0\r\n"
        "Length=1\r\nThickness=0\r\nFormFactor=0\r\nDiameter=0\r\nDiameterGOST=0\r\n"
        "EllipseAng=0\r\nCalcSums=1\r\nCalcMiddles=1\r\nCalcStatistics=1\r\nCalcNumber=1\r\n";
    std::ofstream(path("steps.sch"), std::ios::binary) << scheme;
    const std::string bmp = test::micrograph("steel_etched_rgb24.bmp");
    ASSERT_EQ(runCli({"convert", bmp, path("steel.png"), "--bits", "32"}).exitCode, 0);
    for (const std::string& input : {bmp, path("steel.png")}) {
        const std::string table = path(std::filesystem::path(input).extension().string() + ".csv");
        const CliRun r = runCli({"run", path("steps.sch"), input, "--table", table});
        ASSERT_EQ(r.exitCode, 0) << r.errors;
    }
    const std::string table = fileText(path(".bmp.csv"));
    EXPECT_NE(table.find("Номер зерна"), std::string::npos) << table.substr(0, 200);
    EXPECT_EQ(fileText(path(".png.csv")), table);
}

TEST_F(FormatsCli, DamagedFilesEndTheCommandWithAMessage) {
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"broken_jpeg_forged_size.jpg", "слишком мало для рисунка 60000x60000"},
        {"broken_png_chunk_crc.png", "не читается как рисунок PNG"},
        {"broken_tiff_strip_past_end.tif", "не читается как рисунок TIFF"},
        {"tif_tile_65536x65536_on_16x16.tif", "плитка 65536x65536 не может занимать 4,0 ГБ"},
        {"mem_jpeg_1001_scans.jpg", "слишком много проходов"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        for (const char* command : {"info", "measure"}) {
            const CliRun r = runCli({command, fixture(c.file)});
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
        }
    }
}

// A 1-bit picture of a few kilobytes decodes to 2 MB, but its label map takes 62 MB: with a
// budget of 32 MB (the variable stands for the window's setting) the picture opens and the
// measurement is refused before labelling, saying what asked for how much.
TEST_F(FormatsCli, LabellingPastTheMemoryBudgetIsRefused) {
    const std::vector<std::pair<std::string, std::string>> budget{{"VELMORA_MEMORY_MB", "32"}};
    const std::string png = fixture("mem_png_1bit_4000x4000.png");
    const CliRun info = runCli({"info", png}, {{}, budget, 60});
    EXPECT_EQ(info.exitCode, 0) << info.errors;
    for (const char* command : {"measure", "grain"}) {
        SCOPED_TRACE(command);
        const CliRun r = runCli({command, png}, {{}, budget, 60});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.errors.find("Разметка частиц рисунка 4000 x 4000: нужно 62 МБ памяти, а "
                                "программе отведено 32 МБ."),
                  std::string::npos)
            << r.errors;
    }
}

}  // namespace
}  // namespace velmora
