// The lasso tools: the freehand lasso (drag an outline, applied on release) and the polygonal
// lasso (click corners; a double click, a release on the first corner or the panel's confirm
// finishes it), and the magnetic lasso, a polygonal one whose segments follow image edges.
// They differ only in what each new shape copies. Delete removes the polygon's
// last corner, the spacebar moves the unfinished shape. Main thread.
#pragma once

#include "QuorvinImageKit/SelectionTools/ShapeSelectionTool.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <string_view>

namespace qik {

class LassoSelectionShape;

class LassoTool : public ShapeSelectionTool {
public:
    static constexpr std::string_view toolName = "LassoTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }

    // Declared (kAntiAliasedSelectionToolSettings); copied into each new shape and into the
    // current one.
    [[nodiscard]] bool antiAlias() const { return optionSettings().isOn(kSelectionAntiAliasKey); }
    void setAntiAlias(bool antiAlias) { optionSettings().setValue(kSelectionAntiAliasKey, antiAlias); }

    [[nodiscard]] virtual bool isPolygonalLassoTool() const { return false; }
    [[nodiscard]] virtual bool isAutoConfirmingSelection() const { return true; }
    [[nodiscard]] virtual bool isUsingIntelligentLiveWire() const { return false; }

    // The current shape, when it is a lasso's.
    [[nodiscard]] LassoSelectionShape* lassoShape() const;
    // The panel's buttons: the shape applied, or discarded; the tool is idle afterwards.
    void confirmSelection();
    void cancelSelection();

    [[nodiscard]] bool wantsContiniuousCursorUpdates() const override { return true; }
    bool keyDown(const ToolEvent& event) override;
    void mouseMoved(ImageKitView& view, const ToolEvent& event) override;
    void mouseExited(const ToolEvent& event) override;
    void mouseUp(ImageKitView& view, const ToolEvent& event, float pressure) override;

protected:
    friend class Tool;
    explicit LassoTool(const std::shared_ptr<ImageKitDocumentController>& controller);
    [[nodiscard]] std::unique_ptr<SelectionShapeBuilder> makeSelectionShapeBuilder() override;
    void optionSettingsDidChange() override;
};

class PolygonalLassoTool : public LassoTool {
public:
    static constexpr std::string_view toolName = "PolygonalLassoTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }
    [[nodiscard]] bool isPolygonalLassoTool() const override { return true; }
    [[nodiscard]] bool isAutoConfirmingSelection() const override { return false; }

protected:
    friend class Tool;
    explicit PolygonalLassoTool(const std::shared_ptr<ImageKitDocumentController>& controller);
};

// The polygonal lasso whose segments follow image edges.
class MagneticLassoTool final : public PolygonalLassoTool {
public:
    static constexpr std::string_view toolName = "MagneticLassoTool";
    [[nodiscard]] std::string_view name() const override { return toolName; }
    [[nodiscard]] bool isUsingIntelligentLiveWire() const override { return true; }

private:
    friend class Tool;
    explicit MagneticLassoTool(const std::shared_ptr<ImageKitDocumentController>& controller);
};

// The three lassos as one toolbar group: freehand, polygonal and magnetic, in that order;
// a new group has the freehand lasso selected.
class LassoToolGroup final : public ToolGroup {
public:
    static constexpr std::string_view groupName = "LassoToolGroup";
    explicit LassoToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller);
    [[nodiscard]] std::string_view name() const override { return groupName; }
};

} // namespace qik
