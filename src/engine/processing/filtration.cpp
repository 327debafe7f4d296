// Particle filtration on the label map of a fresh labelling.
//
// Removing a particle clears its label cells and fills white the black region of the picture that
// holds its last cell in raster order. Filtration does this for all chosen particles at once: one
// pass over the map clears their cells and notes each one's last cell, then the regions are
// filled from those cells, in the order of the particle numbers, on a bit plane of the picture.
// The cost is one pass over the map and the picture plus the removed pixels, however many
// particles go, and the result is that of removing them one after another.
#include "engine/processing/filtration.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/core/error.h"
#include "engine/particles/parameters.h"
#include "engine/picture/convert.h"
#include "engine/processing/bit_plane.h"

namespace velmora {

namespace {

struct PixelPos {
    int x;
    int y;
};

bool isPlainBinary(const Picture& picture) {
    return picture.format() == PixelFormat::pf1bit &&
           picture.palette() == std::vector<Rgb>{kBlack, kWhite};
}

// Fills white, seed by seed, the 4-connected black region holding each seed pixel (a seed already
// white is passed over) and leaves the picture as pf1bit with the palette {black, white}, as the
// round trip through 32 bits and the monochrome conversion does.
void whitenBlackRegions(Picture& picture, const std::vector<PixelPos>& seeds) {
    if (isPlainBinary(picture)) {
        detail::BitPlane black = detail::planeOfIndex(picture, 0);
        std::vector<std::pair<int, int>> stack;
        for (const PixelPos& seed : seeds) {
            if (black.test(seed.x, seed.y)) {
                detail::clearRegion(black, seed.x, seed.y, stack);
            }
        }
        detail::storePlane(black, 0, picture);
        return;
    }
    // Any other picture: black is the 32-bit value 0, and dark colours that are not exactly black
    // turn black only in the final conversion, as they always have.
    Picture wide = toPf32bit(picture);
    const CellGrid grid = CellGrid::of(wide);
    for (const PixelPos& seed : seeds) {
        if (grid.row(seed.y)[seed.x] == static_cast<std::int32_t>(kBlack)) {
            FillRegion(seed.y, seed.x, static_cast<std::int32_t>(kWhite), grid);
        }
    }
    picture = toPf1bit(wide);
}

void checkMapFits(const Picture& picture, const TLabelMap& map) {
    if (map.rowCount != picture.height() + 4 || map.colCount != picture.width() + 4 ||
        map.cells.size() != static_cast<std::size_t>(map.rowCount) * map.colCount) {
        throw Error("Разметка частиц не соответствует изображению.");
    }
}

// The picture pixel of a map cell, or nothing for a margin cell (which a labelling never sets).
bool pixelOfCell(const Picture& picture, int row, int col, PixelPos& out) {
    out = {col - 2, row - 2};
    return out.x >= 0 && out.y >= 0 && out.x < picture.width() && out.y < picture.height();
}

void runRoutineOf(int type, ParticleLabels& labels) {
    switch (type) {
        case kFiltrationSquare:
            break;  // labelling has counted the areas
        case kFiltrationPerimeter:
            CalcPerimeter(labels);
            break;
        case kFiltrationLength:
            CalcLength(labels);
            break;
        case kFiltrationThickness:
            CalcThickness(labels);
            break;
        case kFiltrationSmoothness:
            CalcSmoothness(labels);
            break;
        case kFiltrationFormFactor:
            CalcFormFactor(labels);
            break;
        case kFiltrationDiameter:
            CalcDiameter(labels);
            break;
        case kFiltrationDiameterGOST:
            CalcDiameterGOST(labels);
            break;
        case kFiltrationEllipseAng:
            CalcEllipseAng(labels);
            break;
    }
}

// The value as the measurement table shows it, in double precision so that scaling a float does
// not round a value across a bound.
double valueOf(const TParticle& p, int type, double k) {
    switch (type) {
        case kFiltrationSquare:
            return static_cast<double>(p.Square) * k * k;
        case kFiltrationPerimeter:
            return static_cast<double>(p.Perimeter) * k;
        case kFiltrationLength:
            return static_cast<double>(p.Length) * k;
        case kFiltrationThickness:
            return static_cast<double>(p.Thickness) * k;
        case kFiltrationSmoothness:
            return p.Smoothness;
        case kFiltrationFormFactor:
            return p.FormFactor;
        case kFiltrationDiameter:
            return static_cast<double>(p.Diameter) * k;
        case kFiltrationDiameterGOST:
            return static_cast<double>(p.DiameterGOST) * k;
        case kFiltrationEllipseAng:
            return p.EllipseAng;
    }
    return 0;
}

}  // namespace

int Filtration(Picture& picture, ParticleLabels& labels, int type, float From, float To,
               float XValue) {
    if (type < kFiltrationSquare || type > kFiltrationEllipseAng) {
        throw Error("Неизвестный параметр фильтрации частиц: " + std::to_string(type) + ".");
    }
    // Written so that a bound that is not a number also selects nothing.
    if (!(From >= 0) || !(From < To)) {
        return 0;
    }
    LabelParticles(picture, labels);
    runRoutineOf(type, labels);

    const int count = labels.ParticleCount;
    const double k = XValue;
    std::vector<std::uint8_t> chosen(static_cast<std::size_t>(count) + 1, 0);
    int removed = 0;
    for (int p = 1; p <= count; ++p) {
        const double v = valueOf(labels.Particles[p], type, k);
        if (From < v && v < To) {
            chosen[p] = 1;
            ++removed;
        }
    }
    if (removed == 0) {
        return 0;
    }

    // One pass: the cells of the chosen particles are cleared, the last one of each remembered.
    TLabelMap& map = labels.LabelMap;
    std::vector<std::pair<int, int>> lastCell(static_cast<std::size_t>(count) + 1, {-1, -1});
    for (int r = 0; r < map.rowCount; ++r) {
        std::int32_t* cells = map.row(r);
        for (int c = 0; c < map.colCount; ++c) {
            const std::int32_t v = cells[c];
            if (v > 0 && v <= count && chosen[v]) {
                cells[c] = 0;
                lastCell[v] = {r, c};
            }
        }
    }
    std::vector<PixelPos> seeds;
    seeds.reserve(static_cast<std::size_t>(removed));
    for (int p = 1; p <= count; ++p) {
        PixelPos seed;
        if (chosen[p] && pixelOfCell(picture, lastCell[p].first, lastCell[p].second, seed)) {
            seeds.push_back(seed);
        }
    }
    whitenBlackRegions(picture, seeds);
    labels.LabelsValid = false;
    return removed;
}

void RemoveParticle(Picture& picture, ParticleLabels& labels, int k) {
    if (!labels.LabelsValid || k < 1 || k > labels.ParticleCount) {
        return;
    }
    TLabelMap& map = labels.LabelMap;
    checkMapFits(picture, map);
    int lastRow = -1;
    int lastCol = -1;
    for (int r = 0; r < map.rowCount; ++r) {
        std::int32_t* cells = map.row(r);
        for (int c = 0; c < map.colCount; ++c) {
            if (cells[c] == k) {
                cells[c] = 0;
                lastRow = r;
                lastCol = c;
            }
        }
    }
    PixelPos seed;
    if (lastRow < 0 || !pixelOfCell(picture, lastRow, lastCol, seed)) {
        return;  // removed before: there is no region to fill
    }
    whitenBlackRegions(picture, {seed});
}

}  // namespace velmora
