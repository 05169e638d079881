// The layer mask and clipping bodies the rows share (the Layer menu's, the toolbar's and the
// layer panel's menus'): model work on the given layers of the context's selected page, each
// one named step of the page's undo. Main thread.
#pragma once

#include <memory>
#include <vector>

namespace qik {
class ContentLayer;
class ImageLayer;
} // namespace qik

namespace corvalo {

class CommandContext;

using MaskCommandLayers = std::vector<std::shared_ptr<qik::ImageLayer>>;
using MaskCommandContentLayers = std::vector<std::shared_ptr<qik::ContentLayer>>;

// The masks of those that have one deleted; throws the internal inconsistency without a page.
void deleteLayerMasks(CommandContext& context, const MaskCommandLayers& layers);
// Each mask merged into (or extracted from) its layer where it can be; what fails is
// presented, those done before it staying as an unnamed step.
void mergeLayerMasks(CommandContext& context, const MaskCommandContentLayers& layers);
void extractLayerMasks(CommandContext& context, const MaskCommandContentLayers& layers);
// Every mask on when all are off, else the ones that are on turned off.
void toggleLayerMasksEnabled(CommandContext& context, const MaskCommandLayers& layers);
// Those that can be clipped: all unclipped when all are clipped, else the others clipped.
void toggleClipping(CommandContext& context, const MaskCommandLayers& layers);

} // namespace corvalo
