// Selecting a feature (people, skin, sky, …) of the page's last rendered image. The work
// comes in three steps, so that the costly middle one can run off the main thread: the
// page's image taken on the main thread, the feature's mask segmented from it on any
// thread, and the mask combined with the selection (its undo step and notification) on the
// main thread again. selectFeature runs the three at once.
#pragma once

#include "Platform/ci/Image.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/SelectionMode.hpp"
#include "QuorvinImageKit/Segmentation/ImageSegmentation.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"

#include <memory>

namespace qik {

// What segmenting a feature of a page reads: the page's image as it is now (its pixels held,
// whatever is written into the page afterwards) and the services installed now.
struct FeatureSelectionRecipe {
    SelectableFeature feature = SelectableFeature::foreground;
    ci::Image pageImage;
    cg::Rect pageRect;
    std::shared_ptr<SegmentationServices> services;
};

// Main thread.
[[nodiscard]] FeatureSelectionRecipe featureSelectionRecipe(const Page& page, SelectableFeature feature);
// Any thread; touches no model. An unavailable feature throws code 702, no subject 350, and
// the back end's errors pass through.
[[nodiscard]] ci::Image segmentFeatureMask(const FeatureSelectionRecipe& recipe);
// Main thread: combines the feature's mask with the selection by `mode`, as one undo step
// named after the feature.
void applyFeatureMask(Page& page, SelectableFeature feature, const ci::Image& mask, SelectionMode mode, double opacity,
                      double feather);

// Combines the feature's mask with the selection by `mode`; `cancellation` is asked once,
// after the segmentation and before the first change.
void selectFeature(Page& page, SelectableFeature feature, SelectionMode mode, double opacity, double feather,
                   const qtk::CancellationToken& cancellation = {});

} // namespace qik
