// The form of a noun after a count.
#include "engine/files/russian_plural.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora {
namespace {

TEST(RussianPlural, FormFollowsTheLastTwoDigits) {
    struct Case {
        std::int64_t count;
        const char* expected;
    } cases[] = {
        {0, "0 кадров"},     {1, "1 кадр"},       {2, "2 кадра"},      {4, "4 кадра"},
        {5, "5 кадров"},     {11, "11 кадров"},   {12, "12 кадров"},   {14, "14 кадров"},
        {21, "21 кадр"},     {22, "22 кадра"},    {25, "25 кадров"},   {101, "101 кадр"},
        {111, "111 кадров"}, {112, "112 кадров"}, {1001, "1001 кадр"}, {-1, "-1 кадр"},
        {-13, "-13 кадров"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(countedNoun(c.count, "кадр", "кадра", "кадров"), c.expected) << c.count;
    }
    // The smallest count must not overflow when its magnitude is taken.
    EXPECT_EQ(russianPlural(std::numeric_limits<std::int64_t>::min(), "a", "b", "c"), "c");
}

}  // namespace
}  // namespace velmora
