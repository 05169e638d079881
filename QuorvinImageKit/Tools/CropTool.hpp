// CropTool: crops the selected page, or every page of the document, to a rectangle the user
// drags over the page: eight handles resize it, a drag inside moves it, edges and handles
// snap to the page's and the layers' guides, and its size follows a CropConstraint. The
// rectangle may reach beyond the page.
//
// The live rectangle is not kept here: it is the selected page's previewExtent (page pixels,
// y down), which the canvas shows as the area being kept; a page without one is cropped to
// itself. Nothing changes in the document until applyCrop(), which the options panel calls
// (its button, or Return typed on the canvas); Escape resets the rectangle;
// each page records its crop in its own undo manager. Leaving the tool, switching pages and
// resetting drop the uncommitted rectangle.
//
// Made with Tool::make<CropTool>(controller). Holds only its own values; page, controller
// and panels through the base's weak references. Main thread.
#pragma once

#include "QuorvinImageKit/Tools/CropConstraints.hpp"
#include "QuorvinImageKit/Tools/FourPointsRect.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"

#include <memory>
#include <optional>
#include <string_view>

namespace qik {

class CropTool final : public Tool {
public:
    static constexpr std::string_view toolName = "CropTool";
    // Half the side of the square handles, in view points; also the hit tolerance.
    static constexpr double handleRadius = 5;

    [[nodiscard]] std::string_view name() const override { return toolName; }

    [[nodiscard]] CropConstraint constraint() const { return m_constraint; }
    // A new constraint fits the crop rectangle inside itself, keeping its origin, and
    // refreshes the panels (even without a page); the same one again does nothing.
    void setConstraint(CropConstraint constraint);
    // The custom ratio's or the fixed size's sides in pixels, held within their bounds. They
    // take effect at the next constraint change or handle drag.
    [[nodiscard]] double width() const { return m_width; }
    void setWidth(double width);
    [[nodiscard]] double height() const { return m_height; }
    void setHeight(double height);
    [[nodiscard]] static constexpr double widthMin() { return 1; }
    // The largest page's sides.
    [[nodiscard]] static double widthMax();
    [[nodiscard]] static constexpr double heightMin() { return 1; }
    [[nodiscard]] static double heightMax();
    // Each setter refreshes the panels, even when the value is unchanged.
    [[nodiscard]] bool isErasingOutOfPageContent() const { return m_isErasingOutOfPageContent; }
    void setErasingOutOfPageContent(bool erasing);
    [[nodiscard]] bool cropAllPages() const { return m_cropAllPages; }
    void setCropAllPages(bool all);

    // The size the crop rectangle may have under the constraint; without a selected page the
    // proposal unchanged.
    [[nodiscard]] cg::Size constrainedSize(cg::Size proposal, CropSizing sizing) const;
    // The selected page's crop rectangle: its previewExtent, else the whole page.
    [[nodiscard]] std::optional<cg::Rect> cropRectangle() const;
    // Makes the rectangle, rounded outward to whole pixels, the selected page's crop
    // rectangle; an unchanged rectangle posts nothing.
    void setPagePreviewExtent(const cg::Rect& rect);
    // The part of the crop rectangle under a point in view coordinates.
    [[nodiscard]] FourPointsRect::Part hitTest(cg::Point pointInView, const ImageKitView& view) const;

    [[nodiscard]] bool canResetCrop() const;
    [[nodiscard]] bool canApplyCrop() const;
    // Crops the selected page, or with cropAllPages every page of its document, to the crop
    // rectangle; then the constraint is free and the rectangle the new whole page. Throws the
    // page's error, or 702 without controller or page; with several pages the ones before a
    // failure stay cropped.
    void applyCrop();
    // The constraint becomes free and the crop rectangle the whole page.
    void resetCrop();

    void selectedPageDidChange(const fnd::Notification& notification) override;
    void pageContainerDidAddPage(Page& page) override;
    void pageContainerDidRemovePage(Page& page) override;
    void pageDidChangeExtent() override;
    void pageDidChangePreviewExtent() override;
    void willDeactivate() override;
    // Return (or Enter) confirms the crop as the panel's button does; Escape resets it.
    bool keyDown(const ToolEvent& event) override;
    bool cancelOperation() override;
    [[nodiscard]] bool wantsContiniuousCursorUpdates() const override { return true; }
    [[nodiscard]] Cursor cursor(const ToolEvent& event, ImageKitView& view) override;
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) override;
    [[nodiscard]] bool drawsToolOverlay() const override { return true; }
    void drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect) override;

private:
    friend class Tool;
    explicit CropTool(const std::shared_ptr<ImageKitDocumentController>& controller);

    [[nodiscard]] std::shared_ptr<Page> controllersPage() const;
    void storeGuides(std::optional<double> horizontal, std::optional<double> vertical);
    void dragHandle(ImageKitView& view, const ToolEvent& event, cg::Point location, double dx, double dy);
    void dragInside(ImageKitView& view, const ToolEvent& event, cg::Point location, double dx, double dy);
    // Overlay rebuild at once, then the panels, in one deferred task.
    void scheduleOverlayAndPanelRefresh();

    CropConstraint m_constraint = CropConstraint::free;
    double m_width = 1;
    double m_height = 1;
    bool m_isErasingOutOfPageContent = false;
    bool m_cropAllPages = false;
    std::optional<double> m_horizontalAlignmentGuide;
    std::optional<double> m_verticalAlignmentGuide;
    std::optional<cg::Point> m_mouseDownPoint;
    std::optional<FourPointsRect::Part> m_clickedPart;
    std::optional<cg::Rect> m_mouseDownCropExtent;
};

} // namespace qik
