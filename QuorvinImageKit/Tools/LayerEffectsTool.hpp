// LayerEffectsTool ("Layer Effects"): edits the effects of the most selected image layer.
// It keeps which effect is selected (the one the options panel shows and a drag works on),
// keeps the panels and the overlay current while the layer, its blending, its effects or the
// page's showing of effects change, and chooses the cursor over the canvas.
//
// On the canvas (LayerEffectsToolDragging.cpp) a press and drag changes the selected effect:
// a shadow's or the satin's offset (distance and angle, or the page's global light angle for
// a shadow that uses it), a gradient fill's start or end point picked near its handle, or a
// pattern fill's origin (also a bevel's texture). Fill positions move by whole page pixels and
// snap to the page's edges and centre lines; angles snap through the snapping controller. One
// press, drag and release is one undo group of the target canvas's page.
//
// Outside a drag the tool changes nothing itself: every edit goes through the model objects,
// which register undo and notify. A click whose target is not an image layer (an alpha channel,
// nothing) changes nothing and is not an error; under the "All Editing" lock it beeps.
//
// Made with Tool::make<LayerEffectsTool>(controller). Holds the effect, the layer and the page
// weakly. Main thread.
#pragma once

#include "QuorvinImageKit/Tools/GestureUndo.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

namespace fnd {
class UndoManager;
}

namespace qik {

class CanvasPage;
class FillGenerator;
class GlowEffect;
class ImageLayer;
class LayerEffect;
class SatinEffect;

class LayerEffectsTool final : public Tool {
public:
    static constexpr std::string_view toolName = "LayerEffectsTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }

    // ---- drag records: what the current press changes
    struct PatternDrag {
        std::weak_ptr<FillGenerator> generator;
        cg::Point originalPatternOrigin;
    };
    struct GradientDrag {
        enum class Point { from, to };
        std::weak_ptr<FillGenerator> generator;
        Point draggedPoint = Point::from;
        cg::Point originalPosition;
    };
    struct ShadowDrag {
        std::weak_ptr<GlowEffect> shadow;
        // The mouse-down page point less the shadow's offset: where a zero offset would be.
        cg::Point virtualShadowOrigin;
    };
    struct SatinDrag {
        std::weak_ptr<SatinEffect> satin;
        cg::Point virtualOrigin;
    };
    using DraggingInfo = std::variant<PatternDrag, GradientDrag, ShadowDrag, SatinDrag>;

    [[nodiscard]] std::shared_ptr<LayerEffect> selectedEffect() const { return m_selectedEffect.lock(); }
    // Any effect; the next choice replaces one that is not the layer's. A new effect is
    // observed, and the overlay then the panels are refreshed later on the main queue.
    void setSelectedEffect(const std::shared_ptr<LayerEffect>& effect);
    // The selected effect stays while it is one of the layer's; else the top-most effect of
    // the layer (none without effects). Without an image layer nothing changes.
    void updateSelectedEffect();
    // The most selected item as an image layer, if it is one.
    [[nodiscard]] std::shared_ptr<ImageLayer> targetLayer() const;

    [[nodiscard]] bool isTargetValid() const override;
    void setSelectedPage(const std::shared_ptr<Page>& page) override;
    void setMostSelectedItem(const std::shared_ptr<ImageLayerOrAlphaChannel>& item) override;

    [[nodiscard]] Cursor cursor(const ToolEvent& event, ImageKitView& view) override;
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) override;
    [[nodiscard]] bool drawsToolOverlay() const override;
    void drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect) override;

    // ---- presets: the target layer's fill opacity and effects under these keys. They are
    // document content, not tool settings: presetSettings() stays empty, so window state
    // never carries them.
    static constexpr std::string_view presetFillOpacityKey = "Fill Opacity";
    static constexpr std::string_view presetEffectsKey = "Effects";
    // The rows of the save sheet (the stack self-contained, patterns and all); none without an
    // image layer.
    [[nodiscard]] std::vector<qtk::PresetSettingPtr> effectsPresetSettings() const;
    // Gives the target layer what the preset holds (either key may be missing) as one undo
    // step 'Apply Preset "name"'. Without an image layer or under the "All Editing" lock it
    // beeps and returns false. A damaged preset throws (CocoaError 259 or the decoder's
    // error) and changes nothing.
    bool applyEffectsPreset(const fnd::plist::Dictionary& settings, std::string_view presetName);

    // The current drag and the guides it met (read by tests and the overlay).
    [[nodiscard]] const std::optional<DraggingInfo>& draggingInfo() const { return m_draggingInfo; }
    [[nodiscard]] std::optional<double> horizontalAlignmentGuide() const { return m_horizontalAlignmentGuide; }
    [[nodiscard]] std::optional<double> verticalAlignmentGuide() const { return m_verticalAlignmentGuide; }

    ~LayerEffectsTool() override;

private:
    friend class Tool;
    explicit LayerEffectsTool(const std::shared_ptr<ImageKitDocumentController>& controller);

    void effectsDidChange();
    void blendingDidChange();
    void pageIsShowingEffectsDidChange();
    void refreshPanels();
    void requestOverlayUpdate();
    // The fill generator a drag or the overlay of the effect works on; null for a bevel
    // without texture and for kinds without one.
    [[nodiscard]] static std::shared_ptr<FillGenerator> draggableGenerator(const LayerEffect& effect);
    void dragFillPoint(ImageKitView& view, const ToolEvent& event, const CanvasPage& page, cg::Point original,
                       cg::Point mouseInPage, const std::function<void(cg::Point)>& apply);
    void storeGuides(std::optional<double> horizontal, std::optional<double> vertical);

    std::weak_ptr<LayerEffect> m_selectedEffect;
    const void* m_effectSender = nullptr;
    const void* m_itemSender = nullptr;
    const void* m_showingPageSender = nullptr;
    std::optional<double> m_horizontalAlignmentGuide;
    std::optional<double> m_verticalAlignmentGuide;
    std::optional<DraggingInfo> m_draggingInfo;
    // The mouse-down event (its page point is taken again through its view at each step).
    std::optional<ImageKitEvent> m_mouseDownEvent;
    // The gesture's step, kept by the page whose manager opened it: closed where it was
    // opened, even when the target canvas has gone meanwhile.
    GestureUndo m_gestureUndo;
};

} // namespace qik
