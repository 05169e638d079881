// MagicEraserTool: a click clears the region whose colour lies within the tolerance of the
// clicked pixel (the connected area, or every such pixel of the page when not contiguous),
// read from the target layer or the page's composite. The region mask is optionally feathered
// (a Gaussian of sigma `feather` page pixels, cut to the page) and scaled by the opacity,
// limited by the selection's grey, and the layer keeps only what the mask leaves: one undo
// step "Magic Eraser". Only pixel-layer canvases with pixels can be erased; a lock for content
// or all editing refuses the click with code 702. The third tool of the erase group. Main
// thread.
#pragma once

#include "QuorvinImageKit/SelectionTools/FillOptionAccessors.hpp"
#include "QuorvinImageKit/SelectionTools/SelectionToolSettings.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"
#include "QuorvinImageKit/Tools/ToolSettings.hpp"

#include <array>
#include <memory>
#include <string>
#include <string_view>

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

    std::string m_actionName;
};

} // namespace qik
