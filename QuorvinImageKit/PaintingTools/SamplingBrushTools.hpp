// The sampling brushes: brush tools that act only where the layer's colour lies within a
// tolerance of a background colour taken under the brush.
// - SamplingBrushTool: what the two share. At mouse down the target layer, placed on the
//   page with its transparency removed, is rendered once into a page-sized RGB sample
//   buffer; at the stroke's begin, pressure and continue callbacks the background colour is
//   taken from it under the point (once per stroke, continuously, or the custom colour) and
//   turned into a colour mask of the buffer; every dab is masked by it before the stroke
//   accumulates it. Mouse up drops the buffer and the mask.
// - BackgroundEraserTool (second of the erase group): erases through the masked dabs; a
//   sample buffer that cannot be made is thrown and nothing is erased.
// - ColorReplacementBrushTool (third of the brush group): paints the brush colour in Hue,
//   Saturation, Color or Luminosity through the masked dabs; without a sample buffer it
//   paints under the whole brush.
// Once: the colour under the stroke's first point, however far the first drag goes.
// A tolerance of 0 selects the exact colour without edge softening (the anti-aliased mask
// takes no tolerance of 0). Main thread; the callbacks hold the tool weakly.
#pragma once

#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"
#include "QuorvinImageKit/PaintingTools/BrushTools.hpp"
#include "QuorvinImageKit/Settings/SettingDeclaration.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace qik {

// The menu tags are the raw values.
enum class BackgroundColorSampling { once = 0, continuous = 1, customColor = 2 };
[[nodiscard]] std::optional<BackgroundColorSampling> backgroundColorSampling(std::int64_t rawValue);
[[nodiscard]] std::string_view string(BackgroundColorSampling sampling);
// "Once", "Continuous", "Custom Color" exactly; anything else is none.
[[nodiscard]] std::optional<BackgroundColorSampling> backgroundColorSamplingFromString(std::string_view string);

// The options both sampling brushes declare. Presets have always held the sampling mode by
// its name ("Once", "Continuous", "Custom Color"), so the choice's items name it.
inline constexpr std::string_view kBackgroundColorSamplingKey = "backgroundColorSampling";
inline constexpr std::string_view kSamplingToleranceKey = "tolerance";
inline constexpr std::string_view kSamplingTolerancePressureKey = "tolerancePressureFactor";
inline constexpr std::string_view kSamplingAntiAliasKey = "antiAlias";
inline constexpr std::array<SettingChoice, 3> kBackgroundColorSamplingChoices{{
    {0, "Once", "Once"},
    {1, "Continuous", "Continuous"},
    {2, "Custom Color", "Custom Color"},
}};
inline constexpr std::array<SettingDeclaration, 4> kSamplingBrushToolSettings{{
    {.key = kBackgroundColorSamplingKey,
     .type = SettingDeclaration::Type::choice,
     .maximum = 2,
     .defaultValue = 1,
     .presetKey = "Background Sampling",
     .title = "Sampling",
     .choices = kBackgroundColorSamplingChoices},
    {.key = kSamplingToleranceKey, .maximum = 1, .defaultValue = 0.25, .presetKey = "Tolerance", .title = "Tolerance"},
    {.key = kSamplingTolerancePressureKey,
     .maximum = 1,
     .defaultValue = 0,
     .presetKey = "Tolerance Pressure",
     .title = "Tolerance Pressure"},
    {.key = kSamplingAntiAliasKey, .type = SettingDeclaration::Type::toggle, .defaultValue = 1, .title = "Anti-alias"},
}};

class SamplingBrushTool : public RegularBrushTool {
public:
    static constexpr std::string_view sampleBufferTitle = "Flood Fill Sample Buffer";

