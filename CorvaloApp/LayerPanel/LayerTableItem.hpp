// One row of the layer panel: a section header, the page, a layer, an alpha channel
// (a saved selection mask) or a spacer. Only layers and alpha channels are items that edits
// act on.
#pragma once

#include <QString>

#include <memory>

namespace qik {
class AlphaChannel;
class ImageLayer;
class ImageLayerOrAlphaChannel;
class Page;
} // namespace qik

namespace corvalo {

struct LayerTableItem {
    enum class Kind { sectionHeader, page, layer, alphaChannel, spacer };
    Kind kind = Kind::spacer;
    QString title;
    std::shared_ptr<qik::Page> page;
    std::shared_ptr<qik::ImageLayer> layer;
    std::shared_ptr<qik::AlphaChannel> alphaChannel;
    int depth = 0;

    // The layer or the alpha channel; null for the other kinds.
    [[nodiscard]] std::shared_ptr<qik::ImageLayerOrAlphaChannel> editableItem() const;
};

} // namespace corvalo
