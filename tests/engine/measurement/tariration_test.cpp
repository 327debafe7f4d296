// Calibration records: unit names of rates and the calibration store Tarirations.ini.
#include "engine/measurement/tariration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

#include "engine/core/error.h"

namespace velmora {
namespace {

TEST(Tariration, UnitNameOfRate) {
    struct Case {
        float rate;
        const char* expected;
    } cases[] = {
        {1000000.0f, "км"}, {950000.0f, "км"}, {1000.0f, "м"},  {10.0f, "см"}, {1.0f, "мм"},
        {0.95f, "мм"},      {1.05f, "мм"},     {0.001f, "мкм"}, {1e-6f, "нм"}, {0.9f, ""},
        {1.1f, ""},         {2.0f, ""},        {900.0f, ""},    {11.0f, ""},   {1100000.0f, ""},
        {0.0f, ""},         {-1.0f, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnitNameOfRate(c.rate), c.expected) << c.rate;
    }
}

TEST(Tariration, RateOfUnitName) {
    for (const char* name : {"км", "м", "см", "мм", "мкм", "нм"}) {
        const std::optional<float> rate = RateOfUnitName(name);
        ASSERT_TRUE(rate) << name;
        EXPECT_EQ(UnitNameOfRate(*rate), name);
    }
    EXPECT_EQ(RateOfUnitName("мкм"), 0.001f);
    EXPECT_EQ(RateOfUnitName("нм"), 1e-6f);
    for (const char* other : {"Мкм", "ММ", "мм ", "", "mm"}) {
        EXPECT_EQ(RateOfUnitName(other), std::nullopt) << other;
    }
}

class TarirationStore : public testing::Test {
protected:
    TarirationStore() {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() / ("velmora-tar-" + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
    }
    ~TarirationStore() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path path() const { return dir_ / kTarirationsFileName; }
    IniFile file() const { return IniFile(path()); }
    std::string text() const {
        std::ifstream in(path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void setText(const std::string& text) const { std::ofstream(path(), std::ios::binary) << text; }

private:
    std::filesystem::path dir_;
};

TEST_F(TarirationStore, FirstStartCreatesTheDefaultCalibration) {
    const std::pair<char, const char*> cases[] = {
        {',',
         "[DEFAULT TARIRATION]\r\nName=DEFAULT TARIRATION\r\nXValue=0,290946990251541\r\n"
         "YValue=0,290946990251541\r\nXRate=1\r\nYRate=1\r\n"},
        {'.',
         "[DEFAULT TARIRATION]\r\nName=DEFAULT TARIRATION\r\nXValue=0.290946990251541\r\n"
         "YValue=0.290946990251541\r\nXRate=1\r\nYRate=1\r\n"},
    };
    for (const auto& [separator, expected] : cases) {
        std::filesystem::remove(path());
        EXPECT_TRUE(ensureTarirationFile(file(), separator));
        EXPECT_EQ(text(), expected);
        const TarirationLoad loaded = loadTariration(file(), "DEFAULT TARIRATION", separator);
        EXPECT_EQ(loaded.Tariration, TTariration{});
        EXPECT_TRUE(loaded.Warnings.empty());
    }
    // An existing store is left alone, even an empty one.
    setText("");
    EXPECT_FALSE(ensureTarirationFile(file(), ','));
    EXPECT_EQ(text(), "");
}

TEST_F(TarirationStore, MissingSectionOrKeysGiveTheDefaultNumbers) {
    setText("[ЛАТУНЬ]\r\nName=ЛАТУНЬ\r\nXValue=0,5\r\nXRate=0,00100000004749745\r\n");
    for (const char separator : {',', '.'}) {
        const TarirationLoad absent = loadTariration(file(), "СТАЛЬ", separator);
        EXPECT_EQ(absent.Tariration, (TTariration{"СТАЛЬ", 0.290947f, 0.290947f, 1, 1}));
        EXPECT_TRUE(absent.Warnings.empty());

        const TarirationLoad partial = loadTariration(file(), "латунь", separator);
        EXPECT_EQ(partial.Tariration, (TTariration{"латунь", 0.5f, 0.290947f, 0.001f, 1}));
        EXPECT_TRUE(partial.Warnings.empty());
    }
}

TEST_F(TarirationStore, UnreadableNumberFallsBackWithAWarning) {
    setText("[A]\nXValue=abc\nYValue=1E39\nXRate=0,001\nYRate=\n");
    const TarirationLoad loaded = loadTariration(file(), "A", ',');
    EXPECT_EQ(loaded.Tariration, (TTariration{"A", 0.290947f, 0.290947f, 0.001f, 1}));
    EXPECT_EQ(loaded.Warnings,
              (std::vector<std::string>{
                  "В файле Tarirations.ini значение \"abc\" ключа XValue раздела [A] не является "
                  "числом; взято значение по умолчанию 0,290947.",
                  "В файле Tarirations.ini значение \"1E39\" ключа YValue раздела [A] не является "
                  "числом; взято значение по умолчанию 0,290947.",
                  "В файле Tarirations.ini значение \"\" ключа YRate раздела [A] не является "
                  "числом; взято значение по умолчанию 1,0.",
              }));
    ASSERT_EQ(loaded.BadSizes.size(), 2u);  // the rate is no size
    EXPECT_EQ(loaded.BadSizes[1].Key, "YValue");
    EXPECT_EQ(loaded.BadSizes[1].Text, "1E39");
}

// With such a size every length and area came out as zero and the fractions as "NAN%".
TEST_F(TarirationStore, UnusablePixelSizeFallsBackWithAWarningNamingTheCalibration) {
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {{"0", "0"}, {"-0,25", "-0,25"}, {"1E-50", "1E-50"}, {"-0", "-0"}};
    for (const auto& c : cases) {
        setText(std::string("[Латунь]\nXValue=") + c.stored + "\nYValue=0,5\nXRate=0,001\n");
        const TarirationLoad loaded = loadTariration(file(), "латунь", ',');
        EXPECT_TRUE(loaded.Found);
        EXPECT_EQ(loaded.Tariration, (TTariration{"латунь", 0.290947f, 0.5f, 0.001f, 1}));
        ASSERT_EQ(loaded.BadSizes.size(), 1u) << c.stored;
        EXPECT_EQ(loaded.BadSizes[0].Key, "XValue");
        EXPECT_EQ(loaded.BadSizes[0].Text, c.stored);
        EXPECT_EQ(loaded.Warnings,
                  std::vector<std::string>{std::string("В файле Tarirations.ini размер пикселя "
                                                       "калибровки «латунь» (ключ XValue) равен ") +
                                           c.shown +
                                           ", а должен быть положительным числом; взято значение "
                                           "по умолчанию 0,290947."});
    }
    // The same sizes are refused wherever they come from.
    for (const double size : {0.0, -1.0, 1e-50, 1e39, std::nan(""), HUGE_VAL}) {
        EXPECT_FALSE(isUsablePixelSize(size)) << size;
    }
    for (const double size : {1e-40, 0.290947, 3e38}) {
        EXPECT_TRUE(isUsablePixelSize(size)) << size;
    }
}

TEST_F(TarirationStore, WriteListAndErase) {
    ensureTarirationFile(file(), ',');
    const TTariration brass{"Латунь 100x", 0.4f, 0.4f, 0.001f, 0.001f};
    writeTariration(file(), brass, ',');
    writeTariration(file(), {"Сталь", 2.5f, 3, 1e-6f, 1e-6f}, ',');
    EXPECT_EQ(tarirationNames(file()),
              (std::vector<std::string>{"DEFAULT TARIRATION", "Латунь 100x", "Сталь"}));
    EXPECT_NE(text().find("[Латунь 100x]\r\nName=Латунь 100x\r\nXValue=0,400000005960464\r\n"
                          "YValue=0,400000005960464\r\nXRate=0,00100000004749745\r\n"
                          "YRate=0,00100000004749745\r\n[Сталь]\r\n"),
              std::string::npos)
        << text();
    // Numbers come back exactly, also under the other separator.
    EXPECT_EQ(loadTariration(file(), "Латунь 100x", ',').Tariration, brass);
    EXPECT_EQ(loadTariration(file(), "Латунь 100x", '.').Tariration, brass);

    // Writing an existing calibration rewrites its section in place.
    writeTariration(file(), {"Латунь 100x", 0.5f, 0.5f, 1, 1}, '.');
    EXPECT_EQ(tarirationNames(file()),
              (std::vector<std::string>{"DEFAULT TARIRATION", "Латунь 100x", "Сталь"}));
    EXPECT_EQ(loadTariration(file(), "Латунь 100x", ',').Tariration.XValue, 0.5f);

    eraseTariration(file(), "латунь 100X");
    EXPECT_EQ(tarirationNames(file()), (std::vector<std::string>{"DEFAULT TARIRATION", "Сталь"}));
    EXPECT_EQ(loadTariration(file(), "Сталь", ',').Tariration,
              (TTariration{"Сталь", 2.5f, 3, 1e-6f, 1e-6f}));

    const std::string before = text();
    for (const char* bad : {"", "  ", "two\nlines"}) {
        EXPECT_THROW(writeTariration(file(), {bad, 1, 1, 1, 1}, ','), Error) << bad;
    }
    EXPECT_EQ(text(), before);
}

}  // namespace
}  // namespace velmora
