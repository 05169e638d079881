// The two fill tools and their toolbar group.
// - FillTool (the paint bucket): a click fills the area around the clicked pixel (contiguous)
//   or every pixel of the page (global) whose colour lies within the tolerance of the clicked
//   colour, read from the rendered page or the target canvas alone. The content comes from
//   the tool's own FillFilter (colour or pattern); the area is limited by the selection (not
//   on the selection's own canvas), faded by the opacity and blended over the canvas pixels in
//   the blend mode, then written as one undo step "Paint Bucket Fill". The generator previews,
//   so editing the content records no undo.
// - GradientTool: a press sets the start, a drag the end point; the canvas shows the gradient
//   live as its tool overlay and the view draws a guide line. Shift snaps the angle to
//   multiples of 15°. Release blends the gradient, limited by the selection and the page, over
//   the canvas as one undo step "Gradient"; a click without a drag changes nothing.
// - FillToolGroup: [FillTool, GradientTool].
//
// A target locked for content or all editing refuses both (the bucket throws code 702, the
// gradient beeps); a transparency lock alone refuses neither. Main thread.
#pragma once

#include "QuorvinImageCore/FloodFill/FloodFillProcessorKernel.hpp"
#include "QuorvinImageCore/Gradients/ColorGradient.hpp"
#include "QuorvinImageCore/PixelModel/PixelRows.hpp"
#include "QuorvinImageCore/PixelModel/UnclearedAllocator.hpp"
#include "QuorvinImageKit/Canvases/Canvas.hpp"
#include "QuorvinImageKit/Canvases/PreviewedFilters.hpp"
#include "QuorvinImageKit/EffectFilters/FillFilter.hpp"
#include "QuorvinImageKit/PaintingTools/SoftEdgePatches.hpp"
#include "QuorvinImageKit/SelectionTools/FillOptionAccessors.hpp"
#include "QuorvinImageKit/SelectionTools/SelectionToolSettings.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"
#include "QuorvinImageKit/Tools/ToolSettings.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qik {

// Whether the paint bucket and the gradient tool can composite with the mode: every mode but
// pass through (a group's) and replace, which have no compositing of their own. The tools keep
// their mode when given one of those, and their panels do not offer them.
[[nodiscard]] bool isFillToolBlendMode(qic::BlendMode mode);

class PaintableCanvas;
class PaintableMaskCanvas;

// The options the paint bucket and the gradient tool declare (the selection tools' keys and
// preset names; opacity and tolerance typed in percent). The blend mode, the content and the
// gradient are the tools' own code.
inline constexpr std::array kFillToolSettings{
    shownInPercent(kSelectionOpacitySetting), shownInPercent(kSelectionToleranceSetting),
    withDefaultValue(kSelectionAntiAliasSetting, 0), kSelectionContiguousSetting, kSelectionSampleAllLayersSetting};
inline constexpr std::array kGradientToolSettings{shownInPercent(kSelectionOpacitySetting)};

class FillTool final : public Tool, public FilterChangeObserver, public FillOptionAccessors<FillTool> {
public:
    static constexpr std::string_view toolName = "FillTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }
    [[nodiscard]] bool supportsPrimaryColor() const override { return true; }
    // The generator's colour; none stores opaque black.
    void setPrimaryColor(std::optional<qic::PixelRGBA32> color) override;

    [[nodiscard]] const std::string& actionName() const { return m_actionName; }
    [[nodiscard]] qic::BlendMode blendMode() const { return m_blendMode; }
    void setBlendMode(qic::BlendMode mode);
    // The declared options, clamped into 0 … 1.
    [[nodiscard]] double opacity() const { return optionSettings().value(kSelectionOpacityKey); }
    void setOpacity(double opacity) { optionSettings().setValue(kSelectionOpacityKey, opacity); }
    [[nodiscard]] const std::shared_ptr<FillFilter>& fillGenerator() const { return m_fillGenerator; }

    // The generator's page and mask canvas follow the tool's page.
    void setSelectedPage(const std::shared_ptr<Page>& page) override;
    // A pixel or mask canvas (locks aside: the panel shows them as a badge).
    [[nodiscard]] bool isTargetValid() const override;

    // "Mode" (blend mode name), then the declared rows ("Opacity", "Tolerance", "Anti Alias",
    // "Contiguous", "Sample All Layers"); the content is no preset setting.
    [[nodiscard]] std::vector<qtk::PresetSettingPtr> presetSettings() const override;
    void applyPreset(const fnd::plist::Dictionary& settings) override;
    void canvasLocksDidChange(const fnd::Notification& notification) override;

    [[nodiscard]] bool wantsContiniuousCursorUpdates() const override { return true; }
    [[nodiscard]] Cursor cursor(const ToolEvent& event, ImageKitView& view) override;
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void flagsChanged(const ToolEvent& event) override;
    // "x" complements the colour, "d" resets it to mid grey; a repeat is handled and changes
    // nothing.
    bool keyDown(const ToolEvent& event) override;

