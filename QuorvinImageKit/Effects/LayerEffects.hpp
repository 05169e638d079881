// LayerEffects: the effects stack of one layer, owned by the layer: at most one bevel,
// satin, inner glow and outer glow, and ordered lists of strokes, inner shadows, fill overlays and
// drop shadows (index 0 lowest), with the inner and outer distance maps its effects share.
// It decides what may be added, makes, deletes and reorders effects as named undo steps,
// switches the whole stack, hands its page, shape and maps on to every effect, and passes
// their changes on to the layer, which composites each effect itself.
//
// Every change of a slot or list goes through one store: the old occupants are unwired
// (no longer consumed or observed; their own links stay), the new ones wired (shape, maps
// their kind reads, page, the stack as consumer and observer), the maps' search radii
// follow, the covered area is announced before and after, the stack posts
// propertiesDidChangeNotification and registers the undo step that stores the old value.
// The operation that started the change names the step.
//
// Main thread. Made with make(); held by shared_ptr.
#pragma once

#include "QuorvinImageKit/ChangeReporting/ModelNotifications.hpp"
#include "QuorvinImageKit/Editing/CanvasPage.hpp"
#include "QuorvinImageKit/Editing/EditingLocks.hpp"
#include "QuorvinImageKit/Effects/EmbossEffect.hpp"
#include "QuorvinImageKit/Effects/FillOverlayEffect.hpp"
#include "QuorvinImageKit/Effects/GlowEffect.hpp"
#include "QuorvinImageKit/Effects/LayerEffect.hpp"
#include "QuorvinImageKit/Effects/SatinEffect.hpp"
#include "QuorvinImageKit/Effects/StrokeEffect.hpp"
#include "QuorvinImageKit/Patterns/Pattern.hpp"

#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageCore/DistanceMaps/DistanceMapNode.hpp"
#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"
#include "QuorvinImageIOKit/PSD/PSDFourCharCode.hpp"

#include <unordered_map>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace fnd {
class UndoManager;
}

namespace qik {

class LayerEffects final : public qic::ImageNode, public std::enable_shared_from_this<LayerEffects> {
public:
    using Effect = LayerEffect;
    using Glow = GlowEffect;
    using Satin = SatinEffect;
    using Stroke = StrokeEffect;
    using FillOverlay = FillOverlayEffect;
    using Emboss = EmbossEffect;

    // Per list of strokes, inner shadows and drop shadows, and per kind of fill overlay
    // (colour, gradient); one pattern overlay.
    static constexpr std::size_t maximumListCount = 10;

    [[nodiscard]] static std::shared_ptr<LayerEffects> make();
    ~LayerEffects() override;
    // An independent stack: the same switch and a copy of every effect, without page,
    // locks, shape or consumers.
    [[nodiscard]] std::shared_ptr<LayerEffects> copy() const;

    [[nodiscard]] bool isTurnedOn() const { return m_isTurnedOn; }
    // A change broadcasts the effects' extent, registers a discardable "Enable Layer
    // Effects" or "Disable Layer Effects" and posts propertiesDidChangeNotification.
    void setTurnedOn(bool on);

    // ---- slots and lists; each assignment is one store (see above)
    [[nodiscard]] const std::shared_ptr<Emboss>& emboss() const { return m_emboss; }
    void setEmboss(std::shared_ptr<Emboss> emboss);
    [[nodiscard]] const std::shared_ptr<Satin>& satin() const { return m_satin; }
    void setSatin(std::shared_ptr<Satin> satin);
    [[nodiscard]] const std::shared_ptr<Glow>& innerGlow() const { return m_innerGlow; }
    void setInnerGlow(std::shared_ptr<Glow> glow);
    [[nodiscard]] const std::shared_ptr<Glow>& outerGlow() const { return m_outerGlow; }
    void setOuterGlow(std::shared_ptr<Glow> glow);
    [[nodiscard]] const std::vector<std::shared_ptr<Stroke>>& strokes() const { return m_strokes; }
    void setStrokes(std::vector<std::shared_ptr<Stroke>> strokes);
    [[nodiscard]] const std::vector<std::shared_ptr<Glow>>& innerShadows() const { return m_innerShadows; }
    void setInnerShadows(std::vector<std::shared_ptr<Glow>> shadows);
    [[nodiscard]] const std::vector<std::shared_ptr<FillOverlay>>& fillOverlays() const { return m_fillOverlays; }
    void setFillOverlays(std::vector<std::shared_ptr<FillOverlay>> overlays);
    [[nodiscard]] const std::vector<std::shared_ptr<Glow>>& dropShadows() const { return m_dropShadows; }
    void setDropShadows(std::vector<std::shared_ptr<Glow>> shadows);

    // Bottom first: drop shadows, outer glow, fill overlays, satin, inner glow, inner
    // shadows, strokes, bevel.
    [[nodiscard]] std::vector<std::shared_ptr<Effect>> allEffects() const;
    [[nodiscard]] std::size_t allEffectsCount() const { return allEffects().size(); }

