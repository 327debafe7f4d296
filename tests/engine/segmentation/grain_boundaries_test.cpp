// Grain-boundary reconstruction: a synthetic grain structure of known grains drawn as an etched
// micrograph would show it (soft dark boundaries of varying contrast, grains of varying
// brightness, noise, a fifth of the boundary length missing), the options, and the building
// blocks on small fixtures.
#include "engine/segmentation/grain_boundaries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "engine/core/error.h"
#include "engine/measurement/grain_size.h"
#include "engine/segmentation/flooding.h"
#include "nearest_sites.h"
#include "regions.h"
#include "text_picture.h"

namespace velmora::segmentation {
namespace {

// Uniform numbers from the raw generator, so the structure is the same with every standard
// library.
class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    double uniform() { return (engine_() >> 5) * (1.0 / 134217728.0); }  // [0, 1)
    double normal() {
        const double u = 1.0 - uniform();
        const double v = uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * 3.14159265358979 * v);
    }

private:
    std::mt19937 engine_;
};

struct Site {
    double x, y;
    double level;  // the grain's brightness
};

struct Synthetic {
    Picture micrograph;  // pf8bit
    Picture drawn;       // pf1bit: the exact cells, black, with 1 px white boundaries
    int grains = 0;
};

// A Voronoi structure of about `count` grains (sites kept at least `spacing` apart) on a
// width x height field. Each boundary is a Gaussian valley 1.2 px wide of its own depth (35 to 110
// grey levels) below grains of 160 to 200; along every boundary 20 % of the length (3 px of each
// 15 px) is left out, at a phase of its own; then noise of standard deviation 6 levels.
Synthetic voronoi(int width, int height, int count, double spacing, std::uint32_t seed) {
    Random random(seed);
    std::vector<Site> sites;
    for (int tries = 0; static_cast<int>(sites.size()) < count && tries < 100000; ++tries) {
        const double x = random.uniform() * width;
        const double y = random.uniform() * height;
        bool free = true;
        for (const Site& s : sites) {
            free = free && (s.x - x) * (s.x - x) + (s.y - y) * (s.y - y) >= spacing * spacing;
        }
        if (free) {
            sites.push_back({x, y, 160 + 40 * random.uniform()});
        }
    }
    const int n = static_cast<int>(sites.size());
    // Depth and gap phase of the boundary between sites i and j.
    std::vector<double> depth(static_cast<std::size_t>(n * n));
    std::vector<double> phase(static_cast<std::size_t>(n * n));
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const double d = 35 + 75 * random.uniform();
            const double p = random.uniform();
            depth[static_cast<std::size_t>(i * n + j)] =
                depth[static_cast<std::size_t>(j * n + i)] = d;
            phase[static_cast<std::size_t>(i * n + j)] =
                phase[static_cast<std::size_t>(j * n + i)] = p;
        }
    }
    Synthetic out;
    out.micrograph = Picture(width, height, PixelFormat::pf8bit);
    std::vector<int> cell(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double px = x + 0.5;
            const double py = y + 0.5;
            const test::NearestTwo nearest = test::nearestTwo(n, px, py, [&](int k) {
                return std::pair{sites[k].x, sites[k].y};
            });
            const int a = nearest.First;
            const int b = nearest.Second;
            const double da = nearest.FirstSquared;
            const double db = nearest.SecondSquared;
            cell[static_cast<std::size_t>(y) * width + x] = a;
            const double sx = sites[b].x - sites[a].x;
            const double sy = sites[b].y - sites[a].y;
            const double separation = std::sqrt(sx * sx + sy * sy);
            const double toBoundary = (db - da) / (2 * separation);
            // Position along the boundary, for the gaps.
            const double along = (px * -sy + py * sx) / separation;
            const std::size_t pair = static_cast<std::size_t>(a * n + b);
            double f = along / 15.0 + phase[pair];
            f -= std::floor(f);
            const double valley = f < 0.2 ? 0.0 : depth[pair];
            const double v = sites[a].level -
                             valley * std::exp(-toBoundary * toBoundary / (2 * 1.2 * 1.2)) +
                             6 * random.normal();
            out.micrograph.setIndex(x, y, static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))));
        }
    }
    // The drawn structure: of two 4-adjacent pixels of different cells, the left or upper one is
    // boundary.
    out.drawn = Picture(width, height, PixelFormat::pf1bit);
    std::vector<bool> seen(static_cast<std::size_t>(n), false);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int c = cell[static_cast<std::size_t>(y) * width + x];
            seen[static_cast<std::size_t>(c)] = true;
            const bool boundary =
                (x + 1 < width && cell[static_cast<std::size_t>(y) * width + x + 1] != c) ||
                (y + 1 < height && cell[static_cast<std::size_t>(y + 1) * width + x] != c);
            out.drawn.setIndex(x, y, boundary ? 1 : 0);
        }
    }
    for (const bool s : seen) {
        out.grains += s ? 1 : 0;
    }
    return out;
}

