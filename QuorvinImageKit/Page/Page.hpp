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
#include "QuorvinImageKit/Layers/ColorLabel.hpp"
#include "QuorvinImageKit/Page/PageBackground.hpp"
#include "QuorvinImageKit/Page/PageChangeObserver.hpp"
#include "QuorvinImageKit/Page/PageGeometryTypes.hpp"
#include "QuorvinImageKit/Page/SelectionMode.hpp"
#include "QuorvinImageKit/Patterns/Pattern.hpp"
#include "QuorvinImageKit/Segmentation/ImageSegmentation.hpp"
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
}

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
inline constexpr std::string_view globalLightWillChangeNotification =
    "com.quorvin-it.QuorvinImageKit.globalLightWillChangeNotification";
inline constexpr std::string_view globalLightDidChangeNotification =
    "com.quorvin-it.QuorvinImageKit.globalLightDidChangeNotification";

class Page final : public qic::ImageNode,
                   public Identifiable,
                   public CanvasPage,
                   public ImageLayerChangeObserver,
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
    [[nodiscard]] std::shared_ptr<PageContainer> pageContainer() const { return m_pageContainer.lock(); }
    void setPageContainer(const std::shared_ptr<PageContainer>& container) { m_pageContainer = container; }
    [[nodiscard]] const std::string& identifier() const override { return m_identifier; }
    void setIdentifier(std::string identifier) override { m_identifier = std::move(identifier); }
    [[nodiscard]] std::vector<Identifiable*> allIdentifiables() override;
    // What identifiers are made unique against: the container when there is one, else the page.
    [[nodiscard]] Identifiable* uniquingReference();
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
    [[nodiscard]] double resolution() const { return m_resolution; }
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
    [[nodiscard]] const std::shared_ptr<AlphaChannel>& selectionMask() const { return m_selectionMask; }
    [[nodiscard]] const EditingMask* selectionEditingMask() const override;
    void setSelectionMask(std::shared_ptr<AlphaChannel> mask);
    [[nodiscard]] const std::vector<std::shared_ptr<AlphaChannel>>& savedSelectionMasks() const {
        return m_savedSelectionMasks;
    }
    [[nodiscard]] bool isShowingLayerEffects() const { return m_isShowingLayerEffects; }
    void setShowingLayerEffects(bool showing);
    [[nodiscard]] double globalLightAngle() const { return m_globalLightAngle; }
    void setGlobalLightAngle(double degrees);
    [[nodiscard]] double globalLightAltitude() const { return m_globalLightAltitude; }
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
    // The page rendered at full size as one image file of `type` (a type identifier), with
    // the metadata of its first pixel layer that carries some, location included, at lossy
    // quality 0.75. Throws the unknown error (900) when the rendering is empty, the type
    // cannot be written or the encoding fails, and what the pixel buffer or the metadata
    // throw. On the caller's thread; the page must not change meanwhile (PageFileRepresentation.cpp).
    [[nodiscard]] std::vector<std::uint8_t> outputImageFileRepresentation(std::string_view type) const;
    [[nodiscard]] cg::AffineTransform unflipTransform() const {
        return {1, 0, 0, -1, 0, static_cast<double>(m_size.height)};
    }
    // The last published thumbnail, or a blank image of the page's aspect within 192 × 128
    // while the first one is being rendered.
    [[nodiscard]] cg::Image thumbnail();
    void scheduleThumbnailUpdate();

    // Layer change reports of the root group, passed on to the document.
    void layerWasInserted(ImageLayer& layer) override;
    void layerWillBeRemoved(ImageLayer& layer) override;
    void layerWasRemoved(ImageLayer& layer) override;
    void layerDidAddLayerMask(ImageLayer& layer) override;
    void layerDidRemoveLayerMask(ImageLayer& layer) override;
    void layerDidEnableOrDisableLayerMask(ImageLayer& layer) override;

    // --- Selection mask commands (PageSelectionCommands.cpp, FeatureSelection.cpp,
    //     SelectionFromTransparency.cpp, LayersFromSelection.cpp) ---
    // The selection mask commands; each names its undo step.
    void discardSelectionMask();
    void invertSelectionMask();
    void saveSelectionMask();
    void loadSelectionMask(const std::shared_ptr<AlphaChannel>& mask);
    void addSavedMaskToSelectionMask(const std::shared_ptr<AlphaChannel>& mask);
    void subtractSavedMaskFromSelectionMask(const std::shared_ptr<AlphaChannel>& mask);
    void intersectSavedMaskWithSelectionMask(const std::shared_ptr<AlphaChannel>& mask);
    // Selects a feature of the last rendered page image; `cancellation` is asked once,
    // after the segmentation and before the first change.
    using SelectableFeature = qik::SelectableFeature;
    void selectFeature(SelectableFeature feature, SelectionMode mode, double opacity, double feather,
                       const qtk::CancellationToken& cancellation = {});
    // The selection becomes the opacity of a canvas, of a layer or of any image provider.
    [[nodiscard]] bool canSetSelectionFromTransparency(const Canvas& canvas) const;
    void setSelectionFromTransparency(Canvas& canvas);
    void setSelectionFromTransparencyOfImageProvider(const qic::ImageProvider& provider);
    // New pixel layers above a layer from its selected part.
    [[nodiscard]] bool canAddLayerWithSelectedContent(const ImageLayer& layer) const;
    std::shared_ptr<ImageLayer> addLayerWithSelectedContent(const std::shared_ptr<ImageLayer>& layer);
    [[nodiscard]] bool canAddLayerByCuttingSelectedContent(const ContentLayer& layer) const;
    std::shared_ptr<ImageLayer> addLayerByCuttingSelectedContent(const std::shared_ptr<ContentLayer>& layer);

    // ---- Layer placement, saved selections, arranging, aligning and distributing ----
    // The layer under a page point: the topmost top-level layer that answers.
    [[nodiscard]] std::shared_ptr<ImageLayer> hitTest(const qic::IntegralPoint& point, bool includeGroups);
    // Moves a layer to `index` of `group` (counted before the move) as one undo action that
    // also restores every layer's clipping. The index is clamped to the group's children
    // before anything is taken out; a layer or group of another page, or a group moved into
    // itself or its subtree, throws the unknown error (701) with nothing changed; a layer
    // missing from its owner throws the internal-inconsistency error (702).
    void moveLayer(const std::shared_ptr<ImageLayer>& layer, const std::shared_ptr<GroupLayer>& group,
                   std::int64_t index);
    [[nodiscard]] std::int64_t savedSelectionMasksCount() const {
        return static_cast<std::int64_t>(m_savedSelectionMasks.size());
    }
    [[nodiscard]] std::optional<std::int64_t> indexOfSavedSelectionMask(const AlphaChannel& mask) const;
    // A mask already in the list or an index outside 0...count throws the unknown error.
    void addSavedSelectionMask(const std::shared_ptr<AlphaChannel>& mask, std::int64_t index);
    void removeSavedSelectionMask(const std::shared_ptr<AlphaChannel>& mask);
    // `index` is counted before the move and clamped to the list.
    void moveSavedSelectionMask(const std::shared_ptr<AlphaChannel>& mask, std::int64_t index);

    // Stacking order. The array's first layer is the bottom of the selection; each command
    // does nothing when its predicate is false and throws only what moveLayer throws.
    using Layers = std::vector<std::shared_ptr<ImageLayer>>;
    [[nodiscard]] bool canBringToFront(const Layers& layers) const;
    void bringToFront(const Layers& layers);
    [[nodiscard]] bool canBringForward(const Layers& layers) const;
    void bringForward(const Layers& layers);
    [[nodiscard]] bool canSendBackward(const Layers& layers) const;
    void sendBackward(const Layers& layers);
    [[nodiscard]] bool canSendToBack(const Layers& layers) const;
    void sendToBack(const Layers& layers);
    [[nodiscard]] bool canReverseOrder(const Layers& layers) const;
    void reverseOrder(const Layers& layers);

    // Aligning layers and alpha channels by their content: to one another while they
    // disagree, else to the page. Items without a finite, non-empty extent take no part.
    // The commands do nothing when their predicate is false.
    using MovableItems = std::vector<std::shared_ptr<ImageLayerOrAlphaChannel>>;
    [[nodiscard]] bool canAlignLeft(const MovableItems& items) const;
    void alignLeft(const MovableItems& items);
    [[nodiscard]] bool canAlignHorizontalCenter(const MovableItems& items) const;
    void alignHorizontalCenter(const MovableItems& items);
    [[nodiscard]] bool canAlignRight(const MovableItems& items) const;
    void alignRight(const MovableItems& items);
    [[nodiscard]] bool canAlignTop(const MovableItems& items) const;
    void alignTop(const MovableItems& items);
    [[nodiscard]] bool canAlignVerticalCenter(const MovableItems& items) const;
    void alignVerticalCenter(const MovableItems& items);
    [[nodiscard]] bool canAlignBottom(const MovableItems& items) const;
    void alignBottom(const MovableItems& items);

    // Spacing three or more layers evenly between the two outermost, which stay. A command
    // whose predicate is false throws the unknown error (701) with nothing changed.
    [[nodiscard]] bool canDistributeHorizontalGaps(const Layers& layers) const;
    void distributeHorizontalGaps(const Layers& layers);
    [[nodiscard]] bool canDistributeVerticalGaps(const Layers& layers) const;
    void distributeVerticalGaps(const Layers& layers);
    [[nodiscard]] bool canDistributeLeftEdges(const Layers& layers) const;
    void distributeLeftEdges(const Layers& layers);
    [[nodiscard]] bool canDistributeHorizontalCenters(const Layers& layers) const;
    void distributeHorizontalCenters(const Layers& layers);
    [[nodiscard]] bool canDistributeRightEdges(const Layers& layers) const;
    void distributeRightEdges(const Layers& layers);
    [[nodiscard]] bool canDistributeTopEdges(const Layers& layers) const;
    void distributeTopEdges(const Layers& layers);
    [[nodiscard]] bool canDistributeVerticalCenters(const Layers& layers) const;
    void distributeVerticalCenters(const Layers& layers);
    [[nodiscard]] bool canDistributeBottomEdges(const Layers& layers) const;
    void distributeBottomEdges(const Layers& layers);

