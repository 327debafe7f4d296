// INI documents and files.
#include "engine/files/ini_file.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <unordered_set>

#include "engine/core/atomic_file.h"
#include "engine/core/error.h"
#include "engine/core/input_file.h"
#include "engine/files/utf16.h"

namespace velmora {

namespace {

constexpr std::string_view kBlanks = " \t\r\v\f";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";
// Settings and calibrations take a few kilobytes; anything near this is not one of our files, and
// reading it whole could exhaust the memory.
constexpr std::uint64_t kMaxFileSize = 64u << 20;

std::string_view trim(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(kBlanks);
    if (begin == std::string_view::npos) {
        return {};
    }
    const std::size_t end = text.find_last_not_of(kBlanks);
    return text.substr(begin, end - begin + 1);
}

bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != text.npos;
}

}  // namespace

std::string foldCase(std::string_view text) {
    std::string folded(text);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(folded[i]);
        if (c >= 'A' && c <= 'Z') {
            folded[i] = static_cast<char>(c - 'A' + 'a');
        } else if (c == 0xD0 && i + 1 < folded.size()) {
            // Capital Cyrillic letters are U+0400..U+042F, all with the lead byte 0xD0; their
            // small forms are U+0450..U+045F and U+0430..U+044F.
            const unsigned char next = static_cast<unsigned char>(folded[i + 1]);
            if (next >= 0x80 && next <= 0x8F) {  // Ѐ..Џ -> ѐ..џ
                folded[i] = static_cast<char>(0xD1);
                folded[i + 1] = static_cast<char>(next + 0x10);
            } else if (next >= 0x90 && next <= 0x9F) {  // А..П -> а..п
                folded[i + 1] = static_cast<char>(next + 0x20);
            } else if (next >= 0xA0 && next <= 0xAF) {  // Р..Я -> р..я
                folded[i] = static_cast<char>(0xD1);
                folded[i + 1] = static_cast<char>(next - 0x20);
            }
            ++i;
        }
    }
    return folded;
}

IniDocument::Line IniDocument::classify(std::string text) {
    Line line;
    line.text = std::move(text);
    const std::string_view whole = line.text;
    const std::string_view trimmed = trim(whole);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') {
        return line;
    }
    if (trimmed.front() == '[') {
        // A header without its closing bracket or without a name still ends the section before
        // it, so the keys under it are not taken for keys of that section.
        line.kind = LineKind::BadSection;
        const std::size_t close = trimmed.rfind(']');
        if (close == std::string_view::npos) {
            return line;
        }
        const std::string_view name = trim(trimmed.substr(1, close - 1));
        if (name.empty()) {
            return line;
        }
        line.kind = LineKind::Section;
        line.name = std::string(name);
        line.folded = foldCase(name);
        return line;
    }
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos) {
        return line;
    }
    const std::string_view key = trim(trimmed.substr(0, equals));
    if (key.empty()) {
        return line;
    }
    const std::string_view value = trim(trimmed.substr(equals + 1));
    line.kind = LineKind::Key;
    line.name = std::string(key);
    line.folded = foldCase(key);
    line.valueBegin = value.empty() ? 0 : static_cast<std::size_t>(value.data() - whole.data());
    line.valueLength = value.size();
    return line;
}

