// Separation of touching particles: the distance map against a brute-force one, overlapping discs
// that must come apart where they meet, and single shapes that must stay whole.
#include "engine/segmentation/split_particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "engine/core/error.h"
#include "regions.h"

namespace velmora::segmentation {
namespace {

// Black where inside(x + 0.5, y + 0.5).
Picture drawShape(int w, int h, const std::function<bool(double, double)>& inside) {
    Picture p(w, h, PixelFormat::pf1bit);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            p.setIndex(x, y, inside(x + 0.5, y + 0.5) ? 0 : 1);
        }
    }
    return p;
}

bool inDisc(double x, double y, double cx, double cy, double r) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

TEST(DistanceMap, IsExact) {
    std::mt19937 random(5);
    Picture p(37, 23, PixelFormat::pf1bit);
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            p.setIndex(x, y, random() % 9 == 0 ? 1 : 0);  // sparse background
        }
    }
    const BigVector<std::int64_t> d = squaredDistanceToBackground(p);
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            std::int64_t best = kNoBackground;
            for (int v = 0; v < p.height(); ++v) {
                for (int u = 0; u < p.width(); ++u) {
                    if (p.index(u, v) == 1) {
                        best = std::min<std::int64_t>(best, (u - x) * (u - x) + (v - y) * (v - y));
                    }
                }
            }
            ASSERT_EQ(d[static_cast<std::size_t>(y) * p.width() + x], best) << x << "," << y;
        }
    }
    Picture allBlack(5, 4, PixelFormat::pf1bit);
    EXPECT_EQ(squaredDistanceToBackground(allBlack)[7], kNoBackground);
}

TEST(SplitParticles, OverlappingDiscsComeApartSingleShapesStayWhole) {
    const double pi = 3.14159265358979;
    const struct {
        const char* name;
        std::function<bool(double, double)> inside;
        int particles;
    } cases[] = {
        {"two discs",
         [](double x, double y) { return inDisc(x, y, 40, 50, 22) || inDisc(x, y, 75, 50, 22); },
         2},
        {"two discs of different size",
         [](double x, double y) { return inDisc(x, y, 40, 50, 25) || inDisc(x, y, 78, 55, 16); },
         2},
        {"three discs in a row",
         [](double x, double y) {
             return inDisc(x, y, 30, 50, 18) || inDisc(x, y, 60, 50, 18) ||
                    inDisc(x, y, 90, 50, 18);
         },
         3},
        {"three discs in a triangle (a small hole between them)",
         [](double x, double y) {
             return inDisc(x, y, 40, 35, 20) || inDisc(x, y, 76, 35, 20) ||
                    inDisc(x, y, 58, 66.2, 20);
         },
         3},
        {"disc", [](double x, double y) { return inDisc(x, y, 60, 50, 30); }, 1},
        {"ellipse",
         [](double x, double y) {
             return (x - 60) * (x - 60) / (45.0 * 45) + (y - 50) * (y - 50) / (15.0 * 15) <= 1;
         },
         1},
        {"slanted ellipse",
         [pi](double x, double y) {
             const double c = std::cos(pi / 6);
             const double s = std::sin(pi / 6);
             const double u = (x - 60) * c + (y - 50) * s;
             const double v = -(x - 60) * s + (y - 50) * c;
             return u * u / (40.0 * 40) + v * v / (12.0 * 12) <= 1;
         },
         1},
        {"ring",
         [](double x, double y) { return inDisc(x, y, 60, 50, 40) && !inDisc(x, y, 60, 50, 28); },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture p = drawShape(120, 100, c.inside);
        const SplitResult r = splitTouchingParticles(p, 1.0);
        EXPECT_EQ(blackRegions(r.Particles), c.particles);
        if (c.particles == 1) {
            EXPECT_EQ(r.Particles, p);
        }
    }
}

TEST(SplitParticles, TheCutRunsWhereTheDiscsMeet) {
    // Discs about (40, 50) and (75, 50), radius 22: they meet on the chord x = 57.5, half
    // length sqrt(22^2 - 17.5^2) = 13.3.
    const Picture p = drawShape(120, 100, [](double x, double y) {
        return inDisc(x, y, 40, 50, 22) || inDisc(x, y, 75, 50, 22);
    });
    const SplitResult r = splitTouchingParticles(p, 1.0);
    int cut = 0;
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            if (p.index(x, y) == 0 && r.Particles.index(x, y) == 1) {
                ++cut;
                EXPECT_NEAR(x + 0.5, 57.5, 1.0) << x << "," << y;
                EXPECT_NEAR(y + 0.5, 50, 14.0) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(cut, r.Cuts);
    EXPECT_NEAR(cut, 26, 3);  // one pixel a row across the neck
}

TEST(SplitParticles, SeparateParticlesAndDepth) {
    // Apart, the same discs are left alone.
    const Picture apart = drawShape(120, 100, [](double x, double y) {
        return inDisc(x, y, 30, 50, 22) || inDisc(x, y, 85, 50, 22);
    });
    EXPECT_EQ(splitTouchingParticles(apart, 1.0).Particles, apart);
    // A deep seed depth keeps a shallow neck: discs of radius 22 meeting in a neck of half width
    // 13.3 are 8.7 px deeper than their neck.
    const Picture touching = drawShape(120, 100, [](double x, double y) {
        return inDisc(x, y, 40, 50, 22) || inDisc(x, y, 75, 50, 22);
    });
    EXPECT_EQ(blackRegions(splitTouchingParticles(touching, 8.0).Particles), 2);
    EXPECT_EQ(blackRegions(splitTouchingParticles(touching, 9.5).Particles), 1);
    EXPECT_THROW(splitTouchingParticles(Picture(4, 4, PixelFormat::pf8bit), 1.0), Error);
    EXPECT_THROW(splitTouchingParticles(touching, -1), Error);
}

}  // namespace
}  // namespace velmora::segmentation
