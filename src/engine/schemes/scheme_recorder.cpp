// Each step reaches the disk as one atomic replacement of the scheme file: a crash in the middle
// of recording leaves a scheme that replays up to its last complete step.
#include "engine/schemes/scheme_recorder.h"

#include "engine/core/error.h"
#include "engine/files/ini_file.h"

namespace velmora {

std::string schemeActionSection(int step) {
    return "Action" + std::to_string(step);
}

void SchemeRecorder::start(const std::filesystem::path& path) {
    recording_ = false;
    IniDocument document;
    document.writeString(kSchemeCommonSection, kSchemeActionsKey, "0");
    IniFile(path).store(document);
    path_ = path;
    actionCount_ = 0;
    recording_ = true;
}

void SchemeRecorder::record(std::string_view method, const SchemeStepValues& values) {
    if (!recording_) {
        return;
    }
    const IniFile file(path_);
    IniDocument document = file.load();
    const int step = actionCount_ + 1;
    const std::string section = schemeActionSection(step);
    // A hand-edited file may already hold a section of this number; the step replaces it.
    document.eraseSection(section);
    document.writeString(section, kSchemeMethodKey, method);
    for (const auto& [key, value] : values) {
        document.writeString(section, key, value);
    }
    document.writeString(kSchemeCommonSection, kSchemeActionsKey, std::to_string(step));
    file.store(document);
    actionCount_ = step;
}

}  // namespace velmora