private:
    // Shared steps of the commands on several layers.
    enum class AlignLine { minX, midX, maxX, minY, midY, maxY };
    [[nodiscard]] bool canAlign(const MovableItems& items, AlignLine line) const;
    void align(const MovableItems& items, AlignLine line, std::string_view actionKey);
    enum class DistributeLine { gapsX, gapsY, minX, midX, maxX, minY, midY, maxY };
    [[nodiscard]] static bool canDistribute(const Layers& layers, DistributeLine line);
    void distribute(const Layers& layers, DistributeLine line, std::string_view actionKey);
    // Runs the moves inside one named undo group; a throwing move closes the group unnamed.
    void runInUndoGroup(std::string_view actionKey, const std::function<void()>& moves);
    // ---- end of layer placement, saved selections, arranging, aligning and distributing ----

public:
    // ---- Merging and flattening ----
    // Each command is one undo step and refuses, with the unknown error (701) and nothing
    // changed, what its predicate refuses.
    [[nodiscard]] bool canMergeDown(const std::shared_ptr<ImageLayer>& layer) const;
    // Merges the layer into the content layer below it; returns that lower layer.
    std::shared_ptr<ImageLayer> mergeDown(const std::shared_ptr<ImageLayer>& layer);
    [[nodiscard]] bool canMerge(const Layers& layers) const;
    // Composites an unbroken run of one group into its bottom content layer, which keeps its
    // identity and properties (its own effects are left out of the pixels and stay on);
    // returns it. The array's order does not matter.
    std::shared_ptr<ImageLayer> merge(const Layers& layers);
    // A new pixel layer on top holding the visible composite (without the background); with
    // `deleteVisibleLayers` the visible layers go and hidden ones inside visible groups move
    // up to the nearest hidden group or the root.
    std::shared_ptr<ImageLayer> mergeVisibleLayers(bool deleteVisibleLayers);
    // The page with its background, cropped to the page, as its only layer.
    std::shared_ptr<ImageLayer> flattenImage();
    // ---- end of merging and flattening ----

    // ---- Conversion to a colour-lookup layer (PageColorLookupConversion.cpp) ----
    // True for the whole of an unbroken run of one group, listed bottom first, of turned-on
    // adjustment layers and pass-through groups holding such runs (an empty group does not
    // count).
    [[nodiscard]] bool canConvertToColorLookup(const Layers& layers) const;
    // Called on the main queue, after convertToColorLookup has returned: the new layer, or
    // the error (null layer).
    using ColorLookupConversionCompletion =
        std::function<void(std::shared_ptr<AdjustmentLayer>, std::exception_ptr)>;
    // Bakes the layers' adjustments into one table of `dimension` (2 ... 256) points per
    // axis, off the main thread, through copies of their filters taken now, and then, back
    // on the main thread, replaces the run by one Color Lookup adjustment layer at the
    // run's place, as the undo step "Convert to Color Lookup". What the predicate refuses,
    // or another dimension, fails with the unknown error (701); a first layer gone from
    // its group meanwhile with the internal-inconsistency error (702), another listed layer
    // gone with 701, both with nothing changed; a token cancelled by the time the work is
    // back on the main thread with qtk::CancellationError and nothing changed (the baking
    // itself also stops early on it). Errors of the lattice and the table pass through.
    void convertToColorLookup(const Layers& layers, std::int64_t dimension, std::string title, std::string copyright,
                              const qtk::CancellationToken& token, ColorLookupConversionCompletion completion);

