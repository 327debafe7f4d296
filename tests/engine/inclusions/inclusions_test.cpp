// Inclusion rating on fields drawn at 1 µm per pixel, where the total length, count, width and
// spacing of every inclusion are known beforehand and placed on both sides of each table limit.
#include "engine/inclusions/inclusions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/picture/convert.h"

namespace velmora {
namespace {

constexpr int kMatrix = 220;
constexpr int kSulfide = 140;
constexpr int kOxide = 40;
constexpr int kField = 710;  // the standard field's side at 1 µm per pixel

TTariration micrometrePixels() {
    TTariration t;
    t.Name = "1 мкм";
    t.XValue = t.YValue = 1;
    t.XRate = t.YRate = 0.001f;
    return t;
}

class Canvas {
public:
    explicit Canvas(int width = kField, int height = kField)
        : picture_(width, height, PixelFormat::pf8bit) {
        std::vector<Rgb> greys;
        for (int v = 0; v < 256; ++v) {
            greys.push_back(makeRgb(v, v, v));
        }
        picture_.setPalette(greys);
        picture_.fillBytes(kMatrix);
    }
    void rect(int x, int y, int w, int h, int level) {
        for (int j = y; j < y + h; ++j) {
            for (int i = x; i < x + w; ++i) {
                picture_.setIndex(i, j, level);
            }
        }
    }
    // Globules of `size` px in a row from x, `gaps` px apart, so the stringer spans
    // size * (gaps + 1) + sum of gaps.
    void globules(int x, int y, int size, const std::vector<int>& gaps, int height = -1) {
        const int h = height < 0 ? size : height;
        rect(x, y, size, h, kOxide);
        for (const int g : gaps) {
            x += size + g;
            rect(x, y, size, h, kOxide);
        }
    }
    // Elongated inclusions of `level` whose lengths add up to `total` µm, 3 µm wide unless told,
    // one a row, rows 30 µm apart so that no two of them join.
    void lengths(int total, int level, int width = 3) {
        int y = 10;
        while (total > 0) {
            const int len = std::min(total, 600);
            rect(20, y, len, width, level);
            total -= len;
            y += 30;
        }
    }
    // A type B stringer of 4 µm globules spanning `total` µm end to end, split over rows of at
    // most 600 µm; gaps spread evenly, none above 40 µm.
    void stringers(int total, int size = 4) {
        int y = 10;
        while (total > 0) {
            int len = std::min(total, 600);
            if (total - len > 0 && total - len < 20) {
                len -= 20;  // leave the next row enough for three globules
            }
            const int n = std::max(3, (len - size + size + 39) / (size + 40) + 1);
            const int room = len - n * size;
            std::vector<int> gaps;
            for (int k = 0; k < n - 1; ++k) {
                gaps.push_back(room / (n - 1) + (k < room % (n - 1) ? 1 : 0));
            }
            globules(20, y, size, gaps);
            total -= len;
            y += 30;
        }
    }
    const Picture& picture() const { return picture_; }

private:
    Picture picture_;
};

InclusionField measure(const Picture& picture,
                       RollingDirection rolling = RollingDirection::Horizontal) {
    InclusionDetectionOptions options;
    options.Rolling = rolling;
    return measureInclusionField("поле", picture, {0, 0, picture.width() - 1, picture.height() - 1},
                                 micrometrePixels(), options);
}

const InclusionRating& rating(const InclusionField& f, InclusionStandard s) {
    for (const InclusionRating& r : f.Ratings) {
        if (r.Standard == s) {
            return r;
        }
    }
    throw Error("no rating");
}

int level(const InclusionField& f, InclusionStandard s, InclusionType t,
          InclusionSeries series = InclusionSeries::Thin) {
    return rating(f, s).Level[static_cast<std::size_t>(t)][static_cast<std::size_t>(series)];
}

constexpr InclusionStandard kRated[] = {InclusionStandard::AstmE45, InclusionStandard::Iso4967};

TEST(InclusionTable, LimitsFollowTheImageAnalysisRelations) {
    // log i = a log L - b: the chart limits lie within 1 % of the lengths the relations give.
    struct Relation {
        InclusionType type;
        double a, b;
    };
    for (const Relation r :
         {Relation{InclusionType::A, 0.5605, 1.179}, Relation{InclusionType::B, 0.4626, 0.871},
          Relation{InclusionType::C, 0.4807, 0.904}, Relation{InclusionType::D, 0.5, 0.301}}) {
        for (int k = 1; k <= 6; ++k) {
            const double expected = std::pow(10.0, (std::log10(k * 0.5) + r.b) / r.a);
            const double limit = inclusionSeverityLimit(InclusionStandard::Iso4967, r.type, k);
            EXPECT_NEAR(limit / expected, 1.0, 0.01) << inclusionTypeName(r.type) << " " << k;
        }
    }
}

TEST(InclusionRating, FieldsJustAboveAndBelowEveryLimitOfTypesAtoD) {
    for (const InclusionType type :
         {InclusionType::A, InclusionType::B, InclusionType::C, InclusionType::D}) {
        for (int k = 1; k <= 6; ++k) {
            const int limit =
                static_cast<int>(inclusionSeverityLimit(InclusionStandard::Iso4967, type, k));
            for (const int total : {limit, limit - 1}) {
                if (total <= 0) {
                    continue;
                }
                Canvas c;
                switch (type) {
                    case InclusionType::A:
                        c.lengths(total, kSulfide);
                        break;
                    case InclusionType::C:
                        c.lengths(total, kOxide);
                        break;
                    case InclusionType::B:
                        c.stringers(total);
                        break;
                    default:
                        // Isolated 5 µm globules 50 µm apart both ways: never in line.
                        for (int n = 0; n < total; ++n) {
                            c.rect(20 + (n % 10) * 60, 20 + (n / 10) * 60, 5, 5, kOxide);
                        }
                }
                const InclusionField f = measure(c.picture());
                for (const InclusionStandard s : kRated) {
                    const auto& r = rating(f, s);
                    EXPECT_DOUBLE_EQ(r.Total[static_cast<std::size_t>(type)][0], total)
                        << inclusionTypeName(type) << " " << total;
                    EXPECT_EQ(level(f, s, type), total == limit ? k : k - 1)
                        << inclusionStandardKey(s) << " " << inclusionTypeName(type) << " "
                        << total;
                    for (const InclusionType other :
                         {InclusionType::A, InclusionType::B, InclusionType::C, InclusionType::D}) {
                        if (other != type) {
                            EXPECT_EQ(level(f, s, other), 0) << inclusionTypeName(other);
                        }
                    }
                }
            }
        }
    }
}

TEST(InclusionRating, LargestSingleGlobuleSetsTheDsLevel) {
    // diameter -> DS level index (0 means it is a D globule)
    const std::vector<std::pair<int, int>> cases{{12, 0}, {13, 1}, {18, 1},
                                                 {19, 2}, {75, 5}, {76, 6}};
    for (const auto& [d, expected] : cases) {
        Canvas c;
        c.rect(100, 100, d, d, kOxide);
        c.rect(300, 300, 14, 14, kOxide);  // a smaller DS that does not set the level
        const InclusionField f = measure(c.picture());
        const auto& r = rating(f, InclusionStandard::Iso4967);
        EXPECT_EQ(level(f, InclusionStandard::Iso4967, InclusionType::DS), std::max(expected, 1))
            << d;
        EXPECT_EQ(r.Total[static_cast<std::size_t>(InclusionType::DS)][0], d >= 13 ? 2 : 1) << d;
        EXPECT_EQ(r.Total[static_cast<std::size_t>(InclusionType::D)][0] +
                      r.Total[static_cast<std::size_t>(InclusionType::D)][1],
                  d >= 13 ? 0 : 1)
            << d;
    }
}

TEST(InclusionRating, ThinAndHeavyOnBothSidesOfEachWidthLimit) {
    struct Case {
        InclusionType type;
        int width;
        InclusionSeries series;
    };
    const std::vector<Case> cases{
        {InclusionType::A, 4, InclusionSeries::Thin},
        {InclusionType::A, 5, InclusionSeries::Heavy},
        {InclusionType::B, 9, InclusionSeries::Thin},
        {InclusionType::B, 10, InclusionSeries::Heavy},
        {InclusionType::C, 5, InclusionSeries::Thin},
        {InclusionType::C, 6, InclusionSeries::Heavy},
        {InclusionType::D, 8, InclusionSeries::Thin},
        {InclusionType::D, 9, InclusionSeries::Heavy},
    };
    for (const Case& tc : cases) {
        Canvas c;
        switch (tc.type) {
            case InclusionType::A:
                c.rect(20, 50, 300, tc.width, kSulfide);
                break;
            case InclusionType::C:
                c.rect(20, 50, 300, tc.width, kOxide);
                break;
            case InclusionType::B:
                c.globules(20, 50, 12, {30, 30, 30, 30}, tc.width);
                break;
            default:
                c.rect(50, 50, tc.width, tc.width, kOxide);
        }
        const InclusionField f = measure(c.picture());
        for (const InclusionStandard s : kRated) {
            const auto& total = rating(f, s).Total[static_cast<std::size_t>(tc.type)];
            const auto other = tc.series == InclusionSeries::Thin ? 1 : 0;
            EXPECT_GT(total[static_cast<std::size_t>(tc.series)], 0)
                << inclusionTypeName(tc.type) << " " << tc.width;
            EXPECT_EQ(total[static_cast<std::size_t>(other)], 0)
                << inclusionTypeName(tc.type) << " " << tc.width;
        }
    }
}

TEST(InclusionRating, MixedFieldAgreesWithAnIndependentTranscription) {
    // The totals were computed from the same drawing by bench/inclusions_vs_skimage.py's rate()
    // (scikit-image labels and regionprops, the rules written again in Python) at 1 µm a pixel.
    Canvas c;
    c.rect(30, 40, 120, 3, 140);  // a sulfide stringer of three pieces
    c.rect(180, 42, 80, 4, 135);
    c.rect(290, 38, 60, 3, 145);
    c.rect(50, 120, 200, 6, 130);  // a lone heavy sulfide
    c.rect(400, 200, 150, 4, 50);  // silicates, thin and heavy
    c.rect(100, 300, 90, 7, 45);
    for (int i = 0, x = 60; x < 400; ++i, x += 30) {  // a B stringer of twelve globules
        c.rect(x, 420, 6 + i % 3, 6, 40);
    }
    for (const auto& [x, y, d] : std::vector<std::array<int, 3>>{{500, 500, 5},
                                                                 {560, 520, 9},
                                                                 {620, 600, 3},
                                                                 {100, 600, 2},
                                                                 {300, 650, 15},
                                                                 {450, 640, 22}}) {
        c.rect(x, y, d, d, 35);
    }
    const InclusionField f = measure(c.picture());
    EXPECT_EQ(f.Threshold, 219);
    EXPECT_EQ(f.SulfideLevel, 110);
    EXPECT_EQ(f.Particles.size(), 24u);
    const auto& iso = rating(f, InclusionStandard::Iso4967);
    using Totals = std::array<std::array<double, 2>, kInclusionTypeCount>;
    EXPECT_EQ(iso.Total, (Totals{{{320, 200}, {338, 0}, {150, 90}, {2, 1}, {2, 0}}}));
    EXPECT_EQ(iso.LargestDsUm, 22);
    // ASTM E45 counts the 2 µm globule too.
    EXPECT_EQ(rating(f, InclusionStandard::AstmE45).Total[3][0], 3);
}

TEST(InclusionRating, NarrowAndOversizeInclusions) {
    Canvas c;
    c.rect(20, 50, 200, 1, kSulfide);  // 1 µm wide: below every thin series
    c.rect(20, 100, 200, 13, kOxide);  // type C 13 µm wide: heavy and oversize
    c.rect(400, 400, 2, 2, kOxide);    // a 2 µm globule: E45 counts it, ISO 4967 not (3 µm)
    const InclusionField f = measure(c.picture());
    const auto& iso = rating(f, InclusionStandard::Iso4967);
    const auto& astm = rating(f, InclusionStandard::AstmE45);
    EXPECT_TRUE(f.Particles[0].TooSmall);
    EXPECT_EQ(iso.Total[0][0] + iso.Total[0][1], 0);
    EXPECT_EQ(iso.Total[2][1], 200);
    EXPECT_EQ(iso.Oversize, 1);
    EXPECT_EQ(iso.Total[3][0], 0);
    EXPECT_EQ(astm.Total[3][0], 1);
}

// Two 100 µm sulfides in line, the second `gap` µm on and `offset` µm across.
struct StringerCase {
    int gap;
    int offset;
    bool joined;
};

TEST(InclusionStringers, ElongatedInclusionsJoinWithinTheGapAndOffsetLimits) {
    for (const StringerCase tc : std::vector<StringerCase>{
             {40, 0, true}, {41, 0, false}, {1, 10, true}, {1, 11, false}, {40, 10, true}}) {
        for (const RollingDirection rolling :
             {RollingDirection::Horizontal, RollingDirection::Vertical}) {
            Canvas c;
            const bool h = rolling == RollingDirection::Horizontal;
            const int x2 = 20 + 100 + tc.gap;
            if (h) {
                c.rect(20, 100, 100, 3, kSulfide);
                c.rect(x2, 100 + tc.offset, 100, 3, kSulfide);
            } else {
                c.rect(100, 20, 3, 100, kSulfide);
                c.rect(100 + tc.offset, x2, 3, 100, kSulfide);
            }
            const InclusionField f = measure(c.picture(), rolling);
            ASSERT_EQ(f.Particles.size(), 2u);
            EXPECT_EQ(f.Inclusions.size(), tc.joined ? 1u : 2u) << tc.gap << " " << tc.offset;
            const double total = rating(f, InclusionStandard::Iso4967).Total[0][0];
            EXPECT_EQ(total, tc.joined ? 200 + tc.gap : 200) << tc.gap << " " << tc.offset;
            if (tc.joined) {
                EXPECT_EQ(f.Inclusions[0].Stringer, 0);
            }
        }
    }
}

TEST(InclusionStringers, GlobulesFormTypeBOnlyInLinesOfThree) {
    struct Case {
        std::vector<int> gaps;
        int b;  // B stringers expected
        int d;  // D globules expected
    };
    for (const Case& tc : std::vector<Case>{
             {{40, 40}, 1, 0}, {{40, 41}, 0, 3}, {{40}, 0, 2}, {{10, 10, 41, 10, 10}, 2, 0}}) {
        Canvas c;
        c.globules(20, 200, 6, tc.gaps);
        const InclusionField f = measure(c.picture());
        int b = 0, d = 0;
        for (const Inclusion& inc : f.Inclusions) {
            b += inc.Type == InclusionType::B;
            d += inc.Type == InclusionType::D;
        }
        EXPECT_EQ(b, tc.b) << tc.gaps.size();
        EXPECT_EQ(d, tc.d) << tc.gaps.size();
    }
}

TEST(InclusionDetection, GreyLevelTellsSulfidesFromOxidesInGreyAndColour) {
    Canvas c;
    c.rect(20, 100, 300, 3, kSulfide);
    c.rect(20, 200, 300, 3, kOxide);
    c.rect(400, 400, 6, 6, kOxide);
    for (const Picture& p : {c.picture(), toPf32bit(c.picture())}) {
        const InclusionField f = measure(p);
        ASSERT_EQ(f.Inclusions.size(), 3u);
        EXPECT_EQ(f.Inclusions[0].Type, InclusionType::A);
        EXPECT_EQ(f.Inclusions[1].Type, InclusionType::C);
        EXPECT_EQ(f.Inclusions[2].Type, InclusionType::D);
        EXPECT_EQ(f.Threshold, kMatrix - 1);
        EXPECT_EQ(f.SulfideLevel, kMatrix / 2);
    }
    // A threshold below the sulfides' level leaves only the oxides.
    InclusionDetectionOptions options;
    options.Threshold = 100;
    const InclusionField f = measureInclusionField(
        "поле", c.picture(), {0, 0, kField - 1, kField - 1}, micrometrePixels(), options);
    EXPECT_EQ(f.Inclusions.size(), 2u);
}

// A micrograph as the optics deliver it: a matrix lit unevenly (darker towards the corners),
// inclusions with edges softened by a small blur, and noise on every pixel.
class SoftCanvas {
public:
    SoftCanvas(int width, int height) : width_(width), height_(height) {
        levels_.resize(static_cast<std::size_t>(width) * height);
        const double rr = width * width / 4.0 + height * height / 4.0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const double dx = x - width / 2.0;
                const double dy = y - height / 2.0;
                at(x, y) = 208 - 10 * (dx * dx + dy * dy) / rr;
            }
        }
    }
    void rect(int x, int y, int w, int h, int level) {
        for (int j = y; j < y + h; ++j) {
            for (int i = x; i < x + w; ++i) {
                at(i, j) = level;
            }
        }
    }
    void disc(int cx, int cy, double diameter, int level) {
        const int r = static_cast<int>(diameter);
        for (int j = cy - r; j <= cy + r; ++j) {
            for (int i = cx - r; i <= cx + r; ++i) {
                if ((i - cx) * (i - cx) + (j - cy) * (j - cy) <= diameter * diameter / 4) {
                    at(i, j) = level;
                }
            }
        }
    }
    // Blurs with the binomial kernel 1 2 1 along both axes, adds noise of standard deviation 4
    // (a sum of twelve uniform numbers from a seeded generator) and rounds to grey levels.
    Picture picture(unsigned seed) const {
        std::vector<double> blurred = levels_;
        for (int pass = 0; pass < 2; ++pass) {
            const std::vector<double> src = blurred;
            for (int y = 0; y < height_; ++y) {
                for (int x = 0; x < width_; ++x) {
                    const int ax = pass == 0 ? 1 : 0;
                    const int ay = 1 - ax;
                    const auto v = [&](int i, int j) {
                        i = std::clamp(i, 0, width_ - 1);
                        j = std::clamp(j, 0, height_ - 1);
                        return src[static_cast<std::size_t>(j) * width_ + i];
                    };
                    blurred[static_cast<std::size_t>(y) * width_ + x] =
                        (v(x - ax, y - ay) + 2 * v(x, y) + v(x + ax, y + ay)) / 4;
                }
            }
        }
        std::mt19937 engine(seed);
        Picture p(width_, height_, PixelFormat::pf8bit);
        std::vector<Rgb> greys;
        for (int v = 0; v < 256; ++v) {
            greys.push_back(makeRgb(v, v, v));
        }
        p.setPalette(greys);
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                double noise = -6;
                for (int k = 0; k < 12; ++k) {
                    noise += engine() / 4294967296.0;
                }
                const double v = blurred[static_cast<std::size_t>(y) * width_ + x] + 4 * noise;
                p.setIndex(x, y, static_cast<int>(std::clamp(std::lround(v), 0L, 255L)));
            }
        }
        return p;
    }

