// ShapeSelectionTool: a selection tool whose selection is drawn as a shape. The tool knows no
// geometry: a builder made by the concrete tool when a shape starts holds it, draws it and
// turns it into a mask image, which goes through the base's applyShapeImage. While the
// spacebar is held during a shape, a shape mover moves the unfinished shape by whole pixels
// instead of reshaping it. Escape and deactivation discard the shape unapplied.
//
// Builders hold their tool weakly and report each visible change with scheduleShapeRefresh.
// Main thread.
#pragma once

#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageKit/SelectionTools/SelectionTool.hpp"

#include <memory>

namespace qik {

class ShapeSelectionTool;

class SelectionShapeBuilder {
public:
    virtual ~SelectionShapeBuilder() = default;
    // The shape's rectangle in page coordinates.
    [[nodiscard]] virtual cg::Rect bounds() const = 0;
    // White inside, opaque black outside, infinite extent, page coordinates.
    [[nodiscard]] virtual ci::Image makeShapeImage() const = 0;
    virtual void move(const qic::IntegralVector& offset) = 0;
    virtual void flagsChanged(const ToolEvent& event) = 0;
    [[nodiscard]] virtual Cursor cursor(const ToolEvent& event, ImageKitView& view) = 0;
    virtual void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) = 0;
    virtual void mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) = 0;
    // A builder whose shape is complete applies it (applySelectionShape) from here.
    virtual void mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) = 0;
    virtual void drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect) = 0;
};

// Moves the builder's shape while the spacebar is held.
class SelectionShapeMover {
public:
    // Ends the views' spacebar panning, so the held spacebar moves the shape.
    explicit SelectionShapeMover(const std::shared_ptr<ShapeSelectionTool>& tool);
    // Clears the tool's guides.
    ~SelectionShapeMover();
    SelectionShapeMover(const SelectionShapeMover&) = delete;
    SelectionShapeMover& operator=(const SelectionShapeMover&) = delete;

    // The first call records where the drag starts; later ones move the shape.
    void drag(ImageKitView& view, const ToolEvent& event);

private:
    std::weak_ptr<ShapeSelectionTool> m_tool;
    cg::Point m_startingPoint{};
    cg::Point m_shapeOrigin{};
    bool m_draggingDidBegin = false;
};

class ShapeSelectionTool : public SelectionTool {
public:
    [[nodiscard]] SelectionShapeBuilder* selectionShapeBuilder() const { return m_builder.get(); }
    [[nodiscard]] SelectionShapeMover* selectionShapeMover() const { return m_mover.get(); }

    // Applies the builder's shape; the tool is idle afterwards whatever happened.
    virtual void applySelectionShape();
    // Discards the shape and the mover.
    void endSelectionShape();
    // A later overlay update and refresh of the tool's panels.
    void scheduleShapeRefresh() { scheduleToolRefresh(); }

    void setSpacebarDown(bool down) override;
    void willDeactivate() override;
    void flagsChanged(const ToolEvent& event) override;
    bool cancelOperation() override;
    [[nodiscard]] Cursor cursor(const ToolEvent& event, ImageKitView& view) override;
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect) override;

protected:
    using SelectionTool::SelectionTool;
    [[nodiscard]] virtual std::unique_ptr<SelectionShapeBuilder> makeSelectionShapeBuilder() = 0;

private:
    std::unique_ptr<SelectionShapeBuilder> m_builder;
    std::unique_ptr<SelectionShapeMover> m_mover;
};

// The dashed outline every shape builder draws: black under white dashes of 6 and 6 whose
// phase is the tool's marching-ants phase, aligned to pixel centres at odd backing scales
// and to pixel boundaries at even ones.
void strokeSelectionOutline(const cg::Path& pagePath, const SelectionTool& tool, ImageKitView& view,
                            cg::BitmapContext& context);

} // namespace qik