TTariration micrometres(float pixelSize) {
    TTariration t;
    t.Name = "test";
    t.XValue = t.YValue = pixelSize;
    t.XRate = t.YRate = 0.001f;
    return t;
}

TEST(GrainReconstruction, RecoversASyntheticStructureWithBrokenBoundaries) {
    const TTariration t = micrometres(0.25f);
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const Synthetic s = voronoi(600, 500, 320, 14, seed);
        const GrainBoundaryResult r = reconstructGrainBoundaries(s.micrograph, {});
        const GrainSizeField truth = measureGrainSizeField("drawn", s.drawn, t);
        const GrainSizeField ours = measureGrainSizeField("ours", r.Grains, t);
        std::printf(
            "seed %u: %d cells (%d grains in the drawing), %d reconstructed; G %.3f / %.3f "
            "planimetric, %.3f / %.3f intercept\n",
            seed, s.grains, truth.Planimetric.GrainCount, ours.Planimetric.GrainCount,
            truth.Planimetric.GAstm, ours.Planimetric.GAstm, truth.Intercept.GAstm,
            ours.Intercept.GAstm);
        EXPECT_NEAR(ours.Planimetric.GrainCount, s.grains, 0.03 * s.grains);
        // Where grains meet, the 1 px boundary leaves no black pixel walled in on its own: it
        // would count as a grain.
        int walledIn = 0;
        const Picture& g = r.Grains;
        auto white = [&](int x, int y) {
            return x < 0 || y < 0 || x >= g.width() || y >= g.height() || g.index(x, y) == 1;
        };
        for (int y = 0; y < g.height(); ++y) {
            for (int x = 0; x < g.width(); ++x) {
                walledIn += !white(x, y) && white(x - 1, y) && white(x + 1, y) && white(x, y - 1) &&
                            white(x, y + 1);
            }
        }
        EXPECT_EQ(walledIn, 0);
        EXPECT_NEAR(ours.Planimetric.GAstm, truth.Planimetric.GAstm, 0.2);
        EXPECT_NEAR(ours.Intercept.GAstm, truth.Intercept.GAstm, 0.2);
    }
}

TEST(GrainReconstruction, Options) {
    const Synthetic s = voronoi(240, 200, 50, 14, 7);
    const GrainBoundaryResult plain = reconstructGrainBoundaries(s.micrograph, {});
    // A 1 px boundary may cut a sliver off a grain at a sharp corner, hence "near".
    EXPECT_NEAR(blackRegions(plain.Grains), plain.Regions, 2);
    EXPECT_NEAR(plain.Regions, s.grains, 2);

    // Dark grains between bright boundaries: the negative gives the same boundaries.
    Picture negative = s.micrograph;
    for (int y = 0; y < negative.height(); ++y) {
        for (int x = 0; x < negative.width(); ++x) {
            negative.setIndex(x, y, 255 - negative.index(x, y));
        }
    }
    GrainBoundaryOptions dark;
    dark.DarkGrains = true;
    EXPECT_EQ(reconstructGrainBoundaries(negative, dark).Grains, plain.Grains);

    // Wider boundaries cover more and keep the grains apart.
    GrainBoundaryOptions wide;
    wide.Width = 3;
    const GrainBoundaryResult thick = reconstructGrainBoundaries(s.micrograph, wide);
    EXPECT_GT(whitePixels(thick.Grains), 2 * whitePixels(plain.Grains));
    EXPECT_NEAR(blackRegions(thick.Grains), plain.Regions, 4);

    // Merging: no grain below the limit is left, and only small ones went.
    GrainBoundaryOptions merged;
    merged.MinGrain = 700;
    const GrainBoundaryResult fewer = reconstructGrainBoundaries(s.micrograph, merged);
    EXPECT_LT(fewer.Regions, plain.Regions);
    EXPECT_NEAR(blackRegions(fewer.Grains), fewer.Regions, 2);

    // Seeds from a picture: one black dot in each drawn cell gives back every cell.
    Picture seeds(s.micrograph.width(), s.micrograph.height(), PixelFormat::pf1bit);
    seeds.fillBytes(0xFF);
    int dots = 0;
    for (int y = 0; y < s.drawn.height(); y += 4) {
        for (int x = 0; x < s.drawn.width(); x += 4) {
            bool inside = true;  // far from every boundary
            for (int dy = -6; dy <= 6 && inside; ++dy) {
                for (int dx = -6; dx <= 6 && inside; ++dx) {
                    const int nx = std::clamp(x + dx, 0, s.drawn.width() - 1);
                    const int ny = std::clamp(y + dy, 0, s.drawn.height() - 1);
                    inside = s.drawn.index(nx, ny) == 0;
                }
            }
            if (inside) {
                seeds.setIndex(x, y, 0);
                ++dots;
            }
        }
    }
    ASSERT_GT(dots, 0);
    const GrainBoundaryResult seeded = reconstructGrainBoundaries(s.micrograph, {}, &seeds);
    EXPECT_EQ(seeded.Seeds, dots);
}