    // ---- commands; an add returns null when its query is false
    [[nodiscard]] bool isLocked() const { return m_locks.contains(EditingLocks::editingLocked); }
    [[nodiscard]] bool canAddBevelEffect() const { return !isLocked() && !m_emboss; }
    [[nodiscard]] bool canAddSatinEffect() const { return !isLocked() && !m_satin; }
    [[nodiscard]] bool canAddInnerGlowEffect() const { return !isLocked() && !m_innerGlow; }
    [[nodiscard]] bool canAddOuterGlowEffect() const { return !isLocked() && !m_outerGlow; }
    [[nodiscard]] bool canAddStrokeEffect() const { return !isLocked() && m_strokes.size() < maximumListCount; }
    [[nodiscard]] bool canAddInnerShadowEffect() const {
        return !isLocked() && m_innerShadows.size() < maximumListCount;
    }
    [[nodiscard]] bool canAddDropShadowEffect() const { return !isLocked() && m_dropShadows.size() < maximumListCount; }
    [[nodiscard]] bool canAddFillOverlayEffect() const;
    std::shared_ptr<Emboss> addBevelEffect();
    std::shared_ptr<Stroke> addStrokeEffect();
    std::shared_ptr<Glow> addInnerShadowEffect();
    std::shared_ptr<Glow> addInnerGlowEffect();
    std::shared_ptr<Satin> addSatinEffect();
    // Colour while fewer than 10 colour overlays, else gradient while fewer than 10 of
    // those, else pattern.
    std::shared_ptr<FillOverlay> addFillOverlay();
    std::shared_ptr<Glow> addOuterGlowEffect();
    std::shared_ptr<Glow> addDropShadowEffect();

    [[nodiscard]] bool canDeleteEffect(const Effect& effect) const;
    [[nodiscard]] bool canDeleteAll() const;
    // Named `Delete "%@"`; an effect the stack does not hold is left alone.
    void deleteEffect(const Effect& effect);
    // Every effect, as one undo step "Delete Effects".
    void deleteAll();
    [[nodiscard]] bool canBringForward(const Effect& effect) const;
    [[nodiscard]] bool canSendBackward(const Effect& effect) const;
    // One place up or down its own list; named `Bring "%@" Forward`, `Send "%@" Backward`.
    void bringForward(const Effect& effect);
    void sendBackward(const Effect& effect);

    // ---- wiring (set by the layer)
    [[nodiscard]] EditingLocks locks() const { return m_locks; }
    // A change posts propertiesDidChangeNotification with the effects as object.
    void setLocks(EditingLocks locks);
    [[nodiscard]] std::shared_ptr<CanvasPage> page() const { return m_page.lock(); }
    // Sizes the distance maps to the page and hands it to every effect.
    void setPage(const std::shared_ptr<CanvasPage>& page);
    [[nodiscard]] std::shared_ptr<qic::ImageProvider> inputEffectShapeProvider() const {
        return m_shapeProvider.lock();
    }
    void setInputEffectShapeProvider(const std::shared_ptr<qic::ImageProvider>& provider);
    // The shape and, apart, the outline the strokes follow (a fill cut out by a mask is stroked
    // round the mask's outline, not round its own transparency), with distance maps of their
    // own where the two differ; the outline is the shape itself when set through the
    // one-provider form.
    void setInputEffectShapeProviders(const std::shared_ptr<qic::ImageProvider>& shape,
                                      const std::shared_ptr<qic::ImageProvider>& outline);
    // Whether the strokes follow an outline apart from the shape.
    [[nodiscard]] bool strokesHaveTheirOwnOutline() const;
    [[nodiscard]] cg::Rect inputEffectShapeExtent() const { return m_shapeExtent; }
    void setInputEffectShapeExtent(const cg::Rect& rect);

    [[nodiscard]] const qic::DistanceMapNode& innerDistanceMap() const { return *m_innerDistanceMap; }
    [[nodiscard]] const qic::DistanceMapNode& outerDistanceMap() const { return *m_outerDistanceMap; }
    // The radii the maps must search for the precise glows and the strokes.
    void updateSearchLimitRadii();
    // The bevel's stroke settings: the first stroke's width and position (0, inside without).
    void updateEmbossStrokeSettings();

    // The patterns of the bevel, strokes and overlays, by identifier; the first met wins.
    [[nodiscard]] PatternTable usedPatterns() const;

    // The shape's extent united with every effect's, on or off; null without a shape.
    [[nodiscard]] cg::Rect outputImageExtent() const override;
    // The layer draws the effects one by one; asking the stack for one image is a fault.
    [[nodiscard]] qic::Image outputImage(const qic::RenderContext& context) const override;
    void invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) override;

