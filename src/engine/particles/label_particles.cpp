// Particle labelling straight from the packed rows: a first pass joins the runs of black pixels of
// each row to those of the row above with a union-find of provisional labels, a second pass
// writes every run into the map under its final number.
//
// Why the numbers come out in raster order of the first pixel: a particle's first pixel (leftmost
// of its topmost row) has no particle pixel above or to its left, so its run always opens a new
// provisional label, and every other run opening a label in that particle comes later in raster
// order. Union-find that always keeps the smaller label as the root therefore has the particle's
// first run as root, and numbering the roots in increasing label order numbers the particles in
// raster order of their first pixels.
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "engine/core/error.h"
#include "engine/core/memory_budget.h"
#include "engine/core/union_find.h"
#include "engine/particles/labels.h"
#include "engine/picture/convert.h"

namespace velmora {

namespace {

std::uint64_t bigEndianWord(const std::uint8_t* bytes) {
    std::uint64_t word = 0;
    for (int i = 0; i < 8; ++i) {
        word = (word << 8) | bytes[i];
    }
    return word;
}

// The particle pixels of one row as bits, most significant first: pixel x is bit 63 - x % 64 of
// word x / 64. A particle pixel is one whose colour as a 32-bit word is exactly 0 (through the
// palette, reserved byte ignored, for indexed pictures; the stored word for pf32bit).
class ParticleRows {
public:
    explicit ParticleRows(const Picture& picture)
        : picture_(picture),
          width_(picture.width()),
          wordCount_((static_cast<std::size_t>(picture.width()) + 63) / 64) {
        // An index past the palette reads as black, as in the 32-bit conversion.
        auto blackIndex = [&](std::size_t i) {
            return i >= picture.palette().size() || (picture.palette()[i] & 0xFFFFFFu) == 0;
        };
        if (picture.format() == PixelFormat::pf1bit) {
            const bool zeroBlack = blackIndex(0);
            const bool oneBlack = blackIndex(1);
            flip_ = zeroBlack ? ~std::uint64_t{0} : 0;
            constant_ = zeroBlack == oneBlack;
        } else if (picture.format() == PixelFormat::pf8bit) {
            for (std::size_t i = 0; i < 256; ++i) {
                black8_[i] = blackIndex(i);
            }
        }
        bytes_.assign(wordCount_ * 8, 0);
    }

    // Words needed for a row, plus one zero word that stops every run search.
    std::size_t bufferWords() const { return wordCount_ + 1; }

    void read(int y, std::uint64_t* words) {
        words[wordCount_] = 0;
        if (wordCount_ == 0) {
            return;
        }
        switch (picture_.format()) {
            case PixelFormat::pf1bit:
                readOneBit(y, words);
                break;
            case PixelFormat::pf8bit: {
                std::fill(words, words + wordCount_, 0);
                const std::uint8_t* in = picture_.scanLine(y);
                for (int x = 0; x < width_; ++x) {
                    if (black8_[in[x]]) {
                        words[x >> 6] |= std::uint64_t{1} << (63 - (x & 63));
                    }
                }
                break;
            }
            case PixelFormat::pf32bit: {
                std::fill(words, words + wordCount_, 0);
                const std::uint8_t* in = picture_.scanLine(y);
                for (int x = 0; x < width_; ++x) {
                    std::uint32_t value;
                    std::memcpy(&value, in + static_cast<std::size_t>(x) * 4, 4);
                    if (value == 0) {
                        words[x >> 6] |= std::uint64_t{1} << (63 - (x & 63));
                    }
                }
                break;
            }
        }
    }

private:
    void readOneBit(int y, std::uint64_t* words) {
        if (constant_) {
            std::fill(words, words + wordCount_, flip_);
        } else {
            // Rows are padded to 4 bytes only, so copy into a buffer padded to whole words.
            const std::size_t rowBytes = (static_cast<std::size_t>(width_) + 7) / 8;
            std::memcpy(bytes_.data(), picture_.scanLine(y), rowBytes);
            for (std::size_t w = 0; w < wordCount_; ++w) {
                words[w] = bigEndianWord(bytes_.data() + w * 8) ^ flip_;
            }
        }
        const int tail = width_ & 63;
        if (tail != 0) {
            words[wordCount_ - 1] &= ~std::uint64_t{0} << (64 - tail);
        }
    }

