// Page: one image of a document: its size (1 ... 32767 on each side), resolution
// (1 ... 30000 dpi), bit depth (8 or 16), colour space, background, the tree of layers
// under one root group (always pass-through), the selection mask, saved selections, the
// global light, its own undo manager (grouping by event), its cached output and thumbnail.
//
// Property setters store, compare with the old value, register an undo action that
// assigns the old value back through the same setter, tell the document (through the
// container) and post a notification with the page as object.
//
// Render graph: root group → background node (puts the background under the root's
// output) → AsyncImageCacheNode (renders on its own queue, at most 60 times a second) →
// the page → the page's consumers. The cache node builds its recipe on the main thread;
// the thumbnail takes the cache node's published picture on the main thread and scales
// and converts it on a background queue, 100 ms after the last change.
//
// Main thread only; made with make() and held by shared_ptr.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/Image.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"
#include "QuorvinImageCore/PixelModel/PixelTypes.hpp"
#include "QuorvinImageKit/Editing/CanvasPage.hpp"
#include "QuorvinImageKit/Editing/PixelBufferTransformAffine.hpp"
#include "QuorvinImageKit/Effects/GlobalLight.hpp"
#include "QuorvinImageKit/Layers/ColorLabel.hpp"
#include "QuorvinImageKit/Layers/LayerPage.hpp"
#include "QuorvinImageKit/Page/PageBackground.hpp"
#include "QuorvinImageKit/Page/PageChangeObserver.hpp"
#include "QuorvinImageKit/Page/PageGeometryTypes.hpp"
#include "QuorvinImageKit/Page/SelectionMode.hpp"
#include "QuorvinImageKit/Patterns/Pattern.hpp"
#include "QuorvinImageKit/Segmentation/ImageSegmentation.hpp"
#include "QuorvinImageKit/Thumbnails/ThumbnailProvider.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qic {
class AsyncImageCacheNode;
class ImageAccumulator;
} // namespace qic

