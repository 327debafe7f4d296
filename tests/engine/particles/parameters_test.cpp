// The nine particle parameters: known values of small particles, and bit-for-bit agreement with
// the literal cell-by-cell routines on random pictures.
#include "engine/particles/parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "random_pictures.h"
#include "reference.h"
#include "text_picture.h"

namespace velmora {
namespace {

ParticleLabels labelled(const Picture& original) {
    Picture picture = original;
    ParticleLabels labels;
    LabelParticles(picture, labels);
    return labels;
}

// Whole numbers must come out exactly; values quoted to six decimals to within their rounding.
void expectValue(float actual, double expected, const std::string& what) {
    if (expected == std::floor(expected)) {
        EXPECT_EQ(actual, static_cast<float>(expected)) << what;
    } else {
        EXPECT_NEAR(actual, expected, 1e-6 + 1e-7 * std::fabs(expected)) << what;
    }
}

TEST(ParticleParameters, ValuesOfSmallParticles) {
    struct Case {
        const char* what;
        std::vector<std::string> picture;
        double square, perimeter, length, thickness, formFactor, smoothness, diameter, diameterGOST,
            ellipseAng;
    } cases[] = {
        // clang-format off
        //                                       Square Perimeter Length   Thickness FormFactor Smoothness Diameter DiameterGOST EllipseAng
        {"one pixel",     {"...", ".#.", "..."},  1,    1,        1,        2,        1,        0.079618, 1.128665, 1,        0},
        {"2 x 2 square",  {"##", "##"},           4,    4.8284,   2.828427, 2,        0.707107, 0.464041, 2.257331, 2,        134.977173},
        {"3 x 3 square",  {"###", "###", "###"},  9,    8,        2.828427, 4,        1,        0.566171, 3.385996, 3,        134.977173},
        {"horizontal bar", {"#####"},             5,    5,        4,        2,        0.5,      0.398089, 2.523772, 2.236068, 0},
        {"vertical bar",  {"#", "#", "#", "#", "#"}, 5, 5,        4,        2,        0.5,      0.398089, 2.523772, 2.236068, 90},
        {"3 x 3 ring",    {"###", "#.#", "###"},  8,    9.6568,   2.828427, 1,        0.353553, 0.928083, 3.192348, 2.828427, 134.977173},
        {"plus sign",     {".#.", "###", ".#."},  5,    5.6568,   2,        2.828427, 1,        0.509544, 2.523772, 2.236068, 90},
        // clang-format on
    };
    for (const Case& c : cases) {
        ParticleLabels labels = labelled(test::pictureFromText(c.picture));
        ASSERT_EQ(labels.ParticleCount, 1) << c.what;
        CalcAllParameters(labels);
        const TParticle& p = labels.Particles[1];
        const std::string what = c.what;
        expectValue(p.Square, c.square, what + " Square");
        expectValue(p.Perimeter, c.perimeter, what + " Perimeter");
        expectValue(p.Length, c.length, what + " Length");
        expectValue(p.Thickness, c.thickness, what + " Thickness");
        expectValue(p.FormFactor, c.formFactor, what + " FormFactor");
        expectValue(p.Smoothness, c.smoothness, what + " Smoothness");
        expectValue(p.Diameter, c.diameter, what + " Diameter");
        expectValue(p.DiameterGOST, c.diameterGOST, what + " DiameterGOST");
        expectValue(p.EllipseAng, c.ellipseAng, what + " EllipseAng");
    }
}

TEST(ParticleParameters, StaircaseAndCornerContacts) {
    ParticleLabels stairs = labelled(test::pictureFromText({"##..", ".##.", "..##"}));
    CalcAllParameters(stairs);
    expectValue(stairs.Particles[1].Perimeter, 7.6568, "staircase Perimeter");
    expectValue(stairs.Particles[1].EllipseAng, 153.421478, "staircase EllipseAng");

    ParticleLabels pair = labelled(test::pictureFromText({"#.", ".#"}));
    ASSERT_EQ(pair.ParticleCount, 2);
    CalcAllParameters(pair);
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(pair.Particles[k].Perimeter, 1.0f);
        EXPECT_EQ(pair.Particles[k].Length, 1.0f);
        EXPECT_EQ(pair.Particles[k].Thickness, 2.0f);
        EXPECT_EQ(pair.Particles[k].FormFactor, 1.0f);
    }
}

TEST(ParticleParameters, HorizontalAngleIsPositiveZero) {
    ParticleLabels labels = labelled(test::pictureFromText({"######"}));
    CalcEllipseAng(labels);
    EXPECT_EQ(labels.Particles[1].EllipseAng, 0.0f);
    EXPECT_FALSE(std::signbit(labels.Particles[1].EllipseAng));
}

// The perimeter is summed in single precision, one boundary pixel at a time, and a float stops
// growing by 1 at 2^24. Lines two pixels thick, one pixel apart, joined at the left edge: every
// black pixel is a boundary pixel, some 17.3 million of them, yet the perimeter is 2^24 and the
// diagonal links, under a float's step there, add nothing.
TEST(ParticleParameters, PerimeterIsSummedInSinglePrecision) {
    const int side = 5100;
    Picture comb(side, side, PixelFormat::pf1bit);
    comb.fillBytes(0xFF);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (x == 0 || y % 3 != 2) {
                comb.setIndex(x, y, 0);
            }
        }
    }
    ParticleLabels labels = labelled(comb);
    ASSERT_EQ(labels.ParticleCount, 1);
    ASSERT_GT(labels.Particles[1].Square, 17e6f);
    CalcPerimeter(labels);
    EXPECT_EQ(labels.Particles[1].Perimeter, 16777216.0f);
}