IniDocument IniDocument::parse(std::string_view text) {
    IniDocument document;
    std::string converted;
    const auto fromUtf16 = [&](Encoding encoding) {
        document.encoding_ = encoding;
        converted = utf8FromUtf16(text.substr(2), encoding == Encoding::Utf16BigEndian);
        text = converted;
    };
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        document.byteOrderMark_ = true;
        text.remove_prefix(kByteOrderMark.size());
    } else if (text.substr(0, 2) == kUtf16LittleEndianMark) {
        fromUtf16(Encoding::Utf16LittleEndian);
    } else if (text.substr(0, 2) == kUtf16BigEndianMark) {
        fromUtf16(Encoding::Utf16BigEndian);
    }

    bool lineEndKnown = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t lineBreak = text.find_first_of("\r\n", pos);
        const std::size_t end = lineBreak == std::string_view::npos ? text.size() : lineBreak;
        document.lines_.push_back(classify(std::string(text.substr(pos, end - pos))));
        if (lineBreak == std::string_view::npos) {
            break;
        }
        // Carriage returns before a line feed all belong to that one line end, so a stray
        // "\r\r\n" does not grow on each rewrite; a carriage return alone ends a line.
        std::string_view lineEnd = "\n";
        pos = lineBreak + 1;
        if (text[lineBreak] == '\r') {
            const std::size_t after = text.find_first_not_of('\r', lineBreak);
            if (after != std::string_view::npos && text[after] == '\n') {
                lineEnd = "\r\n";
                pos = after + 1;
            } else {
                lineEnd = "\r";
            }
        }
        if (!lineEndKnown) {
            document.lineEnd_ = std::string(lineEnd);
            lineEndKnown = true;
        }
    }
    return document;
}

std::string IniDocument::serialize() const {
    std::string text;
    for (const Line& line : lines_) {
        text += line.text;
        text += lineEnd_;
    }
    switch (encoding_) {
        case Encoding::Utf16LittleEndian:
            return std::string(kUtf16LittleEndianMark) + utf16FromUtf8(text, false);
        case Encoding::Utf16BigEndian:
            return std::string(kUtf16BigEndianMark) + utf16FromUtf8(text, true);
        case Encoding::Utf8:
            break;
    }
    return byteOrderMark_ ? std::string(kByteOrderMark) + text : text;
}

std::vector<IniDocument::MalformedLine> IniDocument::malformedHeaders() const {
    std::vector<MalformedLine> malformed;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == LineKind::BadSection) {
            malformed.push_back({i + 1, lines_[i].text});
        }
    }
    return malformed;
}

bool IniDocument::hasNulBytes() const {
    return std::any_of(lines_.begin(), lines_.end(),
                       [](const Line& line) { return line.text.find('\0') != std::string::npos; });
}

std::vector<std::size_t> IniDocument::sectionBodies(const std::string& folded) const {
    std::vector<std::size_t> body;
    bool inside = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (line.kind == LineKind::Section) {
            inside = line.folded == folded;
        } else if (line.kind == LineKind::BadSection) {
            inside = false;
        } else if (inside) {
            body.push_back(i);
        }
    }
    return body;
}

std::optional<std::string> IniDocument::value(std::string_view section,
                                              std::string_view key) const {
    const std::string foldedKey = foldCase(trim(key));
    for (std::size_t i : sectionBodies(foldCase(trim(section)))) {
        const Line& line = lines_[i];
        if (line.kind == LineKind::Key && line.folded == foldedKey) {
            return line.text.substr(line.valueBegin, line.valueLength);
        }
    }
    return std::nullopt;
}

std::string IniDocument::readString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    std::optional<std::string> found = value(section, key);
    return found ? std::move(*found) : std::string(defaultValue);
}

void IniDocument::writeString(std::string_view section, std::string_view key,
                              std::string_view value) {
    section = trim(section);
    key = trim(key);
    value = trim(value);
    if (section.empty() || hasLineBreak(section)) {
        throw Error("Недопустимое имя раздела INI-файла: \"" + std::string(section) + "\"");
    }
    if (key.empty() || hasLineBreak(key) || key.find('=') != key.npos || key.front() == ';' ||
        key.front() == '#' || key.front() == '[') {
        throw Error("Недопустимое имя ключа INI-файла: \"" + std::string(key) + "\"");
    }
    if (hasLineBreak(value)) {
        throw Error("Значение ключа " + std::string(key) +
                    " INI-файла не может содержать перевод строки");
    }
    // A UTF-16 file could not give such bytes back as they were written.
    if (encoding_ != Encoding::Utf8 &&
        !(isValidUtf8(section) && isValidUtf8(key) && isValidUtf8(value))) {
        throw Error("В INI-файл в кодировке UTF-16 можно записать только текст: ключ " +
                    std::string(key) + " раздела " + std::string(section));
    }

    const std::string foldedSection = foldCase(section);
    const std::string foldedKey = foldCase(key);
    const std::vector<std::size_t> body = sectionBodies(foldedSection);
    for (std::size_t i : body) {
        Line& line = lines_[i];
        if (line.kind == LineKind::Key && line.folded == foldedKey) {
            line = classify(line.name + "=" + std::string(value));
            return;
        }
    }
    const std::string newLine = std::string(key) + "=" + std::string(value);

    // Find the first header of the section; the new key goes after the last key line that follows
    // it, or right after the header when the section has no keys yet.
    std::size_t header = lines_.size();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == LineKind::Section && lines_[i].folded == foldedSection) {
            header = i;
            break;
        }
    }
    if (header == lines_.size()) {
        lines_.push_back(classify("[" + std::string(section) + "]"));
        lines_.push_back(classify(newLine));
        return;
    }
    std::size_t insertAt = header + 1;
    for (std::size_t i = header + 1; i < lines_.size() && lines_[i].kind != LineKind::Section &&
                                     lines_[i].kind != LineKind::BadSection;
         ++i) {
        if (lines_[i].kind == LineKind::Key) {
            insertAt = i + 1;
        }
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), classify(newLine));
}

