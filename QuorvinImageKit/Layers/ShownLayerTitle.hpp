// The name a new pixel layer is given: the one the layer panel shows an untitled layer
// with, so that files written from the document (a PSD's layer records) carry it too.
#pragma once

#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include <memory>

namespace qik {

[[nodiscard]] inline std::shared_ptr<ContentLayer> makeTitledContentLayer() {
    auto layer = ContentLayer::make();
    layer->setTitle(localizedString("Layer"));
    return layer;
}

} // namespace qik
