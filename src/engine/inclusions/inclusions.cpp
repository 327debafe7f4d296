// Detection, classification and chart rating of non-metallic inclusions.
//
// Where the numbers come from. The chart methods of ASTM E45 (Methods A and D) and ISO 4967
// share one set of severity limits: the smallest total length per field (types A, B, C), count
// (D) and diameter (DS) of each half level from 0.5 to 3, for a field of 0.50 mm² seen as a
// square of 0.710 mm (ISO 4967 clause 2 "Principle"). The public copies we could reach (ISO
// 4967:1998 as IS 4163:2004, ASTM E45-05) came through only in part: the field, the groups and
// the "at least three" particles of B are read there; the limit and width tables are the values
// the laboratory literature quotes for the two standards' tables, and the tests check the limits
// against the image-analysis relations of ISO 4967 Annex D, log i = a·log L − b per type (every
// limit within 1 % of them).
#include "engine/inclusions/inclusions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "engine/core/error.h"
#include "engine/core/union_find.h"
#include "engine/files/number_text.h"
#include "engine/particles/labels.h"
#include "engine/segmentation/auto_threshold.h"

namespace velmora {

namespace {

constexpr int typeIndex(InclusionType t) {
    return static_cast<int>(t);
}

// Smallest total for the levels 0.5, 1, 1.5, 2, 2.5, 3 (the ISO 4967 limits of the rating chart,
// which ASTM E45's Methods A and D use unchanged). A, B, C in µm of total length
// per field, D in inclusions per field, DS in µm of diameter.
constexpr std::array<std::array<double, 6>, kInclusionTypeCount> kSeverityLimits{{
    {37, 127, 261, 436, 649, 898},  // A
    {17, 77, 184, 343, 555, 822},   // B
    {18, 76, 176, 320, 510, 746},   // C
    {1, 4, 9, 16, 25, 36},          // D
    {13, 19, 27, 38, 53, 76},       // DS
}};

// Width limits, µm: minimum, thin series maximum, heavy series maximum (the width parameters of
// ISO 4967 and ASTM E45 for the thin and heavy series). The two agree except the least diameter
// of a type D globule, 3 µm in ISO 4967 and 2 µm in ASTM E45 as the sources we read give it.
// DS has one series; its minimum is its first level's diameter (13 µm), with no upper
// bound.
constexpr InclusionWidthLimits kIsoWidths[kInclusionTypeCount] = {
    {2, 4, 12}, {2, 9, 15}, {2, 5, 12}, {3, 8, 13}, {13, 1e9, 1e9}};
constexpr InclusionWidthLimits kAstmWidths[kInclusionTypeCount] = {
    {2, 4, 12}, {2, 9, 15}, {2, 5, 12}, {2, 8, 13}, {13, 1e9, 1e9}};

// Stringers: particles in line whose gap along the rolling direction is at most 40 µm and whose
// centre lines lie at most 10 µm apart count as one inclusion (the alignment rule of ISO 4967
// for types A, B and C, as the literature quotes it; the public copies we read did not show the
// clause legibly, and gave no different figure for ASTM E45, so both standards use it). A type B
// stringer holds at least three particles (ISO 4967 clause 2, group B "at least three"); fewer
// globular oxides in line are rated one by one as type D.
constexpr StringerRule kStringerRule{40.0, 10.0, 3};

bool rated(InclusionStandard s) {
    return s == InclusionStandard::AstmE45 || s == InclusionStandard::Iso4967;
}

void requireRated(InclusionStandard s) {
    if (!rated(s)) {
        throw Error("Оценка по " + std::string(inclusionStandardTitle(s)) +
                    " не выполняется: " + inclusionStandardGap(s));
    }
}

int clampLevel(int level) {
    return std::clamp(level, 0, 255);
}

// The interval of a box along the rolling direction and the position across it.
struct Along {
    int Start = 0;
    int End = 0;
};

Along alongOf(const PixelBox& b, RollingDirection rolling) {
    return rolling == RollingDirection::Horizontal ? Along{b.Left, b.Right}
                                                   : Along{b.Top, b.Bottom};
}

// Particle data the classification needs besides the public record.
struct ParticleGeometry {
    double CentreAcrossPx = 0;  // centre line across the rolling direction, pixels
};

PixelBox unionBox(const PixelBox& a, const PixelBox& b) {
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
            std::max(a.Bottom, b.Bottom)};
}

std::vector<Inclusion> classify(std::vector<InclusionParticle>& particles,
                                const std::vector<ParticleGeometry>& geometry,
                                RollingDirection rolling, double aspectLimit, double alongUm,
                                double acrossUm) {
    const StringerRule rule = kStringerRule;
    enum Group { Sulfide = 0, Elongated = 1, Globular = 2, None = 3 };
    const std::size_t n = particles.size();
    std::vector<int> group(n, None);
    for (std::size_t i = 0; i < n; ++i) {
        InclusionParticle& p = particles[i];
        p.Inclusion = -1;
        const double diameter = std::max(p.LengthUm, p.WidthUm);
        p.Globular = p.Kind == InclusionKind::Oxide && p.LengthUm < aspectLimit * p.WidthUm;
        // Below the smallest width any standard rates (2 µm) a particle is not an inclusion of
        // the charts; a globule is judged by its diameter.
        p.TooSmall = (p.Globular ? diameter : p.WidthUm) < 2.0 - 1e-9;
        if (p.TooSmall) {
            continue;
        }
        group[i] = p.Kind == InclusionKind::Sulfide ? Sulfide : p.Globular ? Globular : Elongated;
    }

    // Join neighbours of one group by the alignment rule: sweep along the rolling direction.
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const Along pa = alongOf(particles[static_cast<std::size_t>(a)].Box, rolling);
        const Along pb = alongOf(particles[static_cast<std::size_t>(b)].Box, rolling);
        return pa.Start != pb.Start ? pa.Start < pb.Start : a < b;
    });
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    const auto parentOf = [&](int i) -> int& { return parent[static_cast<std::size_t>(i)]; };
    constexpr double kEps = 1e-9;
    for (std::size_t oi = 0; oi < n; ++oi) {
        const int i = order[oi];
        if (group[static_cast<std::size_t>(i)] == None) {
            continue;
        }
        const Along ai = alongOf(particles[static_cast<std::size_t>(i)].Box, rolling);
        for (std::size_t oj = oi + 1; oj < n; ++oj) {
            const int j = order[oj];
            const Along aj = alongOf(particles[static_cast<std::size_t>(j)].Box, rolling);
            // The pixels strictly between the two along the rolling direction.
            const double gapUm = std::max(0, aj.Start - ai.End - 1) * alongUm;
            if (gapUm > rule.MaxGapUm + kEps) {
                break;  // later particles start further on
            }
            if (group[static_cast<std::size_t>(j)] != group[static_cast<std::size_t>(i)]) {
                continue;
            }
            const double offsetUm = std::abs(geometry[static_cast<std::size_t>(i)].CentreAcrossPx -
                                             geometry[static_cast<std::size_t>(j)].CentreAcrossPx) *
                                    acrossUm;
            if (offsetUm <= rule.MaxOffsetUm + kEps) {
                unionJoin(parentOf, i, j);
            }
        }
    }

    // Collect the groups in the order of their first particle along the rolling direction.
    std::vector<int> inclusionOfRoot(n, -1);
    std::vector<Inclusion> inclusions;
    for (const int i : order) {
        if (group[static_cast<std::size_t>(i)] == None) {
            continue;
        }
        const int root = unionRoot(parentOf, i);
        int& k = inclusionOfRoot[static_cast<std::size_t>(root)];
        if (k < 0) {
            k = static_cast<int>(inclusions.size());
            inclusions.emplace_back();
            inclusions.back().Box = particles[static_cast<std::size_t>(i)].Box;
        }
        Inclusion& inc = inclusions[static_cast<std::size_t>(k)];
        inc.Particles.push_back(i);
        inc.Box = unionBox(inc.Box, particles[static_cast<std::size_t>(i)].Box);
    }

    std::vector<Inclusion> result;
    int stringers = 0;
    for (Inclusion& inc : inclusions) {
        const int first = inc.Particles.front();
        const int g = group[static_cast<std::size_t>(first)];
        auto add = [&](Inclusion item) {
            const int index = static_cast<int>(result.size());
            for (const int p : item.Particles) {
                particles[static_cast<std::size_t>(p)].Inclusion = index;
            }
            if (item.Particles.size() > 1) {
                item.Stringer = stringers++;
            }
            result.push_back(std::move(item));
        };
        if (g == Globular && static_cast<int>(inc.Particles.size()) < rule.MinParticlesB) {
            // Too few in line for a B stringer: each globule is a D, or a DS (group DS of ISO
            // 4967 clause 2, a single globule) from the first DS level's 13 µm on.
            for (const int p : inc.Particles) {
                const InclusionParticle& q = particles[static_cast<std::size_t>(p)];
                Inclusion single;
                single.Particles = {p};
                single.Box = q.Box;
                single.LengthUm = single.WidthUm = std::max(q.LengthUm, q.WidthUm);
                single.Type = single.LengthUm >= kSeverityLimits[typeIndex(InclusionType::DS)][0]
                                  ? InclusionType::DS
                                  : InclusionType::D;
                add(std::move(single));
            }
            continue;
        }
        inc.Type = g == Sulfide     ? InclusionType::A
                   : g == Elongated ? InclusionType::C
                                    : InclusionType::B;
        const Along span = alongOf(inc.Box, rolling);
        inc.LengthUm = (span.End - span.Start + 1) * alongUm;
        for (const int p : inc.Particles) {
            inc.WidthUm = std::max(inc.WidthUm, particles[static_cast<std::size_t>(p)].WidthUm);
        }
        add(std::move(inc));
    }
    return result;
}

