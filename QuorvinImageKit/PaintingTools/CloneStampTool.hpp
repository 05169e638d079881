// CloneStampTool: paints pixels copied from another place of the page. An Option-click (or
// the first click of a fresh tool) sets the source origin; every later stroke copies from
// that origin again, moved by the distance from the origin to where the stroke starts. The
// source is the target canvas alone, the layers up to the target's, or the whole page; the
// brush (150 pixels, size without pressure) is the white mask brush of the filter brushes.
// Main thread.
#pragma once

#include "QuorvinImageKit/PaintingTools/FilterBrushTool.hpp"
#include "QuorvinImageKit/PaintingTools/RepairSampleSource.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace qik {

inline constexpr std::array<SettingDeclaration, 1> kCloneStampToolSettings{{kRepairSampleSourceSetting}};

class CloneStampTool final : public FilterBrushTool {
public:
    using SampleSource = RepairSampleSource;
    enum class ToolMode : std::uint8_t { defineSourceOrigin = 0, clone = 1 };

    static constexpr std::string_view toolName = "CloneStampTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }

    [[nodiscard]] qic::BlendMode blendMode() const { return m_blendMode; }
    void setBlendMode(qic::BlendMode mode);
    // The declared option ("Clone Source" in presets); another value redraws the overlay,
    // refreshes the panels (later) and the restorable state.
    [[nodiscard]] SampleSource sampleSource() const {
        return static_cast<SampleSource>(optionSettings().value(kRepairSampleSourceKey));
    }
    void setSampleSource(SampleSource source) {
        optionSettings().setValue(kRepairSampleSourceKey, static_cast<double>(source));
    }
    [[nodiscard]] ToolMode toolMode() const { return m_toolMode; }
    // Followed by updateToolMode(), as the panel's toggle does.
    void setToolMode(ToolMode mode);
    [[nodiscard]] const std::optional<cg::Point>& originInDocument() const { return m_originInDocument; }
    [[nodiscard]] const std::optional<cg::Point>& offset() const { return m_offset; }
    [[nodiscard]] std::optional<ci::Image> sourceImage() const { return repairSampleImage(*this, sampleSource()); }

    [[nodiscard]] bool wantsContiniuousCursorUpdates() const override { return true; }
    [[nodiscard]] Cursor cursor(const ToolEvent& event, ImageKitView& view) override;
    [[nodiscard]] std::shared_ptr<Brush> activeBrush() const override;
    [[nodiscard]] std::optional<ci::Image> brushOutlineImage(ImageKitView& view, cg::Point mouseLocation) override;
    void mouseMoved(ImageKitView& view, const ToolEvent& event) override;
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void flagsChanged(const ToolEvent& event) override;
    [[nodiscard]] bool drawsToolOverlay() const override { return true; }
    void drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect) override;

private:
    friend class Tool;
    explicit CloneStampTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    void setUp() override;
    [[nodiscard]] std::shared_ptr<BrushStrokeToolOverlay>
    makeBrushStrokeOverlay(const cg::Rect& extent, int bitDepth,
                           const std::shared_ptr<PaintableCanvas>& canvas) override;
    // Without an origin the next click must define one; the panels follow later.
    void updateToolMode();
    [[nodiscard]] bool hasEditableTarget() const;
    void refreshPanelsLater();
    // The sample source shows in the overlay.
    void optionSettingsDidChange() override;

    qic::BlendMode m_blendMode = qic::BlendMode::normal;
    ToolMode m_toolMode = ToolMode::defineSourceOrigin;
    std::optional<cg::Point> m_originInDocument;
    std::optional<cg::Point> m_offset;
};

} // namespace qik
