// velmora-cli measure: the automatic measurement of one binary picture, printed as the table's
// caption followed by its rows, cells separated by ';'.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "args.h"
#include "calibration_options.h"
#include "command.h"
#include "decimal_separator.h"
#include "engine/core/error.h"
#include "engine/measurement/auto_measure_flags.h"
#include "engine/measurement/measurement_table.h"
#include "engine/particles/labels.h"
#include "processing_io.h"
#include "standard_output.h"
#include "table_file.h"

namespace velmora::cli {
namespace {

// The parameter columns and what --all adds to them; accumulating frames means nothing for a
// single picture.
constexpr std::string_view kAllKeys[] = {"Perimeter",  "Square",     "Smoothness",  "Length",
                                         "Thickness",  "FormFactor", "Diameter",    "DiameterGOST",
                                         "EllipseAng", "CalcSums",   "CalcMiddles", "CalcNumber"};

void setFlag(TAutoMeasureFlags& flags, std::string_view key) {
    for (const AutoMeasureFlagKey& known : kAutoMeasureFlagKeys) {
        if (sameOptionKey(known.Key, key)) {
            flags.*known.Member = true;
            return;
        }
    }
    std::string keys;
    for (const AutoMeasureFlagKey& known : kAutoMeasureFlagKeys) {
        if (!keys.empty()) {
            keys += ',';
        }
        keys += known.Key;
    }
    throw UsageError("unknown parameter \"" + std::string(key) + "\" in --params; known: " + keys);
}

TAutoMeasureFlags flagsFromOptions(const Args& args) {
    if (args.has("all") && args.has("params")) {
        throw UsageError("give either --all or --params, not both");
    }
    TAutoMeasureFlags flags;
    if (!args.has("all") && !args.has("params")) {
        return flags;
    }
    for (const AutoMeasureFlagKey& key : kAutoMeasureFlagKeys) {
        flags.*key.Member = false;
    }
    if (args.has("all")) {
        for (std::string_view key : kAllKeys) {
            setFlag(flags, key);
        }
        return flags;
    }
    // An empty list turns every column off: the table then has only frame and particle numbers.
    const std::string list = *args.value("params");
    std::size_t begin = 0;
    while (!list.empty() && begin <= list.size()) {
        const std::size_t end = std::min(list.find(',', begin), list.size());
        const std::string_view key = std::string_view(list).substr(begin, end - begin);
        if (key.empty()) {
            throw UsageError("empty parameter name in --params \"" + list + "\"");
        }
        setFlag(flags, key);
        begin = end + 1;
    }
    return flags;
}

int runMeasure(const std::vector<std::string>& arguments) {
    const Args args(arguments, withCalibrationOptions({"params", "separator", "digits", "csv"}),
                    {"all", "timing"});
    args.requirePositionals(1);
    const TAutoMeasureFlags flags = flagsFromOptions(args);
    const char separator = separatorFromOptions(args);
    const int digits = static_cast<int>(integerIn(args, "digits", 0, 15).value_or(2));
    const CalibrationChoice calibration = calibrationFromOptions(args, separator);
    for (const std::string& warning : calibration.Warnings) {
        std::cerr << "velmora-cli measure: warning: " << warning << "\n";
    }

    const bool timing = args.has("timing");
    const PhaseTimer timer = [timing](std::string_view phase, double seconds) {
        if (timing) {
            std::fprintf(stderr, "%.*s\t%.6f\n", static_cast<int>(phase.size()), phase.data(),
                         seconds);
        }
    };
    const auto timed = [&](std::string_view phase, auto&& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        timer(phase, elapsed.count());
    };

    const std::string& input = args.positionals()[0];
    if (const std::optional<std::string> csv = args.value("csv")) {
        std::vector<std::string> inputs = {input};
        if (const std::optional<std::string> store = calibrationStore(args)) {
            inputs.push_back(*store);
        }
        refuseOverwritingInputs(*csv, inputs);
    }
    Picture picture;
    timed("read", [&] { picture = readPicture(input); });
    requireBinary(picture, input, "the measurement");

    // The picture counts as the one open window, so the table gets the name the program would
    // give it.
    MeasurementTable table(tableNameFor(1), digits);
    std::optional<std::string> message;
    {
        ParticleLabels labels;
        message = table.AddFrame(picture, labels, flags, calibration.Tariration, separator, timer);
    }
    picture = Picture();
    if (message) {
        std::cerr << "velmora-cli measure: warning: " << *message << "\n";
    }

    timed("write", [&] {
        if (const std::optional<std::string> path = args.value("csv")) {
            writeTableFile(*path, table, separator);
            return;
        }
        streamTableText(table,
                        [](std::string_view chunk) { writeStandardOutput(chunk, "the table"); });
    });
    return 0;
}

const CommandRegistration registration(
    "measure",
    {std::string("measure IMAGE [--all | --params LIST] ") + kCalibrationUsage +
         " [--separator C] [--digits N] [--csv FILE[.xlsx]] [--timing]",
     "measures the particles of a binary picture: the table's caption, then its rows with cells "
     "separated by ';' (LIST: comma-separated Square,Perimeter,Smoothness,Length,Thickness,"
     "FormFactor,Diameter,DiameterGOST,EllipseAng,CalcSums,CalcMiddles,CalcNumber; default "
     "Square,Perimeter; --all: every one of them)",
     runMeasure});

}  // namespace
}  // namespace velmora::cli