// The levels of the pixels of `box` of a picture whose levels are `levels` (row length
// `pictureWidth`), as a black-and-white picture: black at or below the threshold.
Picture thresholdedBox(const std::uint8_t* levels, int pictureWidth, const PixelBox& box,
                       int threshold) {
    Picture mask(box.width(), box.height(), PixelFormat::pf8bit);
    mask.setPalette({makeRgb(0, 0, 0), makeRgb(255, 255, 255)});
    for (int y = 0; y < box.height(); ++y) {
        const std::uint8_t* src =
            levels + static_cast<std::size_t>(box.Top + y) * pictureWidth + box.Left;
        std::uint8_t* dst = mask.scanLine(y);
        for (int x = 0; x < box.width(); ++x) {
            dst[x] = src[x] <= threshold ? 0 : 1;
        }
    }
    return mask;
}

double pixelUm(float value, float rate) {
    return static_cast<double>(value) * exactUnitRate(rate) * 1000.0;
}

// How many spreads of the matrix levels the automatic threshold keeps below the matrix peak.
constexpr double kMatrixMargin = 5.0;

InclusionLevels levelsOf(const segmentation::LevelHistogram& histogram) {
    InclusionLevels l;
    std::uint64_t best = 0;
    for (int v = 0; v < 256; ++v) {
        if (histogram[static_cast<std::size_t>(v)] > best) {
            best = histogram[static_cast<std::size_t>(v)];
            l.MatrixLevel = v;
        }
    }
    // The spread of the matrix levels (noise and uneven lighting), read on the bright side of
    // its peak, where no inclusion lies: the root mean square distance from the peak.
    double brightCount = 0;
    double brightSquares = 0;
    for (int v = l.MatrixLevel + 1; v < 256; ++v) {
        const double n = static_cast<double>(histogram[static_cast<std::size_t>(v)]);
        brightCount += n;
        brightSquares += n * (v - l.MatrixLevel) * (v - l.MatrixLevel);
    }
    const double spread = brightCount > 0 ? std::sqrt(brightSquares / brightCount) : 0.0;
    // The foot of the matrix peak on its dark side (the triangle method works on the longer
    // tail, which on an unetched section is the dark one), but never closer to the matrix than
    // kMatrixMargin spreads, so that noise and the darker corners of an unevenly lit matrix stay
    // out of the inclusions; never the matrix itself.
    const int margin = static_cast<int>(std::floor(l.MatrixLevel - kMatrixMargin * spread));
    l.Threshold = std::min({segmentation::triangleThreshold(histogram), margin, l.MatrixLevel - 1});
    l.Threshold = std::max(l.Threshold, -1);
    // Manganese sulfide reflects about half as much as the ferrite matrix, oxides and silicates
    // much less: halfway between black and the matrix parts the two.
    l.SulfideLevel = l.MatrixLevel / 2;
    return l;
}