namespace qik {

class AdjustmentLayer;
class AlphaChannel;
class GroupLayer;
class ContentLayer;

namespace detail {
class PageBackgroundNode;
}

inline constexpr std::string_view PageBitDepthKey = "Bit Depth";
inline constexpr std::string_view PageColorSpaceKey = "Color Space";
inline constexpr std::string_view PageSizesPresetsIdentifier = "com.quorvin-it.QuorvinImageKit.PageSizes";
inline constexpr std::string_view pageBackgroundTypeDidChangeNotification =
    "com.quorvin-it.QuorvinImageKit.PageBackgroundTypeDidChangeNotification";
inline constexpr std::string_view pageCustomBackgroundColorDidChangeNotification =
    "com.quorvin-it.QuorvinImageKit.PageCustomBackgroundColorDidChangeNotification";
inline constexpr std::string_view pageBitDepthDidChangeNotification =
    "com.quorvin-it.QuorvinImageKit.PageBitDepthDidChangeNotification";
inline constexpr std::string_view pageColorSpaceDidChangeNotification =
    "com.quorvin-it.QuorvinImageKit.PageColorSpaceDidChangeNotification";

class Page final : public qic::ImageNode,
                   public Identifiable,
                   public ImageLayerChangeObserver,
                   public LayerPage,
                   public ThumbnailProvider,
                   public GlobalLightSource,
                   public std::enable_shared_from_this<Page> {
public:
    static constexpr std::string_view titleDidChangeNotification = "com.quorvin-it.QuorvinImageKit.Page.titleDidChange";
    static constexpr std::string_view extentDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.Page.extentDidChange";
    static constexpr std::string_view isShowingLayerEffectsNotification =
        "com.quorvin-it.QuorvinImageKit.Page.isShowingLayerEffects";

    static constexpr qic::IntegralSize maxSize{32767, 32767};
    static constexpr double minResolution = 1;
    static constexpr double maxResolution = 30000;
    static constexpr double pdfImportResolution = 300;
    static constexpr bool isFlipped = true;
    static constexpr int framerate = 60;
    [[nodiscard]] static bool isSupportingBitDepth(int bitDepth) { return bitDepth == 8 || bitDepth == 16; }

    [[nodiscard]] static std::shared_ptr<Page> make();
    ~Page() override;
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    // Container and identity
    [[nodiscard]] std::shared_ptr<PageOwner> pageContainer() const { return m_pageContainer.lock(); }
    void setPageContainer(const std::shared_ptr<PageOwner>& container) { m_pageContainer = container; }
    [[nodiscard]] const std::string& identifier() const override { return m_identifier; }
    void setIdentifier(std::string identifier) override { m_identifier = std::move(identifier); }
    [[nodiscard]] std::vector<Identifiable*> allIdentifiables() override;
    // What identifiers are made unique against: the container when there is one, else the page.
    [[nodiscard]] Identifiable* uniquingReference() override;
    [[nodiscard]] Identifiable* item(std::string_view identifier);

    // Properties
    [[nodiscard]] const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    [[nodiscard]] std::string placeholderTitle() const;
    [[nodiscard]] std::string titleOrPlaceholderTitle() const;
    [[nodiscard]] ColorLabel colorLabel() const { return m_colorLabel; }
    void setColorLabel(ColorLabel label);
    [[nodiscard]] qic::IntegralSize size() const override { return m_size; }
    void setSize(qic::IntegralSize size);
    [[nodiscard]] cg::Rect extent() const override {
        return {0, 0, static_cast<double>(m_size.width), static_cast<double>(m_size.height)};
    }
    [[nodiscard]] qic::IntegralPoint origin() const { return m_origin; }
    void setOrigin(qic::IntegralPoint origin) { m_origin = origin; }
    [[nodiscard]] const std::optional<cg::Rect>& previewExtent() const override { return m_previewExtent; }
    void setPreviewExtent(std::optional<cg::Rect> extent);
    [[nodiscard]] double previewRotationAngle() const { return m_previewRotationAngle; }
    void setPreviewRotationAngle(double angle) { m_previewRotationAngle = angle; }
    [[nodiscard]] double resolution() const override { return m_resolution; }
    void setResolution(double resolution);
    [[nodiscard]] int bitDepth() const override { return m_bitDepth; }
    // Anything but 8 or 16 is a programming error (fatal): callers ask isSupportingBitDepth.
    void setBitDepth(int bitDepth);
    [[nodiscard]] const cg::ColorSpace& colorSpace() const override { return m_colorSpace; }
    void setColorSpace(cg::ColorSpace colorSpace);
    [[nodiscard]] const std::shared_ptr<GroupLayer>& rootLayer() const { return m_rootLayer; }
    void setRootLayer(std::shared_ptr<GroupLayer> root);
    [[nodiscard]] PageBackground backgroundType() const { return m_backgroundType; }
    void setBackgroundType(PageBackground background);
    [[nodiscard]] const qic::PixelRGBA32& customBackgroundColor() const { return m_customBackgroundColor; }
    // Alpha is always made 1.
    void setCustomBackgroundColor(qic::PixelRGBA32 color);
    void takeCustomBackgroundColorFromNotification(const fnd::Notification& notification);
    [[nodiscard]] const std::shared_ptr<AlphaChannel>& selectionMask() const override { return m_selectionMask; }
    [[nodiscard]] const EditingMask* selectionEditingMask() const override;
    void setSelectionMask(std::shared_ptr<AlphaChannel> mask);
    [[nodiscard]] const std::vector<std::shared_ptr<AlphaChannel>>& savedSelectionMasks() const {
        return m_savedSelectionMasks;
    }
    [[nodiscard]] bool isShowingLayerEffects() const override { return m_isShowingLayerEffects; }
    void setShowingLayerEffects(bool showing);
    [[nodiscard]] double globalLightAngle() const override { return m_globalLightAngle; }
    void setGlobalLightAngle(double degrees);
    [[nodiscard]] double globalLightAltitude() const override { return m_globalLightAltitude; }
    void setGlobalLightAltitude(double degrees);
    [[nodiscard]] fnd::UndoManager* undoManager() const override { return m_undoManager.get(); }
    [[nodiscard]] bool broadcastsInsertsAndRemovals() const { return m_broadcastsInsertsAndRemovals; }
    void setBroadcastsInsertsAndRemovals(bool value) { m_broadcastsInsertsAndRemovals = value; }
    [[nodiscard]] bool isLossilyImported() const { return m_isLossilyImported; }
    void setLossilyImported(bool value) { m_isLossilyImported = value; }
    [[nodiscard]] const std::map<std::string, std::shared_ptr<ImportIssue>>& importIssues() const {
        return m_importIssues;
    }
    // Every assignment posts propertiesDidChangeNotification.
    void setImportIssues(std::map<std::string, std::shared_ptr<ImportIssue>> issues);
    void clearImportIssues() { setImportIssues({}); }
    [[nodiscard]] static bool isHighDynamicRange() { return false; }
    // Turns undo registration of the selection mask's effective undo manager on or off.
    void sendToSelectionMaskUndoManager(bool enableRegistration);

    // Lookups
    [[nodiscard]] std::shared_ptr<ImageLayer> topLayer() const;
    [[nodiscard]] std::shared_ptr<ImageLayer> bottomLayer() const;
    [[nodiscard]] bool isLayered() const;
    // Every layer of the tree (the root group included, in no set order), then the selection
    // mask, then the saved selections in order.
    [[nodiscard]] std::vector<std::shared_ptr<ImageLayerOrAlphaChannel>> allImageLayersAndAlphaChannels() const;
    // The root group must not be in the list (fatal); a page keeps at least one content layer.
    [[nodiscard]] bool canDeleteLayers(const std::vector<std::shared_ptr<ImageLayer>>& layers) const;

    // Rendering
    [[nodiscard]] const std::shared_ptr<qic::AsyncImageCacheNode>& outputImageCache() const { return m_cache; }
    [[nodiscard]] cg::Rect outputImageExtent() const override;
    [[nodiscard]] qic::Image outputImage(const qic::RenderContext& context) const override;
    void invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) override;
    [[nodiscard]] ci::Image backgroundImage() const;
    [[nodiscard]] cg::AffineTransform unflipTransform() const {
        return {1, 0, 0, -1, 0, static_cast<double>(m_size.height)};
    }
    // The last published thumbnail, or a blank image of the page's aspect within 192 × 128
    // while the first one is being rendered.
    [[nodiscard]] cg::Image thumbnail() override;
    // The object of the page's notifications.
    [[nodiscard]] const void* notificationObject() const override { return this; }
    void scheduleThumbnailUpdate();

