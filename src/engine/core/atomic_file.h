// Writing a file whole or not at all: the data goes to a temporary file beside the target, is
// flushed to disk, and then renamed over the target. A failure leaves the old file untouched.
#pragma once

#include <filesystem>
#include <string_view>

namespace velmora {

// Throws velmora::Error with the path and the system's reason on any failure.
void writeFileAtomically(const std::filesystem::path& path, std::string_view data);

}  // namespace velmora