private:
    double& at(int x, int y) { return levels_[static_cast<std::size_t>(y) * width_ + x]; }
    int width_;
    int height_;
    std::vector<double> levels_;
};

TEST(InclusionDetection, NoisyUnevenlyLitBlurredSection) {
    // The threshold keeps clear of the noise in the darker corners (no specks), and small dark
    // globules whose soft rims are mostly lighter than their body still read as oxides.
    SoftCanvas c(360, 240);
    c.rect(30, 40, 220, 3, 128);          // a sulfide
    for (int x = 30; x < 280; x += 16) {  // a stringer of sixteen oxide globules of 5 µm
        c.disc(x, 120, 5, 45);
    }
    c.disc(300, 200, 6, 40);  // a lone globule
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const InclusionField f = measure(c.picture(seed));
        EXPECT_LT(f.Threshold, 190);
        EXPECT_EQ(f.Particles.size(), 18u);
        for (const InclusionParticle& p : f.Particles) {
            EXPECT_EQ(p.Kind, p.Box.Top < 80 ? InclusionKind::Sulfide : InclusionKind::Oxide);
        }
        std::vector<InclusionType> types;
        for (const Inclusion& inc : f.Inclusions) {
            types.push_back(inc.Type);
        }
        std::sort(types.begin(), types.end());
        EXPECT_EQ(types, (std::vector<InclusionType>{InclusionType::A, InclusionType::B,
                                                     InclusionType::D}));
    }
}

