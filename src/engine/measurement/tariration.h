// Calibrations: the TTariration record, the unit names of rates, and the calibration store
// Tarirations.ini (one section per calibration, named after it).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/ini_file.h"

namespace velmora {

inline constexpr std::string_view kDefaultTarirationName = "DEFAULT TARIRATION";
inline constexpr float kDefaultPixelSize = 0.290947f;
inline constexpr std::string_view kTarirationsFileName = "Tarirations.ini";

// One calibration: the size of a pixel in the calibration's unit, and the size of that unit in
// millimetres (the rate, which also names the unit).
struct TTariration {
    std::string Name{kDefaultTarirationName};
    float XValue = kDefaultPixelSize;
    float YValue = kDefaultPixelSize;
    float XRate = 1;
    float YRate = 1;

    bool operator==(const TTariration&) const = default;
};

// "км" .. "нм" for a rate within 10 % of the unit's size in millimetres (open intervals); the
// empty text for any other rate.
std::string UnitNameOfRate(float rate);
// The rate of one of the six unit names, compared exactly; nullopt for any other text, which the
// caller must refuse rather than invent a unit.
std::optional<float> RateOfUnitName(std::string_view name);

// The record read for a name, with a warning text per stored value that could not be read.
struct TarirationLoad {
    TTariration Tariration;
    std::vector<std::string> Warnings;
};

// Creates the store with the default calibration when it is missing. Returns whether it did.
bool ensureTarirationFile(const IniFile& file, char separator);
// The calibration of that name; missing keys (or a missing section) give the default numbers, and
// so does a stored value that is not a number, with a warning naming it.
TarirationLoad loadTariration(const IniFile& file, std::string_view name, char separator);
// Writes the record as the section of its name, keys Name, XValue, YValue, XRate, YRate, in one
// replacement of the file. Throws velmora::Error for a name that cannot be a section name.
void writeTariration(const IniFile& file, const TTariration& tariration, char separator);
std::vector<std::string> tarirationNames(const IniFile& file);
void eraseTariration(const IniFile& file, std::string_view name);

}  // namespace velmora