TEST(GrainReconstruction, RefusesBadInput) {
    const Picture grey(20, 10, PixelFormat::pf8bit);
    const Picture wrongSize(10, 10, PixelFormat::pf1bit);
    const Picture notBinary(20, 10, PixelFormat::pf8bit);
    EXPECT_THROW(reconstructGrainBoundaries(grey, {}, &wrongSize), Error);
    EXPECT_THROW(reconstructGrainBoundaries(grey, {}, &notBinary), Error);
    for (auto bad : {GrainBoundaryOptions{.Sigma = -1}, GrainBoundaryOptions{.Depth = 300},
                     GrainBoundaryOptions{.Gap = -1}, GrainBoundaryOptions{.Width = 0},
                     GrainBoundaryOptions{.MinGrain = -5}}) {
        EXPECT_THROW(reconstructGrainBoundaries(grey, bad), Error);
    }
    // A flat picture is one grain without a boundary.
    const GrainBoundaryResult flat = reconstructGrainBoundaries(grey, {});
    EXPECT_EQ(flat.Regions, 1);
    EXPECT_EQ(whitePixels(flat.Grains), 0);
}

// A row of heights: maxima of 100 and 97 with a pass of 90 between them, and a pimple of 92 on
// the slope to the right, 1 above its pass. A maximum must stand more than the depth above its
// pass.
TEST(Flooding, SeedsAreTheMaximaDeeperThanTheDepth) {
    const std::vector<int> row = {50, 80, 100, 95, 90, 94, 97, 93, 91, 92, 88, 60};
    Relief relief;
    relief.Width = static_cast<int>(row.size());
    relief.Height = 1;
    for (const int v : row) {
        relief.Heights.push_back(static_cast<std::uint16_t>(v));
    }
    const struct {
        int depth;
        int seeds;
    } cases[] = {{0, 3}, {1, 2}, {6, 2}, {7, 1}, {100, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        BigVector<std::int32_t> labels;
        EXPECT_EQ(hMaximaSeeds(relief, c.depth, nullptr, labels), c.seeds);
        floodFromSeeds(relief, nullptr, labels);
        BigVector<std::uint8_t> marks;
        markSeparation(relief, labels, marks);
        int cuts = 0;
        for (const std::uint8_t m : marks) {
            cuts += m;
        }
        EXPECT_EQ(cuts, c.seeds - 1);
        if (c.seeds >= 2) {
            EXPECT_EQ(marks[4], 1);  // the cut lies on the pass
        }
    }
}

// The definition transcribed slowly: the reconstruction by dilation grown from the highest pixel
// down through a priority queue, then the 8-connected plateaus of the result with no higher
// neighbour, numbered in raster order of their first pixels. Pixels outside the mask take no
// part.
std::vector<std::int32_t> slowHMaxima(const Relief& relief, int depth,
                                      const std::vector<std::uint8_t>& mask) {
    const int w = relief.Width;
    const int h = relief.Height;
    const auto n = static_cast<std::size_t>(w) * h;
    auto inside = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h &&
               (mask.empty() || mask[static_cast<std::size_t>(y) * w + x] != 0);
    };
    std::vector<int> g(n);
    std::priority_queue<std::pair<int, std::size_t>> queue;
    for (std::size_t p = 0; p < n; ++p) {
        g[p] = std::max(0, relief.Heights[p] - depth);
        queue.push({g[p], p});
    }
    while (!queue.empty()) {
        const auto [v, p] = queue.top();
        queue.pop();
        if (v != g[p]) {
            continue;
        }
        const int x = static_cast<int>(p % w);
        const int y = static_cast<int>(p / w);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (x + dx < 0 || y + dy < 0 || x + dx >= w || y + dy >= h) {
                    continue;
                }
                const std::size_t q = static_cast<std::size_t>(y + dy) * w + x + dx;
                const int raised = std::min(v, static_cast<int>(relief.Heights[q]));
                if (raised > g[q]) {
                    g[q] = raised;
                    queue.push({raised, q});
                }
            }
        }
    }
    std::vector<std::int32_t> labels(n, 0);
    std::vector<bool> seen(n, false);
    int count = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t start = static_cast<std::size_t>(y) * w + x;
            if (seen[start] || !inside(x, y)) {
                continue;
            }
            std::vector<std::size_t> plateau = {start};
            seen[start] = true;
            bool maximum = true;
            for (std::size_t i = 0; i < plateau.size(); ++i) {
                const int px = static_cast<int>(plateau[i] % w);
                const int py = static_cast<int>(plateau[i] / w);
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (!inside(px + dx, py + dy)) {
                            continue;
                        }
                        const std::size_t q = static_cast<std::size_t>(py + dy) * w + px + dx;
                        maximum = maximum && g[q] <= g[start];
                        if (g[q] == g[start] && !seen[q]) {
                            seen[q] = true;
                            plateau.push_back(q);
                        }
                    }
                }
            }
            if (maximum) {
                ++count;
                for (const std::size_t p : plateau) {
                    labels[p] = count;
                }
            }
        }
    }
    return labels;
}

