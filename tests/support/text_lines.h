// A text cut into its lines, line ends dropped, for tests that compare output line by line.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace velmora::test {

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace velmora::test
