// velmora-cli binarize: black where the grey level lies in the window, white elsewhere.
#include "command.h"
#include "engine/processing/binarization.h"
#include "processing_io.h"

namespace velmora::cli {
namespace {

int runBinarize(const std::vector<std::string>& arguments) {
    const Args args(arguments, {"left", "right"}, {});
    args.requirePositionals(2);
    refuseOverwritingInputs(args.positionals()[1], {args.positionals()[0]});
    const std::optional<long long> left = integerIn(args, "left", 0, 255);
    const std::optional<long long> right = integerIn(args, "right", 0, 255);
    if (!left || !right) {
        throw UsageError("both --left and --right are needed");
    }
    if (*left > *right) {
        throw UsageError("--left (" + std::to_string(*left) + ") must not exceed --right (" +
                         std::to_string(*right) + ")");
    }
    Picture picture = readPicture(args.positionals()[0]);
    Binarization(picture, static_cast<int>(*left), static_cast<int>(*right));
    writePicture(args.positionals()[1], picture);
    return 0;
}

const CommandRegistration registration(
    "binarize", {"binarize IN.bmp OUT.bmp --left L --right R",
                 "1-bit picture: black where L <= grey level <= R (0..255; the pixel value of an "
                 "8-bit picture), white elsewhere",
                 runBinarize});

}  // namespace
}  // namespace velmora::cli
