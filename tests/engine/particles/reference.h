// Slow, literal versions of labelling and of the particle parameters for the tests to compare
// against: labelling by region fills on a 32-bit copy, every parameter cell by cell with each
// particle's box found by rescanning the whole map, the perimeter with complement marks in the
// map. Written for clarity, not speed; keep them free of shortcuts.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/particles/labels.h"
#include "engine/picture/convert.h"

namespace velmora::test {

// Converts the picture to 32 bits and builds a map two cells wider on every side, so the parameter
// routines can read up to two cells beyond any particle cell without leaving the map. Black pixels
// (value 0) are first marked -2. A first fill pass turns each -2 region into -1 and counts the
// regions. A second pass sizes Particles, then gives labels 1, 2, ... in row-major order of each
// region's first cell. Square takes the value that FillRegion returns.
inline ParticleLabels referenceLabelling(const Picture& picture) {
    const Picture wide = toPf32bit(picture);
    const int h = wide.height();
    const int w = wide.width();
    ParticleLabels labels;
    TLabelMap& map = labels.LabelMap;
    map.rowCount = h + 4;
    map.colCount = w + 4;
    map.cells.assign(static_cast<std::size_t>(map.rowCount) * map.colCount, 0);
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            if (wide.pixel32(c, r) == 0) {
                map.at(r + 2, c + 2) = -2;
            }
        }
    }
    int count = 0;
    for (int r = 2; r <= h + 1; ++r) {
        for (int c = 2; c <= w + 1; ++c) {
            if (map.at(r, c) == -2) {
                ++count;
                FillRegion(r, c, -1, CellGrid::of(map, h + 2, w + 2));
            }
        }
    }
    labels.ParticleCount = count;
    labels.Particles.assign(count + 1, TParticle{});
    int k = 0;
    for (int r = 0; r < map.rowCount; ++r) {
        for (int c = 0; c < map.colCount; ++c) {
            if (map.at(r, c) == -1) {
                ++k;
                labels.Particles[k].Square =
                    static_cast<float>(FillRegion(r, c, k, CellGrid::of(map)));
            }
        }
    }
    labels.LabelsValid = true;
    return labels;
}

// Centre of the box, rounded down by integer division: columns 2..5 give cc 3.
struct ReferenceBox {
    int minRow, maxRow, minCol, maxCol;
    int cr() const { return (minRow + maxRow) / 2; }
    int cc() const { return (minCol + maxCol) / 2; }
};

inline ReferenceBox referenceBox(const TLabelMap& map, int k) {
    // Starts inverted, so a label with no cells leaves minRow > maxRow and callers' box loops run
    // zero times.
    ReferenceBox box{map.rowCount, -1, map.colCount, -1};
    for (int r = 0; r < map.rowCount; ++r) {
        for (int c = 0; c < map.colCount; ++c) {
            if (map.at(r, c) == k) {
                box.minRow = std::min(box.minRow, r);
                box.maxRow = std::max(box.maxRow, r);
                box.minCol = std::min(box.minCol, c);
                box.maxCol = std::max(box.maxCol, c);
            }
        }
    }
    return box;
}

inline float referenceDistance(int r, int c, int cr, int cc) {
    // The squares are taken in 64 bits and the root in double, then rounded to float; far from the
    // centre, neighbouring cells can round to the same float. Example: offsets (3, 4) give 5.
    const std::int64_t squared =
        static_cast<std::int64_t>(cc - c) * (cc - c) + static_cast<std::int64_t>(cr - r) * (cr - r);
    return static_cast<float>(std::sqrt(static_cast<double>(squared)));
}

