// What velmora-cli reads and writes besides the pictures' contents: an output that is one of the
// inputs, inputs and outputs that are no regular files, and the locale's decimal separator.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "engine/picture/bmp_codec.h"
#include "temp_dir.h"
#include "text_picture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::CliRun;
using test::fileText;
using test::runCli;

using FilesCli = test::CliTest;

TEST_F(FilesCli, OutputThatIsAnInputIsRefusedAndTheInputKept) {
    const std::string image = write("IMG.bmp", test::pictureFromText({"#..", ".##"}));
    const std::string original = fileText(image);
    fs::create_directory(path("sub"));
    fs::create_hard_link(image, path("hard.bmp"));
    fs::create_symlink("IMG.bmp", path("link.bmp"));
    const std::string store = path("Tarirations.ini");
    test::writeAll(store, "[Сталь]\r\nXValue=0,5\r\nYValue=0,5\r\nXRate=1\r\nYRate=1\r\n");
    const std::string storeText = fileText(store);
    // The same file under other names: another spelling, a hard link, a symbolic link.
    const std::string sameImage[] = {image, path("sub/../IMG.bmp"), path("hard.bmp"),
                                     path("link.bmp")};
    const std::vector<std::vector<std::string>> commands = {
        {"convert", image, sameImage[0], "--bits", "8"},
        {"binarize", image, sameImage[1], "--left", "0", "--right", "10"},
        {"negative", image, sameImage[2]},
        {"edge", image, sameImage[3]},
        {"sweep", image, sameImage[1], "--black", "1"},
        {"morph", image, sameImage[2], "--open", "1"},
        {"crop", image, sameImage[3], "--rect", "0,0,1,1"},
        {"filter", image, sameImage[0], "--type", "1", "--from", "0", "--to", "1"},
        {"filter", image, store, "--type", "1", "--from", "0", "--to", "1", "--calibration",
         "Сталь", "--calibrations", store},
        {"measure", image, "--csv", sameImage[1]},
        {"measure", image, "--csv", store, "--calibration", "Сталь", "--calibrations", store},
    };
    for (const std::vector<std::string>& command : commands) {
        const CliRun run = runCli(command, dir());
        EXPECT_EQ(run.exitCode, 2) << command[0] << " " << run.errors;
        EXPECT_NE(run.errors.find("is the input file"), std::string::npos) << run.errors;
        EXPECT_EQ(fileText(image), original) << command[0];
        EXPECT_EQ(fileText(store), storeText) << command[0];
    }
    // A different file is still fine, even with the same name in another folder.
    const CliRun run = runCli({"negative", image, path("sub/IMG.bmp")});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
}

TEST_F(FilesCli, NamedPipeInputIsRefusedAtOnce) {
    const std::string fifo = path("camera.bmp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    test::CliOptions options;
    // The old reader waited for a writer for ever; a whole run, even under a sanitizer, takes far
    // less than this.
    options.timeoutSeconds = 5;
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"info", fifo},
             {"negative", fifo, path("out.bmp")},
             {"measure", write("p.bmp", test::pictureFromText({"#"})), "--calibration", "A",
              "--calibrations", fifo},
         }) {
        const CliRun run = runCli(command, options);
        EXPECT_EQ(run.exitCode, 1) << command[0] << " " << run.errors;
        EXPECT_NE(run.errors.find(fifo + ": это именованный канал, а не файл"), std::string::npos)
            << run.errors;
    }
    EXPECT_FALSE(fs::exists(path("out.bmp")));
}

