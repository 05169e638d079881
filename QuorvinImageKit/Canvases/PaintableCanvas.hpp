// PaintableCanvas: the pixel store behind every pixel layer, layer mask and alpha channel.
// It holds an optional pixel buffer in the buffer's own coordinates (bottom-left origin)
// and a placement that puts it on the page, and it is an image provider whose consumers
// (the owner's render graph) are told what each change touches: the changed pixels' area
// when the placement and the output extent stay as they were, else the whole old and new
// output extents.
//
// Pixel writes never patch a buffer in place: the caller hands over the complete new
// content as one image, which is rendered into a new buffer, placed so that every pixel
// keeps its page position, trimmed and swapped in. The buffer and placement setters
// register undo actions that put the previous buffer object and placement back, on the
// undo manager of the owner (none without owner); the caller names the step.
//
// The canvas holds its owner, page and tool overlay weakly; made with make() and held by
// shared_ptr. Main thread only; outputImage() only builds a recipe.
#pragma once

#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageCore/Metadata/ImageMetadata.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"
#include "QuorvinImageCore/PixelModel/PixelRows.hpp"
#include "QuorvinImageKit/Canvases/Canvas.hpp"
#include "QuorvinImageKit/Canvases/PreviewedFilters.hpp"

#include "Platform/cg/Image.hpp"
#include "Platform/dispatch/Dispatch.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>

namespace qtk {
class CancellationToken;
class ProgressIndicator;
} // namespace qtk

namespace qic {
class StaticImageProvider;
struct PixelRows;
} // namespace qic

namespace qik {

class PaintableMaskCanvas;
class UndoPatch;

class PaintableCanvas : public Canvas,
                        public FilterChangeObserver,
                        public std::enable_shared_from_this<PaintableCanvas> {
public:
    static constexpr std::string_view pixelBufferDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.PaintableCanvas.pixelBufferDidChange";
    static constexpr std::string_view pixelBufferTransformDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.PaintableCanvas.pixelBufferTransformDidChange";
    static constexpr std::string_view featherDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.PaintableCanvas.feather";
    static constexpr std::string_view locksDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.PaintableCanvas.locksDidChangeNotification";
    static constexpr std::string_view metadataDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.PaintableCanvas.metadataDidChangeNotification";
    // Enqueued when idle, coalescing on name and sender: a burst of writes posts once.
    static constexpr std::string_view contentDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.PaintableCanvas.contentDidChangeNotification";

    static constexpr double featherMin = 0;
    static constexpr double featherMax = 1000;
    static constexpr double featherSliderCenter = 10;
    static constexpr double featherSliderMax = 200;

    ~PaintableCanvas() override;
    PaintableCanvas(const PaintableCanvas&) = delete;
    PaintableCanvas& operator=(const PaintableCanvas&) = delete;

    // Identity
    [[nodiscard]] const std::string& identifier() const override { return m_identifier; }
    void setIdentifier(std::string identifier) override { m_identifier = std::move(identifier); }
    [[nodiscard]] std::vector<Identifiable*> allIdentifiables() override { return {this}; }
    [[nodiscard]] const std::string& title() const override { return m_title; }
    void setTitle(std::string title) override { m_title = std::move(title); }
    [[nodiscard]] bool isEncodingIdentifier() const { return m_isEncodingIdentifier; }
    void setEncodingIdentifier(bool value) { m_isEncodingIdentifier = value; }

    // Owner and page. An EditingLockable owner's locks are mirrored into the canvas.
    [[nodiscard]] std::shared_ptr<CanvasOwner> owner() const override { return m_owner.lock(); }
    void setOwner(const std::shared_ptr<CanvasOwner>& owner) override;
    [[nodiscard]] fnd::UndoManager* undoManager() const;
    [[nodiscard]] std::shared_ptr<CanvasPage> page() const override { return m_page.lock(); }
    void setPage(const std::shared_ptr<CanvasPage>& page) override;
    [[nodiscard]] virtual cg::ColorSpaceModel colorSpaceModel() const { return cg::ColorSpaceModel::rgb; }
    [[nodiscard]] virtual cg::ColorSpace colorSpace() const;

    // Pixels and placement
    [[nodiscard]] const std::optional<qic::AnyPixelBuffer>& pixelBuffer() const { return m_pixelBuffer; }
    void setPixelBuffer(std::optional<qic::AnyPixelBuffer> buffer);
    [[nodiscard]] const PixelBufferTransformAffine& pixelBufferTransform() const { return m_pixelBufferTransform; }
    void setPixelBufferTransform(const PixelBufferTransformAffine& transform);
    // Set while a drag changes the placement: the picture shown meanwhile samples a scaled
    // placement's filtered image at 16 bits a component (within half a level of the exact
    // picture, half the memory to read). Cleared, the layer is pictured exactly again; its
    // placed pixels for tools, rasterising and file output never change with it.
    [[nodiscard]] bool isPlacementDragging() const { return m_placementDragging; }
    void setPlacementDragging(bool dragging);

    [[nodiscard]] std::shared_ptr<ToolOverlayProtocol> toolOverlay() const { return m_toolOverlay.lock(); }
    void setToolOverlay(const std::shared_ptr<ToolOverlayProtocol>& overlay);

    // Below 0 (or NaN) becomes 0 and above featherMax becomes featherMax, so that a stored
    // document always reads back.
    [[nodiscard]] double feather() const override { return m_feather; }
    void setFeather(double feather) override;

    [[nodiscard]] EditingLocks locks() const override { return m_locks; }
    // Posts locksDidChangeNotification on every call, changed or not.
    virtual void setLocks(EditingLocks locks);

    [[nodiscard]] const std::optional<qic::ImageMetadata>& metadata() const { return m_metadata; }
    void setMetadata(std::optional<qic::ImageMetadata> metadata);

    [[nodiscard]] bool isEmpty() const override { return !m_pixelBuffer.has_value(); }
    [[nodiscard]] bool canBeDeleted() const override;
    // Pixels use no patterns.
    [[nodiscard]] PatternTable usedPatterns() const override { return {}; }
    // Neither locked for content nor for all editing, and no filter previewed yet.
    [[nodiscard]] bool canAttachFilterPreview() const { return canBeDeleted() && !previewFilter(); }
    // Faces in the unplaced buffer image (their bounds); none without pixels.
    [[nodiscard]] std::vector<cg::Rect> faces() const;

    // Images
    [[nodiscard]] cg::Rect contentExtent() const override;
    [[nodiscard]] std::optional<ci::Image> pixelBufferImage(CoordinateSpace space) const;
    [[nodiscard]] cg::Rect outputImageExtent() const override;
    [[nodiscard]] qic::Image outputImage(const qic::RenderContext& context) const override;
    // Only the previewed image filter is listened to: its changes are passed on to the
    // canvas's consumers. Any other sender is a wiring fault (fatal).
    void invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) override;

