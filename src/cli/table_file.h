// The measurement table as the CLI writes it: a workbook when the file name ends in .xlsx, the
// window's CSV file otherwise (a byte order mark, the caption and ';'-separated rows); on the
// standard output the caption and rows without the mark.
#pragma once

#include <string>

#include "engine/core/atomic_file.h"
#include "engine/measurement/measurement_table.h"

namespace velmora::cli {

bool isWorkbookPath(const std::string& path);

// The caption, then the rows with cells separated by ';', handed on in pieces of about a
// megabyte so a table of millions of rows is never held as text whole.
void streamTableText(const MeasurementTable& table, const FileChunkSink& sink);

// `separator` tells the workbook which texts are numbers.
void writeTableFile(const std::string& path, const MeasurementTable& table, char separator);

}  // namespace velmora::cli
