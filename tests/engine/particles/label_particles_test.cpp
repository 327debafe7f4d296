// Particle labelling: numbering, connectivity, areas and the map, on drawn pictures and against a
// literal labelling by region fills on random ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/memory_budget.h"
#include "engine/particles/labels.h"
#include "random_pictures.h"
#include "reference.h"
#include "text_picture.h"

namespace velmora {
namespace {

// The picture part of the map as text: '.' for 0, then '1'..'9', 'a'..'z' for 1 to 35.
std::vector<std::string> labelText(const TLabelMap& map) {
    std::vector<std::string> rows;
    for (int r = 2; r < map.rowCount - 2; ++r) {
        std::string row;
        for (int c = 2; c < map.colCount - 2; ++c) {
            const int v = map.at(r, c);
            row += v == 0   ? '.'
                   : v < 10 ? static_cast<char>('0' + v)
                            : static_cast<char>('a' + v - 10);
        }
        rows.push_back(row);
    }
    return rows;
}

bool marginIsClear(const TLabelMap& map) {
    for (int r = 0; r < map.rowCount; ++r) {
        for (int c = 0; c < map.colCount; ++c) {
            const bool margin = r < 2 || c < 2 || r >= map.rowCount - 2 || c >= map.colCount - 2;
            if (margin && map.at(r, c) != 0) {
                return false;
            }
        }
    }
    return true;
}

ParticleLabels label(Picture& picture) {
    ParticleLabels labels;
    LabelParticles(picture, labels);
    return labels;
}

TEST(LabelParticles, NumbersParticlesInRasterOrderOfTheirFirstPixel) {
    struct Case {
        const char* what;
        std::vector<std::string> picture;
        std::vector<std::string> labels;
        std::vector<float> areas;
    } cases[] = {
        {"all white", {"....", "...."}, {"....", "...."}, {}},
        {"all black", {"###", "###"}, {"111", "111"}, {6}},
        {"corner contacts stay apart", {"#.", ".#"}, {"1.", ".2"}, {1, 1}},
        {"higher first pixel first, whatever the size",
         {"....#", ".....", "###..", "###..", "###.."},
         {"....1", ".....", "222..", "222..", "222.."},
         {1, 9}},
        {"same top row: left to right by first pixel",
         {"..#.#", "#.#..", "#.###", "#####"},
         {"..1.2", "1.1..", "1.111", "11111"},
         {12, 1}},
        {"arms joined late keep the first arm's number",
         {"#.#.#", "#.#.#", "#...#", "#####"},
         {"1.2.1", "1.2.1", "1...1", "11111"},
         {11, 2}},
        {"a ring: the hole is background", {"###", "#.#", "###"}, {"111", "1.1", "111"}, {8}},
        {"touching every border",
         {"#####", "#...#", "#.#.#", "#...#", "#####"},
         {"11111", "1...1", "1.2.1", "1...1", "11111"},
         {16, 1}},
        {"the bottom-right pixel", {"...", "...", "..#"}, {"...", "...", "..1"}, {1}},
    };
    for (const Case& c : cases) {
        Picture picture = test::pictureFromText(c.picture);
        const ParticleLabels labels = label(picture);
        EXPECT_EQ(labelText(labels.LabelMap), c.labels) << c.what;
        ASSERT_EQ(labels.ParticleCount, static_cast<int>(c.areas.size())) << c.what;
        ASSERT_EQ(labels.Particles.size(), c.areas.size() + 1) << c.what;
        for (std::size_t k = 0; k < c.areas.size(); ++k) {
            EXPECT_EQ(labels.Particles[k + 1].Square, c.areas[k])
                << c.what << " particle " << k + 1;
        }
        EXPECT_TRUE(marginIsClear(labels.LabelMap)) << c.what;
        EXPECT_TRUE(labels.LabelsValid);
    }
}

TEST(LabelParticles, MapHasTheTwoCellMargin) {
    Picture picture = test::pictureFromText({"#..", "..#"});
    const ParticleLabels labels = label(picture);
    EXPECT_EQ(labels.LabelMap.rowCount, 6);
    EXPECT_EQ(labels.LabelMap.colCount, 7);
    EXPECT_EQ(labels.LabelMap.at(2, 2), 1);
    EXPECT_EQ(labels.LabelMap.at(3, 4), 2);
}

TEST(LabelParticles, ParticlesAreExactlyBlackPixelsAndThePictureEndsBinary) {
    // Black is the colour word 0: through the palette (reserved byte ignored) for indexed
    // pictures, the stored word itself for 32-bit ones. Afterwards the picture is black and white
    // by its grey levels, as a monochrome conversion leaves it.
    Picture reversed = test::pictureFromText({"#.", ".#"});
    reversed.setPalette({kWhite, 0x7F000000});
    Picture grey(3, 1, PixelFormat::pf8bit);
    grey.setIndex(0, 0, 0);
    grey.setIndex(1, 0, 1);
    grey.setIndex(2, 0, 200);
    Picture wide(4, 1, PixelFormat::pf32bit);
    wide.setPixel32(0, 0, 0);
    wide.setPixel32(1, 0, 0x01000000);  // reserved byte set: not black
    wide.setPixel32(2, 0, makeRgb(0, 0, 1));
    wide.setPixel32(3, 0, kWhite);
    Picture allBlackPalette = test::pictureFromText({"#.", ".."});
    allBlackPalette.setPalette({kBlack, kBlack});
    struct Case {
        const char* what;
        Picture picture;
        std::vector<std::string> labels;
        std::vector<std::string> after;
    } cases[] = {
        {"pf1bit, palette white then black", reversed, {".1", "2."}, {".#", "#."}},
        {"pf8bit grey ramp", grey, {"1.."}, {"##."}},
        {"pf32bit", wide, {"1..."}, {"###."}},
        {"pf1bit, both entries black", allBlackPalette, {"11", "11"}, {"##", "##"}},
    };
    for (Case& c : cases) {
        const ParticleLabels labels = label(c.picture);
        EXPECT_EQ(labelText(labels.LabelMap), c.labels) << c.what;
        EXPECT_EQ(c.picture.format(), PixelFormat::pf1bit) << c.what;
        EXPECT_EQ(c.picture.palette(), (std::vector<Rgb>{kBlack, kWhite})) << c.what;
        EXPECT_EQ(test::textFromPicture(c.picture), c.after) << c.what;
    }
}

TEST(LabelParticles, ReplacesTheLabellingBefore) {
    Picture first = test::pictureFromText({"#.#.#"});
    Picture second = test::pictureFromText({"##", ".."});
    ParticleLabels labels;
    LabelParticles(first, labels);
    ASSERT_EQ(labels.ParticleCount, 3);
    LabelParticles(second, labels);
    EXPECT_EQ(labels.ParticleCount, 1);
    EXPECT_EQ(labels.Particles.size(), 2u);
    EXPECT_EQ(labelText(labels.LabelMap), (std::vector<std::string>{"11", ".."}));
}

TEST(LabelParticles, EmptyPictureHasNoParticles) {
    Picture picture(0, 0, PixelFormat::pf1bit);
    const ParticleLabels labels = label(picture);
    EXPECT_EQ(labels.ParticleCount, 0);
    EXPECT_EQ(labels.Particles.size(), 1u);
    EXPECT_EQ(labels.LabelMap.rowCount, 4);
    EXPECT_TRUE(labels.LabelsValid);
}

void expectSameAsFills(const Picture& original, const std::string& what) {
    const ParticleLabels expected = test::referenceLabelling(original);
    Picture picture = original;
    const ParticleLabels actual = label(picture);
    ASSERT_EQ(actual.ParticleCount, expected.ParticleCount) << what;
    ASSERT_EQ(actual.Particles.size(), expected.Particles.size()) << what;
    for (int k = 1; k <= expected.ParticleCount; ++k) {
        ASSERT_EQ(actual.Particles[k].Square, expected.Particles[k].Square) << what << " k=" << k;
    }
    ASSERT_EQ(actual.LabelMap.rowCount, expected.LabelMap.rowCount) << what;
    ASSERT_EQ(actual.LabelMap.colCount, expected.LabelMap.colCount) << what;
    const auto& a = actual.LabelMap.cells;
    const auto& e = expected.LabelMap.cells;
    const auto mismatch = std::mismatch(a.begin(), a.end(), e.begin());
    EXPECT_TRUE(mismatch.first == a.end())
        << what << ": first difference at cell " << (mismatch.first - a.begin()) << ", "
        << *mismatch.first << " instead of " << *mismatch.second;
    if (original.format() == PixelFormat::pf1bit) {
        EXPECT_EQ(picture, original) << what << ": a binary picture stays as it was";
    }
}

TEST(LabelParticles, SameAsRegionFillsOnRandomPictures) {
    // The last size gives some pictures more than 65,536 runs, past a block of stored labels.
    const int sizes[][2] = {{1, 1},   {1, 23},   {23, 1},   {63, 5},    {64, 9},
                            {65, 40}, {128, 31}, {130, 77}, {200, 150}, {601, 500}};
    const double densities[] = {0.1, 0.4, 0.55, 0.62, 0.9};
    std::uint32_t seed = 1;
    for (const auto& size : sizes) {
        for (double density : densities) {
            expectSameAsFills(test::noisePicture(size[0], size[1], density, seed++),
                              "noise " + std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                                  " density " + std::to_string(density));
        }
    }
    for (std::uint32_t s = 1; s <= 6; ++s) {
        expectSameAsFills(test::blobPicture(300, 220, 60, 45, s),
                          "blobs seed " + std::to_string(s));
    }
}

TEST(LabelParticles, SameAsRegionFillsOnRandomIndexedAndWidePictures) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> pick(0, 3);
    Picture indexed(77, 41, PixelFormat::pf8bit);
    std::vector<Rgb> palette(200, kWhite);  // indices 200..255 lie past the palette: black
    palette[0] = kBlack;
    palette[5] = 0xFF000000;  // black, reserved byte aside
    palette[9] = makeRgb(0, 0, 1);
    indexed.setPalette(palette);
    const int indices[] = {0, 5, 9, 17};
    Picture wide(77, 41, PixelFormat::pf32bit);
    const std::uint32_t words[] = {0, 0x01000000, kWhite, 0x00000100};
    for (int y = 0; y < 41; ++y) {
        for (int x = 0; x < 77; ++x) {
            indexed.setIndex(x, y, byte(random) < 30 ? 230 : indices[pick(random)]);
            wide.setPixel32(x, y, words[pick(random)]);
        }
    }
    expectSameAsFills(indexed, "pf8bit");
    expectSameAsFills(wide, "pf32bit");
}

// The map takes four bytes a pixel, 32 times a packed 1-bit picture: it is weighed against the
// memory budget before labelling starts, and a refusal leaves no labelling behind.
TEST(LabelParticles, AMapPastTheMemoryBudgetIsRefusedBeforeLabelling) {
    Picture picture(4000, 4000, PixelFormat::pf1bit);  // all black: one particle
    const Picture original = picture;
    ParticleLabels labels;
    Picture dot = test::pictureFromText({"#"});
    LabelParticles(dot, labels);
    setMemoryBudget(std::uint64_t{32} << 20);
    try {
        LabelParticles(picture, labels);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Разметка частиц рисунка 4000 x 4000: нужно 62 МБ памяти, а программе "
                  "отведено 32 МБ.");
    }
    EXPECT_FALSE(labels.LabelsValid);
    EXPECT_EQ(labels.ParticleCount, 0);
    EXPECT_EQ(picture, original);
    setMemoryBudget(std::uint64_t{128} << 20);
    LabelParticles(picture, labels);
    setMemoryBudget(0);
    EXPECT_EQ(labels.ParticleCount, 1);
    EXPECT_EQ(labels.Particles[1].Square, 16e6f);
}

}  // namespace
}  // namespace velmora
