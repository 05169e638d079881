// New pixel layers above a layer from its selected part, by copying or by cutting. Each
// is one named undo step. Main thread only.
#pragma once

#include "QuorvinImageKit/Page/Page.hpp"

#include <memory>

namespace qik {

[[nodiscard]] bool canAddLayerWithSelectedContent(const Page& page, const ImageLayer& layer);
std::shared_ptr<ImageLayer> addLayerWithSelectedContent(Page& page, const std::shared_ptr<ImageLayer>& layer);
[[nodiscard]] bool canAddLayerByCuttingSelectedContent(const Page& page, const ContentLayer& layer);
std::shared_ptr<ImageLayer> addLayerByCuttingSelectedContent(Page& page, const std::shared_ptr<ContentLayer>& layer);

} // namespace qik
