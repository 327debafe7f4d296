// velmora-cli info and convert, run as a user runs them.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "picture/bmp_codec.h"
#include "picture/convert.h"
#include "text_picture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

class InfoConvertCli : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(testing::TempDir()) /
               ("velmora_cli_" +
                std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    Outcome run(const std::vector<std::string>& args) {
        std::string command = quoted(VELMORA_CLI);
        for (const std::string& a : args) {
            command += " " + quoted(a);
        }
        command +=
            " >" + quoted((dir_ / "stdout").string()) + " 2>" + quoted((dir_ / "stderr").string());
        const int raw = std::system(command.c_str());
        Outcome r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = slurp(dir_ / "stdout");
        r.err = slurp(dir_ / "stderr");
        return r;
    }

    fs::path dir_;
};

TEST_F(InfoConvertCli, InfoDescribesMicrographs) {
    struct Case {
        const char* file;
        const char* output;
    } cases[] = {
        {"steel_etched_gray8.bmp",
         "size: 800x600\nbits per pixel: 8\ncompression: BI_RGB\nheader: BITMAPINFOHEADER\n"
         "pixel format: pf8bit\npalette: 256\n"},
        {"ti64_sem_rgb24.bmp",
         "size: 1024x768\nbits per pixel: 24\ncompression: BI_RGB\nheader: BITMAPINFOHEADER\n"
         "pixel format: pf32bit\npalette: 0\n"},
        {"steel_etched_grains_1bit.bmp",
         "size: 800x600\nbits per pixel: 1\ncompression: BI_RGB\nheader: BITMAPINFOHEADER\n"
         "pixel format: pf1bit\npalette: 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Outcome r = run({"info", test::micrograph(c.file)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.output);
        EXPECT_EQ(r.err, "");
    }
    // A compressed file written by another program.
    const Outcome r = run({"info", test::testData("bmp/im_v5_rle8_w33.bmp")});
    EXPECT_EQ(r.out,
              "size: 33x3\nbits per pixel: 8\ncompression: BI_RLE8\nheader: BITMAPV5HEADER\n"
              "pixel format: pf8bit\npalette: 256\n");
}

TEST_F(InfoConvertCli, ConvertWritesEachDepthAsSaveConvertsIt) {
    const std::string input = test::micrograph("steel_etched_rgb24.bmp");
    const Picture original = readBmpFile(input).picture;
    for (const auto& [bits, format] :
         {std::pair{"1", PixelFormat::pf1bit}, std::pair{"8", PixelFormat::pf8bit},
          std::pair{"32", PixelFormat::pf32bit}}) {
        SCOPED_TRACE(bits);
        const fs::path out = dir_ / (std::string("out") + bits + ".bmp");
        const Outcome r = run({"convert", input, out.string(), "--bits", bits});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        Picture expected = original;
        convertPicture(expected, format);
        EXPECT_EQ(readBmpFile(out).picture, expected);
    }
}

TEST_F(InfoConvertCli, FailuresGoToStderrWithNonZeroExit) {
    const fs::path text = dir_ / "notes.bmp";
    std::ofstream(text) << "not a picture";
    const fs::path existing = dir_ / "existing.bmp";
    std::ofstream(existing) << "old contents";

    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {"info on a text file", {"info", text.string()}, 1, "не является точечным рисунком BMP"},
        {"info on a missing file",
         {"info", (dir_ / "none.bmp").string()},
         1,
         "Не удается открыть файл"},
        {"convert from a text file",
         {"convert", text.string(), existing.string(), "--bits", "8"},
         1,
         "не является точечным рисунком BMP"},
        {"convert into a missing folder",
         {"convert", test::micrograph("steel_etched_grains_1bit.bmp"),
          (dir_ / "no" / "out.bmp").string(), "--bits", "1"},
         1,
         "Не удается записать файл"},
        {"convert to 24 bits",
         {"convert", test::micrograph("steel_etched_grains_1bit.bmp"), existing.string(), "--bits",
          "24"},
         2,
         "1, 8 or 32"},
        {"convert without --bits",
         {"convert", test::micrograph("steel_etched_grains_1bit.bmp"), existing.string()},
         2,
         "--bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Nothing that failed touched the file it was to replace.
    EXPECT_EQ(slurp(existing), "old contents");
}

}  // namespace
}  // namespace velmora
