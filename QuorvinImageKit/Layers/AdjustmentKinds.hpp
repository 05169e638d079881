// The adjustment kinds an adjustment layer may hold, as documents and PSD files name them:
// the keyed "Type", the PSD record kind, and for the kinds this version builds their maker
// and reader; and as the menus offer them: the category they are grouped under, the title
// of their items, the action that adds their layer and the command that applies them to a
// canvas; and the settings pane each has. Beside them the kinds applied to a canvas only
// (no layer, no PSD record). The native reader, the PSD import and export, the Adjustments
// menu and the adjustment-layer menu all go through it. Main thread.
#pragma once

#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageIOKit/PSD/PSDLayerType.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qik {

// The groups the menus show the kinds in, in menu order.
enum class AdjustmentCategory { tone, color, special };

// Which settings pane a kind has: none (it has no settings to adjust: no settingsNibName),
// the plain pane built from its declared parameters, or a pane of its own, registered under
// its settingsNibName.
enum class AdjustmentPane { none, declared, own };

struct AdjustmentKind {
    std::string_view name;
    // None for a kind applied to a canvas only.
    std::optional<qio::PSDAdjustmentLayerType> psdKind;
    // The window's action that adds a layer of this kind ("addLevelsLayer"); empty for a
    // kind applied to a canvas only.
    std::string_view layerActionID;
    AdjustmentCategory category;
    // The localisation key of the kind's items in the Filter menu and the adjustment-layer
    // menu (the comment "Adjustment layer kind").
    std::string_view menuTitleKey;
    AdjustmentPane pane;
    // Null for a kind that is not part of this version yet.
    std::function<std::shared_ptr<Filter>()> make;
    std::function<std::shared_ptr<Filter>(const fnd::Decoder&)> decode;
    // The window's command that opens the kind over the target canvas ("adjustLevels"); empty
    // for a kind the Adjustments menu reaches otherwise (Invert applies at once).
    std::string_view commandID;
    // The command works on colour pixels only, not on a mask's grey.
    bool needsColorCanvas = false;
};

// The kinds of one category, in the order of adjustmentKinds().
struct AdjustmentKindGroup {
    AdjustmentCategory category;
    std::vector<const AdjustmentKind*> kinds;
};

// In menu order: each kind once.
[[nodiscard]] std::span<const AdjustmentKind> adjustmentKinds();
// The kinds applied to a canvas only: no layer holds them.
[[nodiscard]] std::span<const AdjustmentKind> canvasOnlyAdjustmentKinds();
// The Adjustments menu's kinds: those with a command, of both lists, by category, the
// canvas-only kinds after the layer kinds of their category.
[[nodiscard]] std::vector<const AdjustmentKind*> adjustmentCommandKinds();
// The kinds by category for the menus: the categories in their order, none empty; within
// each, the kinds in the order of adjustmentKinds().
[[nodiscard]] std::vector<AdjustmentKindGroup> adjustmentKindsByCategory();
[[nodiscard]] const AdjustmentKind* adjustmentKindNamed(std::string_view name);
[[nodiscard]] const AdjustmentKind* adjustmentKindForPSD(qio::PSDAdjustmentLayerType kind);

} // namespace qik
