/*
 * Keeps two constant tables of adjustment kinds, one for those a layer can hold and one for those
 * applied to a canvas only, and answers lookups and menu listings from them. Each row comes from
 * the built template, which ties a filter class to its menu data and to the functions that make
 * and decode it. The tables are filled on first use and then stay in place, so the lookups and
 * listings hand out plain pointers into them that callers must not free.
 */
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
#include "QuorvinImageKit/AdjustmentFilters/ShadowsHighlightsFilter.hpp"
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
AdjustmentKind built(std::optional<qio::PSDAdjustmentLayerType> psdKind, std::string_view layerActionID,
                     Category category, Pane pane, std::string_view commandID, bool needsColorCanvas) {
    // The values fill AdjustmentKind by position, so they must follow the order of its fields;
    // four of those are string views, and two of them exchanged would still compile. The lambdas
    // run only when called, so filling a table creates no filter.
    return {F::filterName,
            psdKind,
            layerActionID,
            category,
            F::filterName,
            pane,
            [] { return std::shared_ptr<Filter>(F::make()); },
            [](const fnd::Decoder& d) { return std::shared_ptr<Filter>(F::decode(d)); },
            commandID,
            needsColorCanvas};
}

// Names for the last argument of built. A bare color in a row is this flag; the category is
// written Category::color.
constexpr bool color = true;
constexpr bool anyCanvas = false;

} // namespace

std::span<const AdjustmentKind> adjustmentKinds() {
    using K = qio::PSDAdjustmentLayerType;
    // The count has to match the rows. One row too many does not compile, but one too few leaves a
    // last entry with an empty name and the enum's first category, tone, which would then join
    // that group.
    static const std::array<AdjustmentKind, 16> kinds{
        built<BrightnessContrastFilter>(K::brightnessContrast, "addBrightnessAndContrastLayer", Category::tone,
                                        Pane::declared, "brightnessAndContrast", anyCanvas),
        built<LevelsFilter>(K::levels, "addLevelsLayer", Category::tone, Pane::own, "adjustLevels", anyCanvas),
        built<CurvesFilter>(K::curves, "addCurvesLayer", Category::tone, Pane::own, "adjustCurves", anyCanvas),
        built<ExposureGammaFilter>(K::exposure, "addExposureAndGammaLayer", Category::tone, Pane::own,
                                   "adjustExposureAndGamma", anyCanvas),
        built<VibranceFilter>(K::vibrance, "addVibranceLayer", Category::color, Pane::declared, "vibrance", color),
        built<HueSaturationFilter>(K::hueSaturation, "addHueSaturationLayer", Category::color, Pane::own,
                                   "hueSaturation", color),
        built<ColorBalanceFilter>(K::colorBalance, "addColorBalanceLayer", Category::color, Pane::own, "colorBalance",
                                  color),
        built<BlackWhiteFilter>(K::blackAndWhite, "addBlackAndWhiteLayer", Category::color, Pane::own,
                                "convertToBlackAndWhite", color),
        built<PhotoFilter>(K::photoFilter, "addPhotoFilterLayer", Category::color, Pane::own, "photoFilter", color),
        built<ChannelMixerFilter>(K::channelMixer, "addChannelMixerLayer", Category::color, Pane::own, "channelMixer",
                                  color),
        built<ColorLookupFilter>(K::colorLookup, "addColorLookupLayer", Category::color, Pane::own, "colorLookup",
                                 color),
        // Inverting a canvas is a command of its own that applies at once.
        built<InvertFilter>(K::invert, "addInvertLayer", Category::special, Pane::none, {}, anyCanvas),
        built<PosterizeFilter>(K::posterize, "addPosterizeLayer", Category::special, Pane::declared, "posterize",
                               anyCanvas),
        built<ThresholdFilter>(K::threshold, "addThresholdLayer", Category::special, Pane::own, "threshold", anyCanvas),
        built<GradientMapFilter>(K::gradientMap, "addGradientMapLayer", Category::special, Pane::own,
                                 "applyGradientMap", color),
        built<SelectiveColorFilter>(K::selectiveColor, "addSelectiveColorLayer", Category::special, Pane::own,
                                    "selectiveColor", color),
    };
    return kinds;
}

// Kept apart so that adjustmentKindNamed and adjustmentKindForPSD do not find these rows: a
// document naming one as a layer's filter gets null, and AdjustmentLayer::decode throws.
std::span<const AdjustmentKind> canvasOnlyAdjustmentKinds() {
    static const std::array<AdjustmentKind, 1> kinds{
        built<ShadowsHighlightsFilter>(std::nullopt, {}, Category::tone, Pane::declared, "adjustShadowsAndHighlights",
                                       anyCanvas),
    };
    return kinds;
}

// With the present rows, tone gives its four layer kinds and then shadows and highlights, color
// gives seven and special four, 16 pointers in all.
std::vector<const AdjustmentKind*> adjustmentCommandKinds() {
    std::vector<const AdjustmentKind*> listed;
    // The categories are written out here and in adjustmentKindsByCategory; a value added to the
    // enum stays out of both results until both lists name it.
    for (const Category category : {Category::tone, Category::color, Category::special}) {
        for (const auto list : {adjustmentKinds(), canvasOnlyAdjustmentKinds()}) {
            for (const AdjustmentKind& kind : list) {
                // Invert drops out here because its command ID is empty.
                if (kind.category == category && !kind.commandID.empty()) {
                    listed.push_back(&kind);
                }
            }
        }
    }
    return listed;
}

// Reads the layer table only. The present rows give groups of 4, 7 and 5 kinds, with Invert in the
// last.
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

// The match is exact, case included, and an unknown name gives null. The span is local, but the
// pointer refers to the static row and outlives it.
const AdjustmentKind* adjustmentKindNamed(std::string_view name) {
    const auto kinds = adjustmentKinds();
    const auto it = std::ranges::find(kinds, name, &AdjustmentKind::name);
    return it == kinds.end() ? nullptr : &*it;
}

const AdjustmentKind* adjustmentKindForPSD(qio::PSDAdjustmentLayerType kind) {
    for (const AdjustmentKind& each : adjustmentKinds()) {
        // An empty psdKind equals no value, so a row without a PSD kind cannot match.
        if (each.psdKind == kind) {
            return &each;
        }
    }
    return nullptr;
}

} // namespace qik
