// Particle parameters from the label map, all particles in one pass over it (see Measurement).
// The map is only read: the boundary marks the perimeter needs are kept in a bitmap instead.
//
// The values are those of measuring each particle on its own, cell by cell in raster order, with
// every distance rounded to single precision before it is compared: each particle's cells are
// visited in raster order here too, and the cells skipped are only those that could not change a
// result.
#include "engine/particles/parameters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/error.h"

namespace velmora {

namespace {

// Constants with 3.14 for pi, as the program has always used them.
constexpr double kDiagonalLink = 0.2071;  // (sqrt(2) - 1) / 2
constexpr double kFourPi = 12.56;
constexpr double kInversePi = 0.3184713375796178;
constexpr double kMinusDegreesPerRadian = -57.324840764331206;

// Past 2^24 adding 1 to a float changes nothing, so a boundary counted one pixel at a time in
// single precision stops there.
constexpr std::uint64_t kFloatCountLimit = std::uint64_t{1} << 24;

// The distance of a cell from a box centre given its integer squared distance: the square root
// in double precision, rounded to single. All distance comparisons are made on these values;
// being monotonic in the squared distance, the largest or smallest of them belongs to the largest
// or smallest squared distance.
float distanceOf(std::int64_t squared) {
    return static_cast<float>(std::sqrt(static_cast<double>(squared)));
}

std::int64_t square(std::int64_t v) {
    return v * v;
}

struct Box {
    int minRow = std::numeric_limits<int>::max();
    int maxRow = -1;
    int minCol = std::numeric_limits<int>::max();
    int maxCol = -1;

    bool seen() const { return maxRow >= 0; }
    int centreRow() const { return (minRow + maxRow) / 2; }
    int centreCol() const { return (minCol + maxCol) / 2; }
};

// The farthest pixel from the box centre seen so far: the first one in raster order among those
// at the largest single-precision distance.
struct Farthest {
    std::int64_t squared = 0;  // largest squared distance seen
    float distance = 0;        // its single-precision distance
    int row = -1;
    int col = -1;
};

struct Needs {
    bool perimeter = false;
    bool length = false;
    bool angle = false;
    bool thickness = false;

    bool farthest() const { return length || angle; }
};

// The number of particles, after checking that the map and the records fit together, so that a
// stale or foreign labelling fails with a message instead of reading outside them.
int checkedParticleCount(const ParticleLabels& labels) {
    const TLabelMap& map = labels.LabelMap;
    if (labels.ParticleCount <= 0) {
        return 0;
    }
    if (map.rowCount < 4 || map.colCount < 4 ||
        map.cells.size() != static_cast<std::size_t>(map.rowCount) * map.colCount ||
        labels.Particles.size() < static_cast<std::size_t>(labels.ParticleCount) + 1) {
        throw Error("Разметка частиц не соответствует изображению.");
    }
    return labels.ParticleCount;
}

// The boundary pixels of the whole map, one bit per cell (bit c % 64 of word c / 64 of its row).
class BoundaryBits {
public:
    BoundaryBits() = default;
    BoundaryBits(int rowCount, int colCount)
        : wordsPerRow_((static_cast<std::size_t>(colCount) + 63) / 64),
          words_(wordsPerRow_ * rowCount, 0) {}

    std::uint64_t* row(int r) { return words_.data() + static_cast<std::size_t>(r) * wordsPerRow_; }
    const std::uint64_t* row(int r) const {
        return words_.data() + static_cast<std::size_t>(r) * wordsPerRow_;
    }
    static bool test(const std::uint64_t* row, int c) { return (row[c >> 6] >> (c & 63)) & 1; }