// Large enough to be worked in strips of rows on several threads: broad flat domes and terraces
// that cross the middle rows, noise over one quarter. The seeds equal the slow transcription's,
// with and without a mask, and with the whole relief lifted to just under the top of 16 bits
// (where heights compared as signed numbers would turn over); the flood gives the same regions
// whether the seeds' numbers fit in 16 bits or not.
TEST(Flooding, LargeReliefMatchesTheDefinitionAndFloodsAlikeWithAnyLabelWidth) {
    Relief relief;
    relief.Width = 641;
    relief.Height = 480;
    Random random(17);
    for (int y = 0; y < relief.Height; ++y) {
        for (int x = 0; x < relief.Width; ++x) {
            int v = 300 +
                    static_cast<int>(std::lround(3 * std::sin(x / 37.0) * std::cos(y / 53.0))) * 40;
            if (x < relief.Width / 2 && y > relief.Height / 2) {
                v += static_cast<int>(random.uniform() * 5);
            }
            relief.Heights.push_back(static_cast<std::uint16_t>(v));
        }
    }
    std::vector<std::uint8_t> ring(relief.size());
    for (int y = 0; y < relief.Height; ++y) {
        for (int x = 0; x < relief.Width; ++x) {
            const double r = std::hypot(x - 320.0, y - 240.0);
            ring[static_cast<std::size_t>(y) * relief.Width + x] = r > 30 && r < 230 ? 1 : 0;
        }
    }
    const Relief low = relief;
    const struct {
        bool masked;
        int depth;
        int lift;
    } cases[] = {{false, 0, 0}, {false, 45, 0}, {true, 2, 0}, {false, 45, 65000}};
    for (const auto& [masked, depth, lift] : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mask " << masked << ", depth " << depth << ", lift " << lift);
        for (std::size_t p = 0; p < relief.size(); ++p) {
            relief.Heights[p] = static_cast<std::uint16_t>(low.Heights[p] + lift);
        }
        const std::vector<std::uint8_t> mask = masked ? ring : std::vector<std::uint8_t>();
        const std::uint8_t* m = masked ? mask.data() : nullptr;
        BigVector<std::int32_t> labels;
        const int seeds = hMaximaSeeds(relief, depth, m, labels);
        const std::vector<std::int32_t> expected = slowHMaxima(relief, depth, mask);
        ASSERT_GT(seeds, 1);
        ASSERT_EQ(seeds, *std::max_element(expected.begin(), expected.end()));
        ASSERT_TRUE(std::equal(labels.begin(), labels.end(), expected.begin()));

        constexpr std::int32_t kWide = 70000;  // past what 16 bits hold
        BigVector<std::int32_t> wide = labels;
        for (std::int32_t& l : wide) {
            l += l > 0 ? kWide : 0;
        }
        floodFromSeeds(relief, m, labels);
        floodFromSeeds(relief, m, wide);
        std::size_t reached = 0;
        for (std::size_t p = 0; p < labels.size(); ++p) {
            ASSERT_EQ(wide[p], labels[p] > 0 ? labels[p] + kWide : 0) << p;
            reached += labels[p] > 0 ? 1 : 0;
        }
        EXPECT_GT(reached, relief.size() / 2);
    }
}

}  // namespace
}  // namespace velmora::segmentation
