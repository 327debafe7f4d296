// Particle filtration and the removal of one particle: bounds, calibration, the label map after a
// removal, and the fast routine against a step-by-step transcription on random pictures.
#include "engine/processing/filtration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/error.h"
#include "literal_routines.h"
#include "engine/particles/parameters.h"
#include "engine/picture/convert.h"
#include "text_picture.h"

namespace velmora {
namespace {

// Horizontal bars of the given lengths, one per row with a white row between them, so bar i is
// particle i + 1 and its area is its length.
std::vector<std::string> barRows(const std::vector<int>& lengths, const std::vector<bool>& kept) {
    const int width = *std::max_element(lengths.begin(), lengths.end());
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        std::string row(static_cast<std::size_t>(width), '.');
        if (kept[i]) {
            std::fill_n(row.begin(), lengths[i], '#');
        }
        rows.push_back(row);
        rows.push_back(std::string(static_cast<std::size_t>(width), '.'));
    }
    return rows;
}

TEST(Filtration, AreaBoundsAreOpenAndCompareCalibratedValuesInDoublePrecision) {
    const std::vector<int> lengths = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 30, 31};
    struct Case {
        float k;
        float from;
        float to;
        int largestRemoved;  // bars up to this length go, longer ones stay
        int smallestRemoved = 1;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 10.0f, 9},  // 10 pixels equal To and stay
        {1.0f, 5.0f, 11.0f, 10, 6},
        {0.5f, 0.0f, 3.0f, 11},  // 11 × 0.25 = 2.75 < 3; 12 × 0.25 = 3 stays
        // 30 × 0.1f² is 0.300000009 in double but rounds to 0.3f in single precision, which would
        // keep the 30-pixel bar.
        {0.1f, 0.0f, 0.3f, 30},
    };
    for (const Case& c : cases) {
        std::vector<bool> all(lengths.size(), true);
        std::vector<bool> kept(lengths.size());
        int expectedRemoved = 0;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            kept[i] = lengths[i] < c.smallestRemoved || lengths[i] > c.largestRemoved;
            expectedRemoved += kept[i] ? 0 : 1;
        }
        Picture picture = test::pictureFromText(barRows(lengths, all));
        ParticleLabels labels;
        const int removed = Filtration(picture, labels, kFiltrationSquare, c.from, c.to, c.k);
        SCOPED_TRACE("k " + std::to_string(c.k) + ", " + std::to_string(c.from) + " .. " +
                     std::to_string(c.to));
        EXPECT_EQ(removed, expectedRemoved);
        EXPECT_EQ(test::textFromPicture(picture), barRows(lengths, kept));
        EXPECT_EQ(picture.format(), PixelFormat::pf1bit);
        // The records of the removed bars are still there, so the labelling no longer describes
        // the picture.
        EXPECT_FALSE(labels.LabelsValid);
    }
}

TEST(Filtration, InclinationRemovesVerticalBarsAndKeepsHorizontalOnes) {
    Picture picture = test::pictureFromText({
        "#....###",
        "#.......",
        "#..#....",
        "...#.##.",
        "...#....",
        "........",
        "######..",
    });
    ParticleLabels labels;
    EXPECT_EQ(Filtration(picture, labels, kFiltrationEllipseAng, 80, 100, 0.25f), 2);
    EXPECT_EQ(test::textFromPicture(picture), (std::vector<std::string>{
                                                  ".....###",
                                                  "........",
                                                  "........",
                                                  ".....##.",
                                                  "........",
                                                  "........",
                                                  "######..",
                                              }));
}

TEST(Filtration, SuccessiveFiltersRemoveTheUnionOfTheirSelections) {
    Picture picture = test::pictureFromText({
        "##....#######",
        "##...........",
        ".............",
        "#.....###....",
        "......###....",
        "......###....",
    });
    ParticleLabels labels;
    // Area below 5: the 2 x 2 square and the single pixel.
    EXPECT_EQ(Filtration(picture, labels, kFiltrationSquare, 0, 5, 1), 2);
    // The second filter labels the filtered picture afresh: perimeter 7 is the bar's; the
    // 3 x 3 square has 8.
    EXPECT_EQ(Filtration(picture, labels, kFiltrationPerimeter, 6.5f, 7.5f, 1), 1);
    EXPECT_EQ(labels.ParticleCount, 2);
    EXPECT_EQ(test::textFromPicture(picture), (std::vector<std::string>{
                                                  ".............",
                                                  ".............",
                                                  ".............",
                                                  "......###....",
                                                  "......###....",
                                                  "......###....",
                                              }));
}

