// Size guards of the picture readers.
#include "engine/formats/decode_bounds.h"

#include "engine/core/error.h"
#include "engine/core/memory_budget.h"
#include "engine/picture/picture.h"

namespace velmora {

std::uint64_t pictureMemoryBudget() {
    return memoryBudget();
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
    // Both are held at once: the decoded samples are mapped into the picture.
    checkMemory("Файл " + source + ": рисунок " + size, decodedBytes + pictureBytes);
}

}  // namespace velmora
