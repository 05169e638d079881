// ImageLayer: the abstract base of every layer of a page (pixel and fill layers, groups,
// and the page's root group). It owns what all layers share: identity, visibility,
// clipping to the layer below, an always-present mask canvas with an in-use flag, title,
// colour label, locks, opacity, fill opacity, blend mode and the effects stack.
//
// Property setters store, compare with the old value, register an undo action on the
// page's undo manager that assigns the old value back through the same setter (so undo
// registers redo), broadcast the change of the output image and post a notification with
// the layer as object (its most-derived address). Without a page nothing is registered.
//
// As an image node the layer consumes its content provider, its mask and its effects,
// and composites its own output over the render context's background. Layers are held by
// shared_ptr (the tree, undo actions and canvases refer to them); the owner group, the
// change observer and the page are weak. Main thread only.
#pragma once

#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageCore/Metadata/ImageMetadata.hpp"
#include "QuorvinImageKit/Canvases/Canvas.hpp"
#include "QuorvinImageKit/Editing/EditingLocks.hpp"
#include "QuorvinImageKit/Layers/ColorLabel.hpp"
#include "QuorvinImageKit/Layers/ImageLayerOrAlphaChannel.hpp"
#include "QuorvinImageKit/Layers/LayerPage.hpp"
#include "QuorvinImageKit/Patterns/Pattern.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/KeyedCoding.hpp"

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qik {

class GroupLayer;
class Page;
class LayerEffects;
class PaintableMaskCanvas;
class ImageLayer;

class ImageLayerChangeObserver {
public:
    virtual ~ImageLayerChangeObserver() = default;
    virtual void layerWasInserted(ImageLayer& layer) = 0;
    virtual void layerWillBeRemoved(ImageLayer& layer) = 0;
    virtual void layerWasRemoved(ImageLayer& layer) = 0;
    virtual void layerDidAddLayerMask(ImageLayer& layer) = 0;
    virtual void layerDidRemoveLayerMask(ImageLayer& layer) = 0;
    virtual void layerDidEnableOrDisableLayerMask(ImageLayer& layer) = 0;
};

namespace detail {
class MaskedContentNode;
}

class ImageLayer : public ImageLayerOrAlphaChannel,
                   public EditingLockable,
                   public CanvasOwner,
                   public Rotatable,
                   public Flippable,
                   public std::enable_shared_from_this<ImageLayer> {
public:
    enum class EffectShapeProvider { content = 0, layerMask = 1 };

    static constexpr std::string_view isTurnedOnNotification = "com.quorvin-it.QuorvinImageKit.ImageLayer.isTurnedOn";
    static constexpr std::string_view isClippedNotification = "com.quorvin-it.QuorvinImageKit.ImageLayer.isClipped";
    static constexpr std::string_view hasLayerMaskNotification =
        "com.quorvin-it.QuorvinImageKit.ImageLayer.hasLayerMask";
    static constexpr std::string_view layerMaskDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.ImageLayer.layerMaskDidChangeNotification";
    static constexpr std::string_view titleDidChangeNotification = "com.quorvin-it.QuorvinImageKit.ImageLayer.title";
    static constexpr std::string_view opacityDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.ImageLayer.opacityDidChange";
    static constexpr std::string_view fillOpacityDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.ImageLayer.fillOpacityDidChange";
    static constexpr std::string_view blendModeDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.ImageLayer.blendModeDidChange";
    static constexpr std::string_view effectsDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.ImageLayer.effectsDidChange";

    static constexpr std::string_view targetCanvasSelectorKey = "Target Canvas Selector";
    static constexpr std::string_view targetCanvasSelectorContent = "Content";
    static constexpr std::string_view targetCanvasSelectorMask = "Mask";
    // Render-context user-info keys: the turned-on layers clipped to a base (a
    // std::vector<std::shared_ptr<ImageLayer>>), and a Boolean that suppresses shadows,
    // glows, strokes and bevel.
    static constexpr std::string_view clippedLayersKey = "Clipped Layers";
    static constexpr std::string_view disableEffectsKey = "Disable Effects";

    ~ImageLayer() override;
    ImageLayer(const ImageLayer&) = delete;
    ImageLayer& operator=(const ImageLayer&) = delete;

    [[nodiscard]] virtual qic::BlendMode defaultBlendMode() const { return qic::BlendMode::normal; }
    [[nodiscard]] virtual std::string_view layerTypeName() const = 0;

    // Tree links
    [[nodiscard]] std::shared_ptr<GroupLayer> owner() const { return m_owner.lock(); }
    void setOwner(const std::shared_ptr<GroupLayer>& owner) { m_owner = owner; }
    [[nodiscard]] std::shared_ptr<ImageLayerChangeObserver> changeObserver() const { return m_changeObserver.lock(); }
    void setChangeObserver(const std::shared_ptr<ImageLayerChangeObserver>& observer) { m_changeObserver = observer; }
    // The page holding the item, handed on as it is; layerPage() is what the item asks it.
    [[nodiscard]] std::shared_ptr<Page> page() const {
        const auto page = m_page.lock();
        return page ? page->sharedPage() : nullptr;
    }
    [[nodiscard]] std::shared_ptr<LayerPage> layerPage() const { return m_page.lock(); }
    virtual void setPage(const std::shared_ptr<LayerPage>& page);
    [[nodiscard]] fnd::UndoManager* undoManager() const override;

    // Identity
    [[nodiscard]] const std::string& identifier() const override { return m_identifier; }
    void setIdentifier(std::string identifier) override;
    [[nodiscard]] std::vector<Identifiable*> allIdentifiables() override;

    // Properties
    [[nodiscard]] bool isTurnedOn() const { return m_isTurnedOn; }
    void setTurnedOn(bool on);
    [[nodiscard]] virtual bool isVisible() const;
    [[nodiscard]] bool isMaskTurnedOn() const { return m_isMaskTurnedOn; }
    void setMaskTurnedOn(bool on);
    [[nodiscard]] bool isClipped() const { return m_isClipped; }
    void setClipped(bool clipped);
    [[nodiscard]] bool canBeClipped() const;
    [[nodiscard]] bool isBaseLayer() const;
    [[nodiscard]] bool hasLayerMask() const { return m_hasLayerMask; }
    void setHasLayerMask(bool has);
    [[nodiscard]] const std::shared_ptr<PaintableMaskCanvas>& layerMask() const { return m_layerMask; }
    void setLayerMask(std::shared_ptr<PaintableMaskCanvas> mask);
    [[nodiscard]] bool isTargetingLayerMask() const { return m_hasLayerMask; }
    [[nodiscard]] const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title);
    [[nodiscard]] ColorLabel colorLabel() const { return m_colorLabel; }
    void setColorLabel(ColorLabel label);
    [[nodiscard]] EditingLocks locks() const override { return m_locks; }
    void setLocks(EditingLocks locks) override;
    [[nodiscard]] double opacity() const { return m_opacity; }
    void setOpacity(double opacity);
    [[nodiscard]] double fillOpacity() const { return m_fillOpacity; }
    void setFillOpacity(double opacity);
    [[nodiscard]] virtual qic::BlendMode blendMode() const { return m_blendMode; }
    virtual void setBlendMode(qic::BlendMode mode);
    [[nodiscard]] const std::shared_ptr<LayerEffects>& effects() const { return m_effects; }
    void setEffects(std::shared_ptr<LayerEffects> effects);
    [[nodiscard]] EffectShapeProvider effectShapeProvider() const { return m_effectShapeProvider; }
    void setEffectShapeProvider(EffectShapeProvider provider) { m_effectShapeProvider = provider; }

    // Queries
    [[nodiscard]] cg::Rect contentExtent() const override { return cg::Rect::null(); }
    [[nodiscard]] virtual bool canBeDeleted() const;
    // Merging is a content layer's; the base merges nothing (asking it to is fatal).
    [[nodiscard]] virtual bool canMerge(const ImageLayer&) const { return false; }
    virtual void mergeLayer(const ImageLayer& other);
    // "Mask" gives the layer mask while it is in use.
    [[nodiscard]] virtual std::shared_ptr<Canvas> canvas(std::string_view role) const;
    [[nodiscard]] const std::shared_ptr<qic::ImageProvider>& contentProvider() const { return m_contentProvider; }
    // What tools and panels start from when the layer becomes the target (for example which
    // canvas is edited, under targetCanvasSelectorKey).
    [[nodiscard]] virtual std::map<std::string, std::string> defaultViewSettings() const { return {}; }
    // The patterns the layer draws with, by identifier: its effects' (a mask is pixels and
    // uses none) and, for content layers, their fill's.
    [[nodiscard]] virtual PatternTable usedPatterns() const;

    // Whole-layer operations: the base acts on the layer mask.
    [[nodiscard]] bool canBeMoved() const override;
    void move(std::int64_t deltaX, std::int64_t deltaY) override;
    [[nodiscard]] bool canBeRotated() const override { return canBeMoved(); }
    void rotate(double degrees, cg::Point anchorPoint) override;
    [[nodiscard]] bool canBeFlipped() const override;
    void flipHorizontally(cg::Point around) override;
    void flipVertically(cg::Point around) override;
    virtual void changeBitDepth(int bitDepth);
    virtual void convertColorSpace(const cg::ColorSpace& from, const cg::ColorSpace& to, cg::RenderingIntent intent);
    virtual void resizeCanvases(cg::Size from, cg::Size to, PixelBufferTransformAffine::Quality quality);
    virtual void eraseOutOfPagePixels();

    // Render graph
    [[nodiscard]] cg::Rect outputImageExtent() const override;
    [[nodiscard]] qic::Image outputImage(const qic::RenderContext& context) const override;
    void invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) override;
    // The layer where its output is not fully transparent at the page point.
    [[nodiscard]] virtual std::shared_ptr<ImageLayer> hitTest(const qic::IntegralPoint& point, bool includeGroups);
    [[nodiscard]] static const qic::RenderContext& hitTestRenderContext();
    // The layer's picture as an image file of the type identifier ("public.tiff", …), first
    // row at the top of the layer, at the page's depth and in its colour space, with the
    // content's metadata prepared for export; no data for an empty layer. Throws the
    // unknown error (900) without a page or when the file cannot be written.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> outputImageFileRepresentation(std::string_view type) const;

    [[nodiscard]] const void* notificationObject() const { return dynamic_cast<const void*>(this); }

    // ---- Keyed form, copying and file promises (LayerCoding.cpp)
    // Writes the keys every layer shares, "Type" first; subclasses add theirs after.
    virtual void encode(fnd::Encoder& encoder) const;
    // Reads a list of layer records of mixed kinds, chosen by each record's "Type", in file
    // order. An unknown type throws code 104; any error leaves no partial result. Nested
    // groups deeper than maxDecodingDepth are refused as corrupt data before recursing.
    [[nodiscard]] static std::vector<std::shared_ptr<ImageLayer>> decodeLayers(fnd::UnkeyedDecodingContainer& list);
    static constexpr int maxDecodingDepth = 256;
    // Appends the pixel buffer records that decodeLayers reads from a stored layer list, in
    // the order it reads them (a pixel layer's content, each layer's mask, a group's children),
    // so that they can be decoded ahead of the reading. False where the reading would stop.
    static bool storedPixelBufferRecords(const fnd::plist::Value& list, std::vector<const fnd::plist::Value*>& records);
    // A detached layer of the same class with the same identifier and copies of the mask,
    // the effects and the content.
    [[nodiscard]] virtual std::shared_ptr<ImageLayer> copy() const = 0;
    // The name of the file a dragged layer promises: its title made safe as one file name,
    // or the localized "Layer", followed by ".tiff".
    [[nodiscard]] std::string filePromiseFileName() const;
    [[nodiscard]] static const std::shared_ptr<dispatch::Queue>& filePromiseQueue();
    // Takes the layer's state here, on the main thread, then renders and writes the TIFF
    // on filePromiseQueue(); the handler gets the error or none there. An empty layer
    // writes nothing; an existing file is never overwritten.
    void writePromise(const std::filesystem::path& url, std::function<void(std::exception_ptr)> completion) const;
    // What outputImageFileRepresentation reads of the layer and its page, taken at once on
    // the main thread; encodedFileRepresentation turns it into file data on any thread.
    struct FileRepresentationState {
        ci::Image picture;
        int bitDepth = 8;
        cg::ColorSpace colorSpace;
        double resolution = 72;
        qic::ImageMetadata metadata;
    };
    [[nodiscard]] FileRepresentationState fileRepresentationState() const;
    [[nodiscard]] static std::optional<std::vector<std::uint8_t>>
    encodedFileRepresentation(const FileRepresentationState& state, std::string_view type);

    // ---- Copying and pasting effects (LayerEffectsPasteboard.cpp)
    static constexpr std::string_view effectsPasteboardType =
        "com.quorvin-it.QuorvinImageKit.ImageLayer.Effects.PasteboardType";
    // The fill opacity is not 1 or the layer has effects.
    [[nodiscard]] bool canCopyEffects() const;
    // Replaces the general pasteboard's contents with the fill opacity and the effects;
    // leaves it alone when there is nothing to copy or encoding fails.
    void copyEffects() const;
    // The general pasteboard holds effects and the layer is not locked for all editing.
    [[nodiscard]] bool canPasteEffects() const;
    // Takes a fill opacity other than 1 and a non-empty effects stack from the general
    // pasteboard, as one undo step "Paste Effects". Throws code 702 when there is nothing
    // to paste or the layer is locked; a decoding error is passed on. Nothing changes
    // unless the whole item decodes.
    void pasteEffects();
    [[nodiscard]] bool canToggleEffects() const;

    enum class NewLayerMaskType { revealingAll, hidingAll, fromSelectionMask, fromInvertedSelectionMask };
    // One undo group on the page's undo manager; the caller names the step. The selection
    // kinds need a page (code 702) and use the selection only when it is not empty.
    void addLayerMask(NewLayerMaskType type);
    // Leaves the mask object blank for the next use; nothing without a page.
    void deleteLayerMask();
    // The base rasterizes the mask canvas only.
    [[nodiscard]] virtual bool canBeRasterized() const;
    virtual void rasterize();
    [[nodiscard]] virtual bool canRasterizeTransform() const;
    virtual void rasterizeTransform();

