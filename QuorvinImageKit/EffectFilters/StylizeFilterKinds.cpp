/*
 * Builds the table of stylize filter kinds, tying each filter type to an identifier, a title, a
 * category and a pane. The minimum/maximum filter is listed here too, though its category is
 * `other`.
 */
#include "QuorvinImageKit/EffectFilters/EffectFilterKinds.hpp"
#include "QuorvinImageKit/EffectFilters/MinimumMaximumFilter.hpp"
#include "QuorvinImageKit/EffectFilters/StylizeFilters.hpp"

#include <array>

namespace qik {

std::span<const EffectFilterKind> stylizeFilterKinds() {
    using Category = EffectFilterCategory;
    using Pane = EffectFilterPane;
    // Static because the returned span only points at the array; an automatic one would dangle
    // after the return. An eighth entry needs the size raised from 7 to compile.
    static const std::array<EffectFilterKind, 7> kinds{
        effectFilterKind<CrystallizeFilter>("crystallize", "Crystallize...", Category::stylize, Pane::declared),
        effectFilterKind<EmbossFilter>("emboss", "Emboss...", Category::stylize, Pane::declared),
        effectFilterKind<FindEdgesFilter>("findEdges", "Find Edges...", Category::stylize, Pane::declared),
        effectFilterKind<HalftoneFilter>("halftone", "Halftone...", Category::stylize, Pane::declared),
        effectFilterKind<PixellateFilter>("pixellate", "Pixellate...", Category::stylize, Pane::declared),
        effectFilterKind<PointillizeFilter>("pointillize", "Pointillize...", Category::stylize, Pane::declared),
        effectFilterKind<MinimumMaximumFilter>("minimumMaximum", "Minimum/Maximum...", Category::other, Pane::declared),
    };
    return kinds;
}

} // namespace qik
