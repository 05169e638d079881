// ImageKitDocumentController: what the framework's tools and panels may ask of the window
// that shows a document; the application's document window controller implements it and
// the document lists its controllers (ImageKitDocument::documentControllers). Main thread.
#pragma once

#include "QuorvinImageKit/Layers/ImageLayerOrAlphaChannel.hpp"

#include <memory>
#include <string_view>
#include <vector>

class QWidget;

namespace qic {
class ImageProvider;
}

namespace qik {

class Canvas;
class ImageKitDocument;
class ImageKitView;
class Page;
class Tool;
class ToolGroup;
class ToolsContext;

class ImageKitDocumentController {
public:
    // Posted by the controller, with itself as object, after the change they name.
    static constexpr std::string_view selectedPageDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.imageKitDocumentControllerSelectedPageDidChangeNotification";
    static constexpr std::string_view mostSelectedItemDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.imageKitDocumentControllerMostSelectedItemDidChangeNotification";
    // When the canvas that paintableCanvas gives for the most selected item may have changed.
    static constexpr std::string_view targetCanvasDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.imageKitDocumentControllerTargetCanvasDidChangeNotification";
    // Posted by setNeedsUpdateToolOverlay from each canvas view (the ImageKitView's address).
    static constexpr std::string_view needsUpdateToolOverlayNotification =
        "com.quorvin-it.ImageView.NeedsUpdateToolOverlayNotification";

    virtual ~ImageKitDocumentController() = default;

    // The document window; none before it is made.
    [[nodiscard]] virtual QWidget* window() const = 0;
    // The window's document; present while the controller lives.
    [[nodiscard]] virtual std::shared_ptr<ImageKitDocument> document() const = 0;
    // The window's canvas views: one, or none while it is not loaded.
    [[nodiscard]] virtual std::vector<ImageKitView*> imageViews() const = 0;
    // The item whose image the canvas view shows: the page, or a focused layer or canvas.
    [[nodiscard]] virtual std::shared_ptr<qic::ImageProvider> focusedItem() const = 0;
    // The page the window shows.
    [[nodiscard]] virtual std::shared_ptr<Page> selectedPage() const = 0;
    // The layers and channels selected in the layer panel, last selected first; without
    // subitems, items whose ancestor is listed too are left out.
    [[nodiscard]] virtual std::vector<std::shared_ptr<ImageLayerOrAlphaChannel>>
    selectedItems(bool includingSubitems) const = 0;
    // The item selected last; tools act on it.
    [[nodiscard]] virtual std::shared_ptr<ImageLayerOrAlphaChannel> mostSelectedItem() const = 0;
    // The window's one tools context.
    [[nodiscard]] virtual ToolsContext& toolsContext() = 0;
    virtual void selectItems(const std::vector<std::shared_ptr<ImageLayerOrAlphaChannel>>& items,
                             bool byExtendingSelection) = 0;
    // Where edits of the item go: a layer's current target canvas (pixels or mask), a
    // channel's canvas; none when there is none.
    [[nodiscard]] virtual std::shared_ptr<Canvas> paintableCanvas(const ImageLayerOrAlphaChannel& item) const = 0;
    // Refreshes the tool selector from the tool groups; a group calls it after it switched.
    virtual void updateToolSelector() = 0;
    // Ends a modal tool group shown over the normal ones.
    virtual void popModalToolGroup(ToolGroup& group) = 0;
    virtual void invalidateRestorableState() = 0;
    // Shows the tool's primary colour, when it has one, in the window's colour well.
    virtual void toolPrimaryColorDidChange(Tool& tool) = 0;
    // Asks the canvas view to set the cursor for the current event again.
    virtual void updateCursor() = 0;
    // Queues one overlay rebuild per canvas view: needsUpdateToolOverlayNotification, posted
    // as soon as possible and coalesced by name and view, so repeated requests give one.
    virtual void setNeedsUpdateToolOverlay(Tool& tool);
    // Marks the canvas view's overlay layer, where the active group draws, as needing display.
    virtual void setNeedsDisplayToolOverlay(Tool& tool) = 0;
    // Turns the canvas view's brush outline on or off.
    virtual void setShowsBrushOutline(bool shows) = 0;
    // Shows the brush sample at full opacity and restarts the timer that hides it.
    virtual void showBrushSample() = 0;
};

} // namespace qik