// The mean level of the darkest quarter of a particle's pixels (at least one): the level of its
// body, free of the rim the optics soften towards the matrix, which on a small globule holds
// most of its pixels. Reorders the levels.
double darkestPartLevel(std::uint8_t* levels, std::size_t count) {
    const std::size_t n = std::max<std::size_t>(1, count / 4);
    std::nth_element(levels, levels + (n - 1), levels + count);
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += levels[i];
    }
    return sum / static_cast<double>(n);
}

InclusionField measureBox(std::string name, const std::uint8_t* levels, int pictureWidth,
                          const PixelBox& box, bool partial, double pxW, double pxH,
                          const InclusionLevels& used, const InclusionDetectionOptions& options) {
    InclusionField field;
    field.Name = std::move(name);
    field.Box = box;
    field.PixelWidthUm = pxW;
    field.PixelHeightUm = pxH;
    field.AreaMm2 = static_cast<double>(box.width()) * box.height() * pxW * pxH * 1e-6;
    field.Partial = partial;
    field.Threshold = used.Threshold;
    field.SulfideLevel = used.SulfideLevel;
    if (partial) {
        field.Warnings.push_back("Снимок меньше поля 0,50 мм²: оценен как часть поля");
    }
    const bool horizontal = options.Rolling == RollingDirection::Horizontal;
    const double alongUm = horizontal ? pxW : pxH;
    const double acrossUm = horizontal ? pxH : pxW;

    Picture mask = thresholdedBox(levels, pictureWidth, box, used.Threshold);
    ParticleLabels labels;
    LabelParticles(mask, labels);
    const int count = labels.ParticleCount;
    std::vector<InclusionParticle> particles(static_cast<std::size_t>(count));
    std::vector<ParticleGeometry> geometry(static_cast<std::size_t>(count));
    std::vector<double> levelSum(static_cast<std::size_t>(count), 0.0);
    std::vector<double> acrossSum(static_cast<std::size_t>(count), 0.0);
    for (int k = 0; k < count; ++k) {
        InclusionParticle& p = particles[static_cast<std::size_t>(k)];
        p.Label = k + 1;
        p.Box = {box.Right + 1, box.Bottom + 1, box.Left - 1, box.Top - 1};
    }
    const TLabelMap& map = labels.LabelMap;
    for (int y = 0; y < box.height(); ++y) {
        const std::int32_t* row = map.row(y + 2) + 2;
        const std::uint8_t* lv =
            levels + static_cast<std::size_t>(box.Top + y) * pictureWidth + box.Left;
        for (int x = 0; x < box.width(); ++x) {
            const std::int32_t k = row[x];
            if (k == 0) {
                continue;
            }
            InclusionParticle& p = particles[static_cast<std::size_t>(k - 1)];
            const int gx = box.Left + x;
            const int gy = box.Top + y;
            p.Box.Left = std::min(p.Box.Left, gx);
            p.Box.Right = std::max(p.Box.Right, gx);
            p.Box.Top = std::min(p.Box.Top, gy);
            p.Box.Bottom = std::max(p.Box.Bottom, gy);
            ++p.Pixels;
            levelSum[static_cast<std::size_t>(k - 1)] += lv[x];
            acrossSum[static_cast<std::size_t>(k - 1)] += (horizontal ? gy : gx) + 0.5;
        }
    }
    // The levels of each particle's pixels gathered particle by particle, for the level of its
    // darkest part.
    std::vector<std::size_t> start(static_cast<std::size_t>(count) + 1, 0);
    for (int k = 0; k < count; ++k) {
        start[static_cast<std::size_t>(k) + 1] =
            start[static_cast<std::size_t>(k)] +
            static_cast<std::size_t>(particles[static_cast<std::size_t>(k)].Pixels);
    }
    std::vector<std::uint8_t> particleLevels(start.back());
    {
        std::vector<std::size_t> next(start.begin(), start.end() - 1);
        for (int y = 0; y < box.height(); ++y) {
            const std::int32_t* row = map.row(y + 2) + 2;
            const std::uint8_t* lv =
                levels + static_cast<std::size_t>(box.Top + y) * pictureWidth + box.Left;
            for (int x = 0; x < box.width(); ++x) {
                if (row[x] != 0) {
                    particleLevels[next[static_cast<std::size_t>(row[x] - 1)]++] = lv[x];
                }
            }
        }
    }
    for (int k = 0; k < count; ++k) {
        InclusionParticle& p = particles[static_cast<std::size_t>(k)];
        p.MeanLevel = levelSum[static_cast<std::size_t>(k)] / p.Pixels;
        p.CoreLevel = darkestPartLevel(particleLevels.data() + start[static_cast<std::size_t>(k)],
                                       static_cast<std::size_t>(p.Pixels));
        p.Kind = p.CoreLevel > used.SulfideLevel ? InclusionKind::Sulfide : InclusionKind::Oxide;
        p.AreaUm2 = p.Pixels * pxW * pxH;
        geometry[static_cast<std::size_t>(k)].CentreAcrossPx =
            acrossSum[static_cast<std::size_t>(k)] / p.Pixels;
        // Width: the largest number of the particle's pixels on one line across the rolling
        // direction, as the eyepiece scale is laid across an inclusion.
        int thickest = 0;
        const int along0 = horizontal ? p.Box.Left : p.Box.Top;
        const int along1 = horizontal ? p.Box.Right : p.Box.Bottom;
        const int across0 = horizontal ? p.Box.Top : p.Box.Left;
        const int across1 = horizontal ? p.Box.Bottom : p.Box.Right;
        for (int a = along0; a <= along1; ++a) {
            int run = 0;
            for (int c = across0; c <= across1; ++c) {
                const int gx = horizontal ? a : c;
                const int gy = horizontal ? c : a;
                run += map.at(gy - box.Top + 2, gx - box.Left + 2) == k + 1;
            }
            thickest = std::max(thickest, run);
        }
        p.LengthUm = (along1 - along0 + 1) * alongUm;
        p.WidthUm = thickest * acrossUm;
    }
    field.Inclusions = classify(particles, geometry, options.Rolling, options.ElongatedAspectRatio,
                                alongUm, acrossUm);
    field.Particles = std::move(particles);
    for (int s = 0; s < kInclusionStandardCount; ++s) {
        const auto standard = static_cast<InclusionStandard>(s);
        if (rated(standard)) {
            field.Ratings.push_back(rateInclusions(field.Particles, field.Inclusions, standard));
        }
    }
    return field;
}

