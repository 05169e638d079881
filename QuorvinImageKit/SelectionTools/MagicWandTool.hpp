// MagicWandTool: selects by colour with one click. The clicked pixel's colour is the
// reference; the region of similar colour connected to the click (contiguous) or every
// similar pixel of the page becomes the mask handed to applyShapeImage. A colour is similar
// when its largest channel difference from the reference is at most the tolerance (a
// fraction of the full range). The tool samples the composited page or only the target
// canvas. Command and spacebar clicks move, as with every selection tool. Main thread.
#pragma once

#include "QuorvinImageKit/SelectionTools/SelectionTool.hpp"

#include <string_view>

namespace qik {

class MagicWandTool final : public SelectionTool {
public:
    static constexpr std::string_view toolName = "MagicWandTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }

    // Each setter reports the change to the window's restorable state, changed or not.
    [[nodiscard]] double tolerance() const { return m_tolerance; }
    void setTolerance(double tolerance);
    [[nodiscard]] bool antiAlias() const { return m_antiAlias; }
    void setAntiAlias(bool antiAlias);
    [[nodiscard]] bool contiguous() const { return m_contiguous; }
    void setContiguous(bool contiguous);
    [[nodiscard]] bool sampleAllLayers() const { return m_sampleAllLayers; }
    void setSampleAllLayers(bool sampleAllLayers);

    // The mask a click at the page point would select (page coordinates).
    [[nodiscard]] ci::Image selectionMask(cg::Point pagePoint) const;

    [[nodiscard]] std::vector<qtk::PresetSettingPtr> presetSettings() const override;
    void applyPreset(const fnd::plist::Dictionary& settings) override;
    [[nodiscard]] Cursor cursor(const ToolEvent& event, ImageKitView& view) override;
    // A click outside the page beeps and changes nothing.
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;

private:
    friend class Tool;
    explicit MagicWandTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    void settingDidChange() const;

    double m_tolerance = 0.1;
    bool m_antiAlias = true;
    bool m_contiguous = true;
    bool m_sampleAllLayers = true;
};

} // namespace qik