    // ---- Keyed form (LayerEffectsCoding.cpp): "Bevel", "Stroke", "Inner Shadow", "Inner Glow",
    // "Satin", "Fill Overlay", "Outer Glow", "Drop Shadow", and "Is Turned On" false while
    // switched off.
    // Whether the layer has anything to store: effects, or the switch turned off.
    [[nodiscard]] bool hasStoredForm() const { return !m_isTurnedOn || allEffectsCount() > 0; }
    void encode(fnd::Encoder& encoder) const;
    [[nodiscard]] static std::shared_ptr<LayerEffects> decode(const fnd::Decoder& decoder);

    // ---- PSD blocks (LayerEffectsPSD.cpp)
    // The effects of a layer record: "lmfx", else "lfx2" (an old "lrFX" block alone holds
    // nothing that is read), the effects version 0 and one descriptor with the switch and
    // the effects by kind. Each file list is read from its last element, so its first ends
    // highest; what is read is added through the stores. The first effect that cannot be
    // read ends the reading with its error (PSDError or the fill's); the effects read
    // before it stay. `context` (patterns, page) may be null for a stack without patterns
    // or gradients.
    using PSDBlocks = std::unordered_map<qio::PSDFourCharCode, std::vector<std::uint8_t>>;
    // With `skipsUnmadeEffects` an effect whose content this model cannot make
    // (readUnsupportedContentType: a noise gradient, say) is left out instead, so that the
    // document still opens. The block is then kept as read, and written back as read while
    // the stack writes what it wrote right after the reading (copies keep it too), so that
    // opening and saving the file does not lose the effect.
    // `layerBounds` are the layer's in the file (page pixels from the page's origin), which
    // layer-aligned gradients span; null: the stack's shape.
    void readTaggedPSDData(const PSDBlocks& blocks, const PageContainerCodingContext* context,
                           bool skipsUnmadeEffects = false, const cg::Rect& layerBounds = cg::Rect::null());
    // {"lmfx": the block}, or the block kept as read; lists are written highest first, so that
    // reading them back keeps the order. Only the lowest pattern overlay has a place in the block.
    [[nodiscard]] PSDBlocks taggedPSDData() const;

private:
    struct PSDBlockAsRead {
        qio::PSDFourCharCode key;
        std::vector<std::uint8_t> bytes;
        // This stack's own block right after the reading.
        std::vector<std::uint8_t> written;
    };
    [[nodiscard]] std::vector<std::uint8_t> ownPSDBlock() const;

    struct Wiring {
        bool inner;
        bool outer;
        bool radii;
    };

    LayerEffects();
    [[nodiscard]] fnd::UndoManager* undoManager() const;
    void attach(LayerEffect& effect, Wiring wiring);
    void detach(LayerEffect& effect);
    void effectDidChange();
    void setActionName(std::string_view format, const std::string& effectName) const;
    template <typename T>
    void storeSlot(std::shared_ptr<T>& slot, std::shared_ptr<T> value, Wiring wiring,
                   void (LayerEffects::*setter)(std::shared_ptr<T>));
    template <typename T>
    void storeList(std::vector<std::shared_ptr<T>>& list, std::vector<std::shared_ptr<T>> value, Wiring wiring,
                   void (LayerEffects::*setter)(std::vector<std::shared_ptr<T>>), bool followsStrokes = false);
    [[nodiscard]] std::size_t overlayCount(FillGenerator::ContentType type) const;
    void updateDistanceMapExtents();

    bool m_isTurnedOn = true;
    EditingLocks m_locks;
    std::weak_ptr<CanvasPage> m_page;
    fnd::ObserverToken m_pageExtentObservation;
    std::weak_ptr<qic::ImageProvider> m_shapeProvider;
    std::weak_ptr<qic::ImageProvider> m_outlineProvider;
    cg::Rect m_shapeExtent = cg::Rect::null();
    std::shared_ptr<qic::DistanceMapNode> m_innerDistanceMap;
    std::shared_ptr<qic::DistanceMapNode> m_outerDistanceMap;
    // The strokes' maps where their outline is not the shape.
    std::shared_ptr<qic::DistanceMapNode> m_outlineInnerDistanceMap;
    std::shared_ptr<qic::DistanceMapNode> m_outlineOuterDistanceMap;
    void wireDistanceMaps(LayerEffect& effect, bool inner, bool outer) const;
    std::unordered_map<const LayerEffect*, fnd::ObserverToken> m_observations;

    std::shared_ptr<Emboss> m_emboss;
    std::vector<std::shared_ptr<Stroke>> m_strokes;
    std::shared_ptr<Satin> m_satin;
    std::vector<std::shared_ptr<Glow>> m_innerShadows;
    std::shared_ptr<Glow> m_innerGlow;
    std::vector<std::shared_ptr<FillOverlay>> m_fillOverlays;
    std::shared_ptr<Glow> m_outerGlow;
    std::vector<std::shared_ptr<Glow>> m_dropShadows;
    std::shared_ptr<const PSDBlockAsRead> m_psdBlockAsRead;
};

} // namespace qik