InclusionLevels usedLevels(const segmentation::LevelHistogram& histogram,
                           const InclusionDetectionOptions& options) {
    InclusionLevels used = levelsOf(histogram);
    if (options.Threshold) {
        if (*options.Threshold < 0 || *options.Threshold > 255) {
            throw Error("Порог включений должен быть от 0 до 255");
        }
        used.Threshold = *options.Threshold;
    }
    if (options.SulfideLevel) {
        if (*options.SulfideLevel < 0 || *options.SulfideLevel > 255) {
            throw Error("Граница сульфидов должна быть от 0 до 255");
        }
        used.SulfideLevel = *options.SulfideLevel;
    }
    if (!(options.ElongatedAspectRatio >= 1.0)) {
        throw Error("Отношение длины к ширине вытянутых включений должно быть не меньше 1");
    }
    return used;
}

void requirePixelSize(double pxW, double pxH) {
    if (!(pxW > 0) || !(pxH > 0) || !std::isfinite(pxW) || !std::isfinite(pxH)) {
        throw Error("Калибровка не задаёт размер пикселя");
    }
}

// A picture made ready for rating: its levels, the levels the rating uses and the pixel size.
struct PreparedPicture {
    BigVector<std::uint8_t> Levels;
    InclusionLevels Used;
    double PixelWidthUm = 0;
    double PixelHeightUm = 0;

