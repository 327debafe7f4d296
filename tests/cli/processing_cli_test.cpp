// The picture-processing commands run as a user runs them: BMP in, BMP out, exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "engine/picture/bmp_codec.h"
#include "engine/processing/binarization.h"
#include "engine/processing/trash_sweep.h"
#include "text_picture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::runCli;

using ProcessingCli = test::CliTest;

Picture greyRow(const std::vector<int>& levels) {
    Picture p(static_cast<int>(levels.size()), 1, PixelFormat::pf32bit);
    for (int x = 0; x < p.width(); ++x) {
        p.setPixel32(x, 0, makeRgb(levels[x], levels[x], levels[x]));
    }
    return p;
}

TEST_F(ProcessingCli, EachCommandWritesTheProcessedPicture) {
    struct Case {
        const char* name;
        Picture input;
        std::vector<std::string> options;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"binarize",
         greyRow({111, 112, 128, 144, 145}),
         {"--left", "112", "--right", "144"},
         {".###."}},
        {"negative", test::pictureFromText({"#..", ".##"}), {}, {".##", "#.."}},
        {"edge",
         test::pictureFromText({"#.....", "......", "..##..", "......", ".....#"}),
         {},
         {"......", "......", "..##..", "......", "......"}},
        // Particles first: the single pixel goes; then the 2-pixel hole is filled.
        {"sweep",
         test::pictureFromText({"......", ".####.", ".#..#.", ".####.", "#....."}),
         {"--black", "1", "--white", "2"},
         {"......", ".####.", ".####.", ".####.", "......"}},
        // 0 sweeps nothing of that colour, as MaxBlack=0 or MaxWhite=0 in a scheme does.
        {"sweep",
         test::pictureFromText({"......", ".####.", ".#..#.", ".####.", "#....."}),
         {"--black", "0", "--white", "2"},
         {"......", ".####.", ".####.", ".####.", "#....."}},
        {"sweep",
         test::pictureFromText({"......", ".####.", ".#..#.", ".####.", "#....."}),
         {"--black", "1", "--white", "0"},
         {"......", ".####.", ".#..#.", ".####.", "......"}},
        {"morph",
         test::pictureFromText({".....", ".....", "..#..", ".....", "....."}),
         {"--dilate", "0"},
         {".....", "..#..", ".###.", "..#..", "....."}},
        {"morph",
         test::pictureFromText(
             {".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."}),
         {"--open", "1"},
         {".......", "...#...", "..###..", ".#####.", "..###..", "...#...", "......."}},
    };
    for (const Case& c : cases) {
        const std::string in = write("in.bmp", c.input);
        const std::string out = path("out.bmp");
        fs::remove(out);
        std::vector<std::string> args = {c.name, in, out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliRun r = runCli(args);
        ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.errors;
        const Picture result = readBmpFile(out).picture;
        EXPECT_EQ(result.format(), PixelFormat::pf1bit) << c.name;
        EXPECT_EQ(test::textFromPicture(result), c.expected) << c.name;
    }
}

TEST_F(ProcessingCli, MicrographThroughBinarizeSweepAndEdge) {
    const std::string grey = test::micrograph("steel_etched_gray8.bmp");
    const CliRun binarized =
        runCli({"binarize", grey, path("binary.bmp"), "--left", "0", "--right", "100"});
    ASSERT_EQ(binarized.exitCode, 0) << binarized.errors;
    Picture expected = readBmpFile(grey).picture;
    Binarization(expected, 0, 100);
    const Picture binary = readBmpFile(path("binary.bmp")).picture;
    EXPECT_EQ(binary, expected);

    const CliRun swept = runCli({"sweep", path("binary.bmp"), path("swept.bmp"), "--black", "30"});
    ASSERT_EQ(swept.exitCode, 0) << swept.errors;
    TrashSweep(expected, true, 30);
    const Picture sweptPicture = readBmpFile(path("swept.bmp")).picture;
    EXPECT_EQ(sweptPicture, expected);
    EXPECT_NE(sweptPicture, binary);

    // After edge correction no black pixel is left on the border, and inner ones remain.
    const CliRun edged = runCli({"edge", path("swept.bmp"), path("edged.bmp")});
    ASSERT_EQ(edged.exitCode, 0) << edged.errors;
    const Picture edgedPicture = readBmpFile(path("edged.bmp")).picture;
    const std::vector<std::string> rows = test::textFromPicture(edgedPicture);
    const std::vector<std::string> before = test::textFromPicture(sweptPicture);
    int blackLeft = 0;
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            const bool border = y == 0 || x == 0 || y + 1 == rows.size() || x + 1 == rows[y].size();
            if (rows[y][x] == '#') {
                EXPECT_FALSE(border) << x << "," << y;
                EXPECT_EQ(before[y][x], '#') << x << "," << y;
                ++blackLeft;
            }
        }
    }
    EXPECT_GT(blackLeft, 0);
}

TEST_F(ProcessingCli, RefusesBadInputWithAnErrorExit) {
    const std::string grey = test::micrograph("steel_etched_gray8.bmp");
    const std::string binary = write("binary.bmp", test::pictureFromText({"#.", ".#"}));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{"sweep", grey, path("out.bmp"), "--black", "5"}, 1, "not a binary picture"},
        {{"edge", grey, path("out.bmp")}, 1, "not a binary picture"},
        {{"morph", grey, path("out.bmp"), "--erode", "1"}, 1, "not a binary picture"},
        {{"binarize", grey, path("out.bmp"), "--left", "150", "--right", "100"}, 2, "--left"},
        {{"binarize", grey, path("out.bmp"), "--left", "0", "--right", "256"}, 2, "--right"},
        {{"binarize", grey, path("out.bmp"), "--left", "10"}, 2, "--right"},
        {{"sweep", binary, path("out.bmp")}, 2, "--black"},
        {{"sweep", binary, path("out.bmp"), "--white", "-1"}, 2, "--white"},
        {{"morph", binary, path("out.bmp")}, 2, "--erode"},
        {{"morph", binary, path("out.bmp"), "--open", "1", "--close", "1"}, 2, "only one"},
        {{"morph", binary, path("out.bmp"), "--dilate", "-1"}, 2, "--dilate"},
        {{"negative", path("missing.bmp"), path("out.bmp")}, 1, "missing.bmp"},
    };
    for (const Case& c : cases) {
        const CliRun r = runCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << r.errors;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
        EXPECT_FALSE(fs::exists(path("out.bmp"))) << c.args[0];
    }
}

}  // namespace
}  // namespace velmora
