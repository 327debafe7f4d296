// Fixed and general number texts and the parsers that read numbers back.
#include "engine/files/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace velmora {
namespace {

TEST(NumberText, FormatFixedRoundsTheExactValueHalfAwayFromZero) {
    struct Case {
        double value;
        int decimals;
        char separator;
        const char* expected;
    } cases[] = {
        {0.125, 2, ',', "0,13"},  // an exact tie goes away from zero, not to even
        {0.375, 2, ',', "0,38"},
        {0.625, 2, ',', "0,63"},
        {-0.125, 2, ',', "-0,13"},
        {0.5, 0, ',', "1"},
        {2.5, 0, ',', "3"},
        {-2.5, 0, ',', "-3"},
        {2.675, 2, ',', "2,67"},  // stored as 2.67499999...
        {1.005, 2, ',', "1,00"},
        {9.995, 2, ',', "9,99"},
        {0.0005, 3, ',', "0,001"},
        {0.999, 2, ',', "1,00"},
        {99.5, 0, '.', "100"},
        {123.456, 1, '.', "123.5"},
        {5, 0, '.', "5"},
        {5, 3, '.', "5.000"},
        {0, 2, ',', "0,00"},
        {-0.0, 2, ',', "0,00"},
        {-0.001, 2, ',', "0,00"},
        {-0.004999, 2, '.', "0.00"},
        {-0.005, 3, ',', "-0,005"},
        {1e-300, 3, ',', "0,000"},
        {0.0004, 3, ',', "0,000"},
        {1e12, 2, ',', "1000000000000,00"},
        {123456789012345678.0, 0, ',', "123456789012345680"},
        {0.1, 20, '.', "0.10000000000000000555"},
        {3.7, -1, ',', "4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatFixed(c.value, c.decimals, c.separator), c.expected)
            << c.value << " " << c.decimals;
    }
    const std::string largest = formatFixed(std::numeric_limits<double>::max(), 0, ',');
    EXPECT_EQ(largest.size(), 309u);
    EXPECT_EQ(largest.substr(0, 17), "17976931348623157");
}

TEST(NumberText, FormatGeneral) {
    struct FloatCase {
        float value;
        const char* expected;
    } floats[] = {
        {0.001f, "0,00100000004749745"},
        {1.0f, "1"},
        {0.290947f, "0,290946990251541"},
        {1e-6f, "9,99999997475243E-7"},
        {0.0f, "0"},
        {-0.0f, "0"},
        {1000000.0f, "1000000"},
        {10.0f, "10"},
        {-2.5f, "-2,5"},
        {0.4f, "0,400000005960464"},
        {1e16f, "1,00000002725642E16"},
    };
    for (const FloatCase& c : floats) {
        EXPECT_EQ(formatGeneral(c.value, ','), c.expected) << c.value;
    }
    struct WideCase {
        long double value;
        char separator;
        const char* expected;
    } wides[] = {
        {1e15L, ',', "1E15"},
        {999999999999999.0L, ',', "999999999999999"},
        {999999999999999.9L, ',', "1E15"},   // the format follows the rounded value
        {9999999999999995.0L, ',', "1E16"},  // a 16-digit tie rounds away from zero
        {1.5e-10L, ',', "1,5E-10"},
        {1e-5L, ',', "0,00001"},
        {0.000012345L, ',', "0,000012345"},
        {9.9e-6L, '.', "9.9E-6"},
        {-1e-7L, ',', "-1E-7"},
        {1e100L, ',', "1E100"},
        {123456789012345678.0L, ',', "1,23456789012346E17"},
        {1234.5L, ',', "1234,5"},
        {0.5L, '.', "0.5"},
        {100.0L, '.', "100"},
    };
    for (const WideCase& c : wides) {
        EXPECT_EQ(formatGeneral(c.value, c.separator), c.expected) << static_cast<double>(c.value);
    }
    EXPECT_EQ(formatGeneral(0.1, '.'), "0.1");  // a double goes through its exact widening too
    EXPECT_EQ(formatGeneral(std::numeric_limits<long double>::denorm_min(), ','),
              "3,64519953188247E-4951");
}

TEST(NumberText, ParseRealUnderEitherSeparator) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        {"0,290947", 0.290947},
        {"0.290947", 0.290947},
        {"1,0", 1.0},
        {"1.0", 1.0},
        {" -1,5E-10 ", -1.5e-10},
        {"9,99999997475243E-7", 9.99999997475243e-7},
        {"1E15", 1e15},
        {"+2", 2.0},
        {",5", 0.5},
        {"5.", 5.0},
        {"1e+3", 1000.0},
        {"\t42\t", 42.0},
        {"1e-400", 0.0},
        {"1e400", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"abc", std::nullopt},
        {"1,2,3", std::nullopt},
        {"1.234,5", std::nullopt},
        {"1 000", std::nullopt},
        {"1e", std::nullopt},
        {"e5", std::nullopt},
        {",", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1,5kg", std::nullopt},
    };
    for (const char separator : {',', '.'}) {
        for (const Case& c : cases) {
            EXPECT_EQ(parseReal(c.text, separator), c.expected) << c.text << " " << separator;
        }
        // below the smallest double without a written exponent
        EXPECT_EQ(parseReal("0," + std::string(400, '0') + "1", separator), 0.0);
        EXPECT_EQ(parseReal("1" + std::string(400, '0'), separator), std::nullopt);
    }
}

TEST(NumberText, GeneralTextsOfFloatsReadBackExactly) {
    std::mt19937 random(12345);
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t bits = random();
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) {
            continue;
        }
        for (const char separator : {',', '.'}) {
            const std::string text = formatGeneral(value, separator);
            const std::optional<double> back = parseReal(text, separator);
            ASSERT_TRUE(back) << text;
            EXPECT_EQ(static_cast<float>(*back), value) << text;
        }
    }
}

TEST(NumberText, ParseInt32) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> expected;
    } cases[] = {
        {"0", 0},
        {" 42 ", 42},
        {"+7", 7},
        {"-5", -5},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"5a", std::nullopt},
        {"1 2", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseInt32(c.text), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace velmora