    bool partial(const PixelBox& box) const {
        const double sideUm = kInclusionFieldSideMm * 1000.0;
        return box.width() * PixelWidthUm < sideUm * 0.999 ||
               box.height() * PixelHeightUm < sideUm * 0.999;
    }
};

PreparedPicture prepare(const Picture& picture, const TTariration& tariration,
                        const InclusionDetectionOptions& options) {
    if (picture.isEmpty()) {
        throw Error("Пустой снимок");
    }
    PreparedPicture p;
    p.PixelWidthUm = pixelUm(tariration.XValue, tariration.XRate);
    p.PixelHeightUm = pixelUm(tariration.YValue, tariration.YRate);
    requirePixelSize(p.PixelWidthUm, p.PixelHeightUm);
    p.Levels = segmentation::pictureLevels(picture);
    segmentation::LevelHistogram histogram{};
    for (const std::uint8_t v : p.Levels) {
        ++histogram[v];
    }
    p.Used = usedLevels(histogram, options);
    return p;
}

}  // namespace

const char* inclusionTypeName(InclusionType type) {
    static const char* const kNames[] = {"A", "B", "C", "D", "DS"};
    return kNames[typeIndex(type)];
}

const char* inclusionSeriesName(InclusionSeries series) {
    return series == InclusionSeries::Thin ? "тонкие" : "толстые";
}

const char* inclusionStandardKey(InclusionStandard standard) {
    static const char* const kKeys[] = {"astm-e45", "iso-4967", "en-10247", "gost-1778"};
    return kKeys[static_cast<int>(standard)];
}

const char* inclusionStandardTitle(InclusionStandard standard) {
    static const char* const kTitles[] = {"ASTM E45", "ISO 4967", "EN 10247", "ГОСТ 1778-70"};
    return kTitles[static_cast<int>(standard)];
}

std::optional<InclusionStandard> inclusionStandardNamed(std::string_view key) {
    for (int s = 0; s < kInclusionStandardCount; ++s) {
        if (key == inclusionStandardKey(static_cast<InclusionStandard>(s))) {
            return static_cast<InclusionStandard>(s);
        }
    }
    return std::nullopt;
}

bool inclusionStandardRated(InclusionStandard standard) {
    return rated(standard);
}

std::string inclusionStandardGap(InclusionStandard standard) {
    switch (standard) {
        case InclusionStandard::En10247:
            // What the public sources give of the K-method. DIN 50602:1985 (its English
            // translation, legible only in the running text): the size number of an inclusion
            // follows its area, the area doubling from one number to the next (the section on the
            // structure of diagram plate 1: inclusions of equal area on one line beside the basic
            // column); the length and width of each number are given in tables 2 and 3 and drawn
            // in figure 2; the weighting factors of the numbers come from a 2^n series rounded so
            // that the sum only doubles or halves (the section on methods M and K, table 6); the
            // total is converted to 1000 mm² of section. EN 10247 (its scope, as the publishers
            // print it): particles shorter (or of smaller diameter) than 3,0 µm or narrower than
            // 2,0 µm are not assessed; the class limits are in its table 2 and annex H. None of
            // tables 2, 3, 6 of DIN 50602 nor table 2 / annex H of EN 10247 was readable in any
            // public copy, so no size number can be given to an inclusion.
            return "открытые источники не дают границ длины и ширины размерных номеров метода K "
                   "(DIN 50602, таблицы 2, 3 и рисунок 2; "
                   "EN 10247, таблица 2 и приложение H) и весовых множителей номеров "
                   "(DIN 50602, таблица 6); известны лишь принцип (площадь включения удваивается "
                   "от номера к номеру, сумма пересчитывается на 1000 мм²) и нижние пределы "
                   "EN 10247 (длина или диаметр 3,0 мкм, ширина 2,0 мкм)";
        case InclusionStandard::Gost1778:
            // GOST 1778-70 clause 1.1: method Ш (variants Ш1 - Ш14) rates by comparison with its
            // chart scales; methods К, П and Л count inclusions by size groups. The public copies
            // we could read give forms and worked examples (appendix 4: fields with scores 2 and
            // more per kind of oxide and silicate; appendices 6 and 9: counts of five or eight
            // groups, fields of 0,173 mm² scaled to 100 mm²), but neither the sizes, lengths of
            // stringers or counts that make a score of a chart scale (drawn only) nor the size
            // limits of the counting groups.
            return "баллы метода Ш ГОСТ 1778-70 заданы рисунками эталонных шкал: размеры "
                   "включений, длины строчек и число включений для баллов, как и границы групп "
                   "размеров методов К и П, в доступных открытых копиях стандарта не приведены";
        default:
            return {};
    }
}

int inclusionSeverityIndex(InclusionStandard standard, InclusionType type, double total) {
    requireRated(standard);
    const auto& limits = kSeverityLimits[typeIndex(type)];
    int index = 0;
    for (int k = 0; k < 6; ++k) {
        if (total >= limits[static_cast<std::size_t>(k)]) {
            index = k + 1;
        }
    }
    return index;
}

double inclusionSeverityLimit(InclusionStandard standard, InclusionType type, int levelIndex) {
    requireRated(standard);
    if (levelIndex < 1 || levelIndex > 6) {
        throw Error("Нет такого балла в таблице");
    }
    return kSeverityLimits[typeIndex(type)][static_cast<std::size_t>(levelIndex - 1)];
}

