// Caliper diameters and convex hull: drawn shapes whose diameters are known, oblong pixels,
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

// The drawn pixels are those whose centres lie inside the shape; taken as discs of unit diameter
// they measure the shape to about a pixel in every direction.
TEST(Feret, DrawnShapesMeasureTheirOwnDiameters) {
    {
        const ParticleLabels labels = labelled(
            drawn(60, 60, [](double x, double y) { return std::hypot(x - 30, y - 30) <= 20; }));
        ASSERT_EQ(labels.ParticleCount, 1);
        const TFeret f = CalcFeret(labels, 1, 1)[1];
        EXPECT_NEAR(f.FeretMax, 40, 1);
        EXPECT_NEAR(f.FeretMin, 40, 1);
        EXPECT_GT(f.Convexity, 0.95);
        EXPECT_LE(f.Convexity, 1.0);
    }
    // A 60 x 20 rectangle: the largest diameter is its diagonal, whose direction lies 18.43°
    // either side of the long side.
    //
    // The direction is measured exactly for the picture but not for the rectangle: the convex
    // polygon through the drawn pixel centres lies inside the rectangle and holds every drawn
    // centre, so it is drawn as the very same picture, and its largest diameter (between two
    // pixel centres) is the direction measured here. The two shapes' directions differ by 0.58°,
    // 0.47° and 1.24° in these three pictures; over sub-pixel shifts of the same rectangle by up
    // to 3.5° (see feret_definitions.py), so no measurement of the pictures alone could be within
    // 1° of both shapes in every one. "angles" are the polygon's farthest pixel-centre pairs
    // (independently, by brute force over the pairs; ties list each).
    const double diagonal = std::hypot(60.0, 20.0);
    struct Turned {
        double degrees;
        std::vector<double> angles;
    } turned[] = {{0, {17.850318, 162.149682}}, {30, {12.030596}}, {45, {27.801459, 62.198541}}};
    for (const Turned& t : turned) {
        const double degrees = t.degrees;
        const ParticleLabels labels = labelled(rectangle(60, 20, degrees));
        ASSERT_EQ(labels.ParticleCount, 1) << degrees;
        const TFeret f = CalcFeret(labels, 1, 1)[1];
        const double a = degrees * std::numbers::pi / 180;
        const double stickOut = std::abs(std::cos(a)) + std::abs(std::sin(a));
        EXPECT_NEAR(f.FeretMax, diagonal, 1) << degrees;
        EXPECT_NEAR(f.FeretMin, 20, 1) << degrees;
        double gap = 180;
        for (double expected : t.angles) {
            gap = std::min(gap, angleGap(f.FeretAngle, expected));
        }
        EXPECT_LT(gap, 1e-5) << degrees << ": " << f.FeretAngle;
        EXPECT_GE(f.FeretAngle, 0);
        EXPECT_LT(f.FeretAngle, 180);
        // The hull of the pixel squares sticks out of each side by up to half a pixel square.
        EXPECT_NEAR(f.HullArea, 60 * 20, (60 + 20) * stickOut) << degrees;
    }
}