    // Layer change reports of the root group, passed on to the document.
    void layerWasInserted(ImageLayer& layer) override;
    void layerWillBeRemoved(ImageLayer& layer) override;
    void layerWasRemoved(ImageLayer& layer) override;
    void layerDidAddLayerMask(ImageLayer& layer) override;
    void layerDidRemoveLayerMask(ImageLayer& layer) override;
    void layerDidEnableOrDisableLayerMask(ImageLayer& layer) override;

    // Saved selections (PageLayerPlacement.cpp). Each change is undoable and told to the
    // document.
    [[nodiscard]] std::int64_t savedSelectionMasksCount() const {
        return static_cast<std::int64_t>(m_savedSelectionMasks.size());
    }
    [[nodiscard]] std::optional<std::int64_t> indexOfSavedSelectionMask(const AlphaChannel& mask) const;
    // A mask already in the list or an index outside 0...count throws the unknown error.
    void addSavedSelectionMask(const std::shared_ptr<AlphaChannel>& mask, std::int64_t index);
    void removeSavedSelectionMask(const std::shared_ptr<AlphaChannel>& mask);
    // `index` is counted before the move and clamped to the list.
    void moveSavedSelectionMask(const std::shared_ptr<AlphaChannel>& mask, std::int64_t index);

    // Keyed form and copying (PageCoding.cpp)
    // The page's keyed form; needs no coding context.
    void encode(fnd::Encoder& encoder) const;
    // Reads one page with undo registration off; the decoder's user info must hold a
    // PageContainerCodingContext (fatal otherwise), whose `page` becomes the new page.
    [[nodiscard]] static std::shared_ptr<Page> decode(const fnd::Decoder& decoder);
    // A deep copy that keeps every identifier, made with undo registration off; the origin
    // and import state come along, not the preview extent, import issues, container,
    // thumbnail or consumers. Pixel buffers are shared, not copied.
    [[nodiscard]] std::shared_ptr<Page> copy() const;
    // Sets the title without undo or notification (for a copy not yet in a document).
    void setTitleQuietly(std::string title) { m_title = std::move(title); }
    // A save's hold on the published picture of the page this copy was made from, taken on the
    // main thread with the copy (PageContainer::snapshot()) when that picture shows every
    // change: the save writes its preview from it instead of compositing the layers, and the
    // original's renders leave its pixels alone while it is held. None on other pages.
    void holdPictureOf(const Page& original);
    // Counted by the canvases a drag draws at its own precision (PaintableCanvas::
    // setPlacementDragging): while one is, the published picture is not the exact one, so no
    // save takes it for the preview. The main thread's.
    void countPlacementDrag(bool started) override { m_placementDrags += started ? 1 : -1; }
    void afterFirstPicture(std::function<void()> work) override;
    [[nodiscard]] bool hasPlacementDrag() const { return m_placementDrags > 0; }
    [[nodiscard]] const std::optional<qic::Image>& heldPicture() const { return m_heldPicture; }
    // The raster that picture shows and the hold on it, so a save can read its pixels in place.
    [[nodiscard]] const std::shared_ptr<const qic::ImageAccumulator>& heldPictureRaster() const {
        return m_heldPictureRaster;
    }
    [[nodiscard]] const std::shared_ptr<const void>& heldPictureHold() const { return m_heldPictureHold; }
    // Lets the hold go once the picture has been used (a const save may end it).
    void releaseHeldPicture() const {
        m_heldPicture.reset();
        m_heldPictureRaster.reset();
        m_heldPictureHold.reset();
    }

