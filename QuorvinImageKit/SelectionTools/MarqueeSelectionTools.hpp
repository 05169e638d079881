// The marquee tools: rectangle and ellipse dragged from a start point to a corner (Shift
// makes them square, Option centres them on the start point), and the single row and column
// at the pointer, across the whole page. Each shape covers whole pixels; an ellipse may have
// a soft edge half a pixel wide along its longer axis. Main thread.
#pragma once

#include "QuorvinImageKit/SelectionTools/ShapeSelectionTool.hpp"

#include <memory>
#include <string_view>
#include <utility>

namespace qik {

class RectangleSelectionShape final : public SelectionShapeBuilder {
public:
    enum class Subtype { rectangle, ellipse };

    RectangleSelectionShape(const std::shared_ptr<ShapeSelectionTool>& tool, Subtype subtype, bool antiAlias);

    [[nodiscard]] Subtype subtype() const { return m_subtype; }
    [[nodiscard]] bool antiAlias() const { return m_antiAlias; }
    [[nodiscard]] cg::Point startPoint() const { return m_startPoint; }
    [[nodiscard]] cg::Point cornerPoint() const { return m_cornerPoint; }
    [[nodiscard]] bool isCentered() const { return m_isCentered; }
    [[nodiscard]] bool isSquare() const { return m_isSquare; }
    // Each change to another value asks the tool for a refresh.
    void setStartPoint(cg::Point point);
    void setCornerPoint(cg::Point point);
    void setCentered(bool centered);
    void setSquare(bool square);
    // The ellipse's inner and outer gradient radii before it is scaled to its bounds.
    [[nodiscard]] std::pair<double, double> ellipseRadii() const;

    [[nodiscard]] cg::Rect bounds() const override;
    [[nodiscard]] ci::Image makeShapeImage() const override;
    void move(const qic::IntegralVector& offset) override;
    void flagsChanged(const ToolEvent& event) override;
    [[nodiscard]] Cursor cursor(const ToolEvent& event, ImageKitView& view) override;
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect) override;

private:
    // The snapped page point of the event; sets the tool's guides.
    cg::Point snappedPoint(ImageKitView& view, const ToolEvent& event);
    void refresh() const;

    std::weak_ptr<ShapeSelectionTool> m_tool;
    Subtype m_subtype;
    bool m_antiAlias;
    cg::Point m_startPoint{};
    cg::Point m_cornerPoint{};
    bool m_isCentered = false;
    bool m_isSquare = false;
};

class ColumnSelectionShapeBuilder final : public SelectionShapeBuilder {
public:
    // horizontal: a row; vertical: a column.
    enum class Subtype { horizontal, vertical };

    ColumnSelectionShapeBuilder(const std::shared_ptr<ShapeSelectionTool>& tool, Subtype subtype);

    [[nodiscard]] Subtype subtype() const { return m_subtype; }
    [[nodiscard]] cg::Point startPoint() const { return m_startPoint; }
    void setStartPoint(cg::Point point);
    // The line through the point across the tool's page; null without tool or page.
    [[nodiscard]] cg::Rect rect(cg::Point point) const;

    [[nodiscard]] cg::Rect bounds() const override { return rect(m_startPoint); }
    [[nodiscard]] ci::Image makeShapeImage() const override;
    void move(const qic::IntegralVector& offset) override;
    void flagsChanged(const ToolEvent& /*event*/) override {}
    [[nodiscard]] Cursor cursor(const ToolEvent& event, ImageKitView& view) override;
    void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) override;
    void drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect) override;

private:
    void place(ImageKitView& view, const ToolEvent& event);

    std::weak_ptr<ShapeSelectionTool> m_tool;
    Subtype m_subtype;
    cg::Point m_startPoint{};
};

class RectangularSelectionTool : public ShapeSelectionTool {
public:
    static constexpr std::string_view toolName = "RectangularSelectionTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }
    // Rectangles have hard edges: no effect on the shapes.
    [[nodiscard]] bool antiAlias() const { return m_antiAlias; }
    void setAntiAlias(bool antiAlias) { m_antiAlias = antiAlias; }

protected:
    friend class Tool;
    explicit RectangularSelectionTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    [[nodiscard]] std::unique_ptr<SelectionShapeBuilder> makeSelectionShapeBuilder() override;

private:
    bool m_antiAlias = true;
};

class EllipticalSelectionTool final : public ShapeSelectionTool {
public:
    static constexpr std::string_view toolName = "EllipticalSelectionTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }
    // Declared (kAntiAliasedSelectionToolSettings); copied into each shape as it starts.
    [[nodiscard]] bool antiAlias() const { return optionSettings().isOn(kSelectionAntiAliasKey); }
    void setAntiAlias(bool antiAlias) { optionSettings().setValue(kSelectionAntiAliasKey, antiAlias); }

private:
    friend class Tool;
    explicit EllipticalSelectionTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    [[nodiscard]] std::unique_ptr<SelectionShapeBuilder> makeSelectionShapeBuilder() override;
};

class RowSelectionTool final : public RectangularSelectionTool {
public:
    static constexpr std::string_view toolName = "RowSelectionTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }

private:
    friend class Tool;
    explicit RowSelectionTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    [[nodiscard]] std::unique_ptr<SelectionShapeBuilder> makeSelectionShapeBuilder() override;
};

class ColumnSelectionTool final : public RectangularSelectionTool {
public:
    static constexpr std::string_view toolName = "ColumnSelectionTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }

private:
    friend class Tool;
    explicit ColumnSelectionTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    [[nodiscard]] std::unique_ptr<SelectionShapeBuilder> makeSelectionShapeBuilder() override;
};

} // namespace qik
