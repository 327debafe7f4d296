// Recording an action scheme: a scheme file is an INI file with [Common] Actions = N followed by
// [Action1] .. [ActionN], each holding Method and the step's own keys in the order written.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

inline constexpr std::string_view kSchemeCommonSection = "Common";
inline constexpr std::string_view kSchemeActionsKey = "Actions";
inline constexpr std::string_view kSchemeMethodKey = "Method";

// "Action" followed by the step number in decimal.
std::string schemeActionSection(int step);

// The values of one step, key and text, in the order they are written.
using SchemeStepValues = std::vector<std::pair<std::string, std::string>>;

class SchemeRecorder {
public:
    // Creates the file (an existing one is emptied) holding only [Common] Actions = 0, and starts
    // counting steps from 0. Throws velmora::Error naming the file when it cannot be written;
    // recording is then off.
    void start(const std::filesystem::path& path);
    void stop() { recording_ = false; }

    bool recording() const { return recording_; }
    int actionCount() const { return actionCount_; }
    const std::filesystem::path& path() const { return path_; }

    // Appends step n = actionCount() + 1: [ActionN] Method and the values, then [Common]
    // Actions = n, in one replacement of the file, so the file on disk always holds whole steps.
    // Throws velmora::Error when the file cannot be written; the count is then unchanged and the
    // file keeps its earlier steps. Does nothing while recording is off.
    void record(std::string_view method, const SchemeStepValues& values);

private:
    bool recording_ = false;
    int actionCount_ = 0;
    std::filesystem::path path_;
};

}  // namespace velmora
