#include "engine/output/table_csv.h"

#include "engine/core/atomic_file.h"

namespace velmora {

namespace {
constexpr std::size_t kChunkBytes = 1u << 20;
}

void writeTableCsv(const std::filesystem::path& path, const TextGrid& grid,
                   const std::string& caption) {
    writeFileAtomically(path, [&](const FileChunkSink& sink) {
        std::string text = "\xEF\xBB\xBF";
        text += caption;
        text += '\n';
        for (int r = 0; r < grid.rows; ++r) {
            for (int c = 0; c < grid.cols; ++c) {
                if (c > 0) {
                    text += ';';
                }
                grid.appendCell(text, r, c);
            }
            text += '\n';
            if (text.size() >= kChunkBytes) {
                sink(text);
                text.clear();
            }
        }
        sink(text);
    });
}

}  // namespace velmora
