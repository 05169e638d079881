// Folding layers together: merge down, merging a run of layers, merging what is visible
// into a new layer, and flattening. Each command is one undo step and refuses, with the
// unknown error (701) and nothing changed, what its predicate refuses. Main thread only.
#pragma once

#include "QuorvinImageKit/Page/Page.hpp"

#include <memory>

namespace qik {

[[nodiscard]] bool canMergeDown(const Page& page, const std::shared_ptr<ImageLayer>& layer);
// Merges the layer into the content layer below it; returns that lower layer.
std::shared_ptr<ImageLayer> mergeDown(Page& page, const std::shared_ptr<ImageLayer>& layer);
[[nodiscard]] bool canMerge(const Page& page, const Page::Layers& layers);
// Composites an unbroken run of one group into its bottom content layer, which keeps its
// identity and properties (its own effects are left out of the pixels and stay on);
// returns it. The array's order does not matter.
std::shared_ptr<ImageLayer> merge(Page& page, const Page::Layers& layers);
// A new pixel layer on top holding the visible composite (without the background); with
// `deleteVisibleLayers` the visible layers go and hidden ones inside visible groups move
// up to the nearest hidden group or the root.
std::shared_ptr<ImageLayer> mergeVisibleLayers(Page& page, bool deleteVisibleLayers);
// The page with its background, cropped to the page, as its only layer.
std::shared_ptr<ImageLayer> flattenImage(Page& page);

} // namespace qik
