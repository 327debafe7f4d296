// Every processing routine accepts a picture without pixels.
#include <gtest/gtest.h>

#include "engine/processing/binarization.h"
#include "engine/processing/brightness_contrast.h"
#include "engine/processing/edge_correction.h"
#include "engine/processing/morphology.h"
#include "engine/processing/negative.h"
#include "engine/processing/trash_sweep.h"

namespace velmora {
namespace {

// Each routine gets a 0 x 0 picture of every format and must not fail.
TEST(EmptyPicture, EveryRoutineLeavesItEmpty) {
    for (PixelFormat format : {PixelFormat::pf1bit, PixelFormat::pf8bit, PixelFormat::pf32bit}) {
        Picture p(0, 0, format);
        ChangeImageState(p, true, true, true, 50, kContrastMode);
        Negativate(p);
        IncompleteClean(p);
        EXPECT_TRUE(p.isEmpty());
        // A picture without pixels gives a histogram of 256 zero counts.
        EXPECT_EQ(GreyHistogram(p), (std::array<std::uint64_t, 256>{}));
        Binarization(p, 0, 255);
        EXPECT_TRUE(p.isEmpty());
        Picture q(0, 0, format);
        MorphoChange(q, true, true, 3);
        TrashSweep(q, true, 5);
        EXPECT_TRUE(q.isEmpty());
        // Morphology and trash sweep return a one-bit picture whatever format went in; the format
        // of p is not checked.
        EXPECT_EQ(q.format(), PixelFormat::pf1bit);
    }
}

}  // namespace
}  // namespace velmora