    const Picture& picture_;
    int width_;
    std::size_t wordCount_;
    std::uint64_t flip_ = 0;  // pf1bit: all ones when index 0 is black (the usual palette)
    bool constant_ = false;   // pf1bit: both indices black or both white
    bool black8_[256] = {};
    std::vector<std::uint8_t> bytes_;
};

// Calls f(start, end) for every run of set bits, end exclusive, left to right. words must end
// with a zero word past the row.
template <class F>
inline void forEachRun(const std::uint64_t* words, int width, F&& f) {
    std::size_t wi = 0;
    int base = 0;
    std::uint64_t w = words[0];
    for (;;) {
        while (w == 0) {
            ++wi;
            base += 64;
            if (base >= width) {
                return;
            }
            w = words[wi];
        }
        const int start = base + std::countl_zero(w);
        std::uint64_t clear = ~w & (~std::uint64_t{0} >> (start - base));
        while (clear == 0) {
            ++wi;
            base += 64;
            clear = ~words[wi];
        }
        const int end = base + std::countl_zero(clear);
        f(start, end);
        w = words[wi] & (~std::uint64_t{0} >> (end - base));
    }
}

// Provisional label of every run, in the order the runs are met. Kept in fixed blocks so that
// growing it never needs a second copy of everything held so far; a block is one huge page.
class RunLabels {
public:
    void push(std::uint32_t label) {
        if (used_ == kBlock) {
            blocks_.emplace_back(kBlock);
            used_ = 0;
        }
        blocks_.back()[used_++] = label;
    }
    // Reading back from the first run on.
    class Reader {
    public:
        explicit Reader(const RunLabels& labels) : labels_(labels) {}
        std::uint32_t next() {
            if (used_ == kBlock) {
                ++block_;
                used_ = 0;
            }
            return labels_.blocks_[block_][used_++];
        }

    private:
        const RunLabels& labels_;
        std::size_t block_ = 0;
        std::size_t used_ = 0;
    };

private:
    static constexpr std::size_t kBlock = kHugePageBytes / sizeof(std::uint32_t);
    std::vector<BigVector<std::uint32_t>> blocks_;
    std::size_t used_ = kBlock;
};

struct Run {
    int start;
    int end;  // exclusive
    std::uint32_t label;
};

class UnionFind {
    auto parentOf() {
        return [this](std::uint32_t x) -> std::uint32_t& { return parent_[x]; };
    }

public:
    UnionFind() : parent_(1, 0) {}

    std::uint32_t add() {
        if (parent_.size() >= std::numeric_limits<std::uint32_t>::max()) {
            throw Error("Слишком много частиц на изображении.");
        }
        const auto label = static_cast<std::uint32_t>(parent_.size());
        parent_.push_back(label);
        return label;
    }

    std::uint32_t find(std::uint32_t x) { return unionRoot(parentOf(), x); }

    // Joins the set of root a with the set of x; returns the root of the union, the smaller one.
    std::uint32_t join(std::uint32_t a, std::uint32_t x) {
        return unionJoin(parentOf(), a, x).first;
    }

    // Replaces every entry by the final number of its set, roots numbered 1, 2, ... in increasing
    // label order; returns how many sets there are. Relies on every parent being smaller than
    // its child, which join and the path halving of find preserve.
    std::uint32_t number() {
        std::uint32_t count = 0;
        for (std::size_t i = 1; i < parent_.size(); ++i) {
            parent_[i] = parent_[i] == i ? ++count : parent_[parent_[i]];
        }
        return count;
    }

