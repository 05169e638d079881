// GroupLayer: a layer group and the root layer of every page. It owns its children bottom
// to top (index 0 is the bottom), links each back to itself (owner, change observer,
// page), composites them with its LayerCompositor, and applies whole-layer operations to
// its own mask and then to each child. Insertions and removals are undoable on the page's
// undo manager, broadcast as image changes and reported up the change-observer chain.
//
// LayerCompositor folds the children bottom to top, each child compositing itself over
// what lies below; the group's own mask, opacity and blend mode are applied afterwards by
// the layer base. In pass-through mode the children composite onto the backdrop; in any
// other mode onto transparency. Render-context key "Border Layer" (a
// std::shared_ptr<ImageLayer>) stops the fold after that layer, also inside nested groups.
// Render-context key "Kept Backdrop" (a GroupLayer::KeptBackdrop) makes what the fold has
// drawn below one of the group's own children a cache point whose tiles outlive the recipe:
// the page passes it for the layer being edited (its clipping base), on its word that
// nothing below it changed since the tiles were named. Nested groups do not see it.
//
// Main thread only; made with make().
#pragma once

#include "Platform/ci/Image.hpp"
#include "QuorvinImageKit/Coding/CodingKeys.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace qik {

class GroupLayer final : public ImageLayer, public ImageLayerChangeObserver {
public:
    static constexpr std::string_view borderLayerKey = "Border Layer";
    static constexpr std::string_view keptBackdropKey = "Kept Backdrop";
    struct KeptBackdrop {
        // The fold's result below this child (when drawn) is the cache point.
        const ImageLayer* below = nullptr;
        std::shared_ptr<const ci::KeptTiles> tiles;
    };

    class LayerCompositor final : public qic::ImageNode, public std::enable_shared_from_this<LayerCompositor> {
    public:
        [[nodiscard]] static std::shared_ptr<LayerCompositor> make(qic::BlendMode mode,
                                                                   std::vector<std::shared_ptr<ImageLayer>> layers);
        [[nodiscard]] qic::BlendMode groupBlendMode() const { return m_groupBlendMode; }
        void setGroupBlendMode(qic::BlendMode mode) { m_groupBlendMode = mode; }
        [[nodiscard]] const std::vector<std::shared_ptr<ImageLayer>>& layers() const { return m_layers; }
        void setLayers(std::vector<std::shared_ptr<ImageLayer>> layers);
        // One more layer at `index`: the others keep their registrations, so a group filled
        // one layer at a time costs what it holds, not its square.
        void insertLayer(std::size_t index, const std::shared_ptr<ImageLayer>& layer);

        [[nodiscard]] cg::Rect outputImageExtent() const override;
        [[nodiscard]] qic::Image outputImage(const qic::RenderContext& context) const override;
        void invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) override;
        // The child whose change is being announced now (while its invalidation passes
        // through), else null.
        [[nodiscard]] const ImageLayer* announcingChild() const { return m_announcing; }

