#include "QuorvinImageKit/EffectFilters/EffectFilterKinds.hpp"
#include "QuorvinImageKit/EffectFilters/MinimumMaximumFilter.hpp"
#include "QuorvinImageKit/EffectFilters/StylizeFilters.hpp"

#include <array>

namespace qik {

std::span<const EffectFilterKind> stylizeFilterKinds() {
    using Category = EffectFilterCategory;
    using Pane = EffectFilterPane;
    static const std::array<EffectFilterKind, 7> kinds{
        effectFilterKind<CrystallizeFilter>("crystallize", "Crystallize...", Category::stylize, Pane::own),
        effectFilterKind<EmbossFilter>("emboss", "Emboss...", Category::stylize, Pane::declared),
        effectFilterKind<FindEdgesFilter>("findEdges", "Find Edges...", Category::stylize, Pane::declared),
        effectFilterKind<HalftoneFilter>("halftone", "Halftone...", Category::stylize, Pane::own),
        effectFilterKind<PixellateFilter>("pixellate", "Pixellate...", Category::stylize, Pane::own),
        effectFilterKind<PointillizeFilter>("pointillize", "Pointillize...", Category::stylize, Pane::own),
        effectFilterKind<MinimumMaximumFilter>("minimumMaximum", "Minimum/Maximum...", Category::other, Pane::own),
    };
    return kinds;
}

} // namespace qik
