// Size guards of the picture readers.
#include "engine/formats/decode_bounds.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "engine/core/error.h"
#include "engine/picture/picture.h"

namespace velmora {

std::uint64_t pictureMemoryBudget() {
    std::uint64_t budget = UINT64_MAX;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        budget = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2;
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        budget = std::min<std::uint64_t>(budget, limit.rlim_cur / 2);
    }
    return budget;
}

void refuseShortFile(const std::string& source, std::uint64_t width, std::uint64_t height,
                     std::uint64_t fileBytes) {
    throw Error("Файл " + source + " испорчен: в нем " + std::to_string(fileBytes) +
                " байт, слишком мало для рисунка " + std::to_string(width) + "x" +
                std::to_string(height));
}

void checkDecodeSize(const std::string& source, std::uint64_t width, std::uint64_t height,
                     std::uint64_t decodedBytes, std::uint64_t pictureBytes,
                     std::uint64_t fileBytes, Expansion expansion) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width == 0 || height == 0) {
        throw Error("Файл " + source + ": рисунок без точек (" + size + ")");
    }
    if (width > static_cast<std::uint64_t>(Picture::kMaxSide) ||
        height > static_cast<std::uint64_t>(Picture::kMaxSide)) {
        throw Error("Файл " + source + ": рисунок " + size + " больше наибольшего (" +
                    std::to_string(Picture::kMaxSide) + " точек по стороне)");
    }
    // Both products stay far below 2^64: each side is at most 2^20 and each factor small.
    if (expansion.perFileByte != 0 && decodedBytes / expansion.perFileByte > fileBytes) {
        refuseShortFile(source, width, height, fileBytes);
    }
    const std::uint64_t budget = pictureMemoryBudget();
    if (decodedBytes > budget || pictureBytes > budget || decodedBytes + pictureBytes > budget) {
        throw Error("Файл " + source + ": рисунок " + size + " не помещается в память");
    }
}

}  // namespace velmora