    // ---- Live filter previews. Both references are weak: a filter that goes away ends
    // its preview without notice.
    // A previewed filter draws over the canvas's output (only inside the selection, and
    // keeping the alpha under a transparency lock); while it previews, it records no undo
    // and the canvas is its change observer. Writing announces the output extent before
    // and after the change.
    [[nodiscard]] std::shared_ptr<CanvasPreviewFilter> previewFilter() const { return m_previewFilter.lock(); }
    void setPreviewFilter(const std::shared_ptr<CanvasPreviewFilter>& filter);
    // A filter without class identifier is refused silently; a second preview beeps and
    // keeps the first.
    void beginPreview(const std::shared_ptr<CanvasPreviewFilter>& filter);
    void endFilterPreview() { setPreviewFilter(nullptr); }
    // Both announce the current output extent.
    void filterWillChange(Filter& filter) override;
    void filterDidChange(Filter& filter) override;
    // An image filter previewed on the canvas is fed the canvas's output through a node of
    // the canvas's own, whenever the output is built; the canvas's output itself stays
    // unfiltered (whoever shows the preview draws the filter's output).
    [[nodiscard]] std::shared_ptr<CanvasPreviewImageFilter> previewImageFilter() const {
        return m_previewImageFilter.lock();
    }
    void setPreviewImageFilter(const std::shared_ptr<CanvasPreviewImageFilter>& filter);

