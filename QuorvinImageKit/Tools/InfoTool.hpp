// InfoTool ("Information"): never changes the document. Its options panel shows what is
// known of the selected page and the target canvas, and the tool keeps that panel current:
// a change of the page's properties refreshes the whole panel, of the canvas content only its
// canvas section, of the canvas metadata only its metadata sections.
//
// On the canvas it proposes the topmost layer under the pointer unless that layer (or a group
// holding it) is already selected, outlines the proposal in the overlay and selects it on a
// click (Command adds it to the selection). Unlike the move tool it knows no group mode and
// ignores locks and alpha channels.
//
// Made with Tool::make<InfoTool>(controller). Main thread.
#pragma once

#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"

#include <memory>
#include <optional>
#include <string_view>

namespace qik {

class ImageLayer;

// What the info tool calls on its panels besides the full refresh (updateControlsFromTool).
// A panel of the tool is a ToolPanel that also implements this.
class InfoToolPanel {
public:
    virtual ~InfoToolPanel() = default;
    virtual void updateCanvasProperties() = 0;
    virtual void updateMetadata() = 0;
};

class InfoTool final : public Tool {
public:
    static constexpr std::string_view toolName = "InfoTool";
    enum class AutoSelectMode { none, layer };
    [[nodiscard]] static std::string_view rawValue(AutoSelectMode mode);
    // Exactly "None" or "Layer"; none otherwise.
    [[nodiscard]] static std::optional<AutoSelectMode> autoSelectMode(std::string_view rawValue);

    [[nodiscard]] std::string_view name() const override { return toolName; }
    [[nodiscard]] AutoSelectMode autoSelectMode() const { return m_autoSelectMode; }
    [[nodiscard]] std::shared_ptr<ImageLayer> autoSelectProposedLayer() const { return m_proposedLayer.lock(); }

    // The proposal at a page pixel (none clears it), and selecting it, extending the
    // selection on request; says whether a layer was selected. The proposal is gone after.
    void updateProposedLayer(const qic::IntegralPoint& point);
    bool selectProposedLayer(const qic::IntegralPoint& point, bool extendingSelection);

    // Tool
    void pagePropertiesDidChange(const fnd::Notification& notification) override;
    void canvasContentDidChange(const fnd::Notification& notification) override;
    void canvasMetadataDidChange(const fnd::Notification& notification) override;
    void mouseExited(const ToolEvent& event) override;
    void mouseMoved(ImageKitView& view, const ToolEvent& event) override;
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;
    [[nodiscard]] bool drawsToolOverlay() const override { return true; }
    void drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect) override;

private:
    friend class Tool;
    explicit InfoTool(const std::shared_ptr<ImageKitDocumentController>& controller);

    void setProposedLayer(const std::shared_ptr<ImageLayer>& layer);
    template <typename Step>
    void forEachPanel(Step step) const;

    AutoSelectMode m_autoSelectMode = AutoSelectMode::layer;
    std::weak_ptr<ImageLayer> m_proposedLayer;
};

} // namespace qik