    // Calls f(c) for every set bit of the row in columns first to last, left to right.
    template <class F>
    void forEachInRow(int r, int first, int last, F&& f) const {
        const std::uint64_t* words = row(r);
        const int lastWord = last >> 6;
        for (int w = first >> 6; w <= lastWord; ++w) {
            std::uint64_t word = words[w];
            if (w == first >> 6) {
                word &= ~std::uint64_t{0} << (first & 63);
            }
            if (w == lastWord) {
                word &= ~std::uint64_t{0} >> (63 - (last & 63));
            }
            while (word != 0) {
                f(w * 64 + std::countr_zero(word));
                word &= word - 1;
            }
        }
    }

private:
    std::size_t wordsPerRow_ = 0;
    std::vector<std::uint64_t> words_;
};

// Measures all particles with one pass over the map. The pass finds the boundary pixels (those
// with a 4-neighbour that is not of their particle), counts them, and grows every box. A
// particle's rows are consecutive, so it is complete at the first row without it: its width,
// diagonal links and farthest pixel are found then, by going back over its box while those rows
// are still in the cache, visiting only the boundary pixels recorded in a bitmap (the ends of a
// particle's runs, where the farthest pixels lie, are boundary pixels too). A particle whose box
// holds far more cells than the particle itself (a thin diagonal band, a wide ring) is left for
// a second pass over the rows it spans, so that the work stays proportional to the map.
class Measurement {
public:
    Measurement(ParticleLabels& labels, Needs needs)
        : labels_(labels),
          map_(labels.LabelMap),
          needs_(needs),
          count_(checkedParticleCount(labels)) {}

    void run() {
        if (count_ == 0) {
            return;
        }
        const std::size_t entries = static_cast<std::size_t>(count_) + 1;
        boxes_.assign(entries, Box{});
        if (needs_.perimeter) {
            boundary_.assign(entries, 0);
        }
        if (revisits()) {
            bits_ = BoundaryBits(map_.rowCount, map_.colCount);
            deferred_.assign(entries, 0);
        }
        if (needs_.farthest()) {
            farthest_.assign(entries, Farthest{});
        }
        mainPass();
        if (deferredFirstRow_ <= deferredLastRow_) {
            deferredPass();
        }
        for (int k = 1; k <= count_; ++k) {
            if (!boxes_[k].seen()) {
                complete(k);  // only a map not made by labelling lacks a particle
            }
        }
        if (needs_.farthest()) {
            storeLengthAndAngle();
        }
    }

private:
    bool valid(std::int32_t v) const { return v > 0 && v <= count_; }
    // Whether boundary pixels have to be visited again once a particle is complete.
    bool revisits() const { return needs_.perimeter || needs_.farthest(); }

    // A row of boundary flags, one byte per map column, padded with clear bytes to whole words.
    class FlagRow {
    public:
        explicit FlagRow(int colCount)
            : bytes_((static_cast<std::size_t>(colCount) + 7) / 8 * 8, 0) {}
        std::uint8_t* data() { return bytes_.data(); }
        std::size_t size() const { return bytes_.size(); }

    private:
        std::vector<std::uint8_t> bytes_;
    };

    // Boundary flags of map row x (never a margin row): set for a cell of a particle with a
    // 4-neighbour that is not of that particle (another particle, background or margin).
    void boundaryFlags(int x, std::uint8_t* flags) const {
        const int colCount = map_.colCount;
        const std::int32_t* up = map_.row(x - 1);
        const std::int32_t* cur = map_.row(x);
        const std::int32_t* down = map_.row(x + 1);
        for (int t = 2; t < colCount - 2; ++t) {
            const std::int32_t v = cur[t];
            const std::int32_t differs =
                (cur[t - 1] ^ v) | (cur[t + 1] ^ v) | (up[t] ^ v) | (down[t] ^ v);
            flags[t] = static_cast<std::uint8_t>((differs != 0) & (v != 0));
        }
    }

    // Calls f(t) for every set flag, left to right, skipping clear ones a word at a time: most
    // cells of most particles are inner cells.
    template <class F>
    static void forEachFlag(const std::uint8_t* flags, std::size_t size, F&& f) {
        for (std::size_t base = 0; base < size; base += 8) {
            std::uint64_t word;
            std::memcpy(&word, flags + base, 8);
            while (word != 0) {
                int byte;
                if constexpr (std::endian::native == std::endian::little) {
                    byte = std::countr_zero(word) / 8;
                } else {
                    byte = std::countl_zero(word) / 8;
                }
                f(static_cast<int>(base) + byte);
                if constexpr (std::endian::native == std::endian::little) {
                    word &= word - 1;
                } else {
                    word &= ~(std::uint64_t{1} << (56 - 8 * byte));
                }
            }
        }
    }

    // Packs a row of 0/1 flag bytes into bits.
    static void packFlags(const std::uint8_t* flags, std::size_t size, std::uint64_t* bits) {
        for (std::size_t base = 0; base < size; base += 8) {
            std::uint64_t gathered = 0;
            if constexpr (std::endian::native == std::endian::little) {
                std::uint64_t word;
                std::memcpy(&word, flags + base, 8);
                // Each byte is 0 or 1: the product gathers byte j into bit 56 + j.
                gathered = (word * 0x0102040810204080ull) >> 56;
            } else {
                for (int j = 0; j < 8; ++j) {
                    gathered |= static_cast<std::uint64_t>(flags[base + j]) << j;
                }
            }
            bits[base / 64] |= gathered << (base % 64);
        }
    }