InclusionWidthLimits inclusionWidthLimits(InclusionStandard standard, InclusionType type) {
    requireRated(standard);
    return standard == InclusionStandard::AstmE45 ? kAstmWidths[typeIndex(type)]
                                                  : kIsoWidths[typeIndex(type)];
}

StringerRule stringerRule(InclusionStandard standard) {
    requireRated(standard);
    return kStringerRule;
}

std::vector<PixelBox> inclusionFieldGrid(int width, int height, double pixelWidthUm,
                                         double pixelHeightUm) {
    requirePixelSize(pixelWidthUm, pixelHeightUm);
    if (width <= 0 || height <= 0) {
        throw Error("Пустой снимок");
    }
    const double sideUm = kInclusionFieldSideMm * 1000.0;
    // A field spans the pixels whose calibrated extent makes up the 0.710 mm side, rounded.
    const int fw = std::max(1, static_cast<int>(std::lround(sideUm / pixelWidthUm)));
    const int fh = std::max(1, static_cast<int>(std::lround(sideUm / pixelHeightUm)));
    if (width < fw || height < fh) {
        return {{0, 0, width - 1, height - 1}};
    }
    std::vector<PixelBox> boxes;
    for (int y = 0; y + fh <= height; y += fh) {
        for (int x = 0; x + fw <= width; x += fw) {
            boxes.push_back({x, y, x + fw - 1, y + fh - 1});
        }
    }
    return boxes;
}

InclusionLevels automaticInclusionLevels(const Picture& picture) {
    if (picture.isEmpty()) {
        throw Error("Пустой снимок");
    }
    return levelsOf(segmentation::levelHistogram(picture));
}

std::vector<Inclusion> classifyInclusions(std::vector<InclusionParticle>& particles,
                                          RollingDirection rolling, double elongatedAspectRatio) {
    // Without pixel data the centre line is the box's middle and the scale comes from the
    // particles' own lengths.
    std::vector<ParticleGeometry> geometry(particles.size());
    double alongUm = 0;
    double acrossUm = 0;
    for (std::size_t i = 0; i < particles.size(); ++i) {
        const PixelBox& b = particles[i].Box;
        const bool h = rolling == RollingDirection::Horizontal;
        geometry[i].CentreAcrossPx =
            h ? (b.Top + b.Bottom + 1) / 2.0 : (b.Left + b.Right + 1) / 2.0;
        const int along = h ? b.width() : b.height();
        if (alongUm == 0 && along > 0) {
            alongUm = particles[i].LengthUm / along;
        }
    }
    acrossUm = alongUm;
    return classify(particles, geometry, rolling, elongatedAspectRatio, alongUm, acrossUm);
}

InclusionRating rateInclusions(const std::vector<InclusionParticle>& particles,
                               const std::vector<Inclusion>& inclusions,
                               InclusionStandard standard) {
    requireRated(standard);
    (void)particles;
    InclusionRating r;
    r.Standard = standard;
    for (const Inclusion& inc : inclusions) {
        const int t = typeIndex(inc.Type);
        const InclusionWidthLimits w = inclusionWidthLimits(standard, inc.Type);
        if (inc.WidthUm < w.MinWidth - 1e-9) {
            continue;  // narrower than the thin series begins: not rated by this standard
        }
        if (inc.Type == InclusionType::DS) {
            r.Total[static_cast<std::size_t>(t)][0] += 1;
            r.LargestDsUm = std::max(r.LargestDsUm, inc.WidthUm);
            continue;
        }
        const int s = inc.WidthUm <= w.ThinMax + 1e-9 ? 0 : 1;
        if (inc.WidthUm > w.HeavyMax + 1e-9) {
            ++r.Oversize;
        }
        r.Total[static_cast<std::size_t>(t)][static_cast<std::size_t>(s)] +=
            inc.Type == InclusionType::D ? 1.0 : inc.LengthUm;
    }
    for (int t = 0; t < kInclusionTypeCount; ++t) {
        const auto type = static_cast<InclusionType>(t);
        for (int s = 0; s < kInclusionSeriesCount; ++s) {
            double total = r.Total[static_cast<std::size_t>(t)][static_cast<std::size_t>(s)];
            if (type == InclusionType::DS) {
                total = s == 0 ? r.LargestDsUm : 0;
            }
            r.Level[static_cast<std::size_t>(t)][static_cast<std::size_t>(s)] =
                inclusionSeverityIndex(standard, type, total);
        }
    }
    return r;
}

InclusionField measureInclusionField(std::string name, const Picture& picture, PixelBox box,
                                     const TTariration& tariration,
                                     const InclusionDetectionOptions& options) {
    const PreparedPicture p = prepare(picture, tariration, options);
    if (box.Left < 0 || box.Top < 0 || box.Right >= picture.width() ||
        box.Bottom >= picture.height() || box.width() <= 0 || box.height() <= 0) {
        throw Error("Поле выходит за пределы снимка");
    }
    return measureBox(std::move(name), p.Levels.data(), picture.width(), box, p.partial(box),
                      p.PixelWidthUm, p.PixelHeightUm, p.Used, options);
}

