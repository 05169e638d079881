// QuickSelectionTool: selects by painting. Each dab of a stroke grows a region by a colour
// flood fill from the dab's centre, compared with the mean colour under a small sampling
// dab (at most 16 px, whatever the brush size); the regions of one stroke are united. While
// the button is down the tool is the selection mask's overlay, so the page shows the
// selection as it will be; at mouse up the region goes through the base's applyShapeImage
// (page mode, opacity and feather, one "Quick Mask" undo step). A stroke that filled
// nothing changes nothing. Command and spacebar drags move, as with every selection tool.
//
// The rasters a stroke fills over (its sample rendered at 8 bits and three 8-bit planes) are
// kept from stroke to stroke, so a stroke on unchanged pixels neither renders the page nor
// clears fresh memory: the sample's source (the page, or the target canvas) is watched, and
// a change to it drops the rendered sample at the next stroke; another source, page or page
// size drops it too, and leaving the tool gives all of it back. Main thread.
#pragma once

#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"
#include "QuorvinImageKit/Brushes/Brush.hpp"
#include "QuorvinImageKit/Canvases/Canvas.hpp"
#include "QuorvinImageKit/SelectionTools/QuickSelectionRegion.hpp"
#include "QuorvinImageKit/SelectionTools/SelectionTool.hpp"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace qik {

class QuickSelectionTool final : public SelectionTool, public ToolOverlayProtocol, public qic::ImageConsumer {
public:
    static constexpr std::string_view toolName = "QuickSelectionTool";
    // Every dab's colour tolerance; nothing changes it.
    static constexpr double tolerance = 0.05;
    // The reference colour is read under a dab no larger than this.
    static constexpr double samplingDabMaxSize = 16;
    [[nodiscard]] std::string_view name() const override { return toolName; }

    [[nodiscard]] const Brush& brush() const { return m_brush; }
    // A brush that differs redraws the overlay, shows the brush sample, marks the window's
    // state and refreshes the panels one task later; an equal one does nothing.
    void setBrush(Brush brush);
    // The least distance between two dabs: max(size × size factor × tapping distance, 0.75).
    [[nodiscard]] double dabSpacing() const;

    // Declared (kQuickSelectionToolSettings), each change reported.
    [[nodiscard]] bool antiAlias() const { return optionSettings().isOn(kSelectionAntiAliasKey); }
    void setAntiAlias(bool antiAlias) { optionSettings().setValue(kSelectionAntiAliasKey, antiAlias); }
    [[nodiscard]] bool sampleAllLayers() const { return optionSettings().isOn(kSelectionSampleAllLayersKey); }
    void setSampleAllLayers(bool sampleAll) { optionSettings().setValue(kSelectionSampleAllLayersKey, sampleAll); }

    // The region of the current (or last) stroke over its sample image.
    [[nodiscard]] const std::optional<QuickSelectionRegion>& floodFillOperation() const { return m_floodFill; }
    [[nodiscard]] std::optional<cg::Point> lastTapPointInPage() const { return m_lastTap; }
    // One dab at a page point; skipped closer than dabSpacing() to the last one.
    void tap(cg::Point pagePoint);

    [[nodiscard]] std::vector<qtk::PresetSettingPtr> presetSettings() const override;
    void applyPreset(const fnd::plist::Dictionary& settings) override;
    [[nodiscard]] Cursor cursor(const ToolEvent& event, ImageKitView& view) override;
    [[nodiscard]] std::shared_ptr<Brush> activeBrush() const override;
    [[nodiscard]] std::optional<ci::Image> brushOutlineImage(ImageKitView& view, cg::Point mouseLocation) override;
    [[nodiscard]] bool hideBrushOutlineWhileDragging() const override { return false; }
    // A press without a page or on a locked mask beeps.
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) override;
    // Throws internalInconsistency without a page or controller; canvas errors pass on.
    void mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void flagsChanged(const ToolEvent& event) override;
    // Another page drops what was kept for the last one; leaving the tool gives it back.
    void setSelectedPage(const std::shared_ptr<Page>& page) override;
    void willDeactivate() override;
    // A change of the watched source marks the kept sample stale.
    void invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) override;

    [[nodiscard]] cg::Rect overlayExtent() const override;
    [[nodiscard]] CoordinateSpace coordinateSpace() const override { return CoordinateSpace::page; }
    // The selection image combined with the stroke's region by the page's mode.
    [[nodiscard]] ci::Image compositing(const ci::Image& selection) const override;

private:
    friend class Tool;
    explicit QuickSelectionTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    void settingDidChange() const;
    [[nodiscard]] bool isMoving(const ToolEvent& event) const;
    // The sample image and the provider whose changes change it.
    [[nodiscard]] std::pair<ci::Image, std::shared_ptr<qic::ImageProvider>> strokeSample(Page& page) const;
    // The kept rasters for a stroke sampling `source`, their sample dropped after a change of
    // it or when it is another source; watches `source` from now on.
    [[nodiscard]] std::shared_ptr<QuickSelectionRasters> keptRasters(const std::shared_ptr<Page>& page,
                                                                     const std::shared_ptr<qic::ImageProvider>& source);
    void releaseKeptRasters();
    // Where the mask's output changes when a fill of the overlay's stroke wrote over `written`
    // (no preview filter drawing the mask).
    [[nodiscard]] cg::Rect dabOutputArea(const PaintableMaskCanvas& canvas, const cg::Rect& written) const;

    Brush m_brush;
    std::optional<QuickSelectionRegion> m_floodFill;
    std::shared_ptr<QuickSelectionRasters> m_kept;
    // The page and the provider the kept sample was rendered from (watched while kept), and
    // whether it changed since.
    std::weak_ptr<Page> m_keptPage;
    std::weak_ptr<qic::ImageProvider> m_keptSource;
    bool m_keptSampleStale = false;
    std::optional<cg::Point> m_lastTap;
    // Whether a dab of the stroke reached the fill; a stroke of misses writes nothing.
    bool m_strokeDidFill = false;
};

} // namespace qik
