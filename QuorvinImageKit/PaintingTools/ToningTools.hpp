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
#include "QuorvinImageKit/Settings/SettingDeclaration.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace qik {

// The options the toning brushes declare. Presets hold the range and the sponge's mode by name,
// as they always have.
inline constexpr std::string_view kTonalRangeKey = "tonalRange";
inline constexpr std::array<SettingChoice, 3> kTonalRangeChoices{{
    {0, "Shadows", "Shadows"},
    {1, "Midtones", "Midtones"},
    {2, "Highlights", "Highlights"},
}};
inline constexpr std::array<SettingDeclaration, 1> kToneBrushToolSettings{{
    {.key = kTonalRangeKey,
     .type = SettingDeclaration::Type::choice,
     .maximum = 2,
     .defaultValue = 1,
     .presetKey = "Range",
     .title = "Range",
     .choices = kTonalRangeChoices},
}};
inline constexpr std::string_view kSpongeTypeKey = "saturationType";
inline constexpr std::string_view kSpongeMethodKey = "saturationMethod";
inline constexpr std::array<SettingChoice, 2> kSpongeTypeChoices{{
    {0, "Saturate", "Saturate"},
    {1, "Desaturate", "Desaturate"},
}};
inline constexpr std::array<SettingChoice, 2> kSpongeMethodChoices{{{0, "Saturation"}, {1, "Vibrance"}}};
inline constexpr std::array<SettingDeclaration, 2> kSpongeToolSettings{{
    {.key = kSpongeTypeKey,
     .type = SettingDeclaration::Type::choice,
     .maximum = 1,
     .defaultValue = 1,
     .presetKey = "Mode",
     .title = "Mode",
     .choices = kSpongeTypeChoices},
    {.key = kSpongeMethodKey,
     .type = SettingDeclaration::Type::choice,
     .maximum = 1,
     .defaultValue = 1,
     .title = "Method",
     .choices = kSpongeMethodChoices},
}};

// Dodge and burn differ in their names and curves only.
class ToneBrushTool : public FilterBrushTool {
public:
    // The declared range; a different one refreshes the panels after the current event.
    [[nodiscard]] TonalRange tonalRange() const {
        return static_cast<TonalRange>(optionSettings().value(kTonalRangeKey));
    }
    void setTonalRange(TonalRange range) { optionSettings().setValue(kTonalRangeKey, static_cast<double>(range)); }
    // The control points of the tool's curve for a range.
    [[nodiscard]] virtual CurvesData::Points curvePoints(TonalRange range) const = 0;

protected:
    explicit ToneBrushTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    void setUp() override;
    [[nodiscard]] std::shared_ptr<BrushStrokeToolOverlay>
    makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                           const std::shared_ptr<PaintableCanvas>& canvas) override;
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
    // The declared options; each refreshes the panels after the current event when the value
    // changes. Presets hold the type as "Mode" ("Saturate" or "Desaturate"), not the method.
    [[nodiscard]] SaturationType type() const {
        return static_cast<SaturationType>(optionSettings().value(kSpongeTypeKey));
    }
    void setType(SaturationType type) { optionSettings().setValue(kSpongeTypeKey, static_cast<double>(type)); }
    [[nodiscard]] SaturationMethod method() const {
        return static_cast<SaturationMethod>(optionSettings().value(kSpongeMethodKey));
    }
    void setMethod(SaturationMethod method) {
        optionSettings().setValue(kSpongeMethodKey, static_cast<double>(method));
    }

    // The filter of a stroke with the current type and method.
    [[nodiscard]] std::shared_ptr<ci::Filter> makeFilter() const;

private:
    friend class Tool;
    explicit SpongeTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    void setUp() override;
    [[nodiscard]] std::shared_ptr<BrushStrokeToolOverlay>
    makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                           const std::shared_ptr<PaintableCanvas>& canvas) override;
};

class AdjustToolGroup final : public ToolGroup {
public:
    static constexpr std::string_view groupName = "AdjustToolGroup";
    explicit AdjustToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller);
    [[nodiscard]] std::string_view name() const override { return groupName; }
};

} // namespace qik
