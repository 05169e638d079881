// LayerTableItem: one row of the layer outline. Rows are the thin spacer on top, the four
// titled sections, the row of the pages strip (the page container), the background row
// (the page), layers, the page's selection mask, its saved selection masks and the two
// spacers of the Selection Masks section. The outline's model owns the items; each item
// owns its children, in the order the outline shows them (layers from the top down).
// Main thread.
#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace qik {
class AlphaChannel;
class ImageLayer;
} // namespace qik

namespace corvalo {

struct LayerTableItem {
    enum class Kind { spacer, section, pageContainer, page, layer, selectionMask, savedSelectionMask };

    explicit LayerTableItem(Kind kind) : kind(kind) {}

    Kind kind;
    LayerTableItem* parent = nullptr;
    std::vector<std::shared_ptr<LayerTableItem>> children;
    // Sections only.
    QString title;
    // Spacers only: whether the row draws its separator line.
    bool isDrawingSeparator = false;
    // Layers only.
    std::shared_ptr<qik::ImageLayer> layer;
    // Saved selection masks only; the selection mask row reads the page's current mask.
    std::shared_ptr<qik::AlphaChannel> channel;

    [[nodiscard]] int row() const;
};

} // namespace corvalo