TEST_F(FilesCli, TableGoesIntoDevicesAndPipesWithoutReplacingThem) {
    const std::string image = write("p.bmp", test::pictureFromText({"#."}));
    // Run as root this once replaced the machine's /dev/null with a regular file.
    const CliRun toNull = runCli({"measure", image, "--csv", "/dev/null"});
    EXPECT_EQ(toNull.exitCode, 0) << toNull.errors;
    struct stat null {};
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    EXPECT_TRUE(S_ISCHR(null.st_mode));

    const std::string fifo = path("table.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    test::CliOptions options;
    options.timeoutSeconds = 5;
    const CliRun nobody = runCli({"measure", image, "--csv", fifo}, options);
    EXPECT_EQ(nobody.exitCode, 1) << nobody.errors;
    EXPECT_NE(nobody.errors.find("никто не читает"), std::string::npos) << nobody.errors;
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(FilesCli, StoredCalibrationWithoutAUsablePixelSizeIsRefused) {
    const std::string image = write("p.bmp", test::pictureFromText({"#."}));
    const struct {
        const char* section;
        const char* key;
    } cases[] = {
        {"[Ноль]\nXValue=0\nYValue=0,5\nXRate=1\nYRate=1\n", "XValue=0"},
        {"[Ноль]\nXValue=0,5\nYValue=-2\nXRate=1\nYRate=1\n", "YValue=-2"},
        {"[Ноль]\nXValue=1E39\nYValue=0,5\nXRate=1\nYRate=1\n", "XValue=1E39"},
    };
    for (const auto& c : cases) {
        test::writeAll(path("Tarirations.ini"), c.section);
        const CliRun run = runCli({"measure", image, "--calibration", "Ноль"}, dir());
        EXPECT_EQ(run.exitCode, 1) << run.errors;
        EXPECT_NE(run.errors.find("calibration \"Ноль\" in Tarirations.ini has " +
                                  std::string(c.key) + ": a pixel size must be a positive number"),
                  std::string::npos)
            << run.errors;
        EXPECT_EQ(run.out, "");
    }
}

// The separator of LC_NUMERIC, from a Russian locale built for the test (the machine may have
// none installed).
TEST_F(FilesCli, DecimalSeparatorFollowsTheLocaleUnlessGiven) {
    const fs::path locales = dir() / "locales";
    fs::create_directory(locales);
    const std::string build = "localedef -i ru_RU -f UTF-8 " +
                              test::shellQuoted((locales / "ru_RU.UTF-8").string()) +
                              " >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0 || !fs::exists(locales / "ru_RU.UTF-8" / "LC_NUMERIC")) {
        GTEST_SKIP() << "localedef cannot build ru_RU.UTF-8 here";
    }
    const std::string image = write("p.bmp", test::pictureFromText({"#."}));
    const std::vector<std::string> measure = {"measure", image,    "--pixel-size",
                                              "0.5",     "--unit", "мм"};
    using Environment = std::vector<std::pair<std::string, std::string>>;
    const std::string where = locales.string();
    const struct {
        Environment environment;
        std::vector<std::string> options;
        const char* area;
    } cases[] = {
        {{}, {}, "0.25"},
        {{{"LOCPATH", where}, {"LC_ALL", "ru_RU.UTF-8"}}, {}, "0,25"},
        {{{"LOCPATH", where}, {"LC_ALL", ""}, {"LANG", "C"}, {"LC_NUMERIC", "ru_RU.UTF-8"}},
         {},
         "0,25"},
        {{{"LOCPATH", where}, {"LC_ALL", "ru_RU.UTF-8"}}, {"--separator", "."}, "0.25"},
        {{}, {"--separator", ","}, "0,25"},
        {{{"LC_ALL", "xx_NOWHERE.UTF-8"}}, {}, "0.25"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = measure;
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliRun run = runCli(args, test::CliOptions{{}, c.environment, 0});
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        // The caption, the rows of means and sums, the column heads, then the particle.
        EXPECT_NE(run.out.find("\n1;1;" + std::string(c.area) + ";"), std::string::npos)
            << c.area << "\n"
            << run.out;
    }
    const CliRun help = runCli({"help"});
    EXPECT_NE(help.out.find("LC_NUMERIC"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace velmora