    private:
        LayerCompositor() = default;
        const ImageLayer* m_announcing = nullptr;
        qic::BlendMode m_groupBlendMode = qic::BlendMode::passThrough;
        std::vector<std::shared_ptr<ImageLayer>> m_layers;
    };

    [[nodiscard]] static std::shared_ptr<GroupLayer> make();
    ~GroupLayer() override;

    [[nodiscard]] qic::BlendMode defaultBlendMode() const override { return qic::BlendMode::passThrough; }
    [[nodiscard]] std::string_view layerTypeName() const override { return kGroupLayerType; }

    [[nodiscard]] bool isExpanded() const { return m_isExpanded; }
    void setExpanded(bool expanded) { m_isExpanded = expanded; }
    [[nodiscard]] bool isCachingDrawing() const { return m_isCachingDrawing; }
    void setCachingDrawing(bool caching) { m_isCachingDrawing = caching; }
    [[nodiscard]] const std::shared_ptr<LayerCompositor>& layerCompositor() const { return m_compositor; }

    // Tree. Insertion refuses, with ImageKitError kind 19 (701) and before changing
    // anything, the group itself, a layer of its subtree, one of its ancestors and an
    // index outside 0...count; removal refuses a missing child the same way.
    void addLayer(const std::shared_ptr<ImageLayer>& layer, std::int64_t index);
    void addLayer(const std::shared_ptr<ImageLayer>& layer) { addLayer(layer, layerCount()); }
    void removeLayer(std::int64_t index);
    void removeLayer(const ImageLayer& layer);

    [[nodiscard]] const std::vector<std::shared_ptr<ImageLayer>>& layers() const { return m_layers; }
    [[nodiscard]] std::int64_t layerCount() const { return static_cast<std::int64_t>(m_layers.size()); }
    [[nodiscard]] std::shared_ptr<ImageLayer> layer(std::int64_t index) const;
    [[nodiscard]] std::shared_ptr<ImageLayer> layerAtReverseIndex(std::int64_t reverseIndex) const;
    [[nodiscard]] std::optional<std::size_t> index(const ImageLayer& layer) const;
    [[nodiscard]] std::optional<std::size_t> reverseIndex(const ImageLayer& layer) const;
    [[nodiscard]] std::shared_ptr<ImageLayer> layerBelow(const ImageLayer& layer) const;
    [[nodiscard]] std::shared_ptr<ImageLayer> layerAbove(const ImageLayer& layer) const;
    [[nodiscard]] std::shared_ptr<ImageLayer> bottomLayer() const { return layer(0); }
    [[nodiscard]] std::shared_ptr<ImageLayer> topLayer() const { return layer(layerCount() - 1); }
    // The group itself and every descendant.
    [[nodiscard]] std::unordered_set<ImageLayer*> allLayers();
    [[nodiscard]] bool containsInSubtree(const ImageLayer& layer) const;
    [[nodiscard]] std::int64_t contentLayersCount() const;
    [[nodiscard]] std::shared_ptr<ImageLayer> layerWithIdentifier(std::string_view identifier);
    [[nodiscard]] std::map<std::string, std::string> defaultViewSettings() const override {
        return {{std::string(targetCanvasSelectorKey), std::string(targetCanvasSelectorMask)}};
    }
    [[nodiscard]] std::vector<Identifiable*> allIdentifiables() override;

    // Change observation: each report goes on unchanged to the group's own observer.
    void layerWasInserted(ImageLayer& layer) override;
    void layerWillBeRemoved(ImageLayer& layer) override;
    void layerWasRemoved(ImageLayer& layer) override;
    void layerDidAddLayerMask(ImageLayer& layer) override;
    void layerDidRemoveLayerMask(ImageLayer& layer) override;
    void layerDidEnableOrDisableLayerMask(ImageLayer& layer) override;

    // Overrides of the layer base
    void setPage(const std::shared_ptr<LayerPage>& page) override;
    [[nodiscard]] cg::Rect contentExtent() const override;
    [[nodiscard]] bool isVisible() const override;
    void setBlendMode(qic::BlendMode mode) override;
    [[nodiscard]] bool canBeDeleted() const override;
    [[nodiscard]] std::shared_ptr<ImageLayer> hitTest(const qic::IntegralPoint& point, bool includeGroups) override;
    void move(std::int64_t deltaX, std::int64_t deltaY) override;
    void rotate(double degrees, cg::Point anchorPoint) override;
    [[nodiscard]] bool canBeFlipped() const override;
    void flipHorizontally(cg::Point around) override;
    void flipVertically(cg::Point around) override;
    void changeBitDepth(int bitDepth) override;
    void convertColorSpace(const cg::ColorSpace& from, const cg::ColorSpace& to, cg::RenderingIntent intent) override;
    void resizeCanvases(cg::Size from, cg::Size to, PixelBufferTransformAffine::Quality quality) override;
    void eraseOutOfPagePixels() override;
    // The mask, then every child from the bottom (all of a layer, as the layer's own
    // rasterize), in one undo group; the first error stops it and is passed on.
    void rasterize() override;

    // ---- Keyed form and copying (GroupLayerCoding.cpp)
    // The shared keys, then "Layers" (bottom child first, only when there are children)
    // and "Is Expanded".
    void encode(fnd::Encoder& encoder) const override;
    // A detached group with its stored identifiers; a missing or malformed "Layers" gives
    // an empty group, a child that cannot be read fails the whole group.
    [[nodiscard]] static std::shared_ptr<GroupLayer> decode(const fnd::Decoder& decoder);
    // A deep copy: every object keeps the identifier of the one it was copied from.
    [[nodiscard]] std::shared_ptr<ImageLayer> copy() const override;

protected:
    void contentExtentDidChange() override;
    void updateEffectShapeExtent() override;

private:
    GroupLayer();
    void setLayers(std::vector<std::shared_ptr<ImageLayer>> layers);
    [[nodiscard]] Identifiable* insertionReference();

    bool m_isExpanded = true;
    bool m_isCachingDrawing = false;
    std::vector<std::shared_ptr<ImageLayer>> m_layers;
    std::shared_ptr<LayerCompositor> m_compositor;
};

} // namespace qik