    // The declared options (the setters clamp tolerance and its pressure factor into 0 … 1 and
    // refresh the panels after the current event when the stored value changed).
    [[nodiscard]] BackgroundColorSampling backgroundColorSampling() const {
        return static_cast<BackgroundColorSampling>(optionSettings().value(kBackgroundColorSamplingKey));
    }
    void setBackgroundColorSampling(BackgroundColorSampling sampling) {
        optionSettings().setValue(kBackgroundColorSamplingKey, static_cast<double>(sampling));
    }
    [[nodiscard]] double tolerance() const { return optionSettings().value(kSamplingToleranceKey); }
    void setTolerance(double tolerance) { optionSettings().setValue(kSamplingToleranceKey, tolerance); }
    [[nodiscard]] double tolerancePressureFactor() const {
        return optionSettings().value(kSamplingTolerancePressureKey);
    }
    void setTolerancePressureFactor(double factor) { optionSettings().setValue(kSamplingTolerancePressureKey, factor); }
    [[nodiscard]] bool antiAlias() const { return optionSettings().isOn(kSamplingAntiAliasKey); }
    void setAntiAlias(bool antiAlias) { optionSettings().setValue(kSamplingAntiAliasKey, antiAlias ? 1 : 0); }
    // A colour: the tool's own, beside the table.
    [[nodiscard]] const qic::PixelRGBA32& customBackgroundColor() const { return m_customBackgroundColor; }
    void setCustomBackgroundColor(const qic::PixelRGBA32& color);
    // T·p·F + T·(1 − F): the share F of the tolerance T that follows the pressure p.
    [[nodiscard]] double effectiveTolerance(double pressure) const;

    [[nodiscard]] const std::optional<qic::AnyPixel>& currentBackgroundColor() const {
        return m_currentBackgroundColor;
    }
    [[nodiscard]] const std::optional<qic::AnyPixelBuffer>& sampleBuffer() const { return m_sampleBuffer; }
    [[nodiscard]] const std::optional<ci::Image>& colorMask() const { return m_colorMask; }

    // The declared rows ("Background Sampling", "Tolerance", "Tolerance Pressure"), then the
    // brush rows less the ones the tool does not save.
    [[nodiscard]] std::vector<qtk::PresetSettingPtr> presetSettings() const override;

    // Beeps without a page, an unlocked pixel layer with pixels under it, or a click on the
    // page; a custom-colour mask that fails is thrown and no stroke starts.
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) override;

protected:
    explicit SamplingBrushTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    // Whether a brush row of that name stays out of the presets.
    [[nodiscard]] virtual bool leavesOutPresetRow(std::string_view rowName) const = 0;
    // Whether a sample buffer that cannot be made stops the stroke (thrown) or lets it paint
    // unmasked.
    [[nodiscard]] virtual bool needsSampleBuffer() const = 0;
    // Installs the colour-mask callbacks on the stroke of a new overlay; none passes through.
    [[nodiscard]] std::shared_ptr<BrushStrokeToolOverlay>
    withSamplingCallbacks(std::shared_ptr<BrushStrokeToolOverlay> overlay);

private:
    void updateColorMask(cg::Point point, double pressure, std::int64_t tapCount);
    [[nodiscard]] ci::Image maskDab(const ci::Image& dab) const;

    qic::PixelRGBA32 m_customBackgroundColor{0, 0, 1, 1};
    std::optional<qic::AnyPixel> m_currentBackgroundColor;
    std::optional<qic::AnyPixelBuffer> m_sampleBuffer;
    std::optional<ci::Image> m_colorMask;
    // Whether the current stroke has taken its colour yet: the stroke counts its dabs from
    // the second on, so its count alone would let the first drag sample again.
    bool m_hasSampledInStroke = false;
};

class BackgroundEraserTool final : public SamplingBrushTool {
public:
    static constexpr std::string_view toolName = "BackgroundEraserTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }
    [[nodiscard]] bool supportsPrimaryColor() const override { return false; }

private:
    friend class Tool;
    explicit BackgroundEraserTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    void setUp() override;
    [[nodiscard]] bool leavesOutPresetRow(std::string_view rowName) const override;
    [[nodiscard]] bool needsSampleBuffer() const override { return true; }
    [[nodiscard]] std::shared_ptr<BrushStrokeToolOverlay>
    makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                           const std::shared_ptr<PaintableCanvas>& canvas) override;
};

class ColorReplacementBrushTool final : public SamplingBrushTool {
public:
    static constexpr std::string_view toolName = "ColorReplacementBrushTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }
    // Hue, Saturation, Color and Luminosity only; another mode leaves the previous one.
    void setBlendMode(qic::BlendMode mode) override;

private:
    friend class Tool;
    explicit ColorReplacementBrushTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    void setUp() override;
    [[nodiscard]] bool leavesOutPresetRow(std::string_view rowName) const override;
    [[nodiscard]] bool needsSampleBuffer() const override { return false; }
    [[nodiscard]] std::shared_ptr<BrushStrokeToolOverlay>
    makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                           const std::shared_ptr<PaintableCanvas>& canvas) override;
};

} // namespace qik