protected:
    // Reads the shared keys into a fresh layer (directly, without undo or notices) and
    // wires its render graph; the subclass's decode calls it instead of setUpRenderGraph().
    void decodeCommonKeys(const fnd::Decoder& decoder);
    // Assigns the shared properties to a fresh copy through its setters.
    void copyCommonProperties(ImageLayer& copy) const;

    ImageLayer();
    // Wiring of mask, effects and observers; the factory of each subclass calls it once
    // the layer is held by a shared_ptr.
    void setUpRenderGraph();
    void setContentProvider(std::shared_ptr<qic::ImageProvider> provider);
    virtual void updateEffectShapeExtent();
    // Hands the effects their shape and, for a fill, its outline.
    void wireEffectShapes();
    // Gives the effects the layer's locks, page and shapes and makes the layer their consumer.
    void joinEffects();
    // A change of the effects' properties is posted as the layer's effectsDidChange.
    void observeEffects();
    virtual void contentExtentDidChange();
    void registerUndo(std::function<void(ImageLayer&)> handler) const;
    void setActionName(std::string_view key, bool onlyWhenNotUndoing) const;
    void setDiscardable() const;
    void post(std::string_view name) const;
    void broadcastOutputExtent() { broadcastOutputImageChange(outputImageExtent()); }
    [[nodiscard]] Identifiable* uniquingReference();

