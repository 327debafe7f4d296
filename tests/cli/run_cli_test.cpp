// velmora-cli run: a scheme over several images, in parallel or not, with a bad image among them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "engine/picture/bmp_codec.h"
#include "engine/processing/crop_image.h"
#include "text_picture.h"
#include "workbook_dump.h"

namespace velmora {
namespace {

using test::CliRun;
using test::fileText;

const char* const kScheme =
    "[Common]\r\nActions=3\r\n"
    "[Action1]\r\nMethod=Binarization\r\nLeft=112\r\nRight=144\r\n"
    "[Action2]\r\nMethod=TrashSweep\r\nMaxBlack=20\r\nMaxWhite=0\r\n"
    "[Action3]\r\nMethod=Tabulation\r\nPerimeter=1\r\nSquare=1\r\nSmoothness=0\r\nLength=1\r\n"
    "Thickness=0\r\nFormFactor=0\r\nDiameter=0\r\nDiameterGOST=0\r\nEllipseAng=0\r\n"
    "CalcSums=1\r\nCalcMiddles=1\r\nCalcStatistics=1\r\nCalcNumber=1\r\n";

class RunCli : public test::CliTest {
protected:
    void SetUp() override {
        test::CliTest::SetUp();
        std::ofstream(path("steps.sch"), std::ios::binary) << kScheme;
        // Three different fields of the steel micrograph, and a file that is no picture.
        const Picture steel = readBmpFile(test::micrograph("steel_etched_rgb24.bmp")).picture;
        for (int i = 0; i < 3; ++i) {
            Picture field = steel;
            CropImage(field, 100 * i, 100 * i + 300, 50 * i, 50 * i + 250);
            images.push_back(write("field" + std::to_string(i) + ".bmp", field));
        }
        std::ofstream(path("broken.bmp"), std::ios::binary) << "not a picture";
    }

    CliRun run(const std::string& tag, const std::vector<std::string>& inputs, int jobs) {
        std::filesystem::create_directories(dir() / tag);
        std::vector<std::string> args = {"run", path("steps.sch")};
        args.insert(args.end(), inputs.begin(), inputs.end());
        for (const std::string& extra :
             {std::string("--out"), path(tag), std::string("--keep-steps"), std::string("--table"),
              path(tag + "/table.csv"), std::string("--summary"), path(tag + "/summary.csv"),
              std::string("--separator"), std::string(","), std::string("--pixel-size"),
              std::string("0.2252"), std::string("--unit"), std::string("мкм"),
              std::string("--jobs"), std::to_string(jobs)}) {
            args.push_back(extra);
        }
        return test::runCli(args);
    }

    std::vector<std::string> images;
};

TEST_F(RunCli, OutputsDoNotDependOnTheNumberOfJobs) {
    const CliRun one = run("one", images, 1);
    const CliRun three = run("three", images, 3);
    ASSERT_EQ(one.exitCode, 0) << one.errors;
    ASSERT_EQ(three.exitCode, 0) << three.errors;
    std::vector<std::string> names = {"table.csv", "summary.csv"};
    for (int i = 0; i < 3; ++i) {
        for (const char* suffix : {".bmp", ".step1.bmp"}) {
            names.push_back("field" + std::to_string(i) + suffix);
        }
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string a = fileText(dir() / "one" / name);
        EXPECT_FALSE(a.empty());
        EXPECT_EQ(a, fileText(dir() / "three" / name));
    }
    const std::string table = fileText(dir() / "one" / "table.csv");
    EXPECT_EQ(table.rfind("\xEF\xBB\xBFTABLE2 Всего ", 0), 0u) << table.substr(0, 80);
    EXPECT_NE(table.find(" 3 кадра"), std::string::npos);
    EXPECT_NE(table.find(". Номер зерна "), std::string::npos);
    // The final picture is the binarized field after the sweep, one bit per pixel.
    EXPECT_EQ(readBmpFile(dir() / "one" / "field0.bmp").picture.format(), PixelFormat::pf1bit);
}

TEST_F(RunCli, TableEndingInXlsxIsAWorkbook) {
    const CliRun result = test::runCli({"run", path("steps.sch"), images[0], images[1], "--table",
                                        path("table.xlsx"), "--separator", ",", "--jobs", "2"});
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    const std::string sheet = test::dumpWorkbook(path("table.xlsx"));
    EXPECT_EQ(sheet.rfind("merged A1:F1\nactive A1 A1\nA1 s TABLE2 Всего ", 0), 0u)
        << sheet.substr(0, 200);
    EXPECT_NE(sheet.find(" 2 кадра"), std::string::npos);
    // Both frames' particles, frame numbers as numbers in column A from the first particle row.
    EXPECT_NE(sheet.find("\nA6 n 1 0\n"), std::string::npos) << sheet.substr(0, 400);
    EXPECT_NE(sheet.find(" n 2 0\n"), std::string::npos);
    EXPECT_NE(sheet.find("\nA5 s Кадр\n"), std::string::npos);
}

TEST_F(RunCli, ABadImageIsReportedAndTheOthersAreMeasured) {
    const CliRun result = run("mixed", {images[0], path("broken.bmp"), images[2]}, 2);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.errors.find("broken.bmp"), std::string::npos) << result.errors;
    const std::string table = fileText(dir() / "mixed" / "table.csv");
    EXPECT_NE(table.find(" 2 кадра"), std::string::npos) << table.substr(0, 80);
    const std::string summary = fileText(dir() / "mixed" / "summary.csv");
    std::vector<std::string> lines;
    for (std::size_t begin = 0, end; (end = summary.find('\n', begin)) != std::string::npos;
         begin = end + 1) {
        lines.push_back(summary.substr(begin, end - begin));
    }
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].rfind("field0.bmp;", 0), 0u);
    EXPECT_EQ(lines[2].rfind("broken.bmp;;;;", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("field2.bmp;", 0), 0u);
}