inline void referencePerimeter(ParticleLabels& labels) {
    TLabelMap& m = labels.LabelMap;
    for (int k = 1; k <= labels.ParticleCount; ++k) {
        labels.Particles[k].Perimeter = 0;
    }
    // Pass one adds 1 for each cell with a 4-neighbour that is neither its label v nor ~v, then
    // marks it ~v. Testing ~v keeps already marked cells of the same particle from counting as
    // foreign. Adding in double and rounding back to float means the sum stops growing at 2^24.
    for (int i = 0; i < m.rowCount; ++i) {
        for (int j = 0; j < m.colCount; ++j) {
            const std::int32_t v = m.at(i, j);
            if (v <= 0) {
                continue;
            }
            const std::int32_t around[4] = {m.at(i - 1, j), m.at(i, j - 1), m.at(i + 1, j),
                                            m.at(i, j + 1)};
            bool boundary = false;
            for (std::int32_t n : around) {
                boundary = boundary || (n != v && n != ~v);
            }
            if (boundary) {
                float& p = labels.Particles[v].Perimeter;
                p = static_cast<float>(p + 1.0);
                m.at(i, j) = ~v;
            }
        }
    }
    // Pass two looks at each marked cell and counts the diagonal neighbours that carry the same
    // mark. A link is dropped when one cell between the pair is another marked cell, the other is
    // an unmarked cell of the particle, and the two cells beyond are background 0. At most 2 links
    // count, each adding 0.2071. A 2 x 2 square gives 4 + 4 × 0.2071 = 4.8284.
    const int directions[4][2] = {{-1, -1}, {+1, -1}, {-1, +1}, {+1, +1}};
    for (int i = 0; i < m.rowCount; ++i) {
        for (int j = 0; j < m.colCount; ++j) {
            const std::int32_t e = m.at(i, j);
            if (e >= 0) {
                continue;
            }
            const std::int32_t v = ~e;
            int n = 0;
            for (const auto& d : directions) {
                const int dr = d[0];
                const int dc = d[1];
                if (m.at(i + dr, j + dc) != e) {
                    continue;
                }
                n += 1;
                const bool a = m.at(i + dr, j) == e && m.at(i, j + dc) == v &&
                               m.at(i + 2 * dr, j) == 0 && m.at(i + dr, j - dc) == 0;
                const bool b = m.at(i + dr, j) == v && m.at(i, j + dc) == e &&
                               m.at(i, j + 2 * dc) == 0 && m.at(i - dr, j + dc) == 0;
                if (a || b) {
                    n -= 1;
                }
            }
            if (n > 2) {
                n = 2;
            }
            float& p = labels.Particles[v].Perimeter;
            p = static_cast<float>(static_cast<double>(p) + n * 0.2071);
        }
    }
    // Undoes every mark, leaving the map as it was before the call; the tests check this.
    for (std::int32_t& cell : m.cells) {
        if (cell < 0) {
            cell = ~cell;
        }
    }
}

// Reruns the perimeter, then computes P² / (12.56 S); one pixel gives 1 / 12.56 = 0.079618.
inline void referenceSmoothness(ParticleLabels& labels) {
    referencePerimeter(labels);
    for (int k = 1; k <= labels.ParticleCount; ++k) {
        TParticle& p = labels.Particles[k];
        p.Smoothness = static_cast<float>(static_cast<double>(p.Perimeter) * p.Perimeter /
                                          (12.56 * static_cast<double>(p.Square)));
    }
}

// Twice the greatest distance from the box centre to a particle cell. For a horizontal bar of 5
// the box spans columns 2..6, the centre is at 4, and the ends are 2 away, so Length is 4. One
// pixel gives 0, which is replaced by 1.
inline void referenceLength(ParticleLabels& labels) {
    const TLabelMap& m = labels.LabelMap;
    for (int k = 1; k <= labels.ParticleCount; ++k) {
        labels.Particles[k].Length = 0;
    }
    for (int k = 1; k <= labels.ParticleCount; ++k) {
        const ReferenceBox box = referenceBox(m, k);
        float& length = labels.Particles[k].Length;
        for (int r = box.minRow; r <= box.maxRow; ++r) {
            for (int c = box.minCol; c <= box.maxCol; ++c) {
                if (m.at(r, c) == k) {
                    const float d = referenceDistance(r, c, box.cr(), box.cc());
                    if (d > length) {
                        length = d;
                    }
                }
            }
        }
    }
    for (int k = 1; k <= labels.ParticleCount; ++k) {
        float& length = labels.Particles[k].Length;
        length = length * 2;
        if (length == 0) {
            length = 1;
        }
    }
}