private:
    [[nodiscard]] qic::Image passThroughResult(const qic::Image& content, const std::optional<qic::Image>& mask,
                                               const qic::Image& below) const;

    std::weak_ptr<GroupLayer> m_owner;
    std::weak_ptr<ImageLayerChangeObserver> m_changeObserver;
    std::string m_identifier;
    bool m_isTurnedOn = true;
    bool m_isMaskTurnedOn = true;
    bool m_isClipped = false;
    bool m_hasLayerMask = false;
    std::shared_ptr<PaintableMaskCanvas> m_layerMask;
    std::optional<std::string> m_title;
    ColorLabel m_colorLabel = ColorLabel::none;
    EditingLocks m_locks;
    double m_opacity = 1;
    double m_fillOpacity = 1;
    qic::BlendMode m_blendMode = qic::BlendMode::normal;
    std::shared_ptr<LayerEffects> m_effects;
    EffectShapeProvider m_effectShapeProvider = EffectShapeProvider::content;
    std::weak_ptr<LayerPage> m_page;
    std::shared_ptr<qic::ImageProvider> m_contentProvider;
    std::shared_ptr<detail::MaskedContentNode> m_maskedContentNode;
    // The same as an outline: the shape the strokes of a fill follow.
    std::shared_ptr<detail::MaskedContentNode> m_outlineNode;
    fnd::ObserverToken m_effectsObservation;
    fnd::ObserverToken m_maskExtentObservation;
};

// The layers none of whose ancestors is itself in the list, in list order.
[[nodiscard]] std::vector<std::shared_ptr<ImageLayer>>
layersByRemovingIncludedSublayers(const std::vector<std::shared_ptr<ImageLayer>>& layers);

} // namespace qik
