#include "QuorvinImageKit/SelectionTools/SelectionToolKinds.hpp"

#include <array>

namespace qik {
namespace {

constexpr std::array selectionGroupRows{
    ToolGroupRow{"MaskingToolGroup", "selectMaskingToolGroup"},
    ToolGroupRow{"LassoToolGroup", "selectLassoToolGroup"},
    ToolGroupRow{"FillSelectToolGroup", "selectFillMaskingToolGroup"},
};

// "m" goes between the rectangle and the ellipse only. "w" still reaches the group it chose.
constexpr std::array selectionToolRows{
    ToolKind{"RectangularSelectionTool", "MaskingToolGroup", 0, 'm', "RectangularSelectionTool",
             "selectRectangularMaskTool"},
    ToolKind{"EllipticalSelectionTool", "MaskingToolGroup", 1, 'm', "EllipticalSelectionTool",
             "selectEllipticalMaskTool"},
    ToolKind{"ColumnSelectionTool", "MaskingToolGroup", 2, 0, "ColumnSelectionTool", "selectColumnMaskTool"},
    ToolKind{"RowSelectionTool", "MaskingToolGroup", 3, 0, "RowSelectionTool", "selectRowMaskTool"},
    ToolKind{"LassoTool", "LassoToolGroup", 0, 'l', "LassoTool", "selectLassoTool"},
    ToolKind{"PolygonalLassoTool", "LassoToolGroup", 1, 'l', "PolygonalLassoTool", "selectPolygonalLassoTool"},
    ToolKind{"MagneticLassoTool", "LassoToolGroup", 2, 'l', "MagneticLassoTool", "selectMagneticLassoTool"},
    ToolKind{"SubjectSelectionTool", "FillSelectToolGroup", 0, 'w', "SubjectSelectionTool", "selectSubjectMaskTool",
             nullptr, true},
    ToolKind{"MagicWandTool", "FillSelectToolGroup", 1, 'w', "MagicWandTool", "selectMagicWandTool", nullptr, true},
    ToolKind{"QuickSelectionTool", "FillSelectToolGroup", 2, 'w', "QuickSelectionTool", "selectQuickMaskTool", nullptr,
             true},
};

} // namespace

ToolFamily selectionToolFamily() { return {selectionGroupRows, selectionToolRows}; }

} // namespace qik
