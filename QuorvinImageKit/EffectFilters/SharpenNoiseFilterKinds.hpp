// The sharpen, noise, texture and convolution effect filters as the menus and documents
// name them: the keyed "Type", the category they are grouped under, the window command that
// runs them (its row in the window's command table), the pane they have, and their maker and
// reader. Main thread.
#pragma once

#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"

#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace qik {

// Which settings pane a kind has: none (no settingsNibName: it runs at once), the plain pane
// built from its declared parameters, or a pane of its own registered under its
// settingsNibName.
enum class EffectFilterPane { none, declared, own };

struct SharpenNoiseFilterKind {
    std::string_view name;
    // "Sharpen", "Noise", "Stylize" or "Other".
    std::string_view category;
    std::string_view commandID;
    EffectFilterPane pane;
    std::function<std::shared_ptr<Filter>()> make;
    std::function<std::shared_ptr<Filter>(const fnd::Decoder&)> decode;
};

// Unsharp Mask, Sharpen Edges, High Pass; Add Noise, Reduce Noise, Despeckle; Texture;
// Convolution.
[[nodiscard]] std::span<const SharpenNoiseFilterKind> sharpenNoiseFilterKinds();
[[nodiscard]] const SharpenNoiseFilterKind* sharpenNoiseFilterKindNamed(std::string_view name);
[[nodiscard]] const SharpenNoiseFilterKind* sharpenNoiseFilterKindForCommand(std::string_view commandID);

} // namespace qik
