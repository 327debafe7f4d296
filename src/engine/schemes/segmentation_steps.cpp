// The segmentation steps shared by the dialogs and replay.
#include "engine/schemes/segmentation_steps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/core/error.h"
#include "engine/processing/binarization.h"
#include "engine/processing/crop_image.h"
#include "engine/segmentation/split_particles.h"

namespace velmora {

using segmentation::LevelWindow;
using segmentation::ThresholdMethod;

namespace {

bool within(double value, double low, double high) {
    return value >= low && value <= high;  // false for NaN
}

}  // namespace

LevelWindow autoBinarizationWindow(const segmentation::LevelHistogram& histogram,
                                   const AutoBinarizationChoice& choice) {
    LevelWindow window;
    if (choice.Method == ThresholdMethod::MultiOtsu) {
        if (choice.Classes < 2 || choice.Classes > 4) {
            throw Error("число классов " + std::to_string(choice.Classes) + " вне 2..4");
        }
        if (choice.Class < 1 || choice.Class > choice.Classes) {
            throw Error("класс " + std::to_string(choice.Class) + " вне 1.." +
                        std::to_string(choice.Classes));
        }
        window = segmentation::windowOfClass(
            segmentation::multiOtsuThresholds(histogram, choice.Classes), choice.Class - 1);
    } else {
        if (choice.Method == ThresholdMethod::Percentile && !within(choice.Percent, 0, 100)) {
            throw Error("процент " + std::to_string(choice.Percent) + " вне 0..100");
        }
        window = segmentation::windowOfClass(
            segmentation::autoThreshold(histogram, choice.Method, choice.Percent), choice.Bright);
    }
    if (window.Left > window.Right || window.Left > 255 || window.Right < 0) {
        throw Error("выбранный класс уровней серого пуст на этом изображении");
    }
    return window;
}

LevelWindow autoBinarize(Picture& picture, const AutoBinarizationChoice& choice) {
    const LevelWindow window =
        autoBinarizationWindow(segmentation::levelHistogram(picture), choice);
    Binarization(picture, window.Left, window.Right);
    return window;
}

void checkGrainBoundaryOptions(const segmentation::GrainBoundaryOptions& options) {
    if (!within(options.Sigma, 0, 100)) {
        throw Error("сглаживание σ вне 0..100");
    }
    if (!within(options.Depth, 0, 255)) {
        throw Error("глубина вне 0..255");
    }
    if (options.Gap < 0 || options.Gap > 100) {
        throw Error("перекрываемый разрыв вне 0..100");
    }
    if (options.Width < 1 || options.Width > 100) {
        throw Error("ширина границы вне 1..100");
    }
    if (options.MinGrain < 0 || options.MinGrain > (1 << 30)) {
        throw Error("наименьшее зерно вне 0..1073741824");
    }
}

void reconstructGrains(Picture& picture, const segmentation::GrainBoundaryOptions& options) {
    checkGrainBoundaryOptions(options);
    picture = segmentation::reconstructGrainBoundaries(picture, options).Grains;
}

GrainBoundaryPreview previewGrainBoundaries(const Picture& micrograph, int left, int top, int width,
                                            int height,
                                            const segmentation::GrainBoundaryOptions& options,
                                            int factor) {
    if (factor < 1 || left < 0 || top < 0 || width < 1 || height < 1 ||
        left > micrograph.width() - width || top > micrograph.height() - height) {
        throw Error("часть изображения для просмотра вне изображения");
    }
    // Only the part is copied out of the picture, never the whole of it.
    const bool whole = width == micrograph.width() && height == micrograph.height();
    Picture part;
    if (!whole) {
        part = croppedImage(micrograph, left, left + width, top, top + height);
    }
    const Picture& source = whole ? micrograph : part;
    segmentation::GrainBoundaryOptions reduced = options;
    if (factor == 1) {
        segmentation::GrainBoundaryResult result =
            segmentation::reconstructGrainBoundaries(source, reduced);
        return {std::move(result.Grains), result.Regions};
    }
    const auto levels = segmentation::pictureLevels(source);
    const int w = (width + factor - 1) / factor;
    const int h = (height + factor - 1) / factor;
    Picture small(w, h, PixelFormat::pf8bit);
    for (int y = 0; y < h; ++y) {
        const int y1 = std::min(height, (y + 1) * factor);
        for (int x = 0; x < w; ++x) {
            const int x1 = std::min(width, (x + 1) * factor);
            int sum = 0;
            int count = 0;
            for (int sy = y * factor; sy < y1; ++sy) {
                const std::uint8_t* row = levels.data() + static_cast<std::size_t>(sy) * width;
                for (int sx = x * factor; sx < x1; ++sx) {
                    sum += row[sx];
                    ++count;
                }
            }
            small.setIndex(x, y, (sum + count / 2) / count);
        }
    }
    reduced.Sigma = options.Sigma / factor;
    // The opening square of Gap + 1 pixels scaled down with the picture, to the nearest
    // whole pixel.
    reduced.Gap = std::max(
        0, static_cast<int>(std::lround(static_cast<double>(options.Gap + 1) / factor)) - 1);
    reduced.MinGrain = options.MinGrain / (factor * factor);
    reduced.Width = 1;
    segmentation::GrainBoundaryResult result =
        segmentation::reconstructGrainBoundaries(small, reduced);
    return {std::move(result.Grains), result.Regions};
}

void splitParticles(Picture& picture, double depth) {
    if (!within(depth, 0, 4000)) {
        throw Error("глубина вне 0..4000");
    }
    picture = segmentation::splitTouchingParticles(picture, depth).Particles;
}

}  // namespace velmora
