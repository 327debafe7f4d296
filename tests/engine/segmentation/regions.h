// Counting what a segmentation left: 4-connected black regions, as the grain count and the
// particle table count them, and white pixels.
#pragma once

#include "engine/particles/labels.h"
#include "engine/picture/picture.h"

namespace velmora::segmentation {

// Counted by the particle labelling, as the grain count and the particle table count them.
inline int blackRegions(const Picture& p) {
    Picture copy = p;
    ParticleLabels labels;
    LabelParticles(copy, labels);
    return labels.ParticleCount;
}

inline int whitePixels(const Picture& p) {
    int n = 0;
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            n += (p.pixel(x, y) & 0xFFFFFF) == kBlack ? 0 : 1;
        }
    }
    return n;
}

}  // namespace velmora::segmentation
