// velmora-cli run: an action scheme replayed on many images, each on a fresh chain exactly as the
// window replays it, through the same replay code. Every image's measurement frames go into one
// table in input order; images are worked in parallel and the outputs do not depend on how many.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "args.h"
#include "calibration_options.h"
#include "command.h"
#include "decimal_separator.h"
#include "engine/core/atomic_file.h"
#include "engine/files/ini_file.h"
#include "engine/files/number_text.h"
#include "engine/formats/stated_calibration.h"
#include "engine/measurement/cell_text.h"
#include "engine/measurement/measurement_table.h"
#include "engine/picture/bmp_codec.h"
#include "engine/provenance/result_record.h"
#include "engine/schemes/scheme_recorder.h"
#include "engine/schemes/scheme_replay.h"
#include "output_names.h"
#include "processing_io.h"
#include "standard_output.h"
#include "table_file.h"

namespace velmora::cli {
namespace {

namespace fs = std::filesystem;

constexpr char kCellDelimiter = ';';

// Seconds spent per phase; the routines' share is the replay less measuring and writing.
struct PhaseSeconds {
    double read = 0, replay = 0, measure = 0, write = 0;
    double writeInReplay = 0;  // the intermediates kept with --keep-steps
};

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct ImageResult {
    bool done = false;
    PhaseSeconds seconds;
    std::string error;  // unreadable image
    // Pictures that could not be written; the replay and its measurements go on without them.
    std::vector<std::string> writeErrors;
    ReplayOutcome outcome;
    // Kept until they can join the table in input order.
    std::vector<MeasuredFrame> frames;
    bool printSkipped = false;
    // The input file's digest when a record of the run is written; the reason when it could not
    // be read.
    RecordedPicture recorded;
};

struct RunOptions {
    IniDocument scheme;
    TTariration tariration;
    bool calibrationGiven = false;  // by an option; else each picture's own statement counts
    char separator = ',';
    std::optional<fs::path> outDir;
    bool keepSteps = false;
    bool recordInputs = false;  // digest every input for the manifest or the workbook's record
};

// Where the pictures of one image go: <base>.bmp for the final one, <base>.step<K>.bmp for the
// K-th intermediate. The bases are told apart across the run (distinctBaseNames).
std::string finalPictureName(const std::string& base) {
    return base + ".bmp";
}

std::string stepPictureName(const std::string& base, int step) {
    return base + ".step" + std::to_string(step) + ".bmp";
}

// The window's documents, headless: one picture per image, replaced step by step (a copy is
// needed only when an intermediate is to be kept, and then it is written out instead).
class CliReplayHost : public ReplayHost {
public:
    CliReplayHost(const RunOptions& options, const std::string& base, Picture picture,
                  const TTariration& tariration, ImageResult& result)
        : options_(options),
          base_(base),
          picture_(std::move(picture)),
          tariration_(tariration),
          result_(result) {}

    Picture* currentPicture() override { return &picture_; }
    ParticleLabels* currentLabels() override { return &labels_; }
    void openCopyOfCurrent() override {
        if (options_.keepSteps && options_.outDir && imageSteps_ > 0) {
            writePicture(stepPictureName(base_, imageSteps_));
        }
        ++imageSteps_;
        labels_ = ParticleLabels{};  // a new document has no particle records yet
    }
    void currentPictureChanged() override {}
    TTariration& currentTariration() override { return tariration_; }
    TAutoMeasureFlags& autoMeasureFlags() override { return flags_; }
    void runAutomaticMeasurement() override {
        const auto start = Clock::now();
        result_.frames.push_back(measureFrame(picture_, labels_, flags_, tariration_));
        result_.seconds.measure += since(start);
    }
    // The table the window would print exists once this image has been measured.
    bool hasCurrentTable() const override { return !result_.frames.empty(); }
    void printTable() override { result_.printSkipped = true; }
    void showTable() override {}

