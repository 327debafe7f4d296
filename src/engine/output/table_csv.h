// The table as a CSV file for spreadsheet programs: UTF-8 with a byte order mark (without it they
// take the Cyrillic headers for the local code page), the caption as the first line, then the
// grid with ';' between cells, as spreadsheets in locales with a decimal comma expect.
#pragma once

#include <filesystem>
#include <string>

#include "engine/output/text_grid.h"

namespace velmora {

// Written whole or not at all (see writeFileAtomically); throws velmora::Error naming the file and
// the reason. The text is passed on in pieces of about a megabyte.
void writeTableCsv(const std::filesystem::path& path, const TextGrid& grid,
                   const std::string& caption);

}  // namespace velmora