struct Routine {
    const char* name;
    void (*fast)(ParticleLabels&);
    void (*reference)(ParticleLabels&);
};

const Routine kRoutines[] = {
    {"CalcPerimeter", CalcPerimeter, test::referencePerimeter},
    {"CalcSmoothness", CalcSmoothness, test::referenceSmoothness},
    {"CalcLength", CalcLength, test::referenceLength},
    {"CalcThickness", CalcThickness, test::referenceThickness},
    {"CalcFormFactor", CalcFormFactor, test::referenceFormFactor},
    {"CalcDiameter", CalcDiameter, test::referenceDiameter},
    {"CalcDiameterGOST", CalcDiameterGOST, test::referenceDiameterGOST},
    {"CalcEllipseAng", CalcEllipseAng, test::referenceEllipseAng},
    {"CalcAllParameters", CalcAllParameters, test::referenceAllParameters},
};

// Floats compared as bit patterns: -0 differs from 0, and no tolerance hides a rounding step.
bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string differences(const BigVector<TParticle>& actual, const BigVector<TParticle>& expected) {
    static const char* const names[] = {"Square",    "Perimeter",    "Length",
                                        "Thickness", "FormFactor",   "Smoothness",
                                        "Diameter",  "DiameterGOST", "EllipseAng"};
    std::string text;
    int shown = 0;
    for (std::size_t k = 1; k < expected.size() && shown < 5; ++k) {
        const float* a = &actual[k].Square;
        const float* e = &expected[k].Square;
        for (int f = 0; f < 9; ++f) {
            if (!sameBits(a[f], e[f])) {
                text += " particle " + std::to_string(k) + " " + names[f] + " " +
                        std::to_string(a[f]) + " instead of " + std::to_string(e[f]) + ";";
                ++shown;
            }
        }
    }
    return text;
}

// Every routine against its literal version on the same labelling, starting from the same
// records; then again, to show a second run changes nothing, the map included.
void expectSameAsLiteral(const Picture& picture, const std::string& what) {
    const ParticleLabels start = labelled(picture);
    for (const Routine& routine : kRoutines) {
        ParticleLabels expected = start;
        routine.reference(expected);
        ASSERT_TRUE(expected.LabelMap.cells == start.LabelMap.cells)
            << "reference " << routine.name;
        ParticleLabels actual = start;
        routine.fast(actual);
        EXPECT_EQ(differences(actual.Particles, expected.Particles), "")
            << what << ", " << routine.name;
        EXPECT_TRUE(actual.LabelMap.cells == start.LabelMap.cells)
            << what << ", " << routine.name << " changed the map";
        const BigVector<TParticle> once = actual.Particles;
        routine.fast(actual);
        EXPECT_EQ(differences(actual.Particles, once), "")
            << what << ", " << routine.name << " run twice";
        EXPECT_TRUE(actual.LabelMap.cells == start.LabelMap.cells)
            << what << ", " << routine.name << " run twice changed the map";
    }
}