    void finish() {
        finished_ = true;
        if (options_.outDir) {
            writePicture(finalPictureName(base_));
        }
    }

private:
    // Every name was checked against the inputs and the other outputs before the run began. A
    // picture that cannot be written is reported, and the replay goes on: its measurements and
    // the other pictures are still worth having.
    void writePicture(const std::string& name) {
        const auto start = Clock::now();
        const fs::path path = *options_.outDir / name;
        try {
            // The BMP header's pixels per metre state the calibration in force.
            writeImageFile(path, picture_, ImageFileKind::bmp, 0, metadataFor(tariration_));
        } catch (const Error& e) {
            result_.writeErrors.push_back(e.what());
        } catch (const std::bad_alloc&) {
            result_.writeErrors.push_back(path.string() + ": out of memory");
        }
        const double seconds = since(start);
        result_.seconds.write += seconds;
        if (!finished_) {
            result_.seconds.writeInReplay += seconds;
        }
    }

    const RunOptions& options_;
    std::string base_;
    Picture picture_;
    ParticleLabels labels_;
    TTariration tariration_;
    TAutoMeasureFlags flags_;
    ImageResult& result_;
    int imageSteps_ = 0;
    bool finished_ = false;
};

void runImage(const RunOptions& options, const fs::path& input, const std::string& base,
              ImageResult& result) {
    if (options.recordInputs) {
        result.recorded = recordPicture(input);
    }
    try {
        auto start = Clock::now();
        InputPicture read = readInputPicture(input.string());
        result.seconds.read = since(start);
        CalibrationChoice choice{options.tariration, {}, options.calibrationGiven};
        CliReplayHost host(options, base, std::move(read.picture),
                           calibrationForPicture(choice, read.pixelSize, options.separator),
                           result);
        start = Clock::now();
        result.outcome = replayScheme(options.scheme, host, options.separator);
        result.seconds.replay = since(start);
        host.finish();
    } catch (const Error& e) {
        result.error = e.what();
    } catch (const std::bad_alloc&) {
        result.error = "out of memory";
    }
}

std::string replayEndingText(const ImageResult& result) {
    if (!result.error.empty()) {
        return result.error;
    }
    const ReplayOutcome& outcome = result.outcome;
    switch (outcome.Ending) {
        case ReplayOutcome::End::Completed:
            return "";
        case ReplayOutcome::End::CheckFailed:
            return "ended at step " + std::to_string(outcome.Step) + " (" + outcome.Method +
                   "): the picture is not of the kind the step works on";
        case ReplayOutcome::End::Failed:
            return outcome.Step > 0 ? "ended at step " + std::to_string(outcome.Step) + " (" +
                                          outcome.Method + "): " + outcome.Message
                                    : outcome.Message;
    }
    return "";
}

// Why the image's replay ended early, then every picture of it that could not be written.
std::string endingText(const ImageResult& result) {
    std::string text = replayEndingText(result);
    for (const std::string& writeError : result.writeErrors) {
        text += (text.empty() ? "" : "; ") + writeError;
    }
    return text;
}

bool failed(const ImageResult& result) {
    return !result.error.empty() || !result.writeErrors.empty() ||
           result.outcome.Ending != ReplayOutcome::End::Completed;
}

// The input as the record names it, with how its replay ended and what it was measured under.
void recordImage(ResultRecord& record, const ImageResult& result) {
    RecordedPicture picture = result.recorded;
    PictureRunStatus& status = picture.Run.emplace();
    status.ExitStatus = failed(result) ? 1 : 0;
    if (result.error.empty()) {
        const ReplayOutcome& outcome = result.outcome;
        status.StepsReplayed = outcome.Ending == ReplayOutcome::End::Completed
                                   ? outcome.Announced
                                   : std::max(outcome.Step - 1, 0);
    }
    status.Message = endingText(result);
    record.Pictures.push_back(std::move(picture));
    for (const MeasuredFrame& frame : result.frames) {
        record.addCalibration(frame.tariration);
        record.addFlags(frame.flags);
    }
}

// The highest K a <base>.step<K>.bmp of this scheme can get: one less than the steps that open
// a new picture (all but measuring, calibrating and printing). The scheme was checked when it was
// read, so every announced step is there.
int mostKeptSteps(const IniDocument& scheme) {
    const int announced =
        parseInt32(scheme.readString(kSchemeCommonSection, kSchemeActionsKey, "0")).value_or(0);
    int pictures = 0;
    for (int step = 1; step <= announced; ++step) {
        const std::string method =
            scheme.readString(schemeActionSection(step), kSchemeMethodKey, "");
        if (method != "Tabulation" && method != "Tariration" && method != "PrintTable") {
            ++pictures;
        }
    }
    return pictures - 1;
}

// Writes one of the run's files; a failure is reported, counted and leaves the others to be
// written. A file that is the standard output whose reader has gone (`run ... --summary
// /dev/stdout | head -1`) is a quiet end of that output, not a failure.
bool writeRunOutput(const std::string& path, const std::function<void()>& write) {
    try {
        write();
        return true;
    } catch (const Error& e) {
        if (isStandardOutput(path) && standardOutputReaderGone()) {
            return true;
        }
        std::cerr << "velmora-cli run: " << e.what() << "\n";
    } catch (const std::bad_alloc&) {
        std::cerr << "velmora-cli run: " << path << ": out of memory\n";
    }
    return false;
}

// A cell of the summary: the delimiter and quotes inside a text are quoted away.
void appendField(std::string& line, const std::string& text) {
    if (text.find_first_of(";\"\n") == std::string::npos) {
        line += text;
        return;
    }
    line += '"';
    for (char c : text) {
        line += c;
        if (c == '"') {
            line += '"';
        }
    }
    line += '"';
}

// The summary line of one image: its particles, area fraction, grain number and the mean of
// every parameter column, from a table of its own frames alone.
std::string summaryLine(const fs::path& input, const ImageResult& result, char separator,
                        std::vector<std::string>& header) {
    std::string line;
    appendField(line, input.filename().string());
    MeasurementTable own("IMAGE");
    std::optional<std::string> grainMessage;
    for (const MeasuredFrame& frame : result.frames) {
        TAutoMeasureFlags flags = frame.flags;
        flags.CalcSums = flags.CalcMiddles = flags.CalcNumber = true;
        grainMessage = own.AddMeasuredFrame(frame.width, frame.height, frame.particles, flags,
                                            frame.tariration, separator);
    }
    line += kCellDelimiter;
    if (own.FrameCount() > 0) {
        line += std::to_string(own.RowTotal());
    }
    line += kCellDelimiter;
    if (own.FrameCount() > 0 && own.FieldArea() > 0) {
        appendCellText(line, own.AreaSum() / own.FieldArea() * 100.0f, 2, separator);
    }
    line += kCellDelimiter;
    if (own.FrameCount() > 0 && !grainMessage && own.GrainNumber() != 21) {
        appendCellText(line, own.GrainNumber(), 2, separator);
    }
    for (int c = 2; c < own.colCount(); ++c) {
        const std::string name = own.cell(MeasurementTable::kHeaderRow, c);
        if (std::find(header.begin(), header.end(), name) == header.end()) {
            header.push_back(name);
        }
    }
    // Means in the order of the summary's header, which grows with the columns images use.
    for (const std::string& name : header) {
        line += kCellDelimiter;
        for (int c = 2; c < own.colCount(); ++c) {
            if (own.cell(MeasurementTable::kHeaderRow, c) == name) {
                line += own.cell(MeasurementTable::kMeansRow, c);
            }
        }
    }
    line += kCellDelimiter;
    appendField(line, endingText(result));
    if (result.printSkipped) {
        line += line.back() == kCellDelimiter ? "" : " ";
        line += "(PrintTable skipped: no printer)";
    }
    line += '\n';
    return line;
}

class Progress {
public:
    explicit Progress(std::size_t total)
        : total_(total),
          terminal_(::isatty(STDERR_FILENO) == 1),
          start_(std::chrono::steady_clock::now()) {}