TEST(Filtration, BoundsThatSelectNothingLeaveEverythingAlone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, float> bounds[] = {{3, 3}, {5, 3}, {-1, 10}, {nan, 10}, {0, nan}};
    // An 8-bit picture shows that not even the labelling's conversion to one bit took place.
    const Picture original = test::pictureFromText({"#..", "..#"}, PixelFormat::pf8bit);
    for (const auto& [from, to] : bounds) {
        Picture picture = original;
        ParticleLabels labels;
        EXPECT_EQ(Filtration(picture, labels, kFiltrationSquare, from, to, 1), 0);
        EXPECT_EQ(picture, original) << from << " .. " << to;
        EXPECT_FALSE(labels.LabelsValid);
        EXPECT_TRUE(labels.LabelMap.empty());
    }
}

TEST(Filtration, UnknownTypeIsAnErrorAndChangesNothing) {
    const Picture original = test::pictureFromText({"#..", "..#"});
    for (const int type : {0, 10, -1}) {
        Picture picture = original;
        ParticleLabels labels;
        EXPECT_THROW(Filtration(picture, labels, type, 0, 10, 1), Error) << type;
        EXPECT_EQ(picture, original);
    }
}

// A crop along one row leaves an empty binary document, which can still be filtered.
TEST(Filtration, EmptyPictureHasNothingToRemove) {
    for (int type = 1; type <= 9; ++type) {
        Picture picture(0, 0, PixelFormat::pf1bit);
        ParticleLabels labels;
        EXPECT_EQ(Filtration(picture, labels, type, 0, 100, 1), 0) << type;
        EXPECT_TRUE(picture.isEmpty());
        EXPECT_EQ(labels.ParticleCount, 0);
    }
}

TEST(RemoveParticle, ClearsOnlyThatParticleAndKeepsTheLabellingUsable) {
    Picture picture = test::pictureFromText({
        "##..#",
        "#...#",
        "..#..",
    });
    ParticleLabels labels;
    LabelParticles(picture, labels);
    ASSERT_EQ(labels.ParticleCount, 3);
    const TLabelMap before = labels.LabelMap;
    const Picture wide = toPf32bit(picture);

    RemoveParticle(picture, labels, 2);
    for (int r = 0; r < before.rowCount; ++r) {
        for (int c = 0; c < before.colCount; ++c) {
            EXPECT_EQ(labels.LabelMap.at(r, c), before.at(r, c) == 2 ? 0 : before.at(r, c))
                << r << ", " << c;
        }
    }
    EXPECT_TRUE(labels.LabelsValid);
    const std::vector<std::string> expected = {"##...", "#....", "..#.."};
    EXPECT_EQ(test::textFromPicture(picture), expected);
    EXPECT_EQ(picture.format(), PixelFormat::pf1bit);

    // Gone already, not a particle number, or a stale labelling: nothing more happens.
    const Picture after = picture;
    const TLabelMap mapAfter = labels.LabelMap;
    for (const int k : {2, 0, 4, -1}) {
        RemoveParticle(picture, labels, k);
        EXPECT_EQ(picture, after) << k;
        EXPECT_EQ(labels.LabelMap.cells, mapAfter.cells) << k;
    }
    labels.LabelsValid = false;
    RemoveParticle(picture, labels, 1);
    EXPECT_EQ(picture, after);
    EXPECT_EQ(labels.LabelMap.cells, mapAfter.cells);

    // The same removal on the picture held in 32 bits ends in the same binary picture.
    Picture labelled = wide;
    ParticleLabels again;
    LabelParticles(labelled, again);
    Picture colour = wide;
    RemoveParticle(colour, again, 2);
    EXPECT_EQ(colour.format(), PixelFormat::pf1bit);
    EXPECT_EQ(test::textFromPicture(colour), expected);
}

TEST(RemoveParticle, LabelMapOfAnotherPictureIsAnError) {
    Picture small = test::pictureFromText({"#.", ".#"});
    ParticleLabels labels;
    LabelParticles(small, labels);
    Picture other = test::pictureFromText({"#..", "..#"});
    EXPECT_THROW(RemoveParticle(other, labels, 1), Error);
}

// ---- The fast filtration against the literal one ----------------------------------------------

void runRoutine(int type, ParticleLabels& labels) {
    switch (type) {
        case 2:
            CalcPerimeter(labels);
            break;
        case 3:
            CalcLength(labels);
            break;
        case 4:
            CalcThickness(labels);
            break;
        case 5:
            CalcSmoothness(labels);
            break;
        case 6:
            CalcFormFactor(labels);
            break;
        case 7:
            CalcDiameter(labels);
            break;
        case 8:
            CalcDiameterGOST(labels);
            break;
        case 9:
            CalcEllipseAng(labels);
            break;
        default:
            break;
    }
}

double shownValue(const TParticle& p, int type, float xValue) {
    const double k = xValue;
    const double values[] = {0,
                             p.Square * k * k,
                             p.Perimeter * k,
                             p.Length * k,
                             p.Thickness * k,
                             p.Smoothness,
                             p.FormFactor,
                             p.Diameter * k,
                             p.DiameterGOST * k,
                             p.EllipseAng};
    return values[type];
}

