// Arbitrary bytes as an action scheme, replayed headless on a small picture of each kind: no
// crash, no hang and no picture growing past a small multiple of its size, whatever the numbers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/files/ini_file.h"
#include "engine/measurement/measurement_table.h"
#include "engine/schemes/scheme_replay.h"

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

class FuzzHost : public velmora::ReplayHost {
public:
    explicit FuzzHost(velmora::Picture picture)
        : picture_(std::move(picture)), limit_(4 * picture_.byteCount() + (4u << 20)) {}

    velmora::Picture* currentPicture() override { return &picture_; }
    velmora::ParticleLabels* currentLabels() override { return &labels_; }
    void openCopyOfCurrent() override { labels_ = {}; }
    void currentPictureChanged() override { check(picture_.byteCount() <= limit_); }
    velmora::TTariration& currentTariration() override { return tariration_; }
    velmora::TAutoMeasureFlags& autoMeasureFlags() override { return flags_; }
    void runAutomaticMeasurement() override {
        table_.AddFrame(picture_, labels_, flags_, tariration_, ',');
    }
    bool hasCurrentTable() const override { return table_.FrameCount() > 0; }
    void printTable() override { check(table_.FrameCount() > 0); }
    void showTable() override {}

private:
    velmora::Picture picture_;
    std::size_t limit_;
    velmora::ParticleLabels labels_;
    velmora::TTariration tariration_;
    velmora::TAutoMeasureFlags flags_;
    velmora::MeasurementTable table_{"TABLE1"};
};

velmora::Picture pattern(velmora::PixelFormat format) {
    velmora::Picture picture(13, 9, format);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const int v = (x * 37 + y * 91) % 256;
            if (format == velmora::PixelFormat::pf32bit) {
                picture.setPixel32(x, y, velmora::makeRgb(v, 255 - v, (v * 3) % 256));
            } else if (format == velmora::PixelFormat::pf8bit) {
                picture.setIndex(x, y, v);
            } else {
                picture.setIndex(x, y, (x + y) % 3 == 0 ? 0 : 1);
            }
        }
    }
    return picture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const velmora::IniDocument scheme = velmora::IniDocument::parse(
        std::string_view(reinterpret_cast<const char*>(data), size));
    for (const velmora::PixelFormat format :
         {velmora::PixelFormat::pf1bit, velmora::PixelFormat::pf8bit,
          velmora::PixelFormat::pf32bit}) {
        FuzzHost host(pattern(format));
        const velmora::ReplayOutcome outcome = velmora::replayScheme(scheme, host, ',');
        check(outcome.Step >= 0 && outcome.Step <= std::max(outcome.Announced, 0));
    }
    return 0;
}