    // What the command families (PageAligning.hpp, PageMerging.hpp, PageResizing.hpp, …)
    // build their undo steps and reports with, and what layers ask beyond the properties.
    // The document of the container holding the page, if any.
    [[nodiscard]] std::shared_ptr<ImageKitDocument> document() const;
    void updateDocumentChangeCount(UndoManaged& item, int change, bool isDiscardable) override;
    [[nodiscard]] std::shared_ptr<Page> sharedPage() override { return shared_from_this(); }
    // Registers an undo action on the page's undo manager that runs with the page.
    void registerUndo(std::function<void(Page&)> handler);
    // Names the open undo step with the localised `key`; with `onlyWhenNotUndoing`, not
    // while undoing or redoing.
    void setActionName(std::string_view key, bool onlyWhenNotUndoing);

    // Command arguments.
    using SelectableFeature = qik::SelectableFeature;
    // The array's first layer is the bottom of the selection.
    using Layers = std::vector<std::shared_ptr<ImageLayer>>;
    using MovableItems = std::vector<std::shared_ptr<ImageLayerOrAlphaChannel>>;
    using TrimmingMode = PageTrimmingMode;
    using TrimmingEdges = PageTrimmingEdges;

private:
    Page();
    // A stored page needs at least one layer; a copy takes whatever the page holds.
    [[nodiscard]] static std::shared_ptr<Page> decode(const fnd::Decoder& decoder, bool requireLayers);
    void wire();
    void post(std::string_view name, fnd::UserInfo info = {}) const;
    void undoManagerDidChange(const fnd::Notification& notification, int changeType);
    void observeSelectionMaskCanvas(const void* canvas);
    void publishThumbnail(cg::Image image);

    std::weak_ptr<PageOwner> m_pageContainer;
    std::string m_identifier;
    std::string m_title;
    ColorLabel m_colorLabel = ColorLabel::none;
    qic::IntegralSize m_size{1024, 768};
    qic::IntegralPoint m_origin;
    std::optional<cg::Rect> m_previewExtent;
    double m_previewRotationAngle = 0;
    double m_resolution = 72;
    int m_bitDepth = 8;
    cg::ColorSpace m_colorSpace;
    std::shared_ptr<GroupLayer> m_rootLayer;
    PageBackground m_backgroundType = PageBackground::white;
    qic::PixelRGBA32 m_customBackgroundColor{0, 1, 0, 1};
    std::shared_ptr<detail::PageBackgroundNode> m_backgroundNode;
    std::shared_ptr<AlphaChannel> m_selectionMask;
    std::vector<std::shared_ptr<AlphaChannel>> m_savedSelectionMasks;
    bool m_isShowingLayerEffects = true;
    double m_globalLightAngle = 0;
    double m_globalLightAltitude = 30;
    std::unique_ptr<fnd::UndoManager> m_undoManager;
    bool m_broadcastsInsertsAndRemovals = true;
    bool m_isLossilyImported = false;
    std::map<std::string, std::shared_ptr<ImportIssue>> m_importIssues;
    std::shared_ptr<qic::AsyncImageCacheNode> m_cache;
    int m_placementDrags = 0;
    mutable std::optional<qic::Image> m_heldPicture;
    mutable std::shared_ptr<const qic::ImageAccumulator> m_heldPictureRaster;
    mutable std::shared_ptr<const void> m_heldPictureHold;
    std::shared_ptr<dispatch::WorkItem> m_thumbnailWorkItem;
    // Work waiting for the first published picture's announcement on the main thread.
    std::vector<std::function<void()>> m_afterFirstPicture;
    bool m_hasAnnouncedPicture = false;
    std::optional<cg::Image> m_thumbnail;
    fnd::ObserverToken m_selectionMaskObservation;
    fnd::ObserverToken m_selectionContentObservation;
};

} // namespace qik