std::vector<std::string> IniDocument::sectionNames() const {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const Line& line : lines_) {
        if (line.kind == LineKind::Section && seen.insert(line.folded).second) {
            names.push_back(line.name);
        }
    }
    return names;
}

std::vector<std::string> IniDocument::keys(std::string_view section) const {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (std::size_t i : sectionBodies(foldCase(trim(section)))) {
        const Line& line = lines_[i];
        if (line.kind == LineKind::Key && seen.insert(line.folded).second) {
            names.push_back(line.name);
        }
    }
    return names;
}

bool IniDocument::sectionExists(std::string_view section) const {
    const std::string folded = foldCase(trim(section));
    for (const Line& line : lines_) {
        if (line.kind == LineKind::Section && line.folded == folded) {
            return true;
        }
    }
    return false;
}

bool IniDocument::eraseSection(std::string_view section) {
    const std::string folded = foldCase(trim(section));
    std::vector<Line> kept;
    kept.reserve(lines_.size());
    bool erasing = false;
    bool erased = false;
    for (Line& line : lines_) {
        if (line.kind == LineKind::Section || line.kind == LineKind::BadSection) {
            erasing = line.kind == LineKind::Section && line.folded == folded;
            erased = erased || erasing;
        }
        if (!erasing) {
            kept.push_back(std::move(line));
        }
    }
    lines_ = std::move(kept);
    return erased;
}

namespace {

[[noreturn]] void throwReadError(const std::filesystem::path& path, const std::string& why) {
    throw Error("Не удается прочитать файл " + path.string() + ": " + why);
}

}  // namespace

bool IniFile::exists() const {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path_, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return false;
    }
    if (error) {
        throwReadError(path_, error.message());
    }
    return true;
}

IniDocument IniFile::load() const {
    if (!exists()) {
        return {};
    }
    InputFile file(path_);
    if (file.size() > kMaxFileSize) {
        throwReadError(path_, "файл больше " + std::to_string(kMaxFileSize >> 20) +
                                  " МБ, это не файл настроек");
    }
    std::string text(static_cast<std::size_t>(file.size()), '\0');
    text.resize(file.read(text.data(), text.size()));
    return IniDocument::parse(text);
}

void IniFile::store(const IniDocument& document) const {
    writeFileAtomically(path_, document.serialize());
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    return load().readString(section, key, defaultValue);
}

void IniFile::writeString(std::string_view section, std::string_view key,
                          std::string_view value) const {
    IniDocument document = load();
    document.writeString(section, key, value);
    store(document);
}

std::vector<std::string> IniFile::sectionNames() const {
    return load().sectionNames();
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    return load().keys(section);
}

bool IniFile::sectionExists(std::string_view section) const {
    return load().sectionExists(section);
}

void IniFile::eraseSection(std::string_view section) const {
    IniDocument document = load();
    if (document.eraseSection(section)) {
        store(document);
    }
}

}  // namespace velmora