    // Pixel writes. `dirtyRect` is in the image's space; `bitDepth` that of the new buffer.
    // A null or empty rectangle does nothing; an infinite one throws code 702; a canvas
    // locked for content or all editing throws code 210.
    virtual void setPixels(const ci::Image& image, const cg::Rect& dirtyRect, CoordinateSpace space, int bitDepth);
    // The buffer's rows over `rect` (buffer coordinates, inside the buffer) changed where
    // they stand by `edit` (qic::editedRows: it sees each row's pixels in the buffer's own
    // format, on the workers), as a write of an image that renders to the result would: only
    // the rectangle bounding what changed is announced and kept for undo, and the buffer is
    // written in place unless something else holds it. For a tool that makes a fill's pixels
    // itself. With `spans`, only their columns are read and kept (qic::editedRows). Locks as
    // for setPixels; code 702 without a surface raster.
    void editPixelRows(const qic::IntegralRect& rect, const qic::RowEdit& edit, const qic::RowSpans& spans = {});
    // A raster of the canvas's model becomes its pixels as they stand, its lower-left pixel at
    // `origin` of the pixel grid, trimmed as a write is: a large image read from a file is
    // not drawn into a second buffer. Locks as for setPixels.
    void placePixelBuffer(qic::AnyPixelBuffer buffer, cg::Point origin);
    virtual void trimPixelBuffer();
    void cropPixelBuffer(const cg::Rect& rect);
    virtual void clearCanvas();
    void erasePixels(const PaintableMaskCanvas& mask);
    void eraseOutOfPagePixels();
    void changeBitDepth(int bitDepth) override;
    void convertColorSpace(const cg::ColorSpace& from, const cg::ColorSpace& to, cg::RenderingIntent intent) override;

    // Placement operations; each names its undo step on the owner's undo manager.
    [[nodiscard]] bool canBeMoved() const override;
    void move(std::int64_t deltaX, std::int64_t deltaY) override;
    [[nodiscard]] bool canBeRotated() const override { return canBeMoved(); }
    void rotate(double degrees, cg::Point anchorPoint) override;
    [[nodiscard]] bool canBeFlipped() const override { return canBeMoved(); }
    void flipHorizontally(cg::Point around) override;
    void flipVertically(cg::Point around) override;
    [[nodiscard]] bool canBeRasterized() const;
    [[nodiscard]] bool canRasterizeTransform() const { return canBeRasterized(); }
    void rasterize() { rasterizeTransform(); }
    void rasterizeTransform();
    void resizeImage(cg::Size from, cg::Size to, PixelBufferTransformAffine::Quality quality) override;

    // A new canvas of the same class with this one's pixels, placement and settings, a
    // new identifier and no owner or page.
    [[nodiscard]] virtual std::shared_ptr<PaintableCanvas> copy() const;

    void encode(fnd::Encoder& encoder) const override;

    // The object of the canvas's notifications.
    [[nodiscard]] const void* notificationObject() const override { return dynamic_cast<const void*>(this); }

    // --- Inversion and patch undo (CanvasInversion.cpp, UndoPatch.cpp) ---
    // Inverts the pixels (limited by a non-blank mask); a mask canvas also flips its
    // background grey when no mask, or a mask with background 1, is given. Named "Invert".
    void invert(const PaintableMaskCanvas* mask);
    // The current pixels inside `changedRect` (buffer coordinates); none when the buffer
    // cannot give its raster or the patch cannot be encoded (reported to the error hook).
    [[nodiscard]] virtual std::shared_ptr<UndoPatch> makeUndoPatch(const cg::Rect& changedRect) const;
    // Puts the patch's pixels back with the locks lifted, after registering the reverse
    // patch; a reverse patch that cannot be cut throws and changes nothing.
    virtual void undo(const UndoPatch& patch);

