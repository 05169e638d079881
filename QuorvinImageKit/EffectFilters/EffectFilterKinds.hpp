// The effect filters, as a table: each kind's name (its keyed "Type"),
// the window's command that runs it, the title of its menu item, the group it is listed in
// and the settings pane it has, with its maker and reader. The menu and the commands are
// made from it. Main thread.
#pragma once

#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"

#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace qik {

// The groups of the Filter menu, in menu order.
enum class EffectFilterCategory { blur, sharpen, noise, distort, stylize, other };
inline constexpr EffectFilterCategory effectFilterCategories[] = {
    EffectFilterCategory::blur,    EffectFilterCategory::sharpen, EffectFilterCategory::noise,
    EffectFilterCategory::distort, EffectFilterCategory::stylize, EffectFilterCategory::other};
// The localisation key of the group's submenu ("Blur").
[[nodiscard]] std::string_view effectFilterCategoryTitleKey(EffectFilterCategory category);

// None: the filter runs at once, without settings (no settingsNibName); declared: the plain
// pane made from its parameters; own: a pane registered under its settingsNibName.
enum class EffectFilterPane { none, declared, own };

struct EffectFilterKind {
    std::string_view name;
    // The window's command ("gaussianBlur").
    std::string_view commandID;
    // The localisation key of the menu item ("Gaussian Blur...").
    std::string_view menuTitleKey;
    EffectFilterCategory category;
    EffectFilterPane pane;
    std::function<std::shared_ptr<Filter>()> make;
    std::function<std::shared_ptr<Filter>(const fnd::Decoder&)> decode;
    // False for a kind reached from elsewhere (Edit's fill and stroke): no Filter menu item,
    // no command of the filter family; commandID and menuTitleKey are then empty.
    bool inFilterMenu = true;
};

// The rows of one family of filters, in menu order: the blurs (and Diffuse); Unsharp Mask,
// Sharpen Edges, High Pass, Add Noise, Reduce Noise, Despeckle, Texture and Convolution.
[[nodiscard]] std::span<const EffectFilterKind> blurFilterKinds();
[[nodiscard]] std::span<const EffectFilterKind> sharpenNoiseFilterKinds();
[[nodiscard]] std::span<const EffectFilterKind> distortionFilterKinds();
// Fill and Stroke, without menu items.
[[nodiscard]] std::span<const EffectFilterKind> fillStrokeFilterKinds();
// Crystallize, Emboss, Find Edges, Halftone, Pixellate, Pointillize; Minimum/Maximum (Other).
[[nodiscard]] std::span<const EffectFilterKind> stylizeFilterKinds();

// Every row, each kind once, the families in turn.
[[nodiscard]] const std::vector<EffectFilterKind>& effectFilterKinds();
[[nodiscard]] const EffectFilterKind* effectFilterKindNamed(std::string_view name);
[[nodiscard]] const EffectFilterKind* effectFilterKindForCommand(std::string_view commandID);

// A row of kind F without a Filter menu item, made by F.
template <typename F>
[[nodiscard]] EffectFilterKind unlistedEffectFilterKind(EffectFilterPane pane) {
    return {F::filterName,
            {},
            {},
            EffectFilterCategory::other,
            pane,
            [] { return std::shared_ptr<Filter>(F::make()); },
            [](const fnd::Decoder& d) { return std::shared_ptr<Filter>(F::decode(d)); },
            false};
}

// A row of kind F, titled and made by F.
template <typename F>
[[nodiscard]] EffectFilterKind effectFilterKind(std::string_view commandID, std::string_view menuTitleKey,
                                                EffectFilterCategory category, EffectFilterPane pane) {
    return {F::filterName,
            commandID,
            menuTitleKey,
            category,
            pane,
            [] { return std::shared_ptr<Filter>(F::make()); },
            [](const fnd::Decoder& d) { return std::shared_ptr<Filter>(F::decode(d)); }};
}

} // namespace qik