inline void referenceThickness(ParticleLabels& labels) {
    const TLabelMap& m = labels.LabelMap;
    for (int k = 1; k <= labels.ParticleCount; ++k) {
        // Starts at rows × columns of the map, which is larger than any distance between map
        // cells.
        labels.Particles[k].Thickness =
            static_cast<float>(static_cast<std::int64_t>(m.rowCount) * m.colCount);
    }
    for (int k = 1; k <= labels.ParticleCount; ++k) {
        const ReferenceBox box = referenceBox(m, k);
        float& thickness = labels.Particles[k].Thickness;
        // Twice the smallest distance from the box centre to a cell outside the particle, searched
        // over the box grown by one cell. One pixel gives 1 × 2 = 2. In the 3 × 3 ring the hole is
        // the centre itself, so the result is 0 and is replaced by 1.
        for (int r = box.minRow - 1; r <= box.maxRow + 1; ++r) {
            for (int c = box.minCol - 1; c <= box.maxCol + 1; ++c) {
                if (m.at(r, c) != k) {
                    const float d = referenceDistance(r, c, box.cr(), box.cc());
                    if (d < thickness) {
                        thickness = d;
                    }
                }
            }
        }
    }
    for (int k = 1; k <= labels.ParticleCount; ++k) {
        float& thickness = labels.Particles[k].Thickness;
        thickness = thickness * 2;
        if (thickness == 0) {
            thickness = 1;
        }
    }
}

// Recomputes Length and Thickness, then clamps their ratio to 1: one pixel gives 2 / 1, so the
// result is 1.
inline void referenceFormFactor(ParticleLabels& labels) {
    referenceLength(labels);
    referenceThickness(labels);
    for (int k = 1; k <= labels.ParticleCount; ++k) {
        TParticle& p = labels.Particles[k];
        p.FormFactor = p.Thickness / p.Length;
        if (p.FormFactor > 1.0f) {
            p.FormFactor = 1.0f;
        }
    }
}

inline void referenceDiameter(ParticleLabels& labels) {
    for (int k = 1; k <= labels.ParticleCount; ++k) {
        TParticle& p = labels.Particles[k];
        // The factor equals 1 / 3.14, the same constant behind 12.56 in Smoothness. Square 1 gives
        // 2·√0.318471 = 1.128665.
        p.Diameter = static_cast<float>(2 * std::sqrt(p.Square * 0.3184713375796178));
    }
}

inline void referenceDiameterGOST(ParticleLabels& labels) {
    for (int k = 1; k <= labels.ParticleCount; ++k) {
        TParticle& p = labels.Particles[k];
        // Square 5 gives 2.236068.
        p.DiameterGOST = static_cast<float>(std::sqrt(static_cast<double>(p.Square)));
    }
}

inline void referenceEllipseAng(ParticleLabels& labels) {
    const TLabelMap& m = labels.LabelMap;
    for (int k = 1; k <= labels.ParticleCount; ++k) {
        const ReferenceBox box = referenceBox(m, k);
        float best = 0;
        int fr = -1;
        int fc = -1;
        // Strict > keeps the first of several equally far cells in row-major order. Starting from
        // 0 means a cell at the centre itself is never taken.
        for (int r = box.minRow; r <= box.maxRow; ++r) {
            for (int c = box.minCol; c <= box.maxCol; ++c) {
                if (m.at(r, c) == k) {
                    const float d = referenceDistance(r, c, box.cr(), box.cc());
                    if (d > best) {
                        best = d;
                        fr = r;
                        fc = c;
                    }
                }
            }
        }
        float& angle = labels.Particles[k].EllipseAng;
        if (fr < 0) {
            angle = 0;  // one pixel: no farthest pixel; the program's fixed answer
        } else if (fc == box.cc()) {
            angle = 90;
        } else {
            // Rows grow downward, hence the negative factor (180 / 3.14). A 2 × 2 square has its
            // centre at the top-left cell and its farthest cell one row and one column away:
            // atan(1) gives -45.0229, and adding 180 gives 134.977173.
            angle = static_cast<float>(
                std::atan(static_cast<double>(fr - box.cr()) / static_cast<double>(fc - box.cc())) *
                -57.324840764331206);
            if (angle < 0) {
                angle = static_cast<float>(static_cast<double>(angle) + 180.0);
            }
            // Turns a -0 into +0; the bits are compared exactly.
            if (angle == 0) {
                angle = 0;
            }
        }
    }
}

// Each step rereads the map or Square and resets its own fields, so perimeter, length and
// thickness are computed twice with the same results.
inline void referenceAllParameters(ParticleLabels& labels) {
    referencePerimeter(labels);
    referenceSmoothness(labels);
    referenceLength(labels);
    referenceThickness(labels);
    referenceFormFactor(labels);
    referenceDiameter(labels);
    referenceDiameterGOST(labels);
    referenceEllipseAng(labels);
}

}  // namespace velmora::test
