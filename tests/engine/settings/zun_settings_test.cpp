// Start-up and close: ZUN.ini with the current calibration's name, the parameters and the flags.
#include "engine/settings/zun_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "engine/core/error.h"

namespace velmora {
namespace {

const char* const kNewSettingsFile =
    "[Tariration]\r\nName=DEFAULT TARIRATION\r\n"
    "[Parameters]\r\nPenWidth=1\r\nColor=0\r\nImagesPath=\r\nReportsPath=\r\nSchemasPath=\r\n"
    "RDPath=\r\nCaptureHeight=100\r\nCaptureWidth=100\r\n"
    "[AutoMeasureParams]\r\nPerimeter=1\r\nSquare=1\r\nSmoothness=0\r\nLength=0\r\n"
    "Thickness=0\r\nFormFactor=0\r\nDiameter=0\r\nDiameterGOST=0\r\nEllipseAng=0\r\n"
    "CalcSums=0\r\nCalcMiddles=0\r\nCalcStatistics=0\r\nCalcNumber=0\r\n";

class Settings : public testing::Test {
protected:
    Settings() {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() / ("velmora-zun-" + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
    }
    ~Settings() override { std::filesystem::remove_all(dir_); }

    const std::filesystem::path& dir() const { return dir_; }
    std::string text(const char* name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void setText(const char* name, const std::string& text) const {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }

private:
    std::filesystem::path dir_;
};

TEST_F(Settings, FirstStartWritesDefaultsAndCloseRewritesTheSame) {
    for (const char separator : {',', '.'}) {
        std::filesystem::remove(dir() / "ZUN.ini");
        std::filesystem::remove(dir() / "Tarirations.ini");
        const StartUpResult result = startUp(dir(), separator);
        EXPECT_TRUE(result.Warnings.empty());
        EXPECT_EQ(text("ZUN.ini"), kNewSettingsFile);
        EXPECT_EQ(text("Tarirations.ini"),
                  std::string("[DEFAULT TARIRATION]\r\nName=DEFAULT TARIRATION\r\nXValue=0") +
                      separator + "290946990251541\r\nYValue=0" + separator +
                      "290946990251541\r\nXRate=1\r\nYRate=1\r\n");

        const ProgramSettings& settings = result.Settings;
        EXPECT_EQ(settings.SettingsPath, dir() / "ZUN.ini");
        EXPECT_EQ(settings.Parameters, TZUNParameters{});
        EXPECT_EQ(settings.Parameters.PenWidth, 1);
        EXPECT_EQ(settings.AutoMeasureFlags, TAutoMeasureFlags{});
        EXPECT_EQ(settings.CurrentTariration, TTariration{});

        saveSettings(settings);
        EXPECT_EQ(text("ZUN.ini"), kNewSettingsFile);
        // A second start reads back what the first one wrote.
        const StartUpResult again = startUp(dir(), separator);
        EXPECT_EQ(again.Settings.Parameters, settings.Parameters);
        EXPECT_EQ(again.Settings.AutoMeasureFlags, settings.AutoMeasureFlags);
        EXPECT_EQ(again.Settings.CurrentTariration, settings.CurrentTariration);
    }
}

TEST_F(Settings, MissingKeysTakeTheDefaultsOfAnOldFile) {
    setText("ZUN.ini", "[Parameters]\r\nColor=255\r\n");
    const StartUpResult result = startUp(dir(), ',');
    EXPECT_TRUE(result.Warnings.empty());
    const TZUNParameters& parameters = result.Settings.Parameters;
    EXPECT_EQ(parameters.PenWidth, 0);
    EXPECT_EQ(parameters.Color, 255);
    EXPECT_EQ(parameters.ImagesPath, "");
    EXPECT_EQ(parameters.CaptureHeight, 100);
    EXPECT_EQ(parameters.CaptureWidth, 100);
    EXPECT_EQ(result.Settings.AutoMeasureFlags, TAutoMeasureFlags{});
    EXPECT_EQ(result.Settings.CurrentTariration, TTariration{});
}

TEST_F(Settings, ReadsStoredValuesAndTheNamedCalibration) {
    setText("Tarirations.ini",
            "[ЛАТУНЬ]\r\nName=ЛАТУНЬ\r\nXValue=0,4\r\nYValue=0,5\r\nXRate=0,001\r\n"
            "YRate=0,001\r\n");
    setText("ZUN.ini",
            "[tariration]\nname = латунь\n[PARAMETERS]\nPenWidth=3\nColor=-16777201\n"
            "ImagesPath=/home/лаборант/Снимки шлифов\nRDPath=C:\\Program Files\\RD\n"
            "CaptureHeight=480\nCaptureWidth=640\n"
            "[AutoMeasureParams]\nPerimeter=0\nSmoothness=5\nLength=-1\nCalcNumber=2\n");
    const StartUpResult result = startUp(dir(), ',');
    EXPECT_TRUE(result.Warnings.empty());
    const ProgramSettings& settings = result.Settings;
    EXPECT_EQ(settings.CurrentTariration, (TTariration{"латунь", 0.4f, 0.5f, 0.001f, 0.001f}));
    EXPECT_EQ(settings.Parameters, (TZUNParameters{3, -16777201, "", "/home/лаборант/Снимки шлифов",
                                                   "", "C:\\Program Files\\RD", 480, 640}));
    TAutoMeasureFlags flags;
    flags.Perimeter = false;
    flags.Smoothness = true;
    flags.Length = true;
    flags.CalcNumber = true;
    EXPECT_EQ(settings.AutoMeasureFlags, flags);
}

TEST_F(Settings, CalibrationMissingFromTheStoreKeepsItsNameWithDefaultNumbers) {
    setText("ZUN.ini", "[Tariration]\r\nName=Бронза\r\n");
    const StartUpResult result = startUp(dir(), '.');
    EXPECT_EQ(result.Settings.CurrentTariration,
              (TTariration{"Бронза", 0.290947f, 0.290947f, 1, 1}));
    EXPECT_EQ(result.Warnings, std::vector<std::string>{
                                   "Калибровки «Бронза», указанной в файле ZUN.ini, нет в файле "
                                   "Tarirations.ini; взяты размеры пикселя по умолчанию."});
    saveSettings(result.Settings);
    EXPECT_NE(text("ZUN.ini").find("[Tariration]\r\nName=Бронза\r\n"), std::string::npos);
}

TEST_F(Settings, ValueThatIsNoIntegerTakesItsDefaultWithAWarning) {
    setText("Tarirations.ini", "[DEFAULT TARIRATION]\r\nXValue=x\r\n");
    setText("ZUN.ini",
            "[Parameters]\r\nPenWidth=abc\r\nCaptureWidth=1e3\r\nCaptureHeight=99999999999\r\n"
            "[AutoMeasureParams]\r\nSquare=yes\r\nLength=on\r\n");
    const StartUpResult result = startUp(dir(), ',');
    EXPECT_EQ(result.Settings.Parameters.PenWidth, 0);
    EXPECT_EQ(result.Settings.Parameters.CaptureWidth, 100);
    EXPECT_EQ(result.Settings.Parameters.CaptureHeight, 100);
    EXPECT_EQ(result.Settings.AutoMeasureFlags, TAutoMeasureFlags{});
    EXPECT_EQ(
        result.Warnings,
        (std::vector<std::string>{
            "В файле Tarirations.ini значение \"x\" ключа XValue раздела [DEFAULT TARIRATION] не "
            "является числом; взято значение по умолчанию 0,290947.",
            "В файле ZUN.ini значение \"abc\" ключа PenWidth раздела [Parameters] не является "
            "целым числом; взято значение по умолчанию 0.",
            "В файле ZUN.ini значение \"99999999999\" ключа CaptureHeight раздела [Parameters] не "
            "является целым числом; взято значение по умолчанию 100.",
            "В файле ZUN.ini значение \"1e3\" ключа CaptureWidth раздела [Parameters] не является "
            "целым числом; взято значение по умолчанию 100.",
            "В файле ZUN.ini значение \"yes\" ключа Square раздела [AutoMeasureParams] не является "
            "целым числом; взято значение по умолчанию 1.",
            "В файле ZUN.ini значение \"on\" ключа Length раздела [AutoMeasureParams] не является "
            "целым числом; взято значение по умолчанию 0.",
        }));
}

TEST_F(Settings, CloseWritesEveryKeyInPlaceAndKeepsTheRest) {
    setText("ZUN.ini",
            "; written by hand\n[Parameters]\nCaptureWidth=320\nPenWidth=2\n\n[Other]\nkeep=me\n"
            "[AutoMeasureParams]\nSmoothness=5\n");
    StartUpResult result = startUp(dir(), ',');
    ProgramSettings& settings = result.Settings;
    EXPECT_TRUE(settings.AutoMeasureFlags.Smoothness);
    settings.Parameters.CaptureWidth = 640;
    settings.Parameters.SchemasPath = "D:\\Схемы";
    settings.AutoMeasureFlags.EllipseAng = true;
    settings.CurrentTariration.Name = "Сталь";
    saveSettings(settings);
    EXPECT_EQ(text("ZUN.ini"),
              "; written by hand\n[Parameters]\nCaptureWidth=640\nPenWidth=2\nColor=0\n"
              "ImagesPath=\nReportsPath=\nSchemasPath=D:\\Схемы\nRDPath=\nCaptureHeight=100\n\n"
              "[Other]\nkeep=me\n"
              "[AutoMeasureParams]\nSmoothness=1\nPerimeter=1\nSquare=1\nLength=0\nThickness=0\n"
              "FormFactor=0\nDiameter=0\nDiameterGOST=0\nEllipseAng=1\nCalcSums=0\n"
              "CalcMiddles=0\nCalcStatistics=0\nCalcNumber=0\n"
              "[Tariration]\nName=Сталь\n");
}

// The memory budget is the user's own key: read when there, a bad value warned of, and written
// back only when set, so a file without it stays without it (see the tests above).
TEST_F(Settings, MemoryBudgetIsReadAndWrittenOnlyWhenSet) {
    const struct {
        const char* line;
        std::int32_t megabytes;
        bool warned;
    } cases[] = {{"Budget=4096", 4096, false}, {"Budget=-1", 0, true}, {"Budget=4 ГБ", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        setText("ZUN.ini", std::string("[Memory]\n") + c.line + "\n");
        const StartUpResult result = startUp(dir(), ',');
        EXPECT_EQ(result.Settings.MemoryBudgetMB, c.megabytes);
        EXPECT_EQ(result.Warnings.size(), c.warned ? 1u : 0u);
    }
    setText("ZUN.ini", "[Parameters]\nPenWidth=2\n");
    StartUpResult result = startUp(dir(), ',');
    result.Settings.MemoryBudgetMB = 2048;
    saveSettings(result.Settings);
    EXPECT_NE(text("ZUN.ini").find("[Memory]\nBudget=2048\n"), std::string::npos)
        << text("ZUN.ini");
}

// UTF-16 of the text, little-endian with its byte-order mark, as Windows editors save "Unicode".
std::string utf16(const std::string& ascii, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : ascii) {
        bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return bytes;
}

TEST_F(Settings, ReadsFilesWithCarriageReturnsAloneOrInUtf16) {
    std::string stored = kNewSettingsFile;
    stored.replace(stored.find("PenWidth=1"), 10, "PenWidth=3");
    stored.replace(stored.find("Diameter=0"), 10, "Diameter=1");
    std::string crOnly;
    for (const char c : stored) {
        if (c != '\n') {
            crOnly += c;
        }
    }
    for (const std::string& text : {crOnly, utf16(stored, false), utf16(stored, true)}) {
        setText("ZUN.ini", text);
        StartUpResult result = startUp(dir(), ',');
        EXPECT_TRUE(result.Warnings.empty());
        EXPECT_EQ(result.Settings.Parameters.PenWidth, 3);
        EXPECT_TRUE(result.Settings.AutoMeasureFlags.Diameter);
        EXPECT_FALSE(result.Settings.KeepFileAsIs);
        // Written back in its own encoding and line ends, so unchanged settings change nothing.
        saveSettings(result.Settings);
        EXPECT_EQ(this->text("ZUN.ini"), text);
        result.Settings.Parameters.PenWidth = 4;
        saveSettings(result.Settings);
        EXPECT_EQ(startUp(dir(), ',').Settings.Parameters.PenWidth, 4);
    }
}

TEST_F(Settings, UnreadableSettingsAreReportedAndTheFileIsLeftAsItWas) {
    const std::string broken =
        "[Tariration]\r\nName=DEFAULT TARIRATION\r\n[Parameters\r\nPenWidth=3\r\n"
        "ImagesPath=/data/шлифы\r\n[AutoMeasureParams]\r\nDiameter=1\r\n";
    setText("ZUN.ini", broken);
    StartUpResult result = startUp(dir(), ',');
    ASSERT_EQ(result.Warnings.size(), 1u);
    EXPECT_EQ(result.Warnings[0],
              "В файле ZUN.ini строка 3 «[Parameters» не является заголовком раздела (нет «]» или "
              "имени раздела). Настройки после неё не прочитаны; исправьте файл: пока он такой, "
              "программа не записывает в него настройки при выходе.");
    EXPECT_TRUE(result.Settings.KeepFileAsIs);
    EXPECT_EQ(result.Settings.Parameters.PenWidth, 0);  // the keys under it belong to no section
    EXPECT_TRUE(result.Settings.AutoMeasureFlags.Diameter);
    result.Settings.Parameters.PenWidth = 5;
    saveSettings(result.Settings);
    EXPECT_EQ(text("ZUN.ini"), broken);

    // UTF-16 without its mark reads as nonsense; rewriting it would bury the settings as well.
    const std::string unmarked = utf16(kNewSettingsFile, false).substr(2);
    setText("ZUN.ini", unmarked);
    result = startUp(dir(), ',');
    ASSERT_EQ(result.Warnings.size(), 1u);
    EXPECT_NE(result.Warnings[0].find("нулевые байты"), std::string::npos) << result.Warnings[0];
    EXPECT_TRUE(result.Settings.KeepFileAsIs);
    saveSettings(result.Settings);
    EXPECT_EQ(text("ZUN.ini"), unmarked);

    // The calibration store is only read at start-up, but its broken lines hide calibrations.
    setText("ZUN.ini", kNewSettingsFile);
    setText("Tarirations.ini", "[DEFAULT TARIRATION]\nXValue=0,3\n[Латунь\nXValue=0,4\n");
    const StartUpResult store = startUp(dir(), ',');
    ASSERT_EQ(store.Warnings.size(), 1u);
    EXPECT_EQ(store.Warnings[0],
              "В файле Tarirations.ini строка 3 «[Латунь» не является заголовком раздела (нет «]» "
              "или имени раздела). Калибровки после неё не видны программе.");
    EXPECT_FALSE(store.Settings.KeepFileAsIs);
}

TEST_F(Settings, UnreadableSettingsFileStopsTheStartWithItsPath) {
    std::filesystem::create_directory(dir() / "ZUN.ini");
    try {
        startUp(dir(), ',');
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find((dir() / "ZUN.ini").string()), std::string::npos)
            << error.what();
    }
    EXPECT_THROW(saveSettings(ProgramSettings{}), Error);
}

}  // namespace
}  // namespace velmora
