// The retouch brushes and the toolbar group that holds them.
// - BlurTool softens and SharpenTool sharpens under the brush: each stroke shows the canvas
//   through a disc blur or an unsharp mask whose radius follows the brush size at the mouse
//   down, so a size change applies from the next stroke and successive strokes compound.
// - SmudgeTool drags the picture along the stroke: every dab is replaced by the picture
//   behind it (the canvas at the stroke's start with what the stroke has laid so far), moved
//   forward by `strength` of the distance from the previous dab. Its brush stays white as a
//   filter brush's does; a click without a drag paints nothing.
// - RetouchToolGroup: blur, sharpen, smudge.
// Main thread.
#pragma once

#include "QuorvinImageKit/PaintingTools/FilterBrushTool.hpp"
#include "QuorvinImageKit/Settings/SettingDeclaration.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace qik {

class BlurTool final : public FilterBrushTool {
public:
    static constexpr std::string_view toolName = "BlurTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }
    // The disc blur's radius for a brush size: size / 20 within 2 … 32.
    [[nodiscard]] static double radius(double brushSize);
    [[nodiscard]] std::shared_ptr<ci::Filter> makeFilter() const;

private:
    friend class Tool;
    explicit BlurTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    void setUp() override;
    [[nodiscard]] std::shared_ptr<BrushStrokeToolOverlay>
    makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                           const std::shared_ptr<PaintableCanvas>& canvas) override;
};

class SharpenTool final : public FilterBrushTool {
public:
    static constexpr std::string_view toolName = "SharpenTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }
    // The unsharp mask's radius for a brush size: size / 40 within 2 … 8.
    [[nodiscard]] static double radius(double brushSize);
    [[nodiscard]] std::shared_ptr<ci::Filter> makeFilter() const;

private:
    friend class Tool;
    explicit SharpenTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    void setUp() override;
    [[nodiscard]] std::shared_ptr<BrushStrokeToolOverlay>
    makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                           const std::shared_ptr<PaintableCanvas>& canvas) override;
};

class SmudgeTool final : public FilterBrushTool {
public:
    static constexpr std::string_view toolName = "SmudgeTool";
    static constexpr double strengthMin = 0.01;
    static constexpr double strengthMax = 1.0;
    [[nodiscard]] std::string_view name() const override { return toolName; }

    static constexpr std::string_view strengthKey = "strength";
    // The declared option ("Strength" in presets), clamped into strengthMin … strengthMax.
    [[nodiscard]] double strength() const { return optionSettings().value(strengthKey); }
    void setStrength(double strength) { optionSettings().setValue(strengthKey, strength); }

private:
    friend class Tool;
    explicit SmudgeTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    void setUp() override;
    [[nodiscard]] std::shared_ptr<BrushStrokeToolOverlay>
    makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                           const std::shared_ptr<PaintableCanvas>& canvas) override;
    [[nodiscard]] ci::Image smudgeDab(const BrushStroke& stroke, const ci::Image& dab, cg::Point point) const;

    // The canvas on the page as the current stroke began.
    std::optional<ci::Image> m_sourceImage;
};

inline constexpr std::array<SettingDeclaration, 1> kSmudgeToolSettings{{
    {.key = SmudgeTool::strengthKey,
     .minimum = SmudgeTool::strengthMin,
     .maximum = SmudgeTool::strengthMax,
     .defaultValue = 0.25,
     .presetKey = "Strength",
     .title = "Strength"},
}};

class RetouchToolGroup final : public ToolGroup {
public:
    static constexpr std::string_view groupName = "RetouchToolGroup";
    explicit RetouchToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller);
    [[nodiscard]] std::string_view name() const override { return groupName; }
};

} // namespace qik
