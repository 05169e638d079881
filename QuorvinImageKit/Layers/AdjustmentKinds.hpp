// The adjustment kinds an adjustment layer may hold, as documents and PSD files name them:
// the keyed "Type", the PSD record kind, and for the kinds this version builds their maker
// and reader. The native reader, the PSD import and the PSD export all go through it.
// Main thread.
#pragma once

#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageIOKit/PSD/PSDLayerType.hpp"
#include "QuorvinImageKit/Filters/Filter.hpp"

#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace qik {

struct AdjustmentKind {
    std::string_view name;
    qio::PSDAdjustmentLayerType psdKind;
    // The window's action that adds a layer of this kind ("addLevelsLayer").
    std::string_view layerActionID;
    // Null for a kind that is not part of this version yet.
    std::function<std::shared_ptr<Filter>()> make;
    std::function<std::shared_ptr<Filter>(const fnd::Decoder&)> decode;
};

[[nodiscard]] std::span<const AdjustmentKind> adjustmentKinds();
[[nodiscard]] const AdjustmentKind* adjustmentKindNamed(std::string_view name);
[[nodiscard]] const AdjustmentKind* adjustmentKindForPSD(qio::PSDAdjustmentLayerType kind);

} // namespace qik
