// INI text files with Windows profile semantics: an in-memory document that keeps every line it
// read, and a file accessor that re-reads on every call and replaces the file whole on every write.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Section and key names are compared after trimming blanks and folding letter case (ASCII and
// Cyrillic), so "[ЛАТУНЬ]" answers to "латунь". When a file holds one section name twice, lookups
// see the keys of both, the first occurrence of a key wins, and writes go to the first occurrence.
//
// Lines that are not sections or keys (comments, blank lines, text before the first section,
// malformed lines) are kept verbatim and written back unchanged, so hand edits survive a rewrite.
class IniDocument {
public:
    IniDocument() = default;

    // Never fails: what cannot be understood is kept as an opaque line. Accepts CRLF, LF or CR
    // line ends; UTF-8 with or without a byte-order mark, and UTF-16 in either byte order with
    // its byte-order mark (without one, as for Windows' own profile functions, the text is taken
    // for 8-bit text: guessing from NUL bytes would misread texts that merely contain them).
    static IniDocument parse(std::string_view text);
    // In the encoding and line ends the text was read with; a document not read from text is
    // UTF-8 with "\r\n".
    std::string serialize() const;

    // A line that starts like a section header but is none (no closing bracket, no name): the
    // keys after it belong to no section, so whoever relies on them should say so.
    struct MalformedLine {
        std::size_t Number;  // from 1
        std::string Text;
    };
    std::vector<MalformedLine> malformedHeaders() const;
    // No text file holds NUL bytes; UTF-16 without its byte-order mark does, and reads as nonsense.
    bool hasNulBytes() const;

    // The value as stored, blanks around it trimmed, or nullopt if the key is absent.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;

    // An existing key is rewritten in place; a new key goes after the last key line of its
    // section; a new section goes to the end. Throws velmora::Error for names or values that the
    // file could not give back as written (empty names, line breaks, '=' in a key, bytes that are
    // no UTF-8 in a UTF-16 file, ...).
    void writeString(std::string_view section, std::string_view key, std::string_view value);

    // Distinct section names in file order, spelled as in their first header.
    std::vector<std::string> sectionNames() const;
    // Distinct key names of a section in file order, spelled as first written.
    std::vector<std::string> keys(std::string_view section) const;
    bool sectionExists(std::string_view section) const;
    // Removes every header of that name with all lines up to the next header. Returns whether
    // anything was removed.
    bool eraseSection(std::string_view section);

private:
    // BadSection: a line that starts like a header but has no closing bracket or no name.
    enum class LineKind { Other, Section, BadSection, Key };
    struct Line {
        std::string text;  // the line as read, without its line end
        LineKind kind = LineKind::Other;
        std::string name;            // section or key name, trimmed, as spelled
        std::string folded;          // name with letter case folded, for comparisons
        std::size_t valueBegin = 0;  // for keys: where the trimmed value starts in text
        std::size_t valueLength = 0;
    };

    static Line classify(std::string text);
    // Index of every line that belongs to the named sections (not the headers), in order.
    std::vector<std::size_t> sectionBodies(const std::string& folded) const;

    enum class Encoding { Utf8, Utf16LittleEndian, Utf16BigEndian };

    std::vector<Line> lines_;
    Encoding encoding_ = Encoding::Utf8;
    bool byteOrderMark_ = false;  // of UTF-8; UTF-16 is only recognised by its mark
    std::string lineEnd_ = "\r\n";
};

// Folds ASCII and Cyrillic letters to lower case in UTF-8 text; other bytes are left as they are.
std::string foldCase(std::string_view text);

// A value found in an INI file that could not be understood, for the caller's warning text.
struct IniBadValue {
    std::string Section;
    std::string Key;
    std::string Text;
    std::string DefaultText;
};

// An INI file on disk. Every read re-reads the file, so changes made by another program or another
// accessor are seen at once; every write reads the file, changes it and replaces it whole through
// writeFileAtomically, so it is on disk when the call returns and a crash never leaves half a file.
// A missing file reads as empty. A file that cannot be read or written throws velmora::Error.
class IniFile {
public:
    explicit IniFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }
    bool exists() const;

    IniDocument load() const;
    void store(const IniDocument& document) const;

    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    void writeString(std::string_view section, std::string_view key, std::string_view value) const;
    std::vector<std::string> sectionNames() const;
    std::vector<std::string> keys(std::string_view section) const;
    bool sectionExists(std::string_view section) const;
    // The file is left untouched (and not created) when there is no such section.
    void eraseSection(std::string_view section) const;

private:
    std::filesystem::path path_;
};

}  // namespace velmora
