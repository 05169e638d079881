// MagicEraserTool: a click clears the region whose colour lies within the tolerance of the
// clicked pixel (the connected area, or every such pixel of the page when not contiguous),
// read from the target layer or the page's composite. The region mask is optionally feathered
// (a Gaussian of sigma `feather` page pixels, cut to the page) and scaled by the opacity,
// limited by the selection's grey, and the layer keeps only what the mask leaves: one undo
// step "Magic Eraser". Only pixel-layer canvases with pixels can be erased; a lock for content
// or all editing refuses the click with code 702. The third tool of the erase group. Main
// thread.
#pragma once

#include "QuorvinImageKit/Tools/Tool.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace qik {

class PaintableImageCanvas;

class MagicEraserTool final : public Tool {
public:
    static constexpr std::string_view toolName = "MagicEraserTool";
    static constexpr double featherMin = 0;
    static constexpr double featherMax = 100;
    [[nodiscard]] std::string_view name() const override { return toolName; }

    [[nodiscard]] const std::string& actionName() const { return m_actionName; }
    // None of the settings is clamped: the panel's controls bound them.
    [[nodiscard]] double opacity() const { return m_opacity; }
    void setOpacity(double opacity);
    [[nodiscard]] double feather() const { return m_feather; }
    void setFeather(double feather);
    [[nodiscard]] double tolerance() const { return m_tolerance; }
    void setTolerance(double tolerance);
    [[nodiscard]] bool antiAlias() const { return m_antiAlias; }
    void setAntiAlias(bool antiAlias);
    [[nodiscard]] bool contiguous() const { return m_contiguous; }
    void setContiguous(bool contiguous);
    [[nodiscard]] bool sampleAllLayers() const { return m_sampleAllLayers; }
    void setSampleAllLayers(bool sampleAll);

    // A pixel-layer canvas with pixels.
    [[nodiscard]] bool isTargetValid() const override;
    // "Tolerance", "Anti Alias", "Contiguous", "Sample All Layers".
    [[nodiscard]] std::vector<qtk::PresetSettingPtr> presetSettings() const override;
    void applyPreset(const fnd::plist::Dictionary& settings) override;
    void canvasLocksDidChange(const fnd::Notification& notification) override;

    [[nodiscard]] bool wantsContiniuousCursorUpdates() const override { return true; }
    [[nodiscard]] Cursor cursor(const ToolEvent& event, ImageKitView& view) override;
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;

private:
    friend class Tool;
    explicit MagicEraserTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    void settingDidChange() const;
    [[nodiscard]] std::shared_ptr<PaintableImageCanvas> editableTarget() const;

    std::string m_actionName;
    double m_opacity = 1.0;
    double m_feather = 0;
    double m_tolerance = 0.25;
    bool m_antiAlias = true;
    bool m_contiguous = true;
    bool m_sampleAllLayers = false;
};

} // namespace qik
