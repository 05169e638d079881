// The context menu of a thumbnail: it acts on the canvas the thumbnail shows and on the
// layer that owns it (selection from its transparency, auto enhance, switching, deleting,
// extracting or merging the mask, inverting, focusing the canvas), and a layer row's
// thumbnails also on the layer as a whole (selecting its content, focusing it). Its items
// are built from the command rows' layout and validated by the rows each time it opens; on
// a canvas not owned by a layer (a channel's) every item is off. The items are named after
// their actions; items others add are left to them. Main thread.
#pragma once

class QMenu;

namespace corvalo {

class LayerPanelHost;
class LayerTableThumbnailView;

// Makes the menu (owned by the view) and sets it as the view's context menu.
QMenu* installThumbnailMenu(LayerTableThumbnailView& view, LayerPanelHost& host);
// The same with the layer row's own items.
QMenu* installLayerThumbnailMenu(LayerTableThumbnailView& view, LayerPanelHost& host);

} // namespace corvalo
