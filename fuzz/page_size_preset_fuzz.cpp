// Reads arbitrary bytes as a page-size preset file (a property list of "Presets", each with
// "Settings") and takes every preset over as both size dialogs do: the reading gives nothing
// (the dialogs beep) or sides of 1 to 32767 pixels and a resolution of 1 to 30000 pixels per
// inch once rounded and clamped, never a crash.
#include "FuzzTarget.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageKit/Page/PageSizePresets.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void checkSide(double pixels) {
    for (const double rounded : {std::ceil(pixels), std::round(pixels)}) {
        const std::int64_t side = qik::clampedSide(rounded);
        if (side < 1 || side > 32767) {
            std::abort();
        }
    }
}

void takeOver(const fnd::plist::Dictionary& settings) {
    for (const bool useResolution : {true, false}) {
        const auto preset = qik::readPageSizePreset(settings, 1024, 768, 72, useResolution);
        if (!preset) {
            continue;
        }
        checkSide(preset->widthPixels);
        checkSide(preset->heightPixels);
        if (preset->resolution && !(*preset->resolution >= 1 && *preset->resolution <= 30000)) {
            std::abort();
        }
    }
}

} // namespace

QV_FUZZ_TARGET(fuzz_page_size_preset) {
    fnd::plist::Value root;
    try {
        root = fnd::plist::read(std::span<const std::uint8_t>(data, size));
    } catch (...) {
        return 0;
    }
    const auto* top = root.getIf<fnd::plist::Dictionary>();
    if (!top) {
        return 0;
    }
    // A dictionary of settings on its own is fuzzed as well as a whole preset file.
    takeOver(*top);
    const auto* presets = top->find("Presets");
    const auto* list = presets ? presets->getIf<fnd::plist::Array>() : nullptr;
    if (!list) {
        return 0;
    }
    for (const auto& entry : *list) {
        const auto* preset = entry.getIf<fnd::plist::Dictionary>();
        const auto* settings = preset ? preset->find("Settings") : nullptr;
        if (const auto* dictionary = settings ? settings->getIf<fnd::plist::Dictionary>() : nullptr) {
            takeOver(*dictionary);
        }
    }
    return 0;
}
