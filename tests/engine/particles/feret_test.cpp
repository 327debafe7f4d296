// Caliper diameters and convex hull: drawn shapes whose diameters are known, a non-square pixel,
// and the grains of a real micrograph against an independent computation.
#include "engine/particles/feret.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/formats/image_file.h"
#include "text_picture.h"

namespace velmora {
namespace {

ParticleLabels labelled(Picture picture) {
    ParticleLabels labels;
    LabelParticles(picture, labels);
    return labels;
}

// Pixels whose centres lie inside the shape.
template <typename Inside>
Picture drawn(int width, int height, Inside inside) {
    Picture picture(width, height, PixelFormat::pf1bit);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.setIndex(x, y, inside(x + 0.5, y + 0.5) ? 0 : 1);
        }
    }
    return picture;
}

// A rectangle `length` x `width` centred in the picture, its long side turned `degrees`
// counter-clockwise from the horizontal (rows run downwards).
Picture rectangle(double length, double width, double degrees) {
    const int side = 100;
    const double a = degrees * std::numbers::pi / 180;
    return drawn(side, side, [&](double x, double y) {
        const double dx = x - side / 2.0;
        const double dy = -(y - side / 2.0);
        const double along = dx * std::cos(a) + dy * std::sin(a);
        const double across = -dx * std::sin(a) + dy * std::cos(a);
        return std::abs(along) <= length / 2 && std::abs(across) <= width / 2;
    });
}

double angleGap(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 180.0);
    return std::min(d, 180.0 - d);
}

// The drawn pixels are those whose centres lie inside the shape, so they stick out of a side by
// up to half a pixel square, and the hull of their corners measures that: a caliper diameter in
// direction a may read up to |cos a| + |sin a| (at most √2) over the drawn shape's, and each end of
// the largest one may move sideways by up to √2/2, turning it by up to 2·atan(√2 / length).
// (The top row of a disc of diameter 40 is a flat run of 10 pixels, so the hull's largest
// diameter is the hypotenuse of 40 and 10, 41.23.)
TEST(Feret, DrawnShapes) {
    {
        const ParticleLabels labels = labelled(
            drawn(60, 60, [](double x, double y) { return std::hypot(x - 30, y - 30) <= 20; }));
        ASSERT_EQ(labels.ParticleCount, 1);
        const TFeret f = CalcFeret(labels, 1, 1)[1];
        EXPECT_GE(f.FeretMax, 40 - 1);
        EXPECT_LE(f.FeretMax, 40 + std::sqrt(2.0));
        EXPECT_GE(f.FeretMin, 40 - 1);
        EXPECT_LE(f.FeretMin, 40 + std::sqrt(2.0));
        EXPECT_GT(f.Convexity, 0.95);
        EXPECT_LE(f.Convexity, 1.0);
    }
    // A 60 x 20 rectangle: the largest diameter is its diagonal, whose direction lies 18.43°
    // either side of the long side (both diagonals are equally long, the pixels pick one).
    const double diagonal = std::hypot(60.0, 20.0);
    const double diagonalAngle = std::atan(20.0 / 60.0) * 180 / std::numbers::pi;
    const double angleTolerance = 2 * std::atan(std::sqrt(2.0) / diagonal) * 180 / std::numbers::pi;
    for (double degrees : {0.0, 30.0, 45.0}) {
        const ParticleLabels labels = labelled(rectangle(60, 20, degrees));
        ASSERT_EQ(labels.ParticleCount, 1) << degrees;
        const TFeret f = CalcFeret(labels, 1, 1)[1];
        const double a = degrees * std::numbers::pi / 180;
        const double stickOut = std::abs(std::cos(a)) + std::abs(std::sin(a));
        EXPECT_GE(f.FeretMax, diagonal - 1) << degrees;
        EXPECT_LE(f.FeretMax, diagonal + std::sqrt(2.0)) << degrees;
        EXPECT_GE(f.FeretMin, 20 - 1) << degrees;
        EXPECT_LE(f.FeretMin, 20 + stickOut) << degrees;
        EXPECT_LE(std::min(angleGap(f.FeretAngle, degrees + diagonalAngle),
                           angleGap(f.FeretAngle, degrees - diagonalAngle)),
                  angleTolerance)
            << degrees << ": " << f.FeretAngle;
        EXPECT_GE(f.FeretAngle, 0);
        EXPECT_LT(f.FeretAngle, 180);
        EXPECT_NEAR(f.HullArea, 60 * 20, (60 + 20) * stickOut) << degrees;
    }
}

