// Selecting a feature (people, skin, sky, …) of the page's last rendered image. Main
// thread only.
#pragma once

#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/SelectionMode.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"

namespace qik {

// Combines the feature's mask with the selection by `mode`; `cancellation` is asked once,
// after the segmentation and before the first change.
void selectFeature(Page& page, SelectableFeature feature, SelectionMode mode, double opacity, double feather,
                   const qtk::CancellationToken& cancellation = {});

} // namespace qik