    std::uint32_t operator[](std::uint32_t label) const { return parent_[label]; }

private:
    BigVector<std::uint32_t> parent_;
};

// What a memory message calls the labelling of this picture.
std::string labellingName(const Picture& picture) {
    return "Разметка частиц рисунка " + std::to_string(picture.width()) + " x " +
           std::to_string(picture.height());
}

void labelInto(Picture& picture, ParticleLabels& labels) {
    const int width = picture.width();
    const int height = picture.height();
    // The map takes four bytes a pixel whatever the picture's own depth: a packed 1-bit picture
    // of a few hundred megabytes asks for gigabytes here. Refused before the first pass rather
    // than after it; the runs and their sets, at most half a map more each, are weighed again
    // when the map is actually taken.
    const std::uint64_t mapBytes = static_cast<std::uint64_t>(height + 4) *
                                   static_cast<std::uint64_t>(width + 4) * sizeof(std::int32_t);
    checkMemory(labellingName(picture), mapBytes);
    ParticleRows rows(picture);
    std::vector<std::uint64_t> words(rows.bufferWords());

    // First pass: provisional labels of the runs, joined where runs of neighbouring rows share
    // a column (4-connectivity: a corner contact does not join).
    UnionFind sets;
    RunLabels runLabels;
    std::vector<Run> above;
    std::vector<Run> current;
    for (int y = 0; y < height; ++y) {
        rows.read(y, words.data());
        current.clear();
        std::size_t first = 0;
        forEachRun(words.data(), width, [&](int start, int end) {
            while (first < above.size() && above[first].end <= start) {
                ++first;
            }
            std::uint32_t label = 0;
            for (std::size_t k = first; k < above.size() && above[k].start < end; ++k) {
                label = label == 0 ? sets.find(above[k].label) : sets.join(label, above[k].label);
            }
            if (label == 0) {
                label = sets.add();
            }
            current.push_back({start, end, label});
            runLabels.push(label);
        });
        std::swap(above, current);
    }
    const std::uint32_t count = sets.number();
    if (count > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        throw Error("Слишком много частиц на изображении.");
    }

    // Second pass: the same runs again, written under their final numbers. The map grows row by
    // row, each row cleared and filled while it is in the cache, so its memory is written once.
    TLabelMap& map = labels.LabelMap;
    map.rowCount = height + 4;
    map.colCount = width + 4;
    const std::size_t rowCells = static_cast<std::size_t>(map.colCount);
    checkMemory(labellingName(picture), mapBytes);
    map.cells.reserve(rowCells * map.rowCount);
    map.cells.resize(rowCells * 2);
    BigVector<std::uint64_t> area(static_cast<std::size_t>(count) + 1, 0);
    RunLabels::Reader reader(runLabels);
    for (int y = 0; y < height; ++y) {
        rows.read(y, words.data());
        map.cells.resize(map.cells.size() + rowCells);
        std::int32_t* cells = map.row(y + 2) + 2;
        forEachRun(words.data(), width, [&](int start, int end) {
            const std::uint32_t label = sets[reader.next()];
            for (int x = start; x < end; ++x) {
                cells[x] = static_cast<std::int32_t>(label);
            }
            area[label] += static_cast<std::uint64_t>(end - start);
        });
    }
    map.cells.resize(rowCells * map.rowCount);

    labels.ParticleCount = static_cast<int>(count);
    labels.Particles.assign(static_cast<std::size_t>(count) + 1, TParticle{});
    for (std::uint32_t k = 1; k <= count; ++k) {
        labels.Particles[k].Square = static_cast<float>(area[k]);
    }
}

}  // namespace

void LabelParticles(Picture& picture, ParticleLabels& labels) {
    // The old labelling goes first so that its memory is free for the new one, and a failure
    // leaves the document with no labelling rather than a half-made one.
    labels = ParticleLabels{};
    try {
        labelInto(picture, labels);
        const bool binary = picture.format() == PixelFormat::pf1bit &&
                            picture.palette() == std::vector<Rgb>{kBlack, kWhite};
        if (!binary) {
            picture = toPf1bit(picture);
        }
    } catch (const std::bad_alloc&) {
        labels = ParticleLabels{};
        throw Error("Недостаточно памяти для разметки частиц рисунка " +
                    std::to_string(picture.width()) + " x " + std::to_string(picture.height()) +
                    ".");
    } catch (...) {
        labels = ParticleLabels{};
        throw;
    }
    labels.LabelsValid = true;
}

}  // namespace velmora
