// Automatic thresholds against scikit-image's threshold_* functions (and, for the minimum-error
// method, which scikit-image lacks, a direct evaluation of its criterion over the pixels) on the
// repository's micrographs and on a small picture with gaps between its levels. The expected
// values come from tests/data/segmentation/thresholds.py.
#include "engine/segmentation/auto_threshold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/error.h"
#include "engine/picture/bmp_codec.h"
#include "text_picture.h"

namespace velmora::segmentation {
namespace {

struct Expected {
    const char* picture;
    int otsu;
    std::vector<int> multiOtsu2, multiOtsu3, multiOtsu4;
    int triangle;
    int isoData;
    double li;
    int minimumError;
    double mean;
    double percentile10, percentile90, percentile37_5;
};

// Levels and counts of the small picture: gaps between the levels and a long bright tail.
const std::vector<std::pair<int, int>> kSparse = {{3, 5},  {7, 1},  {8, 2},   {60, 4},
                                                  {61, 9}, {62, 6}, {100, 2}, {200, 3}};

const Expected kExpected[] = {
    {"steel_etched_gray8.bmp",
     189,
     {189},
     {153, 211},
     {135, 184, 222},
     221,
     189,
     181.779885390,
     225,
     226.082129167,
     190.0,
     243.0,
     235.0},
    {"steel_etched_rgb24.bmp",
     189,
     {189},
     {153, 211},
     {135, 184, 222},
     221,
     189,
     181.779885390,
     225,
     226.082129167,
     190.0,
     243.0,
     235.0},
    {"ti64_sem_rgb24.bmp",
     122,
     {122},
     {97, 149},
     {81, 114, 164},
     118,
     121,
     111.862131295,
     133,
     99.278327942,
     64.0,
     149.0,
     84.0},
    {"sparse",
     100,
     {100},
     {8, 100},
     {8, 62, 100},
     63,
     43,
     89.730045981,
     8,
     62.468750000,
     3.0,
     100.0,
     60.625},
};

Picture pictureOf(const std::string& name) {
    if (name != "sparse") {
        return readBmpFile(test::micrograph(name)).picture;
    }
    int n = 0;
    for (const auto& [level, count] : kSparse) {
        n += count;
    }
    Picture p(n, 1, PixelFormat::pf8bit);
    int x = 0;
    for (const auto& [level, count] : kSparse) {
        for (int i = 0; i < count; ++i) {
            p.setIndex(x++, 0, level);
        }
    }
    return p;
}

TEST(AutoThreshold, AgreesWithScikitImage) {
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.picture);
        const LevelHistogram h = levelHistogram(pictureOf(e.picture));
        EXPECT_EQ(otsuThreshold(h), e.otsu);
        EXPECT_EQ(multiOtsuThresholds(h, 2), e.multiOtsu2);
        EXPECT_EQ(multiOtsuThresholds(h, 3), e.multiOtsu3);
        EXPECT_EQ(multiOtsuThresholds(h, 4), e.multiOtsu4);
        EXPECT_EQ(triangleThreshold(h), e.triangle);
        EXPECT_EQ(isoDataThreshold(h), e.isoData);
        EXPECT_NEAR(liThreshold(h), e.li, 1e-6);
        EXPECT_EQ(minimumErrorThreshold(h), e.minimumError);
        EXPECT_NEAR(meanThreshold(h), e.mean, 1e-9);
        EXPECT_NEAR(percentileThreshold(h, 10), e.percentile10, 1e-9);
        EXPECT_NEAR(percentileThreshold(h, 90), e.percentile90, 1e-9);
        EXPECT_NEAR(percentileThreshold(h, 37.5), e.percentile37_5, 1e-9);
        // The real-valued thresholds split the levels where their integer part does.
        EXPECT_EQ(autoThreshold(h, ThresholdMethod::Li), static_cast<int>(std::floor(e.li)));
        EXPECT_EQ(autoThreshold(h, ThresholdMethod::Mean), static_cast<int>(std::floor(e.mean)));
    }
}

TEST(AutoThreshold, ColourLevelsAreTheTruncatedChannelMean) {
    // Channel sums 335 and 336: levels 111 and 112, as binarization compares them.
    Picture p(2, 1, PixelFormat::pf32bit);
    p.setPixel32(0, 0, makeRgb(110, 112, 113));
    p.setPixel32(1, 0, makeRgb(112, 112, 112));
    const LevelHistogram h = levelHistogram(p);
    EXPECT_EQ(h[111], 1u);
    EXPECT_EQ(h[112], 1u);
    EXPECT_EQ(otsuThreshold(h), 111);
}

TEST(AutoThreshold, DegenerateHistograms) {
    LevelHistogram single{};
    single[77] = 10;
    for (ThresholdMethod m :
         {ThresholdMethod::Otsu, ThresholdMethod::Triangle, ThresholdMethod::IsoData,
          ThresholdMethod::Li, ThresholdMethod::MinimumError, ThresholdMethod::Mean,
          ThresholdMethod::Percentile}) {
        SCOPED_TRACE(thresholdMethodName(m));
        EXPECT_EQ(autoThreshold(single, m), 77);
    }
    // Two levels: every method puts them in different classes; minimum error has no class with
    // a spread and falls back on Otsu.
    LevelHistogram two{};
    two[10] = 3;
    two[200] = 5;
    for (ThresholdMethod m : {ThresholdMethod::Otsu, ThresholdMethod::IsoData,
                              ThresholdMethod::MinimumError, ThresholdMethod::Li}) {
        SCOPED_TRACE(thresholdMethodName(m));
        const int t = autoThreshold(two, m);
        EXPECT_GE(t, 10);
        EXPECT_LT(t, 200);
    }
    EXPECT_THROW(multiOtsuThresholds(two, 3), Error);
    EXPECT_EQ(multiOtsuThresholds(two, 2), std::vector<int>{10});
    EXPECT_THROW(multiOtsuThresholds(two, 5), Error);
    EXPECT_THROW(otsuThreshold(LevelHistogram{}), Error);
    EXPECT_THROW(percentileThreshold(two, 101), Error);
}

TEST(AutoThreshold, ClassWindows) {
    EXPECT_EQ(windowOfClass(120, false).Left, 0);
    EXPECT_EQ(windowOfClass(120, false).Right, 120);
    EXPECT_EQ(windowOfClass(120, true).Left, 121);
    EXPECT_EQ(windowOfClass(120, true).Right, 255);
    const std::vector<int> t = {50, 150};
    const LevelWindow middle = windowOfClass(t, 1);
    EXPECT_EQ(middle.Left, 51);
    EXPECT_EQ(middle.Right, 150);
    EXPECT_EQ(windowOfClass(t, 2).Left, 151);
    EXPECT_EQ(windowOfClass(t, 2).Right, 255);
    EXPECT_THROW(windowOfClass(t, 3), Error);
    for (const char* name :
         {"otsu", "multiotsu", "triangle", "isodata", "li", "minerror", "mean", "percentile"}) {
        ASSERT_TRUE(thresholdMethodNamed(name)) << name;
        EXPECT_STREQ(thresholdMethodName(*thresholdMethodNamed(name)), name);
    }
    EXPECT_FALSE(thresholdMethodNamed("Otsu"));
}

}  // namespace
}  // namespace velmora::segmentation
