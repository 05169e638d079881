/*
 * Ties filter classes to their identifiers, titles, categories and pane kinds in one constant
 * table, handed out as a read-only view.
 */
#include "QuorvinImageKit/EffectFilters/AverageFilter.hpp"
#include "QuorvinImageKit/EffectFilters/BlurFilter.hpp"
#include "QuorvinImageKit/EffectFilters/EffectFilterKinds.hpp"
#include "QuorvinImageKit/EffectFilters/GaussianBlurFilter.hpp"
#include "QuorvinImageKit/EffectFilters/MotionBlurFilter.hpp"
#include "QuorvinImageKit/EffectFilters/RadialBlurFilter.hpp"
#include "QuorvinImageKit/EffectFilters/SurfaceBlurFilter.hpp"

#include <array>

namespace qik {

std::span<const EffectFilterKind> blurFilterKinds() {
    using Category = EffectFilterCategory;
    using Pane = EffectFilterPane;
    // Static because the returned span only points at the array, which therefore has to outlive
    // the call. The size is written out, so a new entry needs the 9 raised too. Average alone has
    // no pane, and its title alone lacks the dots; Diffuse is listed here but falls under stylize,
    // so membership of this table does not imply the blur category.
    static const std::array<EffectFilterKind, 9> kinds{
        effectFilterKind<BlurFilter>("blur", "Blur...", Category::blur, Pane::declared),
        effectFilterKind<GaussianBlurFilter>("gaussianBlur", "Gaussian Blur...", Category::blur, Pane::declared),
        effectFilterKind<BoxBlurFilter>("boxBlur", "Box Blur...", Category::blur, Pane::declared),
        effectFilterKind<DiscBlurFilter>("discBlur", "Disc Blur...", Category::blur, Pane::declared),
        effectFilterKind<MotionBlurFilter>("motionBlur", "Motion Blur...", Category::blur, Pane::declared),
        effectFilterKind<RadialBlurFilter>("radialBlur", "Radial Blur...", Category::blur, Pane::declared),
        effectFilterKind<SurfaceBlurFilter>("surfaceBlur", "Surface Blur...", Category::blur, Pane::declared),
        effectFilterKind<AverageFilter>("average", "Average", Category::blur, Pane::none),
        effectFilterKind<DiffuseFilter>("diffuse", "Diffuse...", Category::stylize, Pane::declared),
    };
    return kinds;
}

} // namespace qik
