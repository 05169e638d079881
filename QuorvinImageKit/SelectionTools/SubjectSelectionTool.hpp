// SubjectSelectionTool: selects the subject of an area the user draws. A rectangle or a
// lasso is drawn as with the marquee and lasso tools; the page image under it (outside a
// lasso transparent) is segmented and the mask of its main subject goes through the base's
// applyShapeImage as one "Select Subject" step, run by the select-feature runner under its
// progress dialog.
//
// While active, the tool also segments the whole page in the background: 30 ms after each
// activation, page change or change of the page image, on a global queue with a
// cancellation token; every restart, the deactivation and the tool's end cancel the run
// before it, which stops at its next stage. The objects' masks are
// assigned on the main queue. The object under the pointer is highlighted, and a click
// (at most 3 points of travel) selects it instead of drawing. A page change clears the
// masks at once, so a click never applies another page's object. Main thread.
#pragma once

#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"
#include "QuorvinImageKit/SelectionTools/ShapeSelectionTool.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qik {

class SubjectSelectionTool final : public ShapeSelectionTool, public qic::ImageConsumer {
public:
    static constexpr std::string_view toolName = "SubjectSelectionTool";
    // Pointer travel (view points) up to which a press and release is a click.
    static constexpr double clickTravel = 3.0;
    enum class SelectionMode { rectangle = 0, lasso = 1 };

    ~SubjectSelectionTool() override;
    SubjectSelectionTool(const SubjectSelectionTool&) = delete;
    SubjectSelectionTool& operator=(const SubjectSelectionTool&) = delete;

    [[nodiscard]] std::string_view name() const override { return toolName; }

    [[nodiscard]] SelectionMode selectionMode() const { return m_selectionMode; }
    // Another value refreshes the panels one task later; the next drag draws it.
    void setSelectionMode(SelectionMode mode);

    // One grey mask per object of the selected page, page coordinates, largest first.
    [[nodiscard]] const std::vector<ci::Image>& autoSegmentationMasks() const { return m_masks; }
    // Resets the highlight (then finds it again under the last pointer position).
    void setAutoSegmentationMasks(std::vector<ci::Image> masks);
    // The mask under the pointer, -1 for none.
    [[nodiscard]] int highlightedSegmentationMaskIndex() const { return m_highlighted; }
    // Whether a background segmentation is queued or running; its masks are not in yet.
    [[nodiscard]] bool isAutoSegmentationRunning() const { return m_autoToken.has_value(); }
    // Restarts the background segmentation of the selected page (nothing without one).
    void startAutoSegmentation();
    void cancelAutoSegmentation();

    void setSelectedPage(const std::shared_ptr<Page>& page) override;
    void didActivate() override;
    void willDeactivate() override;
    void mouseExited(const ToolEvent& event) override;
    void mouseMoved(ImageKitView& view, const ToolEvent& event) override;
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) override;
    // The outline of the shape being drawn always shows, then the highlight.
    [[nodiscard]] bool drawsToolOverlay() const override { return true; }
    void drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect) override;
    // Throws internalInconsistency without a window, page or shape; a shape outside the page
    // beeps. The shape is ended in every case.
    void applySelectionShape() override;
    void invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) override;

protected:
    [[nodiscard]] std::unique_ptr<SelectionShapeBuilder> makeSelectionShapeBuilder() override;

private:
    friend class Tool;
    explicit SubjectSelectionTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    void setHighlightedIndex(int index);
    void updateHighlight();
    void subjectOfShape();
    // The first mask that covers the page point; none where none does.
    [[nodiscard]] std::optional<ci::Image> maskHit(cg::Point pagePoint) const;
    void observePage(const std::shared_ptr<Page>& page);
    void unobservePage();

    SelectionMode m_selectionMode = SelectionMode::rectangle;
    cg::Point m_mouseDownPointInView{};
    std::vector<ci::Image> m_masks;
    int m_highlighted = -1;
    // The last hover position, so masks that come in later still highlight what is under it.
    std::optional<cg::Point> m_hoverPagePoint;
    std::optional<qtk::CancellationToken> m_autoToken;
    std::uint64_t m_autoGeneration = 0;
    std::weak_ptr<Page> m_observedPage;
};

// The highlight of a mask, drawn in the mask's own coordinates: yellow at half opacity
// inside (thresholded at 0.5), a yellow band `radius` wide and a black band out to twice
// that outside the edge.
[[nodiscard]] ci::Image segmentationHighlightImage(const ci::Image& mask, double radius);

} // namespace qik