    void imageDone(std::size_t done, const fs::path& input, const ImageResult& result) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
        const std::string ending = endingText(result);
        if (terminal_) {
            if (!ending.empty()) {
                std::fprintf(stderr, "\r\033[K%s: %s\n", input.string().c_str(), ending.c_str());
            }
            const double left = rate > 0 ? static_cast<double>(total_ - done) / rate : 0;
            std::fprintf(stderr, "\r%zu/%zu images, %.1f/s, %.0f s left   ", done, total_, rate,
                         left);
            if (done == total_) {
                std::fputc('\n', stderr);
            }
        } else {
            std::fprintf(stderr, "[%zu/%zu] %s: %s\n", done, total_, input.string().c_str(),
                         ending.empty() ? "done" : ending.c_str());
        }
        std::fflush(stderr);
    }

private:
    std::size_t total_;
    bool terminal_;
    std::chrono::steady_clock::time_point start_;
};

int runRun(const std::vector<std::string>& arguments) {
    const Args args(
        arguments,
        withCalibrationOptions({"out", "table", "summary", "manifest", "separator", "jobs"}),
        {"keep-steps", "timing"});
    if (args.positionals().size() < 2) {
        throw UsageError("give a scheme file and at least one image");
    }
    RunOptions options;
    options.separator = separatorFromOptions(args);
    const CalibrationChoice calibration = calibrationFromOptions(args, options.separator);
    for (const std::string& warning : calibration.Warnings) {
        std::cerr << "velmora-cli run: warning: " << warning << "\n";
    }
    options.tariration = calibration.Tariration;
    options.calibrationGiven = calibration.Given;
    const fs::path schemePath = args.positionals()[0];
    if (!IniFile(schemePath).exists()) {
        throw Error("scheme file " + schemePath.string() + " does not exist");
    }
    options.scheme = loadScheme(schemePath);  // refuses a file that is no scheme, before any image
    if (args.has("keep-steps") && !args.has("out")) {
        throw UsageError("--keep-steps needs --out DIR");
    }
    if (const std::optional<std::string> out = args.value("out")) {
        options.outDir = *out;
        if (!fs::is_directory(*options.outDir)) {
            throw Error("output folder " + *out + " does not exist");
        }
    }
    options.keepSteps = args.has("keep-steps");
    options.recordInputs =
        args.has("manifest") || (args.has("table") && isWorkbookPath(*args.value("table")));
    ResultRecord record;
    record.Created = recordTime(std::chrono::system_clock::now());
    record.addScheme(recordScheme(schemePath, options.scheme));
    const std::vector<fs::path> inputs(args.positionals().begin() + 1, args.positionals().end());
    // Every file the run writes is checked against everything it reads and everything else it
    // writes before the first is written: a clash found halfway would leave a half-done run.
    const std::vector<std::string> bases = distinctBaseNames(inputs);
    {
        OutputNames names;
        names.addInput(schemePath, "the scheme");
        if (const std::optional<std::string> store = calibrationStore(args)) {
            names.addInput(*store, "the calibration store");
        }
        for (const fs::path& input : inputs) {
            names.addInput(input, "the input picture");
        }
        for (const char* option : {"table", "summary", "manifest"}) {
            if (const std::optional<std::string> path = args.value(option)) {
                names.addOutput(*path, std::string("--") + option);
            }
        }
        if (options.outDir) {
            const int steps = options.keepSteps ? mostKeptSteps(options.scheme) : 0;
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                const std::string what = "the result of " + inputs[i].string();
                names.addOutput(*options.outDir / finalPictureName(bases[i]), what);
                for (int step = 1; step <= steps; ++step) {
                    names.addOutput(
                        *options.outDir / stepPictureName(bases[i], step),
                        "the step " + std::to_string(step) + " picture of " + inputs[i].string());
                }
            }
        }
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const auto jobs = static_cast<std::size_t>(
        integerIn(args, "jobs", 1, 1024).value_or(static_cast<long long>(cores)));

    // Workers take images in input order; the main thread adds their frames to the table in the
    // same order as each image and all before it are done. A worker runs at most a few images
    // ahead of the oldest unfinished one, so finished frames waiting for their turn stay few.
    std::vector<ImageResult> results(inputs.size());
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;
    std::size_t committed = 0;
    const std::size_t window = 2 * jobs;
    auto worker = [&] {
        for (;;) {
            std::size_t index;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock,
                             [&] { return next >= inputs.size() || next < committed + window; });
                if (next >= inputs.size()) {
                    return;
                }
                index = next++;
            }
            ImageResult result;
            runImage(options, inputs[index], bases[index], result);
            {
                std::lock_guard lock(mutex);
                results[index] = std::move(result);
                results[index].done = true;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t j = 0; j < std::min(jobs, inputs.size()); ++j) {
        threads.emplace_back(worker);
    }

    const auto runStart = Clock::now();
    PhaseSeconds total;
    double tableSeconds = 0;
    MeasurementTable table(tableNameFor(1));
    Progress progress(inputs.size());
    std::string summary = "";
    std::vector<std::string> header;
    std::string rows;
    bool anyFailed = false;
    bool printSkipped = false;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return results[i].done; });
        }
        ImageResult& result = results[i];
        const auto tableStart = Clock::now();
        for (const MeasuredFrame& frame : result.frames) {
            const std::optional<std::string> message =
                table.AddMeasuredFrame(frame.width, frame.height, frame.particles, frame.flags,
                                       frame.tariration, options.separator);
            if (message) {
                std::cerr << "velmora-cli run: warning: " << inputs[i].string() << ": " << *message
                          << "\n";
            }
        }
        rows += summaryLine(inputs[i], result, options.separator, header);
        tableSeconds += since(tableStart);
        total.read += result.seconds.read;
        total.replay += result.seconds.replay;
        total.measure += result.seconds.measure;
        total.write += result.seconds.write;
        total.writeInReplay += result.seconds.writeInReplay;
        anyFailed = anyFailed || failed(result);
        recordImage(record, result);
        printSkipped = printSkipped || result.printSkipped;
        progress.imageDone(i + 1, inputs[i], result);
        result = ImageResult{};  // its frames are in the table now
        result.done = true;
        {
            std::lock_guard lock(mutex);
            committed = i + 1;
        }
        changed.notify_all();
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // A run that measured nothing was still set up with the calibration it was given.
    if (record.Calibrations.empty()) {
        record.addCalibration(options.tariration);
    }

    // The table and the summary are written each on its own: one that fails does not cost the
    // other.
    const auto outputStart = Clock::now();
    bool outputsWritten = true;
    if (const std::optional<std::string> path = args.value("table")) {
        outputsWritten &=
            writeRunOutput(*path, [&] { writeTableFile(*path, table, options.separator, record); });
    }
    if (const std::optional<std::string> path = args.value("summary")) {
        outputsWritten &= writeRunOutput(*path, [&] {
            std::string text = "Файл;Частиц;Доля площади, %;Номер зерна";
            for (const std::string& name : header) {
                text += kCellDelimiter;
                text += "Среднее: " + name;
            }
            text += ";Замечание\n";
            text += rows;
            writeFileAtomically(*path, text);
        });
    }
    // Written last, so that it can tell how the run ended; it cannot tell of its own failure,
    // which the exit status and the message do.
    if (const std::optional<std::string> path = args.value("manifest")) {
        record.ExitStatus = anyFailed || !outputsWritten ? 1 : 0;
        outputsWritten &=
            writeRunOutput(*path, [&] { writeFileAtomically(*path, recordJson(record)); });
    }
    tableSeconds += since(outputStart);
    if (args.has("timing")) {
        // Worker seconds are summed over the threads; "wall" is the whole run.
        const double routines = total.replay - total.measure - total.writeInReplay;
        std::fprintf(stderr,
                     "images\t%zu\njobs\t%zu\nwall\t%.6f\nread\t%.6f\nroutines\t%.6f\n"
                     "measure\t%.6f\nwrite\t%.6f\ntable\t%.6f\n",
                     inputs.size(), jobs, since(runStart), total.read, routines, total.measure,
                     total.write, tableSeconds);
    }
    if (printSkipped) {
        std::cerr << "velmora-cli run: PrintTable steps were skipped: there is no printer here\n";
    }
    return anyFailed || !outputsWritten ? 1 : 0;
}

const CommandRegistration registration(
    "run",
    {std::string("run SCHEME.sch IMAGE... [--out DIR [--keep-steps]] [--table FILE.csv|FILE.xlsx] "
                 "[--summary FILE.csv] [--manifest FILE.json] ") +
         kCalibrationUsage + " [--separator C] [--jobs N] [--timing]",
     "replays an action scheme on each image as the window would, on a fresh chain per image; "
     "the measured frames of all images form one table (--table; a workbook when FILE ends in "
     ".xlsx), one summary line per image "
     "(--summary), a record of the run (--manifest: the program, the time, each image with its "
     "SHA-256 and how it ended, the scheme's steps, the calibrations and auto-measure flags, as "
     "JSON; a workbook table carries the same on its sheet \"Протокол\"), final pictures (and with "
     "--keep-steps every intermediate) written to DIR "
     "under the inputs' names (x.png.bmp, x-1.bmp where names clash); no output may be an input "
     "or another output; --jobs: images worked at once (default: the number of cores); --timing: "
     "seconds per phase on stderr; exit status 1 when any image failed or any output could not be "
     "written",
     runRun});

}  // namespace
}  // namespace velmora::cli
