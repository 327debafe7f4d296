#include "engine/output/table_workbook.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/atomic_file.h"
#include "engine/core/error.h"

namespace velmora {

namespace {

// The title's row and the empty one below it.
constexpr int kGridFirstRow = 2;
constexpr int kTitleLastCol = 5;  // F
constexpr int kMaxDecimals = 30;
constexpr std::size_t kCopyBytes = 1u << 20;

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& why) {
    throw Error("Не удается записать файл " + path.string() + ": " + why);
}

std::size_t codePoints(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Column width in the sheet's units (the width of a digit of the standard font): Arial 10 letters
// run a little wider than digits, and a cell has a margin on each side.
double fittedWidth(std::size_t longest) {
    return static_cast<double>(longest) * 1.1 + 1.5;
}

// The file libxlsxwriter writes the workbook into before it is copied to its place; it can only
// write a named file, and the place may be a link or a device that only writeFileAtomically
// treats as the user meant.
class ScratchFile {
public:
    explicit ScratchFile(const std::filesystem::path& target) {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-XXXXXX.xlsx");
        const int fd = ::mkstemps(pattern.data(), 5);
        if (fd < 0) {
            fail(target,
                 "не удается создать временный файл (" + std::string(std::strerror(errno)) + ")");
        }
        ::close(fd);
        path_ = pattern;
    }
    ~ScratchFile() { ::unlink(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

class Workbook {
public:
    Workbook(const std::string& file, const std::filesystem::path& target) {
        lxw_workbook_options options{};
        // Rows go to disk as they are written, so a table of a million rows is not held again.
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        book_ = workbook_new_opt(file.c_str(), &options);
        if (!book_) {
            fail(target, "не удается начать книгу");
        }
    }
    ~Workbook() {
        if (book_) {
            lxw_workbook_free(book_);
        }
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_workbook* get() const { return book_; }
    lxw_error close() {
        lxw_workbook* book = book_;
        book_ = nullptr;
        return workbook_close(book);
    }

private:
    lxw_workbook* book_ = nullptr;
};

lxw_format* arial10(lxw_workbook* book) {
    lxw_format* format = workbook_add_format(book);
    format_set_font_name(format, "Arial");
    format_set_font_size(format, 10);
    return format;
}

void check(lxw_error error, const std::filesystem::path& path) {
    if (error != LXW_NO_ERROR) {
        fail(path, lxw_strerror(error));
    }
}

}  // namespace

bool parseCellNumber(std::string_view text, char decimalSeparator, CellNumber& number) {
    std::size_t i = text.starts_with('-') ? 1 : 0;
    const std::size_t intStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
    }
    if (i == intStart) {
        return false;
    }
    int decimals = 0;
    if (i < text.size() && text[i] == decimalSeparator) {
        const std::size_t fracStart = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        decimals = static_cast<int>(i - fracStart);
        if (decimals == 0 || decimals > kMaxDecimals) {
            return false;
        }
    }
    if (i != text.size()) {
        return false;
    }
    std::string plain(text);
    if (decimals > 0) {
        plain[plain.find(decimalSeparator)] = '.';
    }
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error != std::errc() || end != plain.data() + plain.size()) {
        return false;
    }
    number = {value, decimals};
    return true;
}

void writeTableWorkbook(const std::filesystem::path& path, const TextGrid& grid,
                        const std::string& title, char decimalSeparator) {
    if (grid.rows > LXW_ROW_MAX - kGridFirstRow || grid.cols > LXW_COL_MAX) {
        fail(path, "таблица из " + std::to_string(grid.rows) + " строк и " +
                       std::to_string(grid.cols) +
                       " столбцов не помещается на лист книги (не более " +
                       std::to_string(LXW_ROW_MAX - kGridFirstRow) + " строк и " +
                       std::to_string(LXW_COL_MAX) + " столбцов)");
    }
    const ScratchFile scratch(path);
    {
        Workbook book(scratch.path(), path);
        lxw_worksheet* sheet = workbook_add_worksheet(book.get(), nullptr);
        lxw_format* text = arial10(book.get());
        std::array<lxw_format*, kMaxDecimals + 1> numbers{};
        const auto numberFormat = [&](int decimals) {
            lxw_format*& format = numbers[decimals];
            if (!format) {
                format = arial10(book.get());
                const std::string code =
                    decimals == 0 ? "0"
                                  : "0." + std::string(static_cast<std::size_t>(decimals), '0');
                format_set_num_format(format, code.c_str());
            }
            return format;
        };

        check(worksheet_merge_range(sheet, 0, 0, 0, kTitleLastCol, title.c_str(), text), path);
        std::vector<std::size_t> longest(static_cast<std::size_t>(grid.cols), 0);
        std::string cell;
        for (int r = 0; r < grid.rows; ++r) {
            const auto row = static_cast<lxw_row_t>(r + kGridFirstRow);
            for (int c = 0; c < grid.cols; ++c) {
                cell.clear();
                grid.appendCell(cell, r, c);
                if (cell.empty()) {
                    continue;
                }
                const auto col = static_cast<lxw_col_t>(c);
                longest[col] = std::max(longest[col], codePoints(cell));
                CellNumber number;
                if (parseCellNumber(cell, decimalSeparator, number)) {
                    check(worksheet_write_number(sheet, row, col, number.value,
                                                 numberFormat(number.decimals)),
                          path);
                } else {
                    check(worksheet_write_string(sheet, row, col, cell.c_str(), text), path);
                }
            }
        }
        for (int c = 0; c < grid.cols; ++c) {
            if (longest[static_cast<std::size_t>(c)] > 0) {
                check(worksheet_set_column(
                          sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                          fittedWidth(longest[static_cast<std::size_t>(c)]), nullptr),
                      path);
            }
        }
        worksheet_set_selection(sheet, 0, 0, 0, 0);
        worksheet_activate(sheet);
        check(book.close(), path);
    }

    writeFileAtomically(path, [&](const FileChunkSink& sink) {
        std::FILE* in = std::fopen(scratch.path().c_str(), "rb");
        if (!in) {
            fail(path,
                 "не удается прочитать временный файл (" + std::string(std::strerror(errno)) + ")");
        }
        std::vector<char> buffer(kCopyBytes);
        std::size_t n = 0;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
            sink(std::string_view(buffer.data(), n));
        }
        const bool failed = std::ferror(in) != 0;
        std::fclose(in);
        if (failed) {
            fail(path, "не удается прочитать временный файл");
        }
    });
}

}  // namespace velmora
