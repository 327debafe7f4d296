// Arbitrary bytes as an INI document: lookups, the flag and number readers over its values, a
// rewrite that must survive serializing and parsing again, and an edit that must not disturb the
// other sections.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/error.h"
#include "engine/files/ini_file.h"
#include "engine/files/number_text.h"
#include "engine/measurement/auto_measure_flags.h"

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// The document must come back from its own text with the same text, sections, keys and values.
void checkRoundTrip(const velmora::IniDocument& document) {
    const std::string text = document.serialize();
    const velmora::IniDocument again = velmora::IniDocument::parse(text);
    check(again.serialize() == text);
    const std::vector<std::string> names = document.sectionNames();
    check(again.sectionNames() == names);
    for (const std::string& name : names) {
        const std::vector<std::string> keys = document.keys(name);
        check(again.keys(name) == keys);
        for (const std::string& key : keys) {
            check(again.value(name, key) == document.value(name, key));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    velmora::IniDocument document = velmora::IniDocument::parse(text);

    const std::vector<std::string> names = document.sectionNames();
    for (const std::string& name : names) {
        check(document.sectionExists(name));
        for (const std::string& key : document.keys(name)) {
            const std::optional<std::string> value = document.value(name, key);
            check(value.has_value());
            if (const std::optional<double> real = velmora::parseReal(*value, ',')) {
                velmora::formatFixed(*real, 2, ',');
                velmora::formatGeneral(*real, '.');
            }
            velmora::parseInt32(*value);
        }
    }
    document.readString("Tariration", "Name", "DEFAULT TARIRATION");
    std::vector<velmora::IniBadValue> bad;
    velmora::readAutoMeasureFlags(document, velmora::kAutoMeasureSection, &bad);
    checkRoundTrip(document);

    // Edit a section named by the input (or the first one) and see that the value reads back and
    // that no other section appears or vanishes.
    const std::string section = names.empty() ? std::string(text.substr(0, 8)) : names.front();
    const std::string key = size > 3 ? std::string(text.substr(size / 2, 3)) : "Key";
    const std::string value = size > 5 ? std::string(text.substr(size - 5)) : "value";
    try {
        document.writeString(section, key, value);
        const std::optional<std::string> stored = document.value(section, key);
        check(stored.has_value());
        const std::vector<std::string> after = document.sectionNames();
        check(after.size() == names.size() + (names.empty() ? 1 : 0));
        checkRoundTrip(document);
    } catch (const velmora::Error&) {
        // a name or value the format cannot hold; the document must be as before
        check(document.sectionNames() == names);
    }

    if (!names.empty()) {
        check(document.eraseSection(names.back()));
        check(!document.sectionExists(names.back()));
        const std::vector<std::string> after = document.sectionNames();
        check(after.size() + 1 == names.size());
        checkRoundTrip(document);
    }
    return 0;
}
