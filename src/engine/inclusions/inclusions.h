// Non-metallic inclusions on a polished, unetched longitudinal section of steel: the dark
// particles found by a grey threshold, told apart into sulfides (light grey) and oxides (dark),
// classified into the chart types A, B, C, D and DS with their thin or heavy series, grouped into
// stringers, and rated field by field against the severity tables of the chart methods; then the
// worst field (Method A) and the count of fields per severity level (Method D) over a specimen.
//
// Conventions: a particle is a 4-connected region of pixels at or below the threshold; pixel
// (i, j) covers [i, i + 1) x [j, j + 1). Lengths are taken along the rolling direction, widths
// across it, in micrometres from the calibration. A rated inclusion is either one particle or a
// stringer of particles the alignment rules join (see inclusions.cpp for the rules and the
// clauses they come from).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/measurement/grain_size_report.h"
#include "engine/measurement/tariration.h"
#include "engine/picture/picture.h"

namespace velmora {

// The chart types, in the order every per-type array keeps.
enum class InclusionType { A = 0, B = 1, C = 2, D = 3, DS = 4 };
inline constexpr int kInclusionTypeCount = 5;
// "A", "B", "C", "D", "DS".
const char* inclusionTypeName(InclusionType type);

// Thin and heavy series by width. DS has a single series: its figures sit under Thin.
enum class InclusionSeries { Thin = 0, Heavy = 1 };
inline constexpr int kInclusionSeriesCount = 2;
// "тонкие", "толстые".
const char* inclusionSeriesName(InclusionSeries series);

// What the grey level of a particle says it is made of.
enum class InclusionKind { Sulfide, Oxide };

enum class RollingDirection { Horizontal, Vertical };

// The rating schemes. Only those whose tables are public are rated (inclusionStandardRated).
enum class InclusionStandard { AstmE45 = 0, Iso4967 = 1, En10247 = 2, Gost1778 = 3 };
inline constexpr int kInclusionStandardCount = 4;
// "astm-e45", "iso-4967", "en-10247", "gost-1778" as the command line takes them.
const char* inclusionStandardKey(InclusionStandard standard);
// "ASTM E45", "ISO 4967", "EN 10247", "ГОСТ 1778-70".
const char* inclusionStandardTitle(InclusionStandard standard);
std::optional<InclusionStandard> inclusionStandardNamed(std::string_view key);
// Whether the engine holds the standard's severity table and rates fields by it.
bool inclusionStandardRated(InclusionStandard standard);
// Why a standard is not rated (Russian, for the user); empty for a rated one.
std::string inclusionStandardGap(InclusionStandard standard);

// The severity levels 0, 0.5, ..., 3 of the chart methods; a level is kept as its index
// (level * 2), so 0 .. 6.
inline constexpr int kSeverityLevelCount = 7;
inline constexpr double kSeverityLevelStep = 0.5;

// Level index of a field whose total length (A, B, C: µm), count (D) or largest diameter (DS: µm)
// is `total`, by the standard's table. Throws Error for a standard that is not rated.
int inclusionSeverityIndex(InclusionStandard standard, InclusionType type, double total);
// The smallest total the table gives for a level index 1 .. 6.
double inclusionSeverityLimit(InclusionStandard standard, InclusionType type, int levelIndex);

// The width limits of one type in one standard, µm: a particle narrower than MinWidth is not
// rated, up to ThinMax it is thin, above it heavy; above HeavyMax it is heavy and oversize.
struct InclusionWidthLimits {
    double MinWidth = 0;
    double ThinMax = 0;
    double HeavyMax = 0;
};
InclusionWidthLimits inclusionWidthLimits(InclusionStandard standard, InclusionType type);

// The alignment rule that joins particles into one stringer: along the rolling direction the gap
// between neighbours at most MaxGapUm, across it their centre lines at most MaxOffsetUm apart.
struct StringerRule {
    double MaxGapUm = 0;
    double MaxOffsetUm = 0;
    int MinParticlesB = 0;  // globular oxides in fewer are type D, not a B stringer
};
StringerRule stringerRule(InclusionStandard standard);

struct InclusionDetectionOptions {
    // Pixels at or below the level are inclusions; automatic when empty: the foot of the matrix
    // peak, kept at least five spreads of the matrix levels below the peak.
    std::optional<int> Threshold;
    // A particle whose core level (its darkest quarter of pixels) is above it is a sulfide, at or
    // below an oxide; automatic when empty (halfway between black and the matrix level).
    std::optional<int> SulfideLevel;
    RollingDirection Rolling = RollingDirection::Horizontal;
    // The length over width above which an oxide is elongated (type C) rather than globular.
    double ElongatedAspectRatio = 3.0;
};

// A box of pixels, both corners included, in the coordinates of the whole picture.
struct PixelBox {
    int Left = 0;
    int Top = 0;
    int Right = -1;
    int Bottom = -1;
    int width() const { return Right - Left + 1; }
    int height() const { return Bottom - Top + 1; }
};

// One detected particle.
struct InclusionParticle {
    int Label = 0;  // 1, 2, ... in raster order within its field
    PixelBox Box;
    int Pixels = 0;
    double MeanLevel = 0;
    double CoreLevel = 0;  // mean level of its darkest quarter of pixels: what Kind is told by
    InclusionKind Kind = InclusionKind::Oxide;
    double LengthUm = 0;  // extent along the rolling direction
    double WidthUm = 0;   // largest thickness across it
    double AreaUm2 = 0;
    bool Globular = false;  // an oxide of aspect ratio below ElongatedAspectRatio
    bool TooSmall = false;  // narrower than every standard's minimum width: not rated
    int Inclusion = -1;     // index of the rated inclusion it belongs to, -1 when not rated
};

// One rated inclusion: a particle or a stringer of particles.
struct Inclusion {
    InclusionType Type = InclusionType::A;
    std::vector<int> Particles;  // indices into the field's particles, along the rolling direction
    PixelBox Box;                // union of the particles' boxes
    double LengthUm = 0;         // end to end along the rolling direction, gaps included
    double WidthUm = 0;          // the widest particle's width
    int Stringer = -1;  // 0, 1, ... for inclusions of two or more particles, -1 for single ones
};

// The totals and levels of one field by one standard; [type][series].
struct InclusionRating {
    InclusionStandard Standard = InclusionStandard::Iso4967;
    // A, B, C: total length µm; D: count; DS: count under Thin.
    std::array<std::array<double, kInclusionSeriesCount>, kInclusionTypeCount> Total{};
    // DS: the largest diameter, µm (the level of DS follows it); 0 without DS.
    double LargestDsUm = 0;
    std::array<std::array<int, kInclusionSeriesCount>, kInclusionTypeCount> Level{};  // indices
    int Oversize = 0;  // inclusions wider than the heavy series' maximum (rated as heavy)
};

struct InclusionField {
    std::string Name;
    PixelBox Box;  // the field's part of the picture
    double PixelWidthUm = 0;
    double PixelHeightUm = 0;
    double AreaMm2 = 0;
    bool Partial = false;  // smaller than the standard field: rated as a part of one
    int Threshold = 0;     // the levels used
    int SulfideLevel = 0;
    std::vector<InclusionParticle> Particles;
    std::vector<Inclusion> Inclusions;
    std::vector<InclusionRating> Ratings;  // one per rated standard, in enum order
    std::vector<std::string> Warnings;     // Russian, for the user
};

// The side of the standard field, 0.710 mm, giving its area of 0.50 mm².
inline constexpr double kInclusionFieldSideMm = 0.710;

// The fields a picture is cut into at the calibrated scale: whole squares of 0.710 mm from the
// top left corner; the strips left over at the right and bottom are not rated. A picture smaller
// than one field across or down is one partial field.
std::vector<PixelBox> inclusionFieldGrid(int width, int height, double pixelWidthUm,
                                         double pixelHeightUm);

// The automatic levels of a picture (grey or colour): the threshold at the foot of the matrix
// peak, at least five spreads of the matrix levels below it, and the sulfide level halfway between
// black and the matrix.
struct InclusionLevels {
    int MatrixLevel = 0;
    int Threshold = 0;
    int SulfideLevel = 0;
};
InclusionLevels automaticInclusionLevels(const Picture& picture);

// Classifies the particles of a field into rated inclusions (stringers joined, small ones left
// out, types from kind and shape); sets each particle's Inclusion. Exposed for tools that measure
// particles their own way: the centre lines are the boxes' middles, the pixels square and of the
// size the particles' lengths give.
std::vector<Inclusion> classifyInclusions(std::vector<InclusionParticle>& particles,
                                          RollingDirection rolling, double elongatedAspectRatio);

// The totals and levels of a field's inclusions by one rated standard.
InclusionRating rateInclusions(const std::vector<InclusionParticle>& particles,
                               const std::vector<Inclusion>& inclusions,
                               InclusionStandard standard);

// Detects, classifies and rates the part `box` of the picture as one field.
InclusionField measureInclusionField(std::string name, const Picture& picture, PixelBox box,
                                     const TTariration& tariration,
                                     const InclusionDetectionOptions& options);

// Cuts the picture into fields (inclusionFieldGrid) and measures each; the automatic levels are
// found once over the whole picture. Fields are named "<name> #k".
std::vector<InclusionField> measureInclusionFields(const std::string& name, const Picture& picture,
                                                   const TTariration& tariration,
                                                   const InclusionDetectionOptions& options);

// The specimen's figures over its fields by one rated standard; [type][series].
struct InclusionSummary {
    InclusionStandard Standard = InclusionStandard::Iso4967;
    int Fields = 0;
    // Method A: the worst field's level index and the index of that field (-1 without fields).
    std::array<std::array<int, kInclusionSeriesCount>, kInclusionTypeCount> WorstLevel{};
    std::array<std::array<int, kInclusionSeriesCount>, kInclusionTypeCount> WorstField{};
    // Method D: the number of fields at each level index.
    std::array<std::array<std::array<int, kSeverityLevelCount>, kInclusionSeriesCount>,
               kInclusionTypeCount>
        FieldsAtLevel{};
    // The mean level over the fields.
    std::array<std::array<double, kInclusionSeriesCount>, kInclusionTypeCount> MeanLevel{};
};

InclusionSummary summarizeInclusions(const std::vector<InclusionField>& fields,
                                     InclusionStandard standard);

// A level index as the charts write it: "0", "0.5", "1", ... with the given separator.
std::string severityText(int levelIndex, char separator);

// Per field a row with the totals and levels of every type and series by the standard, then
// the Method A row and the Method D rows.
TextRows inclusionRows(const std::vector<InclusionField>& fields, InclusionStandard standard,
                       char separator);

// The picture with each rated inclusion's outline (its pixels touching the matrix across a side)
// in its type's colour, particles not rated in `unratedColour`, the box of every stringer in
// `stringerColour` clear of its particles' outlines, over the picture in grey; pf32bit. `fields` must be the measurement of
// `picture`.
Picture inclusionOutlinePicture(const Picture& picture, const std::vector<InclusionField>& fields,
                                const std::array<Rgb, kInclusionTypeCount>& typeColours,
                                Rgb unratedColour, Rgb stringerColour, int outlineWidth = 1);

}  // namespace velmora
