// What a page tells its document, and what it needs of the container that holds it.
//
// PageChangeObserver: structural page changes the document and its windows mirror.
// ImageKitDocument: the application's document; it also hears layer changes and the
// change count of undo activity (done 0, undone 1, redone 5).
// PageContainerChangeObserver: page insertions, removals and moves of the container
// (QuorvinImageKit/Document/PageContainer.hpp).
// PageOwner: what a page asks of the container that holds it; the container implements it.
#pragma once

#include "QuorvinImageKit/Layers/ImageLayer.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qik {

// Posted by the application's document window controller and document.
inline constexpr std::string_view imageKitDocumentControllerSelectedPageDidChangeNotification =
    "com.quorvin-it.QuorvinImageKit.imageKitDocumentControllerSelectedPageDidChangeNotification";
inline constexpr std::string_view imageKitDocumentControllerMostSelectedItemDidChangeNotification =
    "com.quorvin-it.QuorvinImageKit.imageKitDocumentControllerMostSelectedItemDidChangeNotification";
inline constexpr std::string_view imageKitDocumentControllerTargetCanvasDidChangeNotification =
    "com.quorvin-it.QuorvinImageKit.imageKitDocumentControllerTargetCanvasDidChangeNotification";
inline constexpr std::string_view imageKitDocumentFileTypeDidChangeNotification =
    "com.quorvin-it.QuorvinImageKit.ImageKitDocumentFileTypeDidChangeNotification";

class AlphaChannel;
class Page;

class PageChangeObserver {
public:
    virtual ~PageChangeObserver() = default;
    virtual void pageDidChangeExtent(Page& page) = 0;
    virtual void pageDidChangePreviewExtent(Page& page) = 0;
    virtual void pageDidChangeBitDepth(Page& page) = 0;
    virtual void pageDidChangeResolution(Page& page) = 0;
    virtual void pageDidChangeColorSpace(Page& page) = 0;
    virtual void pageDidChangeMetaData(Page& page) = 0;
    virtual void pageWillMoveLayer(Page& page, ImageLayer& layer, GroupLayer& destination, std::int64_t index) = 0;
    virtual void pageDidMoveLayer(Page& page, ImageLayer& layer) = 0;
    virtual void pageDidChangeSelectionMask(Page& page) = 0;
    virtual void pageDidInsertSavedSelectionMask(Page& page, AlphaChannel& mask) = 0;
    virtual void pageWillRemoveSavedSelectionMask(Page& page, AlphaChannel& mask) = 0;
    virtual void pageWillMoveSavedSelectionMask(Page& page, AlphaChannel& mask, std::int64_t index) = 0;
};

class PageContainer;
class ImageKitDocumentController;

// Structural changes of a document's page list, told right after each change.
class PageContainerChangeObserver {
public:
    virtual ~PageContainerChangeObserver() = default;
    virtual void pageContainerDidAddPage(PageContainer& container, Page& page) = 0;
    virtual void pageContainerDidRemovePage(PageContainer& container, Page& page, std::int64_t index) = 0;
    virtual void pageContainerDidMovePage(PageContainer& container, Page& page, std::int64_t fromIndex,
                                          std::int64_t toIndex) = 0;
};

class ImageKitDocument : public ImageLayerChangeObserver,
                         public PageChangeObserver,
                         public PageContainerChangeObserver {
public:
    // `item` is the container, page or alpha channel whose own undo manager changed.
    virtual void updateChangeCount(UndoManaged& item, int change, bool isDiscardable) = 0;
    // Documents that show no page list may ignore these.
    void pageContainerDidAddPage(PageContainer&, Page&) override {}
    void pageContainerDidRemovePage(PageContainer&, Page&, std::int64_t) override {}
    void pageContainerDidMovePage(PageContainer&, Page&, std::int64_t, std::int64_t) override {}
    [[nodiscard]] virtual std::optional<std::string> fileType() const { return std::nullopt; }
    // The document's window controllers that serve the framework's tools, in the
    // document's order; none for a document without windows.
    [[nodiscard]] virtual std::vector<std::shared_ptr<ImageKitDocumentController>> documentControllers() const = 0;
};

// What a page asks of the container that holds it: the document, the undo manager of
// page-level changes (renames), the pages beside it (for placeholder titles) and, as an
// identifiable, the identifiers its own are made unique against.
class PageOwner : public virtual Identifiable, public UndoManaged {
public:
    [[nodiscard]] virtual std::shared_ptr<ImageKitDocument> document() const = 0;
    [[nodiscard]] virtual std::vector<std::shared_ptr<Page>> pages() const = 0;
};

// A note about content that an import could not keep exactly.
class ImportIssue {
public:
    virtual ~ImportIssue() = default;
    // The kind of issue; also its key in the page's issues, so a page holds one of each.
    [[nodiscard]] virtual std::string id() const = 0;
    [[nodiscard]] virtual std::string localizedDescription() const = 0;
};

} // namespace qik