// Small particles against the extents of their pixel centres taken by hand (square pixels) or by
// sampling two million directions over all centres (oblong pixels of 0.5 x 2, an ellipse each).
TEST(Feret, SmallParticlesExactOnPixelDiscs) {
    struct Case {
        const char* what;
        double xSize, ySize;
        std::vector<std::string> rows;
        double max, min, angle, hull, convexity;
        bool mirrored;  // two diagonals of equal length: the angle or its mirror image
    } cases[] = {
        // clang-format off
        {"one pixel", 1, 1, {"...", ".#.", "..."}, 1, 1, 0, 1, 1, false},
        {"bar",       1, 1, {"###"},               3, 1, 0, 3, 1, false},
        {"column",    1, 1, {"#", "#", "#", "#"},  4, 1, 90, 4, 1, false},
        // An L: the hull of the centres is a right triangle, its narrowest strip along the
        // hypotenuse; the hull of the squares adds the triangle over the inner corner.
        {"L",         1, 1, {"#..", "#..", "###"}, 2 * std::sqrt(2.0) + 1, std::sqrt(2.0) + 1, 135, 7, 5 / 7.0, false},
        // One oblong pixel: its ellipse's axes, the longer one upright.
        {"tall pixel", 0.5, 2, {"#"},              2, 0.5, 90, 1, 1, false},
        // Four oblong pixels in a row span 2 x 2, but their ellipses reach farthest obliquely.
        {"tall bar",  0.5, 2, {"####"},            2.529822128, 2, 129.231540, 4, 1, true},
        {"tall L",    0.5, 2, {"#..", "#..", "###"}, 6.084510666, 1.5, 99.662670, 7, 5 / 7.0, false},
        // clang-format on
    };
    for (const Case& c : cases) {
        const ParticleLabels labels = labelled(test::pictureFromText(c.rows));
        ASSERT_EQ(labels.ParticleCount, 1) << c.what;
        const TFeret all = CalcFeret(labels, c.xSize, c.ySize)[1];
        const TFeret one = FeretOfParticle(labels, 1, c.xSize, c.ySize);
        for (const TFeret& f : {all, one}) {
            EXPECT_NEAR(f.FeretMax, c.max, 1e-8) << c.what;
            EXPECT_NEAR(f.FeretMin, c.min, 1e-8) << c.what;
            const double gap = c.mirrored ? std::min(angleGap(f.FeretAngle, c.angle),
                                                     angleGap(f.FeretAngle, 180 - c.angle))
                                          : angleGap(f.FeretAngle, c.angle);
            EXPECT_NEAR(gap, 0, 1e-4) << c.what << " " << f.FeretAngle;
            EXPECT_NEAR(f.HullArea, c.hull * c.xSize * c.ySize, 1e-9) << c.what;
            EXPECT_NEAR(f.Convexity, c.convexity, 1e-9) << c.what;
        }
    }
}

TEST(Feret, RejectsBadPixelSizesAndParticles) {
    const ParticleLabels labels = labelled(test::pictureFromText({"####"}));
    EXPECT_THROW(CalcFeret(labels, 0, 1), std::invalid_argument);
    EXPECT_THROW(CalcFeret(labels, 1, std::nan("")), std::invalid_argument);
    EXPECT_THROW(FeretOfParticle(labels, 2, 1, 1), std::out_of_range);
}

TEST(Feret, GrainsOfARealMicrographAgreeWithIndependentComputations) {
    // From tests/engine/particles/feret_reference.py on the 1-bit grain segmentation (226 grains,
    // 4-connected, numbered in raster order as here): the six largest grains and three of median
    // size. "max" is the largest distance over every pair of pixel centres + 1 and "min" the
    // narrowest strip over the edges of the centres' hull (scipy) + 1, both brute force; "hull" is
    // the area of the hull of every pixel corner. "skimage" is scikit-image 0.19 regionprops
    // feret_diameter_max, which measures the contour of its convex hull image through the
    // pixel-edge midpoints; over all 226 grains ours - skimage ran from -0.69 to +0.26. "angle"
    // is the direction of the farthest pair of pixel centres (none of these has two such pairs).
    struct Case {
        int label;
        double square, max, min, hull, skimage, angle;
    } cases[] = {
        {131, 14465, 250.3592, 167.9923, 27420.5, 250.5694, 120.8849},
        {146, 12681, 225.8399, 118.3300, 17565.5, 225.6945, 121.3571},
        {66, 11243, 187.1182, 122.3086, 16897.0, 187.4166, 118.2174},
        {103, 10943, 182.0249, 98.1241, 12511.0, 182.1648, 81.4223},
        {182, 9144, 177.4001, 98.3345, 12473.5, 177.4091, 126.9349},
        {65, 8213, 167.7393, 115.8873, 12727.5, 167.8154, 122.2604},
        {124, 918, 47.2709, 29.7916, 1105.0, 47.5184, 83.7966},
        {212, 909, 53.4690, 24.5776, 1063.0, 53.4603, 7.6668},
        {121, 908, 50.5782, 29.1745, 1022.5, 50.3289, 131.7295},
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
        EXPECT_NEAR(angleGap(f.FeretAngle, c.angle), 0, 1e-4) << c.label << " " << f.FeretAngle;
        EXPECT_NEAR(f.FeretMax - c.skimage, -0.21, 0.5) << c.label;
    }
}

}  // namespace
}  // namespace velmora
