// The particle model of a binary picture: the label map, the particle records and the region fill.
// A particle is a 4-connected region of black pixels; particles are numbered 1, 2, ... in raster
// order of their first pixel (leftmost pixel of the topmost row).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/big_buffer.h"
#include "engine/picture/picture.h"

namespace velmora {

// A table of (H + 4) x (W + 4) signed 32-bit cells; picture pixel (r, c) is cell [r + 2][c + 2].
// The two-cell margin always holds 0. At rest a cell holds 0 (background) or the number k >= 1
// of its particle.
struct TLabelMap {
    int rowCount = 0;  // H + 4
    int colCount = 0;  // W + 4
    BigVector<std::int32_t> cells;

    std::int32_t* row(int r) { return cells.data() + static_cast<std::size_t>(r) * colCount; }
    const std::int32_t* row(int r) const {
        return cells.data() + static_cast<std::size_t>(r) * colCount;
    }
    std::int32_t& at(int r, int c) { return row(r)[c]; }
    std::int32_t at(int r, int c) const { return row(r)[c]; }
    bool empty() const { return cells.empty(); }
};

// The nine shape parameters of one particle, in pixels, single precision.
struct TParticle {
    float Square = 0;
    float Perimeter = 0;
    float Length = 0;
    float Thickness = 0;
    float FormFactor = 0;
    float Smoothness = 0;
    float Diameter = 0;
    float DiameterGOST = 0;
    float EllipseAng = 0;
};

// The labelling members of an image document. Particles has ParticleCount + 1 entries; entry k
// describes particle k and entry 0 is unused.
struct ParticleLabels {
    TLabelMap LabelMap;
    BigVector<TParticle> Particles;
    int ParticleCount = 0;
    bool LabelsValid = false;
};

// A view of a table of 32-bit cells: a label map, or the rows of a pf32bit picture.
struct CellGrid {
    std::int32_t* cells = nullptr;
    std::size_t stride = 0;  // cells from one row to the next
    int rowCount = 0;
    int colCount = 0;

    std::int32_t* row(int r) const { return cells + static_cast<std::size_t>(r) * stride; }

    static CellGrid of(TLabelMap& map) {
        return {map.cells.data(), static_cast<std::size_t>(map.colCount), map.rowCount,
                map.colCount};
    }
    // Only the first rowCount rows and colCount columns of the map take part.
    static CellGrid of(TLabelMap& map, int rowCount, int colCount) {
        return {map.cells.data(), static_cast<std::size_t>(map.colCount), rowCount, colCount};
    }
    static CellGrid of(Picture& pf32bitPicture);
};

// Replaces, with newValue, the 4-connected region of cells holding the seed cell's value that
// contains the seed; returns the number of cells replaced. The work list lives on the heap.
// Precondition: newValue differs from the seed cell's value.
std::int64_t FillRegion(int row, int col, std::int32_t newValue, const CellGrid& grid);

// Labels the picture: fills the label map, ParticleCount and every Particles[k].Square, sets
// LabelsValid. The picture is left as pf1bit (black particles on white).
void LabelParticles(Picture& picture, ParticleLabels& labels);

}  // namespace velmora
