// The standard output of a command that may be cut short: `velmora-cli measure x.bmp | head -1`.
// SIGPIPE is ignored in velmora-cli (see main), so a reader that has gone shows up as EPIPE, and
// a command ends there quietly instead of being killed before it has written its files.
#pragma once

#include <string>
#include <string_view>

namespace velmora::cli {

// Thrown when the reader of the standard output has gone: the command stops writing there and
// ends as it would have, with no message.
struct StandardOutputClosed {};

// Through the C stream, flushed. Throws StandardOutputClosed when the reader has gone, and
// velmora::Error with `what` for any other failure (a full disk, a closed descriptor).
void writeStandardOutput(std::string_view text, const std::string& what);

// Whether `path` is the file the standard output goes to (/dev/stdout, or the file or pipe it
// was redirected to).
bool isStandardOutput(const std::string& path);

// Whether the standard output is a pipe whose reader has closed it. Asked without
// writing anything, so it can be asked after a write failed for a reason not at hand.
bool standardOutputReaderGone();

}  // namespace velmora::cli