std::vector<InclusionField> measureInclusionFields(const std::string& name, const Picture& picture,
                                                   const TTariration& tariration,
                                                   const InclusionDetectionOptions& options) {
    const PreparedPicture p = prepare(picture, tariration, options);
    const std::vector<PixelBox> grid =
        inclusionFieldGrid(picture.width(), picture.height(), p.PixelWidthUm, p.PixelHeightUm);
    std::vector<InclusionField> fields;
    for (std::size_t k = 0; k < grid.size(); ++k) {
        std::string fieldName = grid.size() == 1 ? name : name + " #" + std::to_string(k + 1);
        fields.push_back(measureBox(std::move(fieldName), p.Levels.data(), picture.width(), grid[k],
                                    p.partial(grid[k]), p.PixelWidthUm, p.PixelHeightUm, p.Used,
                                    options));
    }
    if (!fields.empty() && !fields.front().Partial) {
        const PixelBox& last = grid.back();
        if (last.Right + 1 < picture.width() || last.Bottom + 1 < picture.height()) {
            fields.front().Warnings.push_back(
                "Края снимка, не вмещающие целое поле 0,710 мм, не оценивались");
        }
    }
    return fields;
}

InclusionSummary summarizeInclusions(const std::vector<InclusionField>& fields,
                                     InclusionStandard standard) {
    requireRated(standard);
    InclusionSummary s;
    s.Standard = standard;
    for (auto& row : s.WorstField) {
        row.fill(-1);
    }
    for (std::size_t f = 0; f < fields.size(); ++f) {
        const InclusionRating* rating = nullptr;
        for (const InclusionRating& r : fields[f].Ratings) {
            if (r.Standard == standard) {
                rating = &r;
            }
        }
        if (rating == nullptr) {
            continue;
        }
        ++s.Fields;
        for (std::size_t t = 0; t < kInclusionTypeCount; ++t) {
            for (std::size_t k = 0; k < kInclusionSeriesCount; ++k) {
                const int level = rating->Level[t][k];
                if (s.WorstField[t][k] < 0 || level > s.WorstLevel[t][k]) {
                    s.WorstLevel[t][k] = level;
                    s.WorstField[t][k] = static_cast<int>(f);
                }
                ++s.FieldsAtLevel[t][k][static_cast<std::size_t>(level)];
                s.MeanLevel[t][k] += level * kSeverityLevelStep;
            }
        }
    }
    if (s.Fields > 0) {
        for (auto& row : s.MeanLevel) {
            for (double& v : row) {
                v /= s.Fields;
            }
        }
    }
    return s;
}

std::string severityText(int levelIndex, char separator) {
    return levelIndex % 2 == 0 ? std::to_string(levelIndex / 2)
                               : formatFixed(levelIndex * kSeverityLevelStep, 1, separator);
}

TextRows inclusionRows(const std::vector<InclusionField>& fields, InclusionStandard standard,
                       char separator) {
    const InclusionSummary summary = summarizeInclusions(fields, standard);
    TextRows rows;
    std::vector<std::string> header{"Поле (" + std::string(inclusionStandardTitle(standard)) + ")"};
    for (int t = 0; t < kInclusionTypeCount; ++t) {
        const auto type = static_cast<InclusionType>(t);
        const std::string name = inclusionTypeName(type);
        if (type == InclusionType::DS) {
            header.push_back("DS, шт.");
            header.push_back("DS наибольший, мкм");
            header.push_back("DS, балл");
            continue;
        }
        for (int s = 0; s < kInclusionSeriesCount; ++s) {
            const std::string series = inclusionSeriesName(static_cast<InclusionSeries>(s));
            header.push_back(name + " " + series + (type == InclusionType::D ? ", шт." : ", мкм"));
            header.push_back(name + " " + series + ", балл");
        }
    }
    header.push_back("Сверхтолстые, шт.");
    rows.push_back(header);
    auto levelCells = [&](auto&& levelOf, std::vector<std::string>& row) {
        for (int t = 0; t < kInclusionTypeCount; ++t) {
            const auto type = static_cast<InclusionType>(t);
            for (int s = 0; s < kInclusionSeriesCount; ++s) {
                if (type == InclusionType::DS && s == 1) {
                    continue;
                }
                row.push_back("");
                if (type == InclusionType::DS) {
                    row.push_back("");
                }
                row.push_back(levelOf(t, s));
            }
        }
        row.push_back("");
    };
    for (const InclusionField& f : fields) {
        for (const InclusionRating& r : f.Ratings) {
            if (r.Standard != standard) {
                continue;
            }
            std::vector<std::string> row{f.Name + (f.Partial ? " (часть поля)" : "")};
            for (int t = 0; t < kInclusionTypeCount; ++t) {
                const auto type = static_cast<InclusionType>(t);
                const auto& total = r.Total[static_cast<std::size_t>(t)];
                const auto& level = r.Level[static_cast<std::size_t>(t)];
                if (type == InclusionType::DS) {
                    row.push_back(std::to_string(static_cast<int>(total[0])));
                    row.push_back(formatFixed(r.LargestDsUm, 1, separator));
                    row.push_back(severityText(level[0], separator));
                    continue;
                }
                for (int s = 0; s < kInclusionSeriesCount; ++s) {
                    row.push_back(
                        type == InclusionType::D
                            ? std::to_string(static_cast<int>(total[static_cast<std::size_t>(s)]))
                            : formatFixed(total[static_cast<std::size_t>(s)], 1, separator));
                    row.push_back(severityText(level[static_cast<std::size_t>(s)], separator));
                }
            }
            row.push_back(std::to_string(r.Oversize));
            rows.push_back(std::move(row));
        }
    }
    std::vector<std::string> worst{"Метод A: худшее поле"};
    levelCells(
        [&](int t, int s) {
            return severityText(
                summary.WorstLevel[static_cast<std::size_t>(t)][static_cast<std::size_t>(s)],
                separator);
        },
        worst);
    rows.push_back(worst);
    for (int level = 1; level < kSeverityLevelCount; ++level) {
        std::vector<std::string> row{"Метод D: полей с баллом " + severityText(level, separator)};
        levelCells(
            [&](int t, int s) {
                return std::to_string(summary.FieldsAtLevel[static_cast<std::size_t>(
                    t)][static_cast<std::size_t>(s)][static_cast<std::size_t>(level)]);
            },
            row);
        rows.push_back(row);
    }
    std::vector<std::string> mean{"Средний балл"};
    levelCells(
        [&](int t, int s) {
            return formatFixed(
                summary.MeanLevel[static_cast<std::size_t>(t)][static_cast<std::size_t>(s)], 2,
                separator);
        },
        mean);
    rows.push_back(mean);
    return rows;
}