    void mainPass() {
        FlagRow flags(map_.colCount);
        std::vector<std::int32_t> inRowAbove;
        std::vector<std::int32_t> inRow;
        for (int i = 2; i <= map_.rowCount - 3; ++i) {
            boundaryFlags(i, flags.data());
            if (revisits()) {
                packFlags(flags.data(), flags.size(), bits_.row(i));
            }
            const std::int32_t* cur = map_.row(i);
            forEachFlag(flags.data(), flags.size(), [&](int t) {
                const std::int32_t v = cur[t];
                if (!valid(v)) {
                    return;
                }
                if (needs_.perimeter) {
                    ++boundary_[v];
                }
                Box& box = boxes_[v];
                if (box.maxRow != i) {
                    box.maxRow = i;
                    inRow.push_back(v);
                }
                box.minRow = std::min(box.minRow, i);
                box.minCol = std::min(box.minCol, t);
                box.maxCol = std::max(box.maxCol, t);
            });
            for (std::int32_t v : inRowAbove) {
                if (boxes_[v].maxRow != i) {
                    complete(v);
                }
            }
            std::swap(inRowAbove, inRow);
            inRow.clear();
        }
        for (std::int32_t v : inRowAbove) {
            complete(v);
        }
    }

    // Particle k has no cells below the rows passed so far.
    void complete(std::int32_t k) {
        const Box& box = boxes_[k];
        if (needs_.thickness) {
            storeThickness(k);
        }
        if (needs_.perimeter) {
            labels_.Particles[k].Perimeter =
                static_cast<float>(std::min(boundary_[k], kFloatCountLimit));
        }
        if (!revisits() || !box.seen()) {
            return;
        }
        const double boxCells = static_cast<double>(box.maxRow - box.minRow + 1) *
                                static_cast<double>(box.maxCol - box.minCol + 1);
        if (boxCells <= 4.0 * labels_.Particles[k].Square + 64) {
            for (int r = box.minRow; r <= box.maxRow; ++r) {
                visitRow(r, box.minCol, box.maxCol, k);
            }
        } else {
            deferred_[k] = 1;
            deferredFirstRow_ = std::min(deferredFirstRow_, box.minRow);
            deferredLastRow_ = std::max(deferredLastRow_, box.maxRow);
        }
    }

    // The rows of the particles left over, all of them at once, each cell once.
    void deferredPass() {
        for (int r = deferredFirstRow_; r <= deferredLastRow_; ++r) {
            visitRow(r, 2, map_.colCount - 3, 0);
        }
    }

    // Visits the boundary pixels of row r in columns first to last, in order: those of particle
    // only, or, when only is 0, those of every deferred particle.
    void visitRow(int r, int first, int last, std::int32_t only) {
        const std::int32_t* row = map_.row(r);
        int runFirst = first;
        bits_.forEachInRow(r, first, last, [&](int t) {
            const std::int32_t v = row[t];
            if (only != 0 ? v != only : !valid(v) || deferred_[v] == 0) {
                return;
            }
            if (needs_.perimeter) {
                const int n = diagonalLinks(r, t, v);
                if (n != 0) {
                    float& perimeter = labels_.Particles[v].Perimeter;
                    perimeter =
                        static_cast<float>(static_cast<double>(perimeter) + n * kDiagonalLink);
                }
            }
            if (needs_.farthest()) {
                if (row[t - 1] != v) {
                    runFirst = t;
                }
                if (row[t + 1] != v) {
                    farthestInRun(v, r, runFirst, t);
                }
            }
        });
    }