TEST(ParticleParameters, SameAsLiteralRoutinesOnRandomNoise) {
    const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {17, 13}, {48, 40}, {90, 70}};
    const double densities[] = {0.15, 0.45, 0.6, 0.75, 0.95};
    std::uint32_t seed = 100;
    for (const auto& size : sizes) {
        for (double density : densities) {
            expectSameAsLiteral(test::noisePicture(size[0], size[1], density, seed++),
                                "noise " + std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                                    " density " + std::to_string(density));
        }
    }
}

TEST(ParticleParameters, SameAsLiteralRoutinesOnLargeParticles) {
    for (std::uint32_t s = 1; s <= 4; ++s) {
        expectSameAsLiteral(test::blobPicture(160, 120, 25, 40, s),
                            "blobs seed " + std::to_string(s));
        expectSameAsLiteral(test::thinShapesPicture(150, 110, 12, s),
                            "thin shapes seed " + std::to_string(s));
    }
}

// Far from the box centre neighbouring cells round to the same single-precision distance, so the
// farthest pixel is the first of several equally far ones, not simply the end of a run. Bars
// some 17,000 rows from their centres (where a float's step is 1/512), with gaps in their end
// rows and an arm that puts the box's centre column inside the bar, make such ties common.
TEST(ParticleParameters, SameAsLiteralRoutinesWhenFarDistancesTie) {
    {
        // Drawn to order: 17,000 rows above and below the centre (7, 17000), the top row reaches
        // 7 columns left of it, the bottom row's second run 8 columns right, which rounds to the
        // same distance: the top-left pixel stays the farthest.
        Picture bar(16, 34001, PixelFormat::pf1bit);
        bar.fillBytes(0xFF);
        for (int y = 0; y < bar.height(); ++y) {
            bar.setIndex(7, y, 0);
        }
        for (int x = 0; x < 16; ++x) {
            bar.setIndex(x, 34000, x == 7 ? 1 : 0);
            bar.setIndex(x, 33999, 0);
            if (x < 8) {
                bar.setIndex(x, 0, 0);
            }
        }
        expectSameAsLiteral(bar, "bar with equally far ends");
    }
    std::mt19937 random(5);
    auto uniform = [&random](int from, int to) {
        return std::uniform_int_distribution<int>(from, to)(random);
    };
    const int bandWidth = 33;
    for (int picture = 0; picture < 4; ++picture) {
        const int height = 34001 + picture * 777;
        const int gaps = picture % 2 == 0 ? 1 : 6;  // in 20 cells of the end rows
        Picture tall(2 * bandWidth, height, PixelFormat::pf1bit);
        tall.fillBytes(0xFF);
        for (int band = 0; band < 2; ++band) {
            const int x0 = band * bandWidth;
            const int width = uniform(1, 20);
            const int a = x0 + uniform(1, bandWidth - 2 - width);
            const int b = a + width - 1;
            const int top = uniform(0, 2);
            const int bottom = height - 1 - uniform(0, 2);
            for (int y = top; y <= bottom; ++y) {
                const bool end = y == top || y == bottom;
                for (int x = a; x <= b; ++x) {
                    if (!end || x == a || uniform(0, 19) >= gaps) {
                        tall.setIndex(x, y, 0);
                    }
                }
            }
            const int arm = height / 2 + uniform(-50, 50);
            const int from = std::max(x0, a - uniform(0, 6));
            const int to = std::min(x0 + bandWidth - 2, b + uniform(0, 6));
            for (int x = from; x <= to; ++x) {
                tall.setIndex(x, arm, 0);
            }
        }
        expectSameAsLiteral(tall, "tall picture " + std::to_string(picture));
    }
}

}  // namespace
}  // namespace velmora
