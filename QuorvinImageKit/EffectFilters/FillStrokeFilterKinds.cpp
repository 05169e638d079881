#include "QuorvinImageKit/EffectFilters/EffectFilterKinds.hpp"
#include "QuorvinImageKit/EffectFilters/FillFilter.hpp"
#include "QuorvinImageKit/EffectFilters/StrokeFilter.hpp"

#include <array>

namespace qik {

std::span<const EffectFilterKind> fillStrokeFilterKinds() {
    // Edit's fill and stroke commands reach them, with panes of their own.
    static const std::array<EffectFilterKind, 2> kinds{
        unlistedEffectFilterKind<FillFilter>(EffectFilterPane::own),
        unlistedEffectFilterKind<StrokeFilter>(EffectFilterPane::own),
    };
    return kinds;
}

} // namespace qik
