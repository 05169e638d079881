// The clipboard and item bodies the Edit rows share with the layer panel's menus (and the
// window's Cut): model and pasteboard work on the context's selected page, each change one
// named step of its undo. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qik {
class AlphaChannel;
class ImageLayerOrAlphaChannel;
} // namespace qik

namespace corvalo {

class CommandContext;

// Writes the items (a list in row order, top row first) lowest row first, so that a paste,
// which stacks each next object above the one before, rebuilds their order.
void copyItems(const std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>& items);
// The selected page alone on the pasteboard; without one the internal inconsistency is presented.
void copySelectedPage(CommandContext& context);
// The pasteboard's channels: one into the selection itself (index −1), else inserted as saved
// masks after the index (or at the end), in the order they were copied; a failed insertion is
// presented, those before it staying as an unnamed step.
void pasteSelectionMasks(CommandContext& context, std::int64_t index);
// A copy of the mask saved at the index; throws the internal inconsistency without a page or mask.
void duplicateSelectionMask(CommandContext& context, const std::shared_ptr<qik::AlphaChannel>& mask,
                            std::int64_t index);

} // namespace corvalo
