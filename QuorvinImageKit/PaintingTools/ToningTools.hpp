// The toning brushes on FilterBrushTool and the toolbar group that holds them.
// - DodgeTool lightens and BurnTool darkens under the brush: each stroke shows the canvas
//   through a fixed tone curve of the chosen tonal range, the same for red, green and blue.
// - SpongeTool ("Color Sponge") raises or lowers saturation, through the colour-controls
//   or the vibrance filter.
// - AdjustToolGroup: dodge, burn, sponge.
// The curve and the filter are built at every mouse down, so a setting changed meanwhile
// applies from the next stroke; a stroke maps the canvas as it was when it began, so
// passing twice in one stroke maps once and a second stroke compounds. Main thread.
#pragma once

#include "QuorvinImageKit/AdjustmentFilters/CurvesData.hpp"
#include "QuorvinImageKit/AdjustmentFilters/TonalRange.hpp"
#include "QuorvinImageKit/PaintingTools/FilterBrushTool.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <optional>
#include <string_view>

namespace qik {

// Dodge and burn differ in their names and curves only.
class ToneBrushTool : public FilterBrushTool {
public:
    [[nodiscard]] TonalRange tonalRange() const { return m_tonalRange; }
    // A different range refreshes the panels after the current event.
    void setTonalRange(TonalRange range);
    // The control points of the tool's curve for a range.
    [[nodiscard]] virtual CurvesData::Points curvePoints(TonalRange range) const = 0;

    // The brush rows, then "Range".
    [[nodiscard]] std::vector<qtk::PresetSettingPtr> presetSettings() const override;
    void applyPreset(const fnd::plist::Dictionary& settings) override;

protected:
    explicit ToneBrushTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    void setUp() override;
    [[nodiscard]] std::shared_ptr<BrushStrokeToolOverlay>
    makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                           const std::shared_ptr<PaintableCanvas>& canvas) override;

private:
    TonalRange m_tonalRange = TonalRange::midtones;
};

class DodgeTool final : public ToneBrushTool {
public:
    static constexpr std::string_view toolName = "DodgeTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }
    [[nodiscard]] CurvesData::Points curvePoints(TonalRange range) const override;

private:
    friend class Tool;
    explicit DodgeTool(const std::shared_ptr<ImageKitDocumentController>& controller);
};

class BurnTool final : public ToneBrushTool {
public:
    static constexpr std::string_view toolName = "BurnTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }
    [[nodiscard]] CurvesData::Points curvePoints(TonalRange range) const override;

private:
    friend class Tool;
    explicit BurnTool(const std::shared_ptr<ImageKitDocumentController>& controller);
};

class SpongeTool final : public FilterBrushTool {
public:
    static constexpr std::string_view toolName = "SpongeTool";
    enum class SaturationType { saturate = 0, desaturate = 1 };
    enum class SaturationMethod { colorControls = 0, vibrance = 1 };
    [[nodiscard]] static std::optional<SaturationType> saturationType(std::int64_t rawValue);
    [[nodiscard]] static std::optional<SaturationMethod> saturationMethod(std::int64_t rawValue);

    [[nodiscard]] std::string_view name() const override { return toolName; }
    [[nodiscard]] SaturationType type() const { return m_type; }
    // Each refreshes the panels after the current event when the value changes.
    void setType(SaturationType type);
    [[nodiscard]] SaturationMethod method() const { return m_method; }
    void setMethod(SaturationMethod method);

    // The brush rows, then "Mode" ("Saturate" or "Desaturate"); the method is not saved.
    [[nodiscard]] std::vector<qtk::PresetSettingPtr> presetSettings() const override;
    void applyPreset(const fnd::plist::Dictionary& settings) override;

    // The filter of a stroke with the current type and method.
    [[nodiscard]] std::shared_ptr<ci::Filter> makeFilter() const;

private:
    friend class Tool;
    explicit SpongeTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    void setUp() override;
    [[nodiscard]] std::shared_ptr<BrushStrokeToolOverlay>
    makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                           const std::shared_ptr<PaintableCanvas>& canvas) override;

    SaturationType m_type = SaturationType::desaturate;
    SaturationMethod m_method = SaturationMethod::vibrance;
};

class AdjustToolGroup final : public ToolGroup {
public:
    static constexpr std::string_view groupName = "AdjustToolGroup";
    explicit AdjustToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller);
    [[nodiscard]] std::string_view name() const override { return groupName; }
};

} // namespace qik
