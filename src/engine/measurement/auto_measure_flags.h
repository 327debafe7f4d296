// The thirteen auto-measure flags and the one table of their key names that the settings file,
// the scheme steps and the command line share.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/files/ini_file.h"

namespace velmora {

struct TAutoMeasureFlags {
    bool Perimeter = true;
    bool Square = true;
    bool Smoothness = false;
    bool Length = false;
    bool Thickness = false;
    bool FormFactor = false;
    bool Diameter = false;
    bool DiameterGOST = false;
    bool EllipseAng = false;
    bool CalcSums = false;
    bool CalcMiddles = false;
    bool CalcStatistics = false;
    bool CalcNumber = false;

    bool operator==(const TAutoMeasureFlags&) const = default;
};

struct AutoMeasureFlagKey {
    std::string_view Key;
    bool TAutoMeasureFlags::*Member;
};

// In member order, which is also the order in which the keys are written and recorded.
inline constexpr std::array<AutoMeasureFlagKey, 13> kAutoMeasureFlagKeys{{
    {"Perimeter", &TAutoMeasureFlags::Perimeter},
    {"Square", &TAutoMeasureFlags::Square},
    {"Smoothness", &TAutoMeasureFlags::Smoothness},
    {"Length", &TAutoMeasureFlags::Length},
    {"Thickness", &TAutoMeasureFlags::Thickness},
    {"FormFactor", &TAutoMeasureFlags::FormFactor},
    {"Diameter", &TAutoMeasureFlags::Diameter},
    {"DiameterGOST", &TAutoMeasureFlags::DiameterGOST},
    {"EllipseAng", &TAutoMeasureFlags::EllipseAng},
    {"CalcSums", &TAutoMeasureFlags::CalcSums},
    {"CalcMiddles", &TAutoMeasureFlags::CalcMiddles},
    {"CalcStatistics", &TAutoMeasureFlags::CalcStatistics},
    {"CalcNumber", &TAutoMeasureFlags::CalcNumber},
}};

inline constexpr std::string_view kAutoMeasureSection = "AutoMeasureParams";

// A flag is stored as an integer: any non-zero one is on. nullopt when the text is no integer.
std::optional<bool> flagOfText(std::string_view text);
inline std::string_view flagText(bool on) {
    return on ? "1" : "0";
}

// Reads the section "AutoMeasureParams" (or another section holding the same keys, such as a
// scheme step). A missing key keeps its default; a value that is no integer keeps its default
// too and is listed in `bad` when given.
TAutoMeasureFlags readAutoMeasureFlags(const IniDocument& document,
                                       std::string_view section = kAutoMeasureSection,
                                       std::vector<IniBadValue>* bad = nullptr);
// Writes all thirteen keys in member order as "0" or "1".
void writeAutoMeasureFlags(IniDocument& document, const TAutoMeasureFlags& flags,
                           std::string_view section = kAutoMeasureSection);

}  // namespace velmora