    // The diagonal links of boundary pixel (i, t) of particle v to other boundary pixels of v,
    // less those a corner pattern cancels, at most 2. "Marked" below means a boundary pixel of v.
    int diagonalLinks(int i, int t, std::int32_t v) const {
        const std::int32_t* cur = map_.row(i);
        const std::uint64_t* bitsCur = bits_.row(i);
        auto marked = [v](const std::int32_t* row, const std::uint64_t* bits, int c) {
            return row[c] == v && BoundaryBits::test(bits, c);
        };
        auto inner = [v](const std::int32_t* row, const std::uint64_t* bits, int c) {
            return row[c] == v && !BoundaryBits::test(bits, c);
        };
        int n = 0;
        // Directions (dr, dc) in the order (-1, -1), (+1, -1), (-1, +1), (+1, +1).
        for (int dc = -1; dc <= 1; dc += 2) {
            for (int dr = -1; dr <= 1; dr += 2) {
                const std::int32_t* near = map_.row(i + dr);
                const std::uint64_t* bitsNear = bits_.row(i + dr);
                if (!marked(near, bitsNear, t + dc)) {
                    continue;
                }
                ++n;
                const bool patternA = marked(near, bitsNear, t) && inner(cur, bitsCur, t + dc) &&
                                      map_.row(i + 2 * dr)[t] == 0 && near[t - dc] == 0;
                const bool patternB = inner(near, bitsNear, t) && marked(cur, bitsCur, t + dc) &&
                                      cur[t + 2 * dc] == 0 && map_.row(i - dr)[t + dc] == 0;
                if (patternA || patternB) {
                    --n;
                }
            }
        }
        return std::min(n, 2);
    }

    // The run [first, last] of particle v in row i, as the cell-by-cell search with strict ">"
    // would see it: the farthest cells of a run are at its ends, and when the run beats the best
    // so far the winner is its first cell at the run's largest single-precision distance.
    void farthestInRun(std::int32_t v, int i, int first, int last) {
        const Box& box = boxes_[v];
        Farthest& best = farthest_[v];
        const int cc = box.centreCol();
        const std::int64_t rowPart = square(i - box.centreRow());
        const std::int64_t leftSquared = rowPart + square(first - cc);
        const std::int64_t rightSquared = rowPart + square(last - cc);
        const std::int64_t runSquared = std::max(leftSquared, rightSquared);
        if (runSquared <= best.squared) {
            return;
        }
        best.squared = runSquared;
        const float runDistance = distanceOf(runSquared);
        if (!(runDistance > best.distance)) {
            return;  // equal after rounding: the earlier cell stays
        }
        best.distance = runDistance;
        best.row = i;
        if (distanceOf(leftSquared) == runDistance) {
            best.col = first;
            return;
        }
        // The largest distance is at the right end, on the part of the run right of the centre
        // where the distance grows with the column; cells just left of the end may round to it.
        int col = last;
        while (col > first && distanceOf(rowPart + square(col - 1 - cc)) == runDistance) {
            --col;
        }
        best.col = col;
    }

    void storeLengthAndAngle() {
        for (int k = 1; k <= count_; ++k) {
            const Farthest& best = farthest_[k];
            TParticle& particle = labels_.Particles[k];
            float length = best.distance * 2;
            if (length == 0) {
                length = 1;
            }
            if (needs_.length) {
                particle.Length = length;
            }
            if (!needs_.angle) {
                continue;
            }
            float angle = 0;  // a one-pixel particle has no farthest pixel
            if (best.row >= 0) {
                const Box& box = boxes_[k];
                const int dr = best.row - box.centreRow();
                const int dc = best.col - box.centreCol();
                if (dc == 0) {
                    angle = 90;
                } else {
                    angle = static_cast<float>(
                        std::atan(static_cast<double>(dr) / static_cast<double>(dc)) *
                        kMinusDegreesPerRadian);
                    if (angle < 0) {
                        angle += 180.0f;
                    }
                    if (angle == 0) {
                        angle = 0;  // a horizontal particle: +0, not the -0 the sign flip gives
                    }
                }
            }
            particle.EllipseAng = angle;
        }
    }