    // ---- One-step adjustments (Canvases/Adjustments/CanvasAdjustments.cpp) ----
    // Each is one undo step named on the owner's undo manager. A mask limits the change to
    // where the mask lies on the page; a blank mask counts as none. They write through the
    // virtual setPixels, so a mask canvas writes grey.
    // Without pixels nothing is written; a mask canvas still flips its background grey
    // (unless a selection with a background other than 1 is given).
    // invert(mask) is declared with patch undo above.
    // Only normal (each channel on its own) and luminosity (hue and saturation kept) are
    // accepted, otherwise code 701; no page, no pixels or an empty source give code 702.
    // The undo step is "Equalize Channels" in normal mode, "Equalize" in luminosity mode.
    void equalize(qic::BlendMode mode, const PaintableMaskCanvas* mask);
    // Four copies moved by 4 pixels diagonally, mixed by halving opacities; code 702 as for equalize.
    void fragment(const PaintableMaskCanvas* mask);

protected:
    PaintableCanvas();
    // Reads the base keys into a new canvas; fields are stored directly.
    void decodeBaseKeys(const fnd::Decoder& decoder);
    [[nodiscard]] virtual std::shared_ptr<PaintableCanvas> makeEmptyCanvas() const = 0;
    [[nodiscard]] virtual bool isMaskCanvas() const { return false; }
    // Below 1, the output's colour channels are lifted toward white.
    [[nodiscard]] virtual double outputDensity() const { return 1; }
    // The placed, overlaid and feathered pixels (without a page, nothing).
    [[nodiscard]] ci::Image canvasImage(ci::Image::Precision precision = ci::Image::Precision::exact) const;
    void broadcastOutputExtent() { broadcastOutputImageChange(outputImageExtent()); }
    void enqueueContentNotification();
    void setActionName(std::string_view key) const;

private:
    void ownerLocksDidChange();
    // The page area that a change of the pixels within `bufferRect` reaches in the output,
    // while the placement and the output extent stay as they are; none where only the
    // whole extent is safe to announce (a placement other than a shift, a previewed filter).
    [[nodiscard]] std::optional<cg::Rect> outputAreaOfPixelChange(const cg::Rect& bufferRect) const;
    // The write of an image that keeps the buffer's extent and depth, when the dirty
    // rectangle covers part of the buffer: only that rectangle is rendered, compared and
    // put into the buffer, so the cost follows the rectangle. False when the write must make
    // a whole new buffer.
    bool writeWithinBuffer(const ci::Image& image, const cg::Rect& dirtyRect, const cg::Rect& extent, int bitDepth);
    // The rows' pixels that differ put into the buffer, trimmed and announced; the end of
    // every write within the buffer.
    void putPixelRows(qic::PixelRows made);
    // editPixelRows without the checks: the rows changed, kept for undo, trimmed and announced.
    void editRows(const qic::IntegralRect& rect, const qic::RowEdit& edit, const qic::RowSpans& spans = {});
    // Runs `change`, which changes the buffer's pixels within it and gives the rectangle it
    // changed (none when nothing), then trims and announces as putPixelRows does.
    void changePixelRows(const std::function<std::optional<qic::IntegralRect>()>& change);
    // Puts rows into the buffer (in place when nothing else holds it) with what the buffer
    // setter announces, and registers the undo that puts the old rows back.
    // `previous`, when given, are the buffer's rows there now, kept for undo as they are.
    void replacePixelRows(const std::shared_ptr<const qic::PixelRows>& rows,
                          std::shared_ptr<const qic::PixelRows> previous = nullptr);
    // The same for the changed pixels an edit kept: they are put back, and the values they
    // replace kept for the redo the same way.
    void replaceChangedPixels(const std::shared_ptr<const qic::ChangedPixels>& pixels);
    // What every change of the pixels ends with: the output area announced (the whole
    // extent when `area` is none), the change notifications, the undo action registered,
    // the thumbnail scheduled.
    void didChangePixels(const std::optional<cg::Rect>& area, std::function<void(PaintableCanvas&)> undoAction);

    bool m_isEncodingIdentifier = false;
    std::string m_identifier;
    std::string m_title;
    std::optional<qic::AnyPixelBuffer> m_pixelBuffer;
    PixelBufferTransformAffine m_pixelBufferTransform;
    // What the placement's scale filtered the buffer to, for the next image of the placement.
    mutable PlacementResampling m_placementResampling;
    bool m_placementDragging = false;
    std::weak_ptr<CanvasPage> m_draggingPage; // the page that counts the drag
    std::weak_ptr<CanvasOwner> m_owner;
    std::weak_ptr<ToolOverlayProtocol> m_toolOverlay;
    double m_feather = 0;
    std::weak_ptr<CanvasPage> m_page;
    EditingLocks m_locks;
    std::optional<qic::ImageMetadata> m_metadata;
    fnd::ObserverToken m_ownerLocksObservation;
    // What the last buffer change changed, in buffer coordinates: null for nothing, none
    // when the buffers cannot be compared pixel by pixel (presence, kind or size differ).
    std::optional<cg::Rect> m_lastPixelChange;
    std::weak_ptr<CanvasPreviewFilter> m_previewFilter;
    std::weak_ptr<CanvasPreviewImageFilter> m_previewImageFilter;
    std::shared_ptr<qic::StaticImageProvider> m_previewImageFilterInput;
    // Set while the output is being handed to the previewed image filter, whose answering
    // invalidation is then not passed on (it would make consumers build the output again,
    // which feeds the filter again, without end).
    mutable bool m_isFeedingPreviewImageFilter = false;

