/*
 * Describes the three selection tool groups and their ten tools in two constant tables and builds
 * the groups from them. Each row carries its names and a factory, and each tool row also names its
 * group, its place there and its shortcut key. selectionToolFamily hands out both tables, while
 * each group's constructor passes the tool table to appendTools to fill itself.
 */
#include "QuorvinImageKit/SelectionTools/SelectionToolKinds.hpp"

#include "QuorvinImageKit/SelectionTools/Lasso/LassoTools.hpp"
#include "QuorvinImageKit/SelectionTools/MagicWandTool.hpp"
#include "QuorvinImageKit/SelectionTools/MarqueeSelectionTools.hpp"
#include "QuorvinImageKit/SelectionTools/QuickSelectionTool.hpp"
#include "QuorvinImageKit/SelectionTools/SubjectSelectionTool.hpp"

#include <array>

namespace qik {
namespace {

// The array's size follows from its rows, so a new group needs no count changed. The tool rows
// below name their group by a string literal instead of through groupName, so the compiler does
// not notice when the two drift apart.
constexpr std::array selectionGroupRows{
    ToolGroupRow{MaskingToolGroup::groupName, "selectMaskingToolGroup", "Marquee Selection Tools", false,
                 makeToolGroup<MaskingToolGroup>},
    ToolGroupRow{LassoToolGroup::groupName, "selectLassoToolGroup", "Lasso Tools", false,
                 makeToolGroup<LassoToolGroup>},
    ToolGroupRow{FillSelectToolGroup::groupName, "selectFillMaskingToolGroup", "Fill Selection Tools", false,
                 makeToolGroup<FillSelectToolGroup>},
};

// "m" goes between the rectangle and the ellipse only; "w" cycles subject, wand and quick
// selection.
constexpr std::array selectionToolRows{
    ToolKind{RectangularSelectionTool::toolName, "MaskingToolGroup", 0, 'm', "RectangularSelectionTool",
             "selectRectangularMaskTool", "Rectangular Selection Tool", makeTool<RectangularSelectionTool>},
    ToolKind{EllipticalSelectionTool::toolName, "MaskingToolGroup", 1, 'm', "EllipticalSelectionTool",
             "selectEllipticalMaskTool", "Elliptical Selection Tool", makeTool<EllipticalSelectionTool>},
    ToolKind{ColumnSelectionTool::toolName, "MaskingToolGroup", 2, 0, "ColumnSelectionTool", "selectColumnMaskTool",
             "Column Selection Tool", makeTool<ColumnSelectionTool>},
    ToolKind{RowSelectionTool::toolName, "MaskingToolGroup", 3, 0, "RowSelectionTool", "selectRowMaskTool",
             "Row Selection Tool", makeTool<RowSelectionTool>},
    ToolKind{LassoTool::toolName, "LassoToolGroup", 0, 'l', "LassoTool", "selectLassoTool", "Lasso Tool",
             makeTool<LassoTool>},
    ToolKind{PolygonalLassoTool::toolName, "LassoToolGroup", 1, 'l', "PolygonalLassoTool", "selectPolygonalLassoTool",
             "Polygonal Lasso Tool", makeTool<PolygonalLassoTool>},
    ToolKind{MagneticLassoTool::toolName, "LassoToolGroup", 2, 'l', "MagneticLassoTool", "selectMagneticLassoTool",
             "Magnetic Lasso Tool", makeTool<MagneticLassoTool>},
    ToolKind{SubjectSelectionTool::toolName, "FillSelectToolGroup", 0, 'w', "SubjectSelectionTool",
             "selectSubjectMaskTool", "Subject Selection Tool", makeTool<SubjectSelectionTool>, true},
    ToolKind{MagicWandTool::toolName, "FillSelectToolGroup", 1, 'w', "MagicWandTool", "selectMagicWandTool",
             "Magic Wand Tool", makeTool<MagicWandTool>, true},
    ToolKind{QuickSelectionTool::toolName, "FillSelectToolGroup", 2, 'w', "QuickSelectionTool", "selectQuickMaskTool",
             "Quick Selection Tool", makeTool<QuickSelectionTool>, true},
};

} // namespace

// Both tables have static storage, so views into them stay valid for the whole run of the program.
ToolFamily selectionToolFamily() { return {selectionGroupRows, selectionToolRows}; }

MaskingToolGroup::MaskingToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller)
    : ToolGroup(controller) {
    // All three constructors pass the same full table, so which rows belong here has to come from
    // the group named in each: four of the ten name this one. The ToolGroup base is already built
    // when this runs.
    appendTools(*this, selectionToolRows, controller);
}

FillSelectToolGroup::FillSelectToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller)
    : ToolGroup(controller) {
    // Three rows name this group, placed 0 to 2 and sharing one key.
    appendTools(*this, selectionToolRows, controller);
}

LassoToolGroup::LassoToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller) : ToolGroup(controller) {
    // The lasso rows also share a single key and are placed 0 to 2.
    appendTools(*this, selectionToolRows, controller);
}

} // namespace qik