    // Nearest cell to the box centre, within the box enlarged by one cell, that is not of the
    // particle. Rows are searched outwards from the centre row and each row outwards from the
    // centre column; every cell looked at before the answer belongs to the particle, so the
    // search costs no more than the particle's area.
    std::int64_t nearestOutside(std::int32_t k, const Box& box) const {
        const int cr = box.centreRow();
        const int cc = box.centreCol();
        const int top = box.minRow - 1;
        const int bottom = box.maxRow + 1;
        const int left = box.minCol - 1;
        const int right = box.maxCol + 1;
        std::int64_t best = std::numeric_limits<std::int64_t>::max();
        for (int dy = 0;; ++dy) {
            const std::int64_t rowPart = square(dy);
            if (rowPart >= best) {
                break;
            }
            for (int side = 0; side < (dy == 0 ? 1 : 2); ++side) {
                const int r = side == 0 ? cr - dy : cr + dy;
                if (r < top || r > bottom) {
                    continue;
                }
                const std::int32_t* row = map_.row(r);
                for (int dx = 0;; ++dx) {
                    const std::int64_t squared = rowPart + square(dx);
                    if (squared >= best) {
                        break;
                    }
                    const bool leftOutside = cc - dx >= left && row[cc - dx] != k;
                    const bool rightOutside = cc + dx <= right && row[cc + dx] != k;
                    if (leftOutside || rightOutside) {
                        best = squared;
                        break;
                    }
                }
            }
        }
        return best;
    }

    void storeThickness(std::int32_t k) {
        float thickness = static_cast<float>(static_cast<double>(map_.rowCount) *
                                             static_cast<double>(map_.colCount));
        const Box& box = boxes_[k];
        if (box.seen()) {
            const float nearest = distanceOf(nearestOutside(k, box));
            if (nearest < thickness) {
                thickness = nearest;
            }
        }
        thickness *= 2;
        if (thickness == 0) {
            thickness = 1;
        }
        labels_.Particles[k].Thickness = thickness;
    }

    ParticleLabels& labels_;
    const TLabelMap& map_;
    Needs needs_;
    int count_ = 0;
    std::vector<Box> boxes_;
    std::vector<std::uint64_t> boundary_;
    std::vector<Farthest> farthest_;
    BoundaryBits bits_;
    std::vector<std::uint8_t> deferred_;
    int deferredFirstRow_ = std::numeric_limits<int>::max();
    int deferredLastRow_ = -1;
};

void measure(ParticleLabels& labels, Needs needs) {
    Measurement(labels, needs).run();
}

void storeSmoothness(ParticleLabels& labels) {
    const int count = checkedParticleCount(labels);
    for (int k = 1; k <= count; ++k) {
        TParticle& p = labels.Particles[k];
        const double perimeter = p.Perimeter;
        p.Smoothness =
            static_cast<float>(perimeter * perimeter / (kFourPi * static_cast<double>(p.Square)));
    }
}

void storeFormFactor(ParticleLabels& labels) {
    const int count = checkedParticleCount(labels);
    for (int k = 1; k <= count; ++k) {
        TParticle& p = labels.Particles[k];
        const float ratio = p.Thickness / p.Length;
        p.FormFactor = ratio > 1.0f ? 1.0f : ratio;
    }
}

void storeDiameter(ParticleLabels& labels) {
    const int count = checkedParticleCount(labels);
    for (int k = 1; k <= count; ++k) {
        TParticle& p = labels.Particles[k];
        p.Diameter = static_cast<float>(2 * std::sqrt(static_cast<double>(p.Square) * kInversePi));
    }
}

void storeDiameterGOST(ParticleLabels& labels) {
    const int count = checkedParticleCount(labels);
    for (int k = 1; k <= count; ++k) {
        TParticle& p = labels.Particles[k];
        p.DiameterGOST = static_cast<float>(std::sqrt(static_cast<double>(p.Square)));
    }
}

}  // namespace

void CalcPerimeter(ParticleLabels& labels) {
    measure(labels, {.perimeter = true});
}

void CalcSmoothness(ParticleLabels& labels) {
    CalcPerimeter(labels);
    storeSmoothness(labels);
}

void CalcLength(ParticleLabels& labels) {
    measure(labels, {.length = true});
}

void CalcThickness(ParticleLabels& labels) {
    measure(labels, {.thickness = true});
}

void CalcFormFactor(ParticleLabels& labels) {
    measure(labels, {.length = true, .thickness = true});
    storeFormFactor(labels);
}

void CalcDiameter(ParticleLabels& labels) {
    storeDiameter(labels);
}

void CalcDiameterGOST(ParticleLabels& labels) {
    storeDiameterGOST(labels);
}

void CalcEllipseAng(ParticleLabels& labels) {
    measure(labels, {.angle = true});
}

void CalcAllParameters(ParticleLabels& labels) {
    measure(labels, {.perimeter = true, .length = true, .angle = true, .thickness = true});
    storeSmoothness(labels);
    storeFormFactor(labels);
    storeDiameter(labels);
    storeDiameterGOST(labels);
}

}  // namespace velmora
