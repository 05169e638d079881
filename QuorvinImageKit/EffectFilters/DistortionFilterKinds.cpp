/*
 * Lists the five distortion filters in a table that ties each filter class to its identifier, menu
 * title, category and kind of settings pane.
 */
#include "QuorvinImageKit/EffectFilters/DistortionFilters.hpp"
#include "QuorvinImageKit/EffectFilters/EffectFilterKinds.hpp"

#include <array>

namespace qik {

std::span<const EffectFilterKind> distortionFilterKinds() {
    using Category = EffectFilterCategory;
    using Pane = EffectFilterPane;
    // Static because the returned span only points at the entries: a local array would be gone on
    // return. It is built on the first call and unchanged afterwards.
    static const std::array<EffectFilterKind, 5> kinds{
        effectFilterKind<BumpFilter>("bump", "Bump & Pinch...", Category::distort, Pane::own),
        effectFilterKind<PerspectiveTransformFilter>("perspectiveTransform", "Perspective...", Category::distort,
                                                     Pane::declared),
        effectFilterKind<PolarCoordinatesFilter>("polarCoordinates", "Polar Coordinates...", Category::distort,
                                                 Pane::declared),
        effectFilterKind<TwirlFilter>("twirl", "Twirl...", Category::distort, Pane::declared),
        effectFilterKind<WraparoundFilter>("wraparound", "Wraparound...", Category::distort, Pane::declared),
    };
    return kinds;
}

} // namespace qik