    // ---- Thumbnail (CanvasThumbnail.cpp)
public:
    static constexpr double thumbnailMaxWidth = 192;
    static constexpr double thumbnailMaxHeight = 128;
    // The current thumbnail; the first read renders it here and posts
    // thumbnailDidChangeNotification, except for a layer at its own scale: that read gives a
    // blank picture of the thumbnail's size and queues the averaged one on the main queue,
    // which posts when stored. Main thread.
    [[nodiscard]] cg::Image thumbnail() override;
    [[nodiscard]] const std::optional<cg::Image>& storedThumbnail() const { return m_thumbnail; }
    // Storing a picture posts thumbnailDidChangeNotification with the canvas as object;
    // storing none posts nothing.
    void setStoredThumbnail(std::optional<cg::Image> thumbnail);
    // Once a thumbnail has been read, asks for a refresh after the next quiet quarter
    // second; the pending refresh is replaced by each call. Nothing before the first read.
    void scheduleThumbnailUpdate();
    // Renders a thumbnail now, on the calling thread.
    [[nodiscard]] cg::Image makeThumbnail() const { return thumbnailRenderer()(); }

protected:
    // The rendering of a thumbnail of the present state, taken by value here on the main
    // thread so that it can run on any thread later.
    [[nodiscard]] virtual std::function<cg::Image()> thumbnailRenderer() const;

private:
    // The average of the layer's raster, when it has one at its own scale.
    [[nodiscard]] std::optional<cg::Image> averagedThumbnail() const;
    void queueFirstThumbnail();

    std::optional<cg::Image> m_thumbnail;
    std::shared_ptr<dispatch::WorkItem> m_thumbnailWorkItem;
    bool m_isFirstThumbnailQueued = false;
};

// The colour canvas of pixel layers; adds the metadata-owner role (the canvas's own
// metadata, with its undo step and notification).
class PaintableImageCanvas final : public PaintableCanvas, public qic::ImageMetadataOwner {
public:
    [[nodiscard]] static std::shared_ptr<PaintableImageCanvas> make();
    [[nodiscard]] std::optional<qic::ImageMetadata> metadata() const override { return PaintableCanvas::metadata(); }
    void setMetadata(std::optional<qic::ImageMetadata> metadata) override {
        PaintableCanvas::setMetadata(std::move(metadata));
    }
    [[nodiscard]] static std::shared_ptr<PaintableImageCanvas> decode(const fnd::Decoder& decoder);

    // ---- Colour adjustments (Canvases/Adjustments/ImageCanvasAdjustments.cpp,
    // SkinSoftening.cpp, Defringe.cpp) ----
    // Synchronous ones throw ImageKitError: 702 without a page; without pixels 701 (702 for
    // solarize). Auto enhance and red-eye reduction change nothing when the analysis
    // proposes no correction; red-eye reduction then answers false (no red eye found).
    void autoEnhance(const PaintableMaskCanvas* mask);
    bool reduceRedEye(const PaintableMaskCanvas* mask);
    void desaturate(const PaintableMaskCanvas* mask);
    void solarize(const PaintableMaskCanvas* mask);

    // The asynchronous ones start on the main thread, compute on a global queue and come
    // back to the main queue to write, name the undo step and call the completion with the
    // error (null on success; qtk::CancellationError when cancelled). The canvas, mask and
    // progress indicator must stay alive until the completion has run.
    using AdjustmentCompletion = std::function<void(std::exception_ptr)>;
    // An image whose shorter side is below 10 pixels beeps and completes without change.
    void softenSkin(const std::shared_ptr<PaintableMaskCanvas>& mask, const qtk::CancellationToken& token,
                    AdjustmentCompletion completion);
    // Re-synthesises the colours of the soft edge around the opaque core shrunk by
    // `radius`; every pixel keeps its alpha. The indicator shows 0 … 2 × radius. A cancelled
    // token stops the synthesis and is asked again before the write, so a cancelled run
    // changes neither the pixels nor the undo history.
    void defringe(std::int64_t radius, const std::shared_ptr<PaintableMaskCanvas>& mask,
                  qtk::ProgressIndicator* progressIndicator, const qtk::CancellationToken& token,
                  AdjustmentCompletion completion);

protected:
    [[nodiscard]] std::shared_ptr<PaintableCanvas> makeEmptyCanvas() const override { return make(); }

private:
    PaintableImageCanvas() = default;
};

} // namespace qik

namespace fnd {

template <>
struct Coding<std::shared_ptr<qik::PaintableImageCanvas>> {
    static void encode(Encoder& encoder, const std::shared_ptr<qik::PaintableImageCanvas>& canvas) {
        canvas->encode(encoder);
    }
    static std::shared_ptr<qik::PaintableImageCanvas> decode(const Decoder& decoder) {
        return qik::PaintableImageCanvas::decode(decoder);
    }
};

} // namespace fnd