    void filterWillChange(Filter& filter) override;
    void filterDidChange(Filter& filter) override;

private:
    // Whether a click may write its fill's levels straight into the canvas's raster
    // (the pixels the image write would give, without rendering them); see writeLevels.
    [[nodiscard]] bool writesLevelsAsTheyStand(const std::shared_ptr<PaintableCanvas>& canvas, const Page& page) const;
    // The filled pixels of a click: 8-bit levels, 0 where unfilled, rows from the top over
    // `bounds` (page coordinates, the box of the filled pixels), `bytesPerRow` apart.
    using FillLevels = FillMarks<std::uint8_t>;
    // `softArea`, when the edge is anti-aliased, is the soft mask the image write would use.
    void writeLevels(PaintableCanvas& canvas, const FillLevels& levels, const std::optional<ci::Image>& softArea,
                     const ci::Image& content, const qic::IntegralPoint& seed, const cg::Rect& pageRect);
    // The anti-aliased edge as the image write of the soft mask renders it (raster coordinates).
    [[nodiscard]] SoftEdgePatches softEdgePatches(const PaintableCanvas& canvas, const FillLevels& levels,
                                                  const ci::Image& area, const ci::Image& content,
                                                  const cg::Rect& pageRect, const qic::IntegralRect& box) const;
    friend class Tool;
    explicit FillTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    void setUp() override;
    void settingDidChange() const;
    [[nodiscard]] std::shared_ptr<PaintableCanvas> editableTarget() const;

    // At least `size` bytes for a global fill's levels, kept from click to click: a fresh
    // page-sized block would be faulted in on every click.
    [[nodiscard]] std::uint8_t* matchPlane(std::size_t size);

    std::string m_actionName;
    qic::BlendMode m_blendMode = qic::BlendMode::normal;
    std::shared_ptr<FillFilter> m_fillGenerator;
    std::vector<std::uint8_t, qic::UnclearedAllocator<std::uint8_t>> m_matchPlane;
};

class GradientTool final : public Tool, public ToolOverlayProtocol {
public:
    static constexpr std::string_view toolName = "GradientTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }

    [[nodiscard]] qic::BlendMode blendMode() const { return m_blendMode; }
    void setBlendMode(qic::BlendMode mode);
    // The declared option, clamped into 0 … 1.
    [[nodiscard]] double opacity() const { return optionSettings().value(kSelectionOpacityKey); }
    void setOpacity(double opacity) { optionSettings().setValue(kSelectionOpacityKey, opacity); }
    [[nodiscard]] qic::GradientType gradientType() const { return m_gradientType; }
    // Refreshes the panels later only when the type changes.
    void setGradientType(qic::GradientType type);
    [[nodiscard]] const qic::ColorGradient& gradient() const { return m_gradient; }
    // Refreshes the panels later only when the gradient changes.
    void setGradient(const qic::ColorGradient& gradient);
    [[nodiscard]] bool dither() const { return m_dither; }
    // Refreshes the panels later on every call.
    void setDither(bool dither);

    // The drag in progress (page coordinates); all empty when idle.
    [[nodiscard]] std::optional<cg::Point> gradientStartPoint() const { return m_startPoint; }
    [[nodiscard]] std::optional<cg::Point> gradientEndPoint() const { return m_endPoint; }
    [[nodiscard]] std::shared_ptr<PaintableCanvas> gradientTarget() const { return m_target.lock(); }
    [[nodiscard]] std::shared_ptr<PaintableMaskCanvas> selectionMask() const { return m_selectionMask.lock(); }
    // The gradient of the drag, limited by the selection and the page; none outside a drag.
    [[nodiscard]] std::optional<ci::Image> gradientImage() const;

    // A pixel or mask canvas (locks aside).
    [[nodiscard]] bool isTargetValid() const override;
    // "Mode", the declared "Opacity", "Gradient Type", "Gradient", "Dither".
    [[nodiscard]] std::vector<qtk::PresetSettingPtr> presetSettings() const override;
    void applyPreset(const fnd::plist::Dictionary& settings) override;
    void canvasLocksDidChange(const fnd::Notification& notification) override;

    [[nodiscard]] Cursor cursor(const ToolEvent& event, ImageKitView& view) override;
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) override;
    // "x" reverses the gradient; "d" steps black-to-white, black-to-transparent,
    // white-to-transparent and back (any other gradient gives black-to-white).
    bool keyDown(const ToolEvent& event) override;
    // A tool switch in the middle of a drag drops it, so no overlay stays on the canvas.
    bool cancelOperation() override;

    [[nodiscard]] bool drawsToolOverlay() const override { return true; }
    void drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect) override;

    // Tool overlay: the page rectangle, page space, the gradient blended over the image.
    [[nodiscard]] cg::Rect overlayExtent() const override;
    [[nodiscard]] CoordinateSpace coordinateSpace() const override { return CoordinateSpace::page; }
    [[nodiscard]] ci::Image compositing(const ci::Image& image) const override;

private:
    friend class Tool;
    explicit GradientTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    void updateToolViewControllersLater();
    void invalidateGradientOverlay() const;
    void endDrag();

    qic::BlendMode m_blendMode = qic::BlendMode::normal;
    qic::GradientType m_gradientType = qic::GradientType::linear;
    qic::ColorGradient m_gradient;
    bool m_dither = true;
    std::weak_ptr<PaintableCanvas> m_target;
    std::weak_ptr<PaintableMaskCanvas> m_selectionMask;
    std::optional<cg::Point> m_startPoint;
    std::optional<cg::Point> m_endPoint;
};

class FillToolGroup final : public ToolGroup {
public:
    static constexpr std::string_view groupName = "FillToolGroup";
    explicit FillToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller);
    [[nodiscard]] std::string_view name() const override { return groupName; }
};

} // namespace qik
