#include "QuorvinImageKit/Layers/AdjustmentKinds.hpp"

#include "QuorvinImageKit/AdjustmentFilters/BlackWhiteFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/BrightnessContrastFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ChannelMixerFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ColorBalanceFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/CurvesFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ExposureGammaFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/GradientMapFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/HueSaturationFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/InvertFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/LevelsFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/PhotoFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/PosterizeFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/SelectiveColorFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/ThresholdFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/VibranceFilter.hpp"
#include "QuorvinImageKit/ColorLookup/ColorLookupFilter.hpp"

#include <algorithm>
#include <array>

namespace qik {

namespace {

using Category = AdjustmentCategory;
using Pane = AdjustmentPane;

// The menus title a kind by its name.
template <typename F>
AdjustmentKind built(qio::PSDAdjustmentLayerType psdKind, std::string_view layerActionID, Category category,
                     Pane pane) {
    return {F::filterName,
            psdKind,
            layerActionID,
            category,
            F::filterName,
            pane,
            [] { return std::shared_ptr<Filter>(F::make()); },
            [](const fnd::Decoder& d) { return std::shared_ptr<Filter>(F::decode(d)); }};
}

} // namespace

std::span<const AdjustmentKind> adjustmentKinds() {
    using K = qio::PSDAdjustmentLayerType;
    static const std::array<AdjustmentKind, 16> kinds{
        built<BrightnessContrastFilter>(K::brightnessContrast, "addBrightnessAndContrastLayer", Category::tone,
                                        Pane::declared),
        built<LevelsFilter>(K::levels, "addLevelsLayer", Category::tone, Pane::own),
        built<CurvesFilter>(K::curves, "addCurvesLayer", Category::tone, Pane::own),
        built<ExposureGammaFilter>(K::exposure, "addExposureAndGammaLayer", Category::tone, Pane::own),
        built<VibranceFilter>(K::vibrance, "addVibranceLayer", Category::color, Pane::declared),
        built<HueSaturationFilter>(K::hueSaturation, "addHueSaturationLayer", Category::color, Pane::own),
        built<ColorBalanceFilter>(K::colorBalance, "addColorBalanceLayer", Category::color, Pane::own),
        built<BlackWhiteFilter>(K::blackAndWhite, "addBlackAndWhiteLayer", Category::color, Pane::own),
        built<PhotoFilter>(K::photoFilter, "addPhotoFilterLayer", Category::color, Pane::own),
        built<ChannelMixerFilter>(K::channelMixer, "addChannelMixerLayer", Category::color, Pane::own),
        built<ColorLookupFilter>(K::colorLookup, "addColorLookupLayer", Category::color, Pane::own),
        built<InvertFilter>(K::invert, "addInvertLayer", Category::special, Pane::none),
        built<PosterizeFilter>(K::posterize, "addPosterizeLayer", Category::special, Pane::declared),
        built<ThresholdFilter>(K::threshold, "addThresholdLayer", Category::special, Pane::own),
        built<GradientMapFilter>(K::gradientMap, "addGradientMapLayer", Category::special, Pane::own),
        built<SelectiveColorFilter>(K::selectiveColor, "addSelectiveColorLayer", Category::special, Pane::own),
    };
    return kinds;
}

std::vector<AdjustmentKindGroup> adjustmentKindsByCategory() {
    std::vector<AdjustmentKindGroup> groups;
    for (const Category category : {Category::tone, Category::color, Category::special}) {
        AdjustmentKindGroup group{category, {}};
        for (const AdjustmentKind& kind : adjustmentKinds()) {
            if (kind.category == category) {
                group.kinds.push_back(&kind);
            }
        }
        if (!group.kinds.empty()) {
            groups.push_back(std::move(group));
        }
    }
    return groups;
}

const AdjustmentKind* adjustmentKindNamed(std::string_view name) {
    const auto kinds = adjustmentKinds();
    const auto it = std::ranges::find(kinds, name, &AdjustmentKind::name);
    return it == kinds.end() ? nullptr : &*it;
}

const AdjustmentKind* adjustmentKindForPSD(qio::PSDAdjustmentLayerType kind) {
    const auto kinds = adjustmentKinds();
    const auto it = std::ranges::find(kinds, kind, &AdjustmentKind::psdKind);
    return it == kinds.end() ? nullptr : &*it;
}

} // namespace qik
