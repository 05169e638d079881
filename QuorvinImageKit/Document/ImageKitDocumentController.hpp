// ImageKitDocumentController: what the framework's tools and panels may ask of the window
// that shows a document; the application's document window controller implements it and
// the document lists its controllers (ImageKitDocument::documentControllers). This holds
// the requests that concern the document model; the window, its canvas views, the tools
// context and the tool-group requests come with the tool framework. Main thread.
#pragma once

#include "QuorvinImageKit/Layers/ImageLayerOrAlphaChannel.hpp"

#include <memory>
#include <string_view>
#include <vector>

namespace qik {

class Canvas;
class ImageKitDocument;
class Page;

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

    virtual ~ImageKitDocumentController() = default;

    // The window's document; present while the controller lives.
    [[nodiscard]] virtual std::shared_ptr<ImageKitDocument> document() const = 0;
    // The page the window shows.
    [[nodiscard]] virtual std::shared_ptr<Page> selectedPage() const = 0;
    // The layers and channels selected in the layer panel, last selected first; without
    // subitems, items whose ancestor is listed too are left out.
    [[nodiscard]] virtual std::vector<std::shared_ptr<ImageLayerOrAlphaChannel>>
    selectedItems(bool includingSubitems) const = 0;
    // The item selected last; tools act on it.
    [[nodiscard]] virtual std::shared_ptr<ImageLayerOrAlphaChannel> mostSelectedItem() const = 0;
    virtual void selectItems(const std::vector<std::shared_ptr<ImageLayerOrAlphaChannel>>& items,
                             bool byExtendingSelection) = 0;
    // Where edits of the item go: a layer's current target canvas (pixels or mask), a
    // channel's canvas; none when there is none.
    [[nodiscard]] virtual std::shared_ptr<Canvas> paintableCanvas(const ImageLayerOrAlphaChannel& item) const = 0;
    virtual void invalidateRestorableState() = 0;
    // Asks the canvas view to set the cursor for the current event again.
    virtual void updateCursor() = 0;
};

} // namespace qik
