// Reads arbitrary bytes as the pasteboard data of a gradient and, when they form a property
// list, also as its property-list preset form. Reading must fail with a decoding or
// property-list error, never crash; every gradient read must evaluate, and its keyed form
// must read back (the writer holds out-of-range stops of the preset form to the reader's
// ranges).
#include "FuzzTarget.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageCore/Gradients/ColorGradientPasteboard.hpp"
#include "QuorvinToolKit/Decoding/QuorvinToolKitError.hpp"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

void gradientExercise(const qic::ColorGradient& gradient) {
    if (gradient.mappingData().size() != qic::ColorGradient::mappingDataSize) {
        std::abort();
    }
    (void)gradient.drawingLocations();
    (void)gradient.colorAtLocation(0.5);
    qic::ColorGradient reversed = gradient;
    reversed.reverse();
    // What the system writes, it reads back.
    const auto bytes = qic::colorGradientPasteboardData(gradient);
    const qic::ColorGradient back = qic::colorGradientFromPasteboardData(bytes);
    if (back.colorStops().size() != gradient.colorStops().size() ||
        back.opacityStops().size() != gradient.opacityStops().size()) {
        std::abort();
    }
}

} // namespace

QV_FUZZ_TARGET(fuzz_color_gradient) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    std::optional<qic::ColorGradient> read;
    try {
        read = qic::colorGradientFromPasteboardData(bytes);
    } catch (const fnd::DecodingError&) {
    } catch (const fnd::CocoaError&) {
    } catch (const qtk::QuorvinToolKitError&) {
    }
    // Outside the handlers: a failure to read back what was written is a finding.
    if (read) {
        gradientExercise(*read);
    }
    fnd::plist::Value value;
    try {
        value = fnd::PropertyListDecoder::parse(std::span<const std::uint8_t>(bytes));
    } catch (const fnd::DecodingError&) {
        return 0;
    }
    if (const auto* dictionary = value.getIf<fnd::plist::Dictionary>()) {
        if (const auto gradient = qic::ColorGradient::fromPlistRepresentation(*dictionary)) {
            gradientExercise(*gradient);
        }
    }
    return 0;
}