TEST(InclusionFields, PictureIsCutIntoWholeFieldsOrRatedAsAPart) {
    const std::vector<PixelBox> grid = inclusionFieldGrid(1500, 800, 1.0, 1.0);
    ASSERT_EQ(grid.size(), 2u);
    EXPECT_EQ(grid[1].Left, 710);
    EXPECT_EQ(grid[1].width(), 710);
    EXPECT_EQ(grid[1].height(), 710);
    // 0.5 µm pixels: the field is 1420 pixels across.
    EXPECT_EQ(inclusionFieldGrid(2840, 1420, 0.5, 0.5).size(), 2u);

    Canvas small(500, 400);
    small.rect(20, 100, 300, 3, kSulfide);
    const std::vector<InclusionField> one =
        measureInclusionFields("мал", small.picture(), micrometrePixels(), {});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(one[0].Partial);
    EXPECT_FALSE(one[0].Warnings.empty());
    EXPECT_NEAR(one[0].AreaMm2, 0.2, 1e-12);

    Canvas wide(1500, 800);
    wide.rect(700, 100, 30, 3, kSulfide);  // cut by the border between the two fields
    const std::vector<InclusionField> two =
        measureInclusionFields("шлиф", wide.picture(), micrometrePixels(), {});
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].Name, "шлиф #1");
    EXPECT_FALSE(two[0].Partial);
    EXPECT_FALSE(two[0].Warnings.empty());  // the leftover strips
    EXPECT_EQ(rating(two[0], InclusionStandard::Iso4967).Total[0][0], 10);
    EXPECT_EQ(rating(two[1], InclusionStandard::Iso4967).Total[0][0], 20);
}