// Every label cell of k becomes 0, the last in raster order giving the seed; over a 32-bit copy
// the black region of the seed becomes white; then back to one bit.
void literalRemoveParticle(Picture& picture, ParticleLabels& labels, int k) {
    if (!labels.LabelsValid) {
        return;
    }
    TLabelMap& map = labels.LabelMap;
    int row = -1;
    int col = -1;
    for (int r = 0; r < map.rowCount; ++r) {
        for (int c = 0; c < map.colCount; ++c) {
            if (map.at(r, c) == k) {
                map.at(r, c) = 0;
                row = r;
                col = c;
            }
        }
    }
    Picture wide = toPf32bit(picture);
    if (row >= 0 && wide.pixel32(col - 2, row - 2) == 0) {
        std::vector<std::pair<int, int>> stack = {{col - 2, row - 2}};
        wide.setPixel32(col - 2, row - 2, kWhite);
        while (!stack.empty()) {
            const auto [x, y] = stack.back();
            stack.pop_back();
            const std::pair<int, int> next[] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
            for (const auto& [nx, ny] : next) {
                if (nx >= 0 && ny >= 0 && nx < wide.width() && ny < wide.height() &&
                    wide.pixel32(nx, ny) == 0) {
                    wide.setPixel32(nx, ny, kWhite);
                    stack.emplace_back(nx, ny);
                }
            }
        }
    }
    picture = toPf1bit(wide);
}

int literalFiltration(Picture& picture, ParticleLabels& labels, int type, float from, float to,
                      float xValue) {
    LabelParticles(picture, labels);
    runRoutine(type, labels);
    int removed = 0;
    for (int k = 1; k <= labels.ParticleCount; ++k) {
        const double v = shownValue(labels.Particles[k], type, xValue);
        if (from < v && v < to) {
            literalRemoveParticle(picture, labels, k);
            ++removed;
        }
    }
    return removed;
}

TEST(Filtration, MatchesTheParticleByParticleRemovalOnRandomPictures) {
    std::mt19937 random(20240611);
    std::vector<Picture> pictures = {
        test::randomBinary(random, 70, 40, 45),
        test::randomBinary(random, 130, 23, 60),
        test::randomBinary(random, 64, 64, 55),
        // Dark grey is not particle to the labelling but turns black with it, so the regions
        // filled can reach past the particles: still the same result.
        test::randomPicture(random, 67, 31, {kBlack, kWhite, makeRgb(40, 40, 40)}, {45, 45, 10}),
    };
    for (std::size_t n = 0; n < pictures.size(); ++n) {
        for (int type = 1; type <= 9; ++type) {
            for (const float xValue : {1.0f, 0.290947f}) {
                // Bounds taken from the particles' own values, so some equal a bound exactly.
                Picture probe = pictures[n];
                ParticleLabels probeLabels;
                LabelParticles(probe, probeLabels);
                runRoutine(type, probeLabels);
                std::vector<float> values;
                for (int k = 1; k <= probeLabels.ParticleCount; ++k) {
                    values.push_back(
                        static_cast<float>(shownValue(probeLabels.Particles[k], type, xValue)));
                }
                std::sort(values.begin(), values.end());
                values.erase(std::unique(values.begin(), values.end()), values.end());
                ASSERT_GE(values.size(), 3u);
                // Two particle values as bounds, with at least one value strictly between them.
                const std::size_t distinct = values.size();
                const auto interval = [&](std::size_t lo, std::size_t hi) {
                    hi = std::min(distinct - 1, std::max(hi, lo + 2));
                    lo = std::min(lo, hi - 2);
                    return std::pair<float, float>(values[lo], values[hi]);
                };
                const std::pair<float, float> bounds[] = {interval(0, distinct / 2),
                                                          interval(distinct / 4, distinct * 3 / 4)};
                for (const auto& [from, to] : bounds) {
                    SCOPED_TRACE("picture " + std::to_string(n) + ", type " + std::to_string(type) +
                                 ", k " + std::to_string(xValue) + ", " + std::to_string(from) +
                                 " .. " + std::to_string(to));
                    Picture fast = pictures[n];
                    ParticleLabels fastLabels;
                    Picture slow = pictures[n];
                    ParticleLabels slowLabels;
                    const int fastRemoved = Filtration(fast, fastLabels, type, from, to, xValue);
                    const int slowRemoved =
                        literalFiltration(slow, slowLabels, type, from, to, xValue);
                    EXPECT_GT(slowRemoved, 0);  // the comparison must see removals
                    EXPECT_EQ(fastRemoved, slowRemoved);
                    EXPECT_EQ(fast, slow);
                    EXPECT_EQ(fastLabels.ParticleCount, slowLabels.ParticleCount);
                    EXPECT_EQ(fastLabels.LabelMap.cells, slowLabels.LabelMap.cells);
                }
            }
        }
    }
}

}  // namespace
}  // namespace velmora