TEST(Feret, SmallParticlesExactOnPixelCorners) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        double max, min, angle, hull, convexity;
        bool mirrored;  // two diagonals of equal length: the angle or its mirror image
    } cases[] = {
        // clang-format off
        // The square pixel itself: its diagonal is the largest diameter.
        {"one pixel", {"...", ".#.", "..."}, std::sqrt(2.0),  1, 45,           1, 1, true},
        {"bar",       {"###"},               std::sqrt(10.0), 1, 18.43494882,  3, 1, true},
        {"column",    {"#", "#", "#", "#"},  std::sqrt(17.0), 1, 75.96375653,  4, 1, true},
        // An L: the hull adds the triangle over the inner corner; the narrowest strip lies
        // along that slanted edge.
        {"L",         {"#..", "#..", "###"}, std::sqrt(18.0), 2 * std::sqrt(2.0), 135, 7, 5 / 7.0, false},
        // clang-format on
    };
    for (const Case& c : cases) {
        const ParticleLabels labels = labelled(test::pictureFromText(c.rows));
        ASSERT_EQ(labels.ParticleCount, 1) << c.what;
        const TFeret all = CalcFeret(labels, 1, 1)[1];
        const TFeret one = FeretOfParticle(labels, 1, 1, 1);
        for (const TFeret& f : {all, one}) {
            EXPECT_NEAR(f.FeretMax, c.max, 1e-9) << c.what;
            EXPECT_NEAR(f.FeretMin, c.min, 1e-9) << c.what;
            const double gap = c.mirrored ? std::min(angleGap(f.FeretAngle, c.angle),
                                                     angleGap(f.FeretAngle, 180 - c.angle))
                                          : angleGap(f.FeretAngle, c.angle);
            EXPECT_NEAR(gap, 0, 1e-6) << c.what << " " << f.FeretAngle;
            EXPECT_NEAR(f.HullArea, c.hull, 1e-9) << c.what;
            EXPECT_NEAR(f.Convexity, c.convexity, 1e-9) << c.what;
        }
    }
}

TEST(Feret, NonSquarePixelScalesThePointsBeforeTheCalipersTurn) {
    // A 4 x 1 bar of pixels 0.5 wide and 2 high is a 2 x 2 square: diameters 2√2 and 2, the
    // largest along a diagonal. Scaling the pixel-unit diameters afterwards would give 4.12 x 0.5.
    const ParticleLabels labels = labelled(test::pictureFromText({"####"}));
    const TFeret f = CalcFeret(labels, 0.5, 2)[1];
    EXPECT_NEAR(f.FeretMax, 2 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(f.FeretMin, 2, 1e-9);
    // Both diagonals of the square are equally long.
    EXPECT_NEAR(std::min(angleGap(f.FeretAngle, 45), angleGap(f.FeretAngle, 135)), 0, 1e-6);
    EXPECT_NEAR(f.HullArea, 4, 1e-9);
    EXPECT_NEAR(f.Convexity, 1, 1e-9);
    EXPECT_THROW(CalcFeret(labels, 0, 1), std::invalid_argument);
    EXPECT_THROW(FeretOfParticle(labels, 2, 1, 1), std::out_of_range);
}

TEST(Feret, GrainsOfARealMicrographAgreeWithIndependentComputations) {
    // From tests/engine/particles/feret_reference.py on the 1-bit grain segmentation (226 grains,
    // 4-connected, numbered in raster order as here): the six largest grains and three of median
    // size. "exact" is a brute-force hull of every pixel corner (scipy); "skimage" is
    // scikit-image 0.19 regionprops feret_diameter_max, which measures the contour of its convex
    // hull image through the pixel-edge midpoints: it cuts the pixel corners (shorter by up to
    // about 0.8 px) and its hull image may hold pixels whose squares stick out of the corner
    // hull (longer by up to 0.5 px). Over all 226 grains exact - skimage ran from -0.39 to +0.68.
    struct Case {
        int label;
        double square, max, min, hull, skimage;
    } cases[] = {
        {131, 14465, 250.7309, 168.1812, 27420.5, 250.5694},
        {146, 12681, 226.2145, 118.6976, 17565.5, 225.6945},
        {66, 11243, 187.4727, 122.7204, 16897.0, 187.4166},
        {103, 10943, 182.1648, 98.1648, 12511.0, 182.1648},
        {182, 9144, 177.8004, 98.7475, 12473.5, 177.4091},
        {65, 8213, 168.1190, 116.2852, 12727.5, 167.8154},
        {124, 918, 47.3814, 30.0303, 1105.0, 47.5184},
        {212, 909, 53.6004, 24.8246, 1063.0, 53.4603},
        {121, 908, 50.9902, 29.5161, 1022.5, 50.3289},
    };
    const ParticleLabels labels = labelled(
        readImageFile(std::string(VELMORA_MICROGRAPHS) + "/steel_etched_grains_1bit.bmp").picture);
    ASSERT_EQ(labels.ParticleCount, 226);
    const std::vector<TFeret> feret = CalcFeret(labels, 1, 1);
    for (const Case& c : cases) {
        const TFeret& f = feret[c.label];
        EXPECT_EQ(labels.Particles[c.label].Square, c.square) << c.label;
        EXPECT_NEAR(f.FeretMax, c.max, 1e-4) << c.label;
        EXPECT_NEAR(f.FeretMin, c.min, 1e-4) << c.label;
        EXPECT_NEAR(f.HullArea, c.hull, 1e-9) << c.label;
        EXPECT_NEAR(f.FeretMax - c.skimage, 0.15, 0.7) << c.label;
    }
}

}  // namespace
}  // namespace velmora