TEST(InclusionSummary, MethodAWorstFieldAndMethodDCounts) {
    std::vector<InclusionField> fields;
    for (const int total : {130, 440, 0, 130}) {  // A thin levels 1, 2, 0, 1
        Canvas c;
        c.lengths(total, kSulfide);
        fields.push_back(measure(c.picture()));
    }
    const InclusionSummary s = summarizeInclusions(fields, InclusionStandard::AstmE45);
    EXPECT_EQ(s.Fields, 4);
    EXPECT_EQ(s.WorstLevel[0][0], 4);
    EXPECT_EQ(s.WorstField[0][0], 1);
    EXPECT_EQ(s.FieldsAtLevel[0][0][2], 2);
    EXPECT_EQ(s.FieldsAtLevel[0][0][4], 1);
    EXPECT_EQ(s.FieldsAtLevel[0][0][0], 1);
    EXPECT_DOUBLE_EQ(s.MeanLevel[0][0], 1.0);
    EXPECT_EQ(s.WorstLevel[1][0], 0);

    const TextRows rows = inclusionRows(fields, InclusionStandard::AstmE45, ',');
    ASSERT_EQ(rows.size(), 1u + 4 + 1 + 6 + 1);
    for (const auto& row : rows) {
        EXPECT_EQ(row.size(), rows[0].size());
    }
    EXPECT_EQ(rows[0][1], "A тонкие, мкм");
    EXPECT_EQ(rows[2][1], "440,0");
    EXPECT_EQ(rows[2][2], "2");
    EXPECT_EQ(rows[5][0], "Метод A: худшее поле");
    EXPECT_EQ(rows[5][2], "2");
    EXPECT_EQ(rows[6][0], "Метод D: полей с баллом 0,5");
    EXPECT_EQ(rows[7][2], "2");
}

