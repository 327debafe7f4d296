// A text cut into its lines, line ends dropped, for tests that compare output line by line, and a
// line cut into its ';'-separated cells.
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

inline std::vector<std::string> cellsOf(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t begin = 0;
    for (std::size_t end; (end = line.find(';', begin)) != std::string::npos; begin = end + 1) {
        cells.push_back(line.substr(begin, end - begin));
    }
    cells.push_back(line.substr(begin));
    return cells;
}

}  // namespace velmora::test
