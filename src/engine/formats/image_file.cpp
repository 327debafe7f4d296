// Telling the formats apart and handing each to its reader or writer.
#include "engine/formats/image_file.h"

#include <algorithm>
#include <cstring>

#include "engine/core/atomic_file.h"
#include "engine/core/error.h"
#include "engine/core/input_file.h"
#include "engine/formats/codecs.h"

namespace velmora {

namespace {

bool startsWith(std::span<const std::uint8_t> data, const char* magic, std::size_t size) {
    return data.size() >= size && std::memcmp(data.data(), magic, size) == 0;
}

// No picture file we read is larger; the BMP reader has the same limit.
constexpr std::uint64_t kMaxFileSize = 0xFFFFFFFFull;

}  // namespace

const char* kindName(ImageFileKind kind) {
    switch (kind) {
        case ImageFileKind::bmp:
            return "BMP";
        case ImageFileKind::tiff:
            return "TIFF";
        case ImageFileKind::png:
            return "PNG";
        case ImageFileKind::jpeg:
            return "JPEG";
    }
    return "";
}

ImageFileKind imageKindOf(std::span<const std::uint8_t> data, const std::string& source) {
    if (data.empty()) {
        throw Error("Файл " + sourceName(source) + " пуст: в нем нет рисунка");
    }
    if (startsWith(data, "BM", 2)) {
        return ImageFileKind::bmp;
    }
    if (startsWith(data, "II*\0", 4) || startsWith(data, "MM\0*", 4) ||
        startsWith(data, "II+\0", 4) || startsWith(data, "MM\0+", 4)) {
        return ImageFileKind::tiff;
    }
    if (startsWith(data, "\x89PNG\r\n\x1a\n", 8)) {
        return ImageFileKind::png;
    }
    if (startsWith(data, "\xFF\xD8\xFF", 3)) {
        return ImageFileKind::jpeg;
    }
    throw Error("Файл " + sourceName(source) +
                " не является точечным рисунком BMP, TIFF, PNG или JPEG");
}

DecodedImage decodeImage(std::span<const std::uint8_t> data, const std::string& source) {
    switch (imageKindOf(data, source)) {
        case ImageFileKind::bmp: {
            BmpImage bmp = decodeBmp(data, source);
            DecodedImage image;
            image.info.kind = ImageFileKind::bmp;
            image.info.width = bmp.info.width;
            image.info.height = bmp.info.height;
            image.info.compression = bmp.info.compression;
            image.info.mapping = "as stored";
            image.info.bmp = bmp.info;
            image.picture = std::move(bmp.picture);
            return image;
        }
        case ImageFileKind::tiff:
            return decodeTiff(data, source);
        case ImageFileKind::png:
            return decodePng(data, source);
        case ImageFileKind::jpeg:
            return decodeJpeg(data, source);
    }
    throw Error("Файл " + sourceName(source) + ": неизвестный формат");
}

DecodedImage readImageFile(const std::filesystem::path& path) {
    InputFile file(path);
    if (file.size() > kMaxFileSize) {
        throw Error("Файл " + path.string() + " больше 4 ГБ");
    }
    BigVector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
    bytes.resize(file.read(bytes.data(), bytes.size()));
    return decodeImage(bytes, path.string());
}

ImageFileKind writeKindForName(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".png") {
        return ImageFileKind::png;
    }
    if (ext == ".tif" || ext == ".tiff") {
        return ImageFileKind::tiff;
    }
    return ImageFileKind::bmp;
}

std::string encodeImage(const Picture& picture, ImageFileKind kind) {
    switch (kind) {
        case ImageFileKind::png:
            return encodePng(picture);
        case ImageFileKind::tiff:
            return encodeTiff(picture);
        case ImageFileKind::bmp:
            return encodeBmp(picture);
        case ImageFileKind::jpeg:
            break;
    }
    // A lossy file would change the pixels that were measured.
    throw Error("Рисунок не записывается в файл JPEG: сохраните его в BMP, PNG или TIFF");
}

void writeImageFile(const std::filesystem::path& path, const Picture& picture, ImageFileKind kind,
                    int fileBits) {
    if (kind == ImageFileKind::bmp) {
        writeBmpFile(path, picture, fileBits);
        return;
    }
    writeFileAtomically(path, encodeImage(picture, kind));
}

}  // namespace velmora
