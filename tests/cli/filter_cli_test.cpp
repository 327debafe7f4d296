// velmora-cli filter and crop run as a user runs them: BMP in, BMP out, the calibration options
// and the refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "engine/files/ini_file.h"
#include "engine/measurement/tariration.h"
#include "engine/picture/bmp_codec.h"
#include "text_picture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::runCli;

using FilterCli = test::CliTest;

// Bars of 1 to 12 pixels, one per row, white rows between: bar n is particle n and both its area
// and its perimeter are n. Bars firstGone to lastGone are drawn white.
std::vector<std::string> bars(int firstGone = 0, int lastGone = -1) {
    std::vector<std::string> rows;
    for (int n = 1; n <= 12; ++n) {
        const int length = n >= firstGone && n <= lastGone ? 0 : n;
        rows.push_back(std::string(length, '#') + std::string(12 - length, '.'));
        rows.push_back(std::string(12, '.'));
    }
    return rows;
}

TEST_F(FilterCli, RemovesTheParticlesInsideTheBoundsUnderEachCalibrationChoice) {
    const std::string in = write("bars.bmp", test::pictureFromText(bars()));
    TTariration half;
    half.Name = "Half";
    half.XValue = half.YValue = 0.5f;
    half.XRate = half.YRate = 0.001f;
    const std::string store = path("store.ini");
    writeTariration(IniFile(store), half, '.');

    struct Case {
        std::vector<std::string> options;
        int firstGone;
        int lastGone;
    };
    const Case cases[] = {
        // 10 px equals the bound and stays.
        {{"--type", "Square", "--from", "0", "--to", "10", "--pixel-size", "1", "--unit", "мм"},
         1,
         9},
        // The default calibration, 0.290947 per pixel: 5 px are 0.42, 6 px 0.51.
        {{"--type", "Square", "--from", "0", "--to", "0.5"}, 1, 5},
        {{"--type", "1", "--from", "0", "--to", "3", "--pixel-size", "0.5", "--unit", "мкм"},
         1,
         11},
        {{"--type", "square", "--from", "0", "--to", "3", "--calibration", "Half", "--calibrations",
          store, "--separator", "."},
         1,
         11},
        {{"--type", "Perimeter", "--from", "5,5", "--to", "12.5", "--pixel-size", "1", "--unit",
          "мм"},
         6,
         12},
    };
    for (const Case& c : cases) {
        const std::string out = path("out.bmp");
        fs::remove(out);
        std::vector<std::string> args = {"filter", in, out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliRun r = runCli(args);
        ASSERT_EQ(r.exitCode, 0) << c.options[1] << ": " << r.errors;
        const Picture result = readBmpFile(out).picture;
        EXPECT_EQ(result.format(), PixelFormat::pf1bit);
        EXPECT_EQ(test::textFromPicture(result), bars(c.firstGone, c.lastGone)) << c.options[1];
        // The count is a message: nothing reaches a pipeline reading the standard output.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.errors,
                  "removed " + std::to_string(c.lastGone - c.firstGone + 1) + " of 12 particles\n");
    }
}

TEST_F(FilterCli, RefusesWhatItCannotFilterAndWritesNothing) {
    const std::string binary = write("bars.bmp", test::pictureFromText(bars()));
    const std::string grey =
        write("grey.bmp", test::pictureFromText({"#..", "..#"}, PixelFormat::pf8bit));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const std::string out = path("out.bmp");
    const Case cases[] = {
        {{"filter", grey, out, "--type", "1", "--from", "0", "--to", "5"}, 1, "not a binary"},
        {{"filter", binary, out, "--type", "Area", "--from", "0", "--to", "5"}, 2, "--type"},
        {{"filter", binary, out, "--type", "10", "--from", "0", "--to", "5"}, 2, "--type"},
        {{"filter", binary, out, "--type", "1", "--from", "5", "--to", "5"}, 2, "--from"},
        {{"filter", binary, out, "--type", "1", "--from", "-1", "--to", "5"}, 2, "--from"},
        {{"filter", binary, out, "--type", "1", "--to", "5"}, 2, "--from"},
        {{"filter", binary, out, "--type", "1", "--from", "0", "--to", "5", "--unit", "мкм"},
         2,
         "--pixel-size"},
        {{"crop", binary, out, "--rect", "3,1,3,9"}, 1, "share a row or a column"},
        {{"crop", binary, out, "--rect", "1,2,3"}, 2, "--rect"},
        {{"crop", binary, out, "--rect", "1,2,3,x"}, 2, "--rect"},
    };
    for (const Case& c : cases) {
        const CliRun r = runCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[3] << " " << c.args.back();
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(FilterCli, CropKeepsTheFormatAndPadsOutsideWithWhite) {
    const std::string in =
        write("in.bmp", test::pictureFromText({"#..#", ".##.", "#..."}, PixelFormat::pf32bit));
    const std::string out = path("out.bmp");
    const CliRun r = runCli({"crop", in, out, "--rect", "5,-1,2,2"});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const Picture result = readBmpFile(out).picture;
    EXPECT_EQ(result.format(), PixelFormat::pf32bit);
    EXPECT_EQ(test::textFromPicture(result), (std::vector<std::string>{"...", ".#.", "#.."}));
}

}  // namespace
}  // namespace velmora