TEST(InclusionStandards, KeysAndTheStandardsWithoutPublicTables) {
    for (int s = 0; s < kInclusionStandardCount; ++s) {
        const auto standard = static_cast<InclusionStandard>(s);
        EXPECT_EQ(inclusionStandardNamed(inclusionStandardKey(standard)), standard);
        EXPECT_EQ(inclusionStandardRated(standard), inclusionStandardGap(standard).empty());
    }
    EXPECT_FALSE(inclusionStandardNamed("din-50602"));
    EXPECT_THROW(inclusionSeverityIndex(InclusionStandard::Gost1778, InclusionType::A, 100), Error);
    EXPECT_THROW(measureInclusionFields("x", Picture(), micrometrePixels(), {}), Error);
    InclusionDetectionOptions bad;
    bad.Threshold = 300;
    EXPECT_THROW(measureInclusionFields("x", Canvas().picture(), micrometrePixels(), bad), Error);
}

TEST(InclusionOutline, OutlinesInTypeColoursAndStringerBoxes) {
    Canvas c;
    c.rect(20, 100, 100, 5, kSulfide);
    c.rect(150, 100, 100, 5, kSulfide);  // joins the first: a stringer
    c.rect(400, 400, 1, 1, kOxide);      // too small to rate
    const std::vector<InclusionField> fields =
        measureInclusionFields("поле", c.picture(), micrometrePixels(), {});
    const Rgb red = makeRgb(255, 0, 0), grey = makeRgb(128, 128, 128), blue = makeRgb(0, 0, 255);
    const Picture out =
        inclusionOutlinePicture(c.picture(), fields, {red, makeRgb(0, 255, 0), blue, blue, blue},
                                grey, makeRgb(255, 255, 0));
    EXPECT_EQ(out.pixel32(50, 100), red);  // outline of the sulfide
    EXPECT_EQ(out.pixel32(50, 102), makeRgb(kSulfide, kSulfide, kSulfide));  // its inside
    EXPECT_EQ(out.pixel32(400, 400), grey);
    EXPECT_EQ(out.pixel32(18, 98), makeRgb(255, 255, 0));  // the stringer's box
    EXPECT_EQ(out.pixel32(600, 600), makeRgb(kMatrix, kMatrix, kMatrix));

    // Outlines four pixels wide, as for a picture shown at less than half its size: the thin
    // stringer's pieces keep their colour all across, the box stands clear of them.
    const Picture wide =
        inclusionOutlinePicture(c.picture(), fields, {red, makeRgb(0, 255, 0), blue, blue, blue},
                                grey, makeRgb(255, 255, 0), 4);
    for (int y = 97; y <= 107; ++y) {
        EXPECT_EQ(wide.pixel32(50, y), red) << y;
    }
    EXPECT_EQ(wide.pixel32(50, 96), makeRgb(kMatrix, kMatrix, kMatrix));
    EXPECT_EQ(wide.pixel32(50, 92), makeRgb(255, 255, 0));
    EXPECT_EQ(wide.pixel32(12, 102), makeRgb(255, 255, 0));
}

}  // namespace
}  // namespace velmora
