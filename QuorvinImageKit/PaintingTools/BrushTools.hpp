// The plain painting tools on BrushTool and the two toolbar groups that hold them.
// - RegularBrushTool: the brush; a blend mode, Option samples a colour through the options
//   panel's colour well, "x" inverts and "d" resets the colour to black.
// - PencilTool: the brush with hard, aliased, pixel-aligned dabs; its own brush keeps
//   whatever softness it was given, only the stroke's copy is made hard.
// - EraserTool: erases through the stroke with an opaque black Normal brush.
// - BrushToolGroup (brush, pencil, colour replacement brush): the stylus's eraser end
//   switches to the colour replacement brush and the pen end back. EraseToolGroup (eraser,
//   background eraser, magic eraser).
// Main thread.
#pragma once

#include "QuorvinImageKit/PaintingTools/BrushTool.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <optional>
#include <string_view>

namespace qik {

// Option pressed alone: the tool's first panel samples a colour from the screen, the brush
// outline shown meanwhile (the painting tools that take the primary colour share this).
void sampleColorOnOptionAlone(Tool& tool, const ToolEvent& event);

class RegularBrushTool : public BrushTool {
public:
    static constexpr std::string_view toolName = "RegularBrushTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }
    [[nodiscard]] bool supportsPrimaryColor() const override { return true; }

    [[nodiscard]] qic::BlendMode blendMode() const { return m_blendMode; }
    virtual void setBlendMode(qic::BlendMode mode);

    [[nodiscard]] std::vector<qtk::PresetSettingPtr> presetSettings() const override;
    void applyPreset(const fnd::plist::Dictionary& settings) override;
    void flagsChanged(const ToolEvent& event) override;
    bool keyDown(const ToolEvent& event) override;

protected:
    friend class Tool;
    explicit RegularBrushTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    RegularBrushTool(const std::shared_ptr<ImageKitDocumentController>& controller, Brush initialBrush);
    [[nodiscard]] std::shared_ptr<BrushStrokeToolOverlay>
    makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                           const std::shared_ptr<PaintableCanvas>& canvas) override;

private:
    qic::BlendMode m_blendMode = qic::BlendMode::normal;
};

class PencilTool final : public RegularBrushTool {
public:
    static constexpr std::string_view toolName = "PencilTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }

private:
    friend class Tool;
    explicit PencilTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    [[nodiscard]] std::shared_ptr<BrushStrokeToolOverlay>
    makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                           const std::shared_ptr<PaintableCanvas>& canvas) override;
};

class EraserTool final : public RegularBrushTool {
public:
    static constexpr std::string_view toolName = "EraserTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }
    [[nodiscard]] bool supportsPrimaryColor() const override { return false; }
    // Only "Brush": the eraser's strokes use no blend mode.
    [[nodiscard]] std::vector<qtk::PresetSettingPtr> presetSettings() const override;
    bool keyDown(const ToolEvent& event) override;

private:
    friend class Tool;
    explicit EraserTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    [[nodiscard]] std::shared_ptr<BrushStrokeToolOverlay>
    makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                           const std::shared_ptr<PaintableCanvas>& canvas) override;
};

class BrushToolGroup final : public ToolGroup {
public:
    static constexpr std::string_view groupName = "BrushToolGroup";
    explicit BrushToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller);
    [[nodiscard]] std::string_view name() const override { return groupName; }

    [[nodiscard]] std::optional<std::size_t> selectedToolIndexBeforeSwitchingToEraserTool() const {
        return m_indexBeforeEraser;
    }
    void tabletProximity(const ToolEvent& event) override;

private:
    std::optional<std::size_t> m_indexBeforeEraser;
};

class EraseToolGroup final : public ToolGroup {
public:
    static constexpr std::string_view groupName = "EraseToolGroup";
    explicit EraseToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller);
    [[nodiscard]] std::string_view name() const override { return groupName; }
};

} // namespace qik