Picture inclusionOutlinePicture(const Picture& picture, const std::vector<InclusionField>& fields,
                                const std::array<Rgb, kInclusionTypeCount>& typeColours,
                                Rgb unratedColour, Rgb stringerColour, int outlineWidth) {
    if (picture.isEmpty()) {
        throw Error("Пустой снимок");
    }
    const int w = picture.width();
    const int h = picture.height();
    const BigVector<std::uint8_t> levels = segmentation::pictureLevels(picture);
    Picture out(w, h, PixelFormat::pf32bit);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int v = levels[static_cast<std::size_t>(y) * w + x];
            out.setPixel32(x, y, makeRgb(v, v, v));
        }
    }
    const int grow = std::max(0, outlineWidth - 1);
    auto paint = [&](int x, int y, Rgb colour) {
        for (int dy = -grow; dy <= grow; ++dy) {
            for (int dx = -grow; dx <= grow; ++dx) {
                const int px = x + dx;
                const int py = y + dy;
                if (px >= 0 && py >= 0 && px < w && py < h) {
                    out.setPixel32(px, py, colour);
                }
            }
        }
    };
    for (const InclusionField& f : fields) {
        if (f.Box.Right >= w || f.Box.Bottom >= h || f.Box.Left < 0 || f.Box.Top < 0) {
            throw Error("Поле выходит за пределы снимка");
        }
        Picture mask = thresholdedBox(levels.data(), w, f.Box, clampLevel(f.Threshold));
        ParticleLabels labels;
        LabelParticles(mask, labels);
        if (labels.ParticleCount != static_cast<int>(f.Particles.size())) {
            throw Error("Результат оценки не относится к этому снимку");
        }
        const TLabelMap& map = labels.LabelMap;
        for (int y = 0; y < f.Box.height(); ++y) {
            for (int x = 0; x < f.Box.width(); ++x) {
                const std::int32_t k = map.at(y + 2, x + 2);
                if (k == 0) {
                    continue;
                }
                const bool edge = map.at(y + 1, x + 2) != k || map.at(y + 3, x + 2) != k ||
                                  map.at(y + 2, x + 1) != k || map.at(y + 2, x + 3) != k;
                if (!edge) {
                    continue;
                }
                const InclusionParticle& p = f.Particles[static_cast<std::size_t>(k - 1)];
                const Rgb colour =
                    p.Inclusion < 0
                        ? unratedColour
                        : typeColours[static_cast<std::size_t>(
                              typeIndex(f.Inclusions[static_cast<std::size_t>(p.Inclusion)].Type))];
                paint(f.Box.Left + x, f.Box.Top + y, colour);
            }
        }
        // A stringer's box stands clear of its particles' outlines (they reach `grow` pixels out),
        // so a thin stringer keeps its type's colour inside the box.
        const int margin = 2 * grow + 2;
        for (const Inclusion& inc : f.Inclusions) {
            if (inc.Stringer < 0) {
                continue;
            }
            const PixelBox b{std::max(inc.Box.Left - margin, 0), std::max(inc.Box.Top - margin, 0),
                             std::min(inc.Box.Right + margin, w - 1),
                             std::min(inc.Box.Bottom + margin, h - 1)};
            for (int x = b.Left; x <= b.Right; ++x) {
                paint(x, b.Top, stringerColour);
                paint(x, b.Bottom, stringerColour);
            }
            for (int y = b.Top; y <= b.Bottom; ++y) {
                paint(b.Left, y, stringerColour);
                paint(b.Right, y, stringerColour);
            }
        }
    }
    return out;
}

}  // namespace velmora
