// MagicEraserTool: a click clears the region whose colour lies within the tolerance of the
// clicked pixel (the connected area, or every such pixel of the page when not contiguous),
// read from the target layer or the page's composite. The region mask is optionally feathered
// (a Gaussian of sigma `feather` page pixels, cut to the page) and scaled by the opacity,
// limited by the selection's grey, and the layer keeps only what the mask leaves: one undo
// step "Magic Eraser". Only pixel-layer canvases with pixels can be erased; a lock for content
// or all editing refuses the click with code 702. The third tool of the erase group. Main
// thread.
#pragma once

#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageCore/PixelModel/UnclearedAllocator.hpp"
#include "QuorvinImageKit/SelectionTools/FillOptionAccessors.hpp"
#include "QuorvinImageKit/SelectionTools/SelectionToolSettings.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"
#include "QuorvinImageKit/Tools/ToolSettings.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qik {

class PaintableImageCanvas;

// The eraser's options: its opacity and feather are not kept in presets; the rest are the
// magic wand's, with a wider tolerance and the target layer alone sampled by default.
inline constexpr std::array kMagicEraserToolSettings{
    withoutPreset(kSelectionOpacitySetting),
    withoutPreset(kSelectionFeatherSetting),
    withDefaultValue(kSelectionToleranceSetting, 0.25),
    kSelectionAntiAliasSetting,
    kSelectionContiguousSetting,
    withDefaultValue(kSelectionSampleAllLayersSetting, 0),
};

class MagicEraserTool final : public Tool, public FillOptionAccessors<MagicEraserTool> {
public:
    static constexpr std::string_view toolName = "MagicEraserTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }

    [[nodiscard]] const std::string& actionName() const { return m_actionName; }
    // The declared options (kMagicEraserToolSettings), each clamped and reported.
    [[nodiscard]] double opacity() const { return optionSettings().value(kSelectionOpacityKey); }
    void setOpacity(double opacity) { optionSettings().setValue(kSelectionOpacityKey, opacity); }
    [[nodiscard]] double feather() const { return optionSettings().value(kSelectionFeatherKey); }
    void setFeather(double feather) { optionSettings().setValue(kSelectionFeatherKey, feather); }

    // A pixel-layer canvas with pixels.
    [[nodiscard]] bool isTargetValid() const override;
    void canvasLocksDidChange(const fnd::Notification& notification) override;

    [[nodiscard]] bool wantsContiniuousCursorUpdates() const override { return true; }
    [[nodiscard]] Cursor cursor(const ToolEvent& event, ImageKitView& view) override;
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;

private:
    friend class Tool;
    explicit MagicEraserTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    [[nodiscard]] std::shared_ptr<PaintableImageCanvas> editableTarget() const;
    // An erase without feather, at full opacity and outside any selection, of a layer whose own
    // 8- or 16-bit levels the sample reads as they lie: the region is found on those levels and
    // its pixels cleared in one pass over its rows, only a `graded` edge rendered through the
    // image recipe (`layer` the layer's image on the page), with the bits the rendered route
    // gives. False, with nothing done, where that cannot be had; the caller then renders.
    [[nodiscard]] bool eraseOnLevels(PaintableImageCanvas& canvas, const ci::Image& sample, const ci::Image& layer,
                                     const cg::Rect& pageRect, const qic::IntegralPoint& seed, double tolerance,
                                     bool graded);
    // At least `size` bytes for a click's marks, all 0, kept from click to click: a fresh
    // page-sized block would be faulted in on every click, and only what the last click wrote
    // is cleared, so that a small region's click costs what it fills. With `overwritten` the
    // click writes every one of the `size` bytes, and only what the last click left beyond
    // them is cleared. Until the click tells what it wrote (marksWritten), the whole plane
    // counts as written.
    [[nodiscard]] std::byte* clearedMarksPlane(std::size_t size, bool overwritten);
    // The box of rows `rows` from memory row `top`, bytes `bytes` from byte `left`, of rows
    // `rowBytes` apart: where the click's marks may be other than 0.
    void marksWritten(std::size_t rowBytes, std::size_t top, std::size_t rows, std::size_t left, std::size_t bytes);

    std::string m_actionName;
    std::vector<std::byte, qic::UnclearedAllocator<std::byte>> m_marksPlane;
    struct MarksBox {
        std::size_t rowBytes = 0, top = 0, rows = 0, left = 0, bytes = 0;
        bool all = true;
    };
    MarksBox m_marksWritten;
};

} // namespace qik
