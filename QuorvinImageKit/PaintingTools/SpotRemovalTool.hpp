// SpotRemovalTool: the brush with which the user paints over a blemish; at the end of the
// drag the painted area is filled from its surroundings (SpotRemovalBrushStroke). It samples
// the current layer, the layers up to it or the whole page, and paints with a white brush of
// 12 pixels that ignores pressure for its size; whatever colour a preset or the library
// gives the brush is made white again, since the stroke only needs coverage. One texture
// synthesis object is kept while the page size stays the same, so that its preparation is
// shared by the drags. Main thread.
#pragma once

#include "QuorvinImageKit/PaintingTools/BrushTool.hpp"
#include "QuorvinImageKit/PaintingTools/RepairSampleSource.hpp"
#include "QuorvinImageKit/Tools/ToolSettings.hpp"

#include <memory>
#include <string_view>

namespace qik {

class TextureSynthesis;

inline constexpr std::array<SettingDeclaration, 1> kSpotRemovalToolSettings{
    {withoutPreset(kRepairSampleSourceSetting)}};

class SpotRemovalTool final : public BrushTool {
public:
    static constexpr std::string_view toolName = "SpotRemovalTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }

    // The declared option (kept out of presets); another value refreshes the panels later and
    // the window's restorable state.
    [[nodiscard]] RepairSampleSource sampleSource() const {
        return static_cast<RepairSampleSource>(optionSettings().value(kRepairSampleSourceKey));
    }
    void setSampleSource(RepairSampleSource source) {
        optionSettings().setValue(kRepairSampleSourceKey, static_cast<double>(source));
    }
    [[nodiscard]] std::optional<ci::Image> sampleImage() const { return repairSampleImage(*this, sampleSource()); }
    [[nodiscard]] const std::shared_ptr<TextureSynthesis>& textureSynthesis() const { return m_textureSynthesis; }

    void setBrushValue(Brush brush) override;
    [[nodiscard]] Cursor cursor(const ToolEvent& event, ImageKitView& view) override;
    [[nodiscard]] std::shared_ptr<Brush> activeBrush() const override;
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;

private:
    friend class Tool;
    explicit SpotRemovalTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    void setUp() override;
    [[nodiscard]] std::shared_ptr<BrushStrokeToolOverlay>
    makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                           const std::shared_ptr<PaintableCanvas>& canvas) override;
    [[nodiscard]] bool canPaint() const;

    std::shared_ptr<TextureSynthesis> m_textureSynthesis;
};

} // namespace qik
