// INI documents (lookups and rewrites on small texts) and INI files on disk.
#include "engine/files/ini_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "engine/core/error.h"
#include "temp_dir.h"

namespace velmora {
namespace {

TEST(IniDocument, Lookups) {
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        std::optional<std::string> expected;
    } cases[] = {
        {"[A]\r\n  x  =  hello world  \r\n", "A", "x", "hello world"},
        {"\xEF\xBB\xBF[A]\nx=1", "A", "x", "1"},
        {" [ Sec ] \nKey=1\n", "sec", "KEY", "1"},
        {"[A]\r\r\nx=1\r\n", "A", "x", "1"},
        {"[A]\nx=\n", "A", "x", ""},
        {"[A]\nx=a=b\n", "A", "x", "a=b"},
        {"[A]\nx=\"quoted\"\n", "A", "x", "\"quoted\""},
        // comments, blank lines and lines without '=' are skipped
        {"[A]\n; x=1\n# x=2\n\nx\nx=3\n", "A", "x", "3"},
        {"[A]\nx=1\nx=2\n", "A", "x", "1"},
        // text before the first section belongs to no section
        {"x=1\n[A]\n", "A", "x", std::nullopt},
        // a broken header ends the section before it
        {"[A]\n[Broken\nx=1\n", "A", "x", std::nullopt},
        {"[A]\n[]\nx=1\n", "A", "x", std::nullopt},
        {"[A]\nx=1\n[B]\nx=2\n", "B", "x", "2"},
        {"[A]\nx=1\n[B]\nx=2\n", "C", "x", std::nullopt},
        // a section written twice is read as one
        {"[A]\nx=1\n[B]\n[a]\ny=2\n", "A", "y", "2"},
        {"[a]b]\nx=1\n", "a]b", "x", "1"},
        {"[ЛАТУНЬ]\nName=ЛАТУНЬ\n", "латунь", "name", "ЛАТУНЬ"},
        {"[АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯЇЎ]\nk=v\n", "абвгдеёжзийклмнопрстуфхцчшщъыьэюяїў", "K",
         "v"},
        {"[Ключ]\nк=1\n", "ключ", "К", "1"},
    };
    for (const Case& c : cases) {
        const IniDocument document = IniDocument::parse(c.text);
        EXPECT_EQ(document.value(c.section, c.key), c.expected) << c.text;
        EXPECT_EQ(document.readString(c.section, c.key, "default"), c.expected.value_or("default"))
            << c.text;
    }
}

TEST(IniDocument, Rewrites) {
    using Edit = std::function<void(IniDocument&)>;
    const auto write = [](const char* section, const char* key, const char* value) -> Edit {
        return [=](IniDocument& d) { d.writeString(section, key, value); };
    };
    const auto erase = [](const char* section) -> Edit {
        return [=](IniDocument& d) { d.eraseSection(section); };
    };
    struct Case {
        const char* before;
        Edit edit;
        const char* after;
    } cases[] = {
        // an existing key keeps its line and its spelling
        {"[A]\nx=1\ny=2\n", write("A", "x", "5"), "[A]\nx=5\ny=2\n"},
        {"[Sec]\n  PenWidth = 3 \n", write("SEC", "penwidth", "4"), "[Sec]\nPenWidth=4\n"},
        {"[A]\nx=1\nx=2\n", write("A", "x", "3"), "[A]\nx=3\nx=2\n"},
        {"[A]\nx=1\n", write(" A ", " x ", "  v w  "), "[A]\nx=v w\n"},
        // a new key follows the last key of its section, ahead of trailing blanks and comments
        {"[A]\nx=1\n\n; note\n[B]\ny=2\n", write("A", "z", "3"),
         "[A]\nx=1\nz=3\n\n; note\n[B]\ny=2\n"},
        {"[A]\n; only a comment\n[B]\n", write("A", "k", "v"), "[A]\nk=v\n; only a comment\n[B]\n"},
        {"[A]\nx=1\n[Broken\ny=2\n", write("A", "z", "3"), "[A]\nx=1\nz=3\n[Broken\ny=2\n"},
        {"[A]\nx=1\n[B]\n[a]\ny=2\n", write("a", "z", "3"), "[A]\nx=1\nz=3\n[B]\n[a]\ny=2\n"},
        {"[ЛАТУНЬ]\nName=ЛАТУНЬ\n", write("латунь", "XValue", "1"),
         "[ЛАТУНЬ]\nName=ЛАТУНЬ\nXValue=1\n"},
        // a new section goes to the end; text before the first section stays
        {"[A]\nx=1\n", write("B", "y", "2"), "[A]\nx=1\n[B]\ny=2\n"},
        {"junk\nx=0\n[A]\n", write("A", "x", "1"), "junk\nx=0\n[A]\nx=1\n"},
        {"[A]\nx=1", write("A", "y", "2"), "[A]\nx=1\ny=2\n"},
        // line ends: the file's own style, CRLF for a new file; the byte-order mark stays
        {"", write("A", "x", "1"), "[A]\r\nx=1\r\n"},
        {"[A]\r\nx=1\r\n", write("A", "y", "2"), "[A]\r\nx=1\r\ny=2\r\n"},
        {"\xEF\xBB\xBF[A]\nx=1\n", write("A", "x", "2"), "\xEF\xBB\xBF[A]\nx=2\n"},
        // erasing takes the header and everything up to the next header, every occurrence
        {"; top\n[A]\nx=1\n; about A\n[B]\ny=2\n[a]\nz=3\n", erase("A"), "; top\n[B]\ny=2\n"},
        {"[A]\nx=1\n[Broken\ny=2\n[B]\n", erase("A"), "[Broken\ny=2\n[B]\n"},
        {"[A]\nx=1\n", erase("B"), "[A]\nx=1\n"},
    };
    for (const Case& c : cases) {
        IniDocument document = IniDocument::parse(c.before);
        c.edit(document);
        EXPECT_EQ(document.serialize(), c.after) << c.before;
    }
}

// Bytes of UTF-16 text in either byte order, with its byte-order mark.
std::string utf16(std::u16string_view text, bool bigEndian) {
    std::string bytes;
    const auto unit = [&](char16_t u) {
        const char high = static_cast<char>(u >> 8);
        const char low = static_cast<char>(u & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    };
    unit(0xFEFF);
    for (const char16_t u : text) {
        unit(u);
    }
    return bytes;
}

// Files written by other programs: carriage returns alone, UTF-16 either way round. They read
// like any other, and a rewrite keeps their encoding and line ends.
TEST(IniDocument, ReadsAndRewritesOtherEncodingsAndLineEnds) {
    const std::u16string before = u"[Латунь]\r\nName=Латунь \U0001F600\r\nXValue=0,4\r\n[B]\r\n";
    const std::u16string after =
        u"[Латунь]\r\nName=Латунь \U0001F600\r\nXValue=0,4\r\nz=3\r\n[B]\r\n";
    struct Case {
        std::string before;
        std::string after;
    } cases[] = {
        {"[латунь]\rName=Латунь \xF0\x9F\x98\x80\rXValue=0,4\r[B]\r",
         "[латунь]\rName=Латунь \xF0\x9F\x98\x80\rXValue=0,4\rz=3\r[B]\r"},
        {utf16(before, false), utf16(after, false)},
        {utf16(before, true), utf16(after, true)},
    };
    for (const Case& c : cases) {
        IniDocument document = IniDocument::parse(c.before);
        EXPECT_EQ(document.sectionNames().size(), 2u) << c.before;
        EXPECT_EQ(document.value("ЛАТУНЬ", "name"), "Латунь \xF0\x9F\x98\x80") << c.before;
        EXPECT_EQ(document.value("латунь", "XValue"), "0,4") << c.before;
        EXPECT_EQ(document.serialize(), c.before);
        document.writeString("латунь", "z", "3");
        EXPECT_EQ(document.serialize(), c.after) << c.before;
        if (c.before[0] != '[') {
            // UTF-16 holds text only; other bytes would not read back as written.
            EXPECT_THROW(document.writeString("латунь", "z", "\xFF"), Error);
            EXPECT_EQ(document.serialize(), c.after);
        }
    }
    // A lone surrogate or an odd last byte cannot be told; the rest of the file still reads.
    const IniDocument broken = IniDocument::parse(utf16(u"[A]\nx=1\ny=\xD800\n", false) + "\x41");
    EXPECT_EQ(broken.value("A", "x"), "1");
    EXPECT_EQ(broken.value("A", "y"), "\xEF\xBF\xBD");
}

TEST(IniDocument, NamesTheLinesOfBrokenHeaders) {
    const IniDocument document =
        IniDocument::parse("[Tariration]\rName=x\r[Parameters\rPenWidth=3\r\r[]\r[ok]\r");
    const std::vector<IniDocument::MalformedLine> malformed = document.malformedHeaders();
    ASSERT_EQ(malformed.size(), 2u);
    EXPECT_EQ(malformed[0].Number, 3u);
    EXPECT_EQ(malformed[0].Text, "[Parameters");
    EXPECT_EQ(malformed[1].Number, 6u);
    EXPECT_EQ(malformed[1].Text, "[]");
    EXPECT_TRUE(IniDocument::parse("[A]\n; [not a header\n").malformedHeaders().empty());
}

TEST(IniDocument, ListsSectionsAndKeysInFileOrder) {
    const IniDocument document =
        IniDocument::parse("k=0\n[B]\nx=1\n; c\nY=2\nX=3\n[a]\n[C]\n[A]\nz=4\n[Broken\n[]\n");
    EXPECT_EQ(document.sectionNames(), (std::vector<std::string>{"B", "a", "C"}));
    EXPECT_EQ(document.keys("b"), (std::vector<std::string>{"x", "Y"}));
    EXPECT_EQ(document.keys("A"), (std::vector<std::string>{"z"}));
    EXPECT_TRUE(document.keys("none").empty());
    EXPECT_TRUE(document.sectionExists("c"));
    EXPECT_FALSE(document.sectionExists("Broken"));
    EXPECT_TRUE(IniDocument::parse("").sectionNames().empty());
}

TEST(IniDocument, RefusesWhatCouldNotBeReadBack) {
    const std::pair<const char*, const char*> names[] = {
        {"", "x"},    {"  ", "x"}, {"a\nb", "x"}, {"a\rb", "x"}, {"A", ""},
        {"A", "x=y"}, {"A", ";x"}, {"A", "#x"},   {"A", "[x"},   {"A", "x\ny"},
    };
    IniDocument document = IniDocument::parse("[A]\nx=1\n");
    for (const auto& [section, key] : names) {
        EXPECT_THROW(document.writeString(section, key, "v"), Error) << section << "/" << key;
    }
    EXPECT_THROW(document.writeString("A", "x", "two\nlines"), Error);
    EXPECT_EQ(document.serialize(), "[A]\nx=1\n");
}

using test::readAll;
using test::TempDir;
using test::writeAll;

TEST(IniFile, MissingFileReadsAsEmptyAndIsNotCreatedByReads) {
    TempDir dir;
    const IniFile file(dir.path() / "absent.ini");
    EXPECT_FALSE(file.exists());
    EXPECT_EQ(file.readString("A", "x", "default"), "default");
    EXPECT_TRUE(file.sectionNames().empty());
    EXPECT_FALSE(file.sectionExists("A"));
    file.eraseSection("A");
    EXPECT_FALSE(file.exists());
}

TEST(IniFile, EveryCallSeesTheFileAsItIsNow) {
    TempDir dir;
    const std::filesystem::path path = dir.path() / "shared.ini";
    const IniFile first(path);
    const IniFile second(path);
    first.writeString("A", "x", "1");
    EXPECT_EQ(readAll(path), "[A]\r\nx=1\r\n");
    EXPECT_EQ(second.readString("a", "X", ""), "1");

    writeAll(path, "[A]\nx=1\n[B]\ny=2\n");  // another program edits the file
    EXPECT_EQ(first.sectionNames(), (std::vector<std::string>{"A", "B"}));
    second.writeString("B", "z", "3");
    EXPECT_EQ(first.keys("B"), (std::vector<std::string>{"y", "z"}));
    first.eraseSection("A");
    EXPECT_EQ(readAll(path), "[B]\ny=2\nz=3\n");
}

TEST(IniFile, WriteReplacesTheFileInsteadOfOverwritingIt) {
    TempDir dir;
    const std::filesystem::path path = dir.path() / "a.ini";
    writeAll(path, "[A]\nx=1\n");
    // A hard link still sees the old bytes only if the write went to a new file renamed over it.
    std::filesystem::create_hard_link(path, dir.path() / "old.ini");
    IniFile(path).writeString("A", "x", "2");
    EXPECT_EQ(readAll(path), "[A]\nx=2\n");
    EXPECT_EQ(readAll(dir.path() / "old.ini"), "[A]\nx=1\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);
}

TEST(IniFile, FailedWriteThrowsAndLeavesTheOldFile) {
    TempDir dir;
    const std::filesystem::path path = dir.path() / "a.ini";
    const std::string old = "[A]\nx=1\n";
    writeAll(path, old);
    // A file size limit makes the write itself fail, even for a user that permissions do not stop.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    tight.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    bool threw = false;
    try {
        IniFile(path).writeString("A", "x", "a value longer than the limit");
    } catch (const Error& error) {
        threw = true;
        EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos);
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(threw);
    EXPECT_EQ(readAll(path), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(IniFile, UnreadablePathThrowsNamingIt) {
    TempDir dir;
    const std::filesystem::path path = dir.path() / "folder.ini";
    std::filesystem::create_directory(path);
    const IniFile file(path);
    for (const auto& operation : std::vector<std::function<void()>>{
             [&] { file.readString("A", "x", ""); },
             [&] { file.writeString("A", "x", "1"); },
             [&] { file.sectionNames(); },
         }) {
        try {
            operation();
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos)
                << error.what();
        }
    }
}

}  // namespace
}  // namespace velmora
