// The program's settings file ZUN.ini: the parameters, the auto-measure flags and the name of the
// current calibration, read once at start-up and written back at close.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/measurement/auto_measure_flags.h"
#include "engine/measurement/tariration.h"

namespace velmora {

inline constexpr std::string_view kSettingsFileName = "ZUN.ini";

// Member defaults are the values of a newly created settings file.
struct TZUNParameters {
    std::int32_t PenWidth = 1;
    std::int32_t Color = 0;  // a Windows colour value 0x00BBGGRR
    std::string ReportsPath;
    std::string ImagesPath;
    std::string SchemasPath;
    std::string RDPath;
    std::int32_t CaptureHeight = 100;
    std::int32_t CaptureWidth = 100;

    bool operator==(const TZUNParameters&) const = default;
};

struct ProgramSettings {
    TZUNParameters Parameters;
    TAutoMeasureFlags AutoMeasureFlags;
    TTariration CurrentTariration;
    // Megabytes the program's big buffers may hold at once ([Memory] Budget); 0 for the default
    // share of the physical memory. Written back only when set, so a new file keeps its keys.
    std::int32_t MemoryBudgetMB = 0;
    std::filesystem::path SettingsPath;  // fixed at start-up; close writes here
    // The file has lines that look like section headers but are none, so settings after them
    // were not read; writing every key back would add a second set of sections with defaults
    // and bury the user's own. Close leaves such a file as it is.
    bool KeepFileAsIs = false;
};

struct StartUpResult {
    ProgramSettings Settings;
    // One text per value that could not be read and was replaced by its default, for the user.
    std::vector<std::string> Warnings;
};

// Creates Tarirations.ini in `workingDir` if missing, then reads ZUN.ini there (or creates it with
// the defaults), then loads the current calibration by name. A value that is not a number never
// stops the start: the key takes its default and a warning says so. Warnings also name a broken
// section header (file and line) and a calibration that ZUN.ini names but the store lacks.
// Throws velmora::Error when a file cannot be read or written.
StartUpResult startUp(const std::filesystem::path& workingDir, char separator);

// Writes every key of the settings file into the file at SettingsPath in one replacement, keeping
// whatever else the file holds; does nothing when KeepFileAsIs is set. The calibration's numbers
// are not written here: they belong to Tarirations.ini.
void saveSettings(const ProgramSettings& settings);

}  // namespace velmora