private:
    Page();
    void wire();
    [[nodiscard]] std::shared_ptr<ImageKitDocument> document() const;
    void registerUndo(std::function<void(Page&)> handler);
    void setActionName(std::string_view key, bool onlyWhenNotUndoing);
    void post(std::string_view name, fnd::UserInfo info = {}) const;
    void undoManagerDidChange(const fnd::Notification& notification, int changeType);
    void observeSelectionMaskCanvas(const void* canvas);
    void publishThumbnail(cg::Image image);

    std::weak_ptr<PageContainer> m_pageContainer;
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
    std::shared_ptr<dispatch::WorkItem> m_thumbnailWorkItem;
    std::optional<cg::Image> m_thumbnail;
    fnd::ObserverToken m_selectionMaskObservation;
    fnd::ObserverToken m_selectionContentObservation;

    // ---- Geometry, depth and colour-space commands (PageResizing.cpp, PageRotation.cpp,
    // PageCropping.cpp, PageDepthAndColorSpace.cpp) ----
    //
    // Page coordinates: whole pixels from the top-left corner, y growing downward. Each
    // command is one undo step of the page's undo manager; while it changes the selection
    // mask and the saved selections they record into the page's undo manager, so one Undo
    // brings everything back and their own undo histories are left empty. A command that
    // fails part way takes back what it changed and rethrows, leaving nothing on either
    // undo stack. Main thread only.
