// Reading and writing the auto-measure flags.
#include "engine/measurement/auto_measure_flags.h"

#include <cstdint>
#include <string>

#include "engine/files/number_text.h"

namespace velmora {

std::optional<bool> flagOfText(std::string_view text) {
    const std::optional<std::int32_t> number = parseInt32(text);
    if (!number) {
        return std::nullopt;
    }
    return *number != 0;
}

TAutoMeasureFlags readAutoMeasureFlags(const IniDocument& document, std::string_view section,
                                       std::vector<IniBadValue>* bad) {
    TAutoMeasureFlags flags;
    for (const AutoMeasureFlagKey& key : kAutoMeasureFlagKeys) {
        const std::optional<std::string> stored = document.value(section, key.Key);
        if (!stored) {
            continue;
        }
        if (const std::optional<bool> on = flagOfText(*stored)) {
            flags.*key.Member = *on;
        } else if (bad) {
            bad->push_back({std::string(section), std::string(key.Key), *stored,
                            std::string(flagText(flags.*key.Member))});
        }
    }
    return flags;
}

void writeAutoMeasureFlags(IniDocument& document, const TAutoMeasureFlags& flags,
                           std::string_view section) {
    for (const AutoMeasureFlagKey& key : kAutoMeasureFlagKeys) {
        document.writeString(section, key.Key, flagText(flags.*key.Member));
    }
}

}  // namespace velmora
