// ContentLayer: the layer that holds one content canvas; with a PaintableImageCanvas a
// pixel layer. The canvas knows the layer as its owner, shares its page, carries the
// layer's identifier followed by "- Content" and is the layer's content provider.
// Main thread only; made with make().
#pragma once

#include "QuorvinImageKit/Coding/CodingKeys.hpp"
#include "QuorvinImageKit/Layers/ImageLayer.hpp"

namespace qik {

class ContentLayer final : public ImageLayer {
public:
    static constexpr std::string_view contentCanvasDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.ContentLayer.contentCanvasDidChange";

    [[nodiscard]] static std::shared_ptr<ContentLayer> make();
    ~ContentLayer() override;

    [[nodiscard]] std::string_view layerTypeName() const override { return kPixelLayerType; }

    [[nodiscard]] const std::shared_ptr<Canvas>& contentCanvas() const { return m_contentCanvas; }
    // Another canvas is installed with undo (no action name: the caller names the step).
    void setContentCanvas(std::shared_ptr<Canvas> canvas);

    [[nodiscard]] std::map<std::string, std::string> defaultViewSettings() const override {
        return {{std::string(targetCanvasSelectorKey), std::string(targetCanvasSelectorContent)}};
    }
    void setIdentifier(std::string identifier) override;
    [[nodiscard]] std::vector<Identifiable*> allIdentifiables() override;
    void setPage(const std::shared_ptr<LayerPage>& page) override;
    [[nodiscard]] cg::Rect contentExtent() const override { return m_contentCanvas->contentExtent(); }
    [[nodiscard]] PatternTable usedPatterns() const override;
    [[nodiscard]] bool canBeDeleted() const override;
    // "Content" gives the content canvas, "Mask" the layer mask while in use.
    [[nodiscard]] std::shared_ptr<Canvas> canvas(std::string_view role) const override;

    [[nodiscard]] bool canBeMoved() const override;
    void move(std::int64_t deltaX, std::int64_t deltaY) override;
    void rotate(double degrees, cg::Point anchorPoint) override;
    [[nodiscard]] bool canBeFlipped() const override;
    void flipHorizontally(cg::Point around) override;
    void flipVertically(cg::Point around) override;
    void changeBitDepth(int bitDepth) override;
    void convertColorSpace(const cg::ColorSpace& from, const cg::ColorSpace& to, cg::RenderingIntent intent) override;
    void resizeCanvases(cg::Size from, cg::Size to, PixelBufferTransformAffine::Quality quality) override;
    void eraseOutOfPagePixels() override;

    // ---- Keyed form and copying (ContentLayerCoding.cpp)
    // The shared keys, then the canvas under "Content" (a fill canvas tags itself with
    // "Type" "Fill"; a pixel canvas writes no tag).
    void encode(fnd::Encoder& encoder) const override;
    // A detached layer; a "Content" tag that names no canvas kind is corrupt data.
    [[nodiscard]] static std::shared_ptr<ContentLayer> decode(const fnd::Decoder& decoder);
    [[nodiscard]] std::shared_ptr<ImageLayer> copy() const override;

    // --- Merging, masks and rasterizing (ContentLayerMerging.cpp, ContentLayerMasks.cpp) ---
    // The layer directly above in the same group, both visible, this one not fully locked
    // (the upper layer's locks do not matter). The merge leaves the tree to the caller.
    [[nodiscard]] bool canMerge(const ImageLayer& other) const override;
    void mergeLayer(const ImageLayer& other) override;
    [[nodiscard]] bool canMergeLayerMask() const;
    // Applies the mask to the pixels and deletes it; does nothing for a fill layer, a
    // canvas without pixels or a fully locked layer.
    void mergeLayerMask();
    [[nodiscard]] bool canExtractLayerMask() const;
    // The pixels' alpha becomes a mask on black, and the pixels become opaque.
    void extractLayerMask();
    [[nodiscard]] bool canBeRasterized() const override;
    void rasterize() override;
    [[nodiscard]] bool canRasterizeTransform() const override;
    void rasterizeTransform() override;
    [[nodiscard]] bool canRasterizeFill() const;
    void rasterizeFill();
    [[nodiscard]] bool canRasterizeEffects() const;
    void rasterizeEffects();

protected:
    void contentExtentDidChange() override;
    // Also keeps a fill canvas's reference rectangle current.
    void updateEffectShapeExtent() override;

private:
    ContentLayer();
    void attachCanvas();

    std::shared_ptr<Canvas> m_contentCanvas;
    const void* m_observedCanvas = nullptr;
};

} // namespace qik