public:
    using TrimmingMode = PageTrimmingMode;
    using TrimmingEdges = PageTrimmingEdges;

    // Resamples every canvas to the new size and sets the resolution. Sides outside
    // 1 ... maxSize or a resolution outside minResolution ... maxResolution throw code 701
    // before anything changes. Redo runs the command again from its arguments.
    void resizeImage(qic::IntegralSize size, double resolution, PixelBufferTransformAffine::Quality quality);
    // Changes the size without resampling; the content keeps its place at the anchor.
    // Content that falls outside stays in the canvases.
    void resizeCanvas(qic::IntegralSize size, Anchor anchor);
    // Shifts every layer, mask and saved selection; undone by the opposite shift.
    void moveContents(std::int64_t deltaX, std::int64_t deltaY);

    // Angles in degrees; positive turns clockwise as the page is shown. Only ±90, ±180 and
    // ±270 are accepted (anything else is fatal); the sides swap for the odd quarters.
    void rotateOrthogonally(double angle);
    // Around the page centre; with `adjustPageSize` the page grows to the turned corners.
    void rotate(double angle, bool adjustPageSize);
    void flipHorizontally();
    void flipVertically();
    void rotateContents(double angle, cg::Point anchorPoint);

    // The rectangle becomes the page: its origin truncated toward zero moves to (0, 0),
    // its sides are rounded up. With `eraseOutOfPagePixels` what lies outside is deleted
    // from every canvas, in the same undo step.
    void crop(const cg::Rect& rect, bool eraseOutOfPagePixels);
    // Code 702 for an empty selection; nothing happens when the selection covers the page
    // or selects nothing.
    void cropToSelection();
    // Cuts away, on the chosen edges, the rows and columns of the rendered page that equal
    // the reference colour exactly. Never erases.
    void trimCanvas(TrimmingMode mode, TrimmingEdges edges);
    [[nodiscard]] bool canRevealAll() const;
    void revealAll();

    // 8 or 16; every layer, mask and channel canvas is converted.
    void changeBithDepth(int depth);
    // The pixels stay as they are and are read in the new space from then on.
    void replaceColorSpace(const cg::ColorSpace& colorSpace);
    // Converts every layer's colours and the custom background colour; channels are grey
    // data and keep their values.
    void convertColorSpace(const cg::ColorSpace& colorSpace, cg::RenderingIntent intent);