TEST_F(RunCli, WrongKindsAndUsageErrors) {
    // A binary picture ends at the binarization step: said, and the exit status tells.
    Picture binary(4, 4, PixelFormat::pf1bit);
    const CliRun wrongKind = test::runCli(
        {"run", path("steps.sch"), write("binary.bmp", binary), "--summary", path("s.csv")});
    EXPECT_EQ(wrongKind.exitCode, 1);
    EXPECT_NE(fileText(path("s.csv")).find("ended at step 1 (Binarization)"), std::string::npos);

    // A grey picture is binarized, as the window's dialog binarizes it.
    const Picture grey = readBmpFile(test::micrograph("steel_etched_gray8.bmp")).picture;
    const CliRun greyRun = test::runCli({"run", path("steps.sch"), write("grey.bmp", grey),
                                         "--table", path("grey.csv"), "--separator", ","});
    EXPECT_EQ(greyRun.exitCode, 0) << greyRun.errors;
    EXPECT_NE(fileText(path("grey.csv")).find(" 1 кадр"), std::string::npos);

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"run", path("steps.sch")},
          {"run", path("steps.sch"), images[0], "--keep-steps"},
          {"run", path("steps.sch"), images[0], "--jobs", "0"},
          {"run", path("steps.sch"), images[0], "--table", images[0]}}) {
        EXPECT_EQ(test::runCli(args).exitCode, 2) << args.back();
    }
    EXPECT_EQ(test::runCli({"run", path("none.sch"), images[0]}).exitCode, 1);
}

// A file that is no scheme, or names a method replay does not know, is refused before any image
// is worked: a message naming the file (and the step), a non-zero exit and no table.
TEST_F(RunCli, ASchemeThatCannotBeReplayedIsAnError) {
    std::ofstream(path("empty.sch"), std::ios::binary).flush();
    std::ofstream(path("negative.sch"), std::ios::binary) << "[Common]\r\nActions=-5\r\n";
    const std::string fixtures = test::testData("schemes/");
    struct Case {
        std::string scheme;
        const char* said;
    };
    const Case cases[] = {
        {images[0], "не текстовый"},  // a picture given as the scheme
        {path("empty.sch"), "пуст"},
        {fixtures + "announce_text.sch", "Actions=два"},
        {path("negative.sch"), "Actions=-5"},
        {fixtures + "unknown_method.sch",
         "Шаг 1 схемы (Binarisation): неизвестный метод «Binarisation»"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        std::filesystem::remove(path("t.csv"));
        const CliRun result = test::runCli({"run", c.scheme, images[1], "--table", path("t.csv")});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.errors.find(c.said), std::string::npos) << result.errors;
        EXPECT_NE(result.errors.find(std::filesystem::path(c.scheme).filename().string()),
                  std::string::npos);
        EXPECT_EQ(result.errors.find("done"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(path("t.csv")));
    }
}

}  // namespace
}  // namespace velmora