private:
    [[nodiscard]] std::vector<std::shared_ptr<AlphaChannel>> allChannels() const;
    // Runs a channel's canvas work with its records in the page's undo manager, between
    // registered enable and disable actions on the channel's undo manager, so that a
    // replaying undo adds nothing to the channel's own history.
    void quietChannelWork(const std::shared_ptr<AlphaChannel>& channel, const std::function<void()>& work);
    // The same, with routing actions around the records so that undo and redo replay them
    // into the page's undo manager too.
    void routedChannelWork(const std::shared_ptr<AlphaChannel>& channel, const std::function<void()>& work);
    void registerRouting(const std::shared_ptr<AlphaChannel>& channel, bool usesGlobal);
    void registerBitDepth(int depth, int other);
    void registerRegistrationSwitch(bool enable);
    void flip(bool horizontally);
    [[nodiscard]] cg::Rect revealRect() const;

    // ---- Keyed form, copying and patterns (PageCoding.cpp) ----
public:
    // The page's keyed form; needs no coding context.
    void encode(fnd::Encoder& encoder) const;
    // Reads one page with undo registration off; the decoder's user info must hold a
    // PageContainerCodingContext (fatal otherwise), whose `page` becomes the new page.
    [[nodiscard]] static std::shared_ptr<Page> decode(const fnd::Decoder& decoder);
    // A deep copy that keeps every identifier, made with undo registration off; the origin
    // and import state come along, not the preview extent, import issues, container,
    // thumbnail or consumers. Pixel buffers are shared, not copied.
    [[nodiscard]] std::shared_ptr<Page> copy() const;
    // The patterns that the page's layers use, by identifier (the first layer naming one keeps it).
    [[nodiscard]] PatternTable usedPatterns() const;
    // Sets the title without undo or notification (for a copy not yet in a document).
    void setTitleQuietly(std::string title) { m_title = std::move(title); }

private:
    // A stored page needs at least one layer; a copy takes whatever the page holds.
    [[nodiscard]] static std::shared_ptr<Page> decode(const fnd::Decoder& decoder, bool requireLayers);
    // ---- end of keyed form, copying and patterns ----
};

} // namespace qik

// Pages reach their container through pageContainer(); every user of a page sees it whole.
#include "QuorvinImageKit/Document/PageContainer.hpp"
