#include "QuorvinImageKit/PaintingTools/PaintingToolKinds.hpp"

#include <array>

namespace qik {
namespace {

constexpr std::array paintingGroupRows{
    ToolGroupRow{"BrushToolGroup", "selectBrushToolGroup", true},
    ToolGroupRow{"EraseToolGroup", "selectEraseToolGroup"},
    ToolGroupRow{"FillToolGroup", "selectFillToolGroup", true},
    ToolGroupRow{"AdjustToolGroup", "selectAdjustToolGroup"},
    ToolGroupRow{"RetouchToolGroup", "selectRetouchToolGroup"},
    ToolGroupRow{"RepairToolGroup", "selectRepairToolGroup"},
    ToolGroupRow{"DistortToolGroup", "selectDistortToolGroup"},
};

// The retouch brushes have no key; the repair brushes have one each. The distort group has
// one tool that does nothing until its family is built, since a group always has a
// selected tool.
constexpr std::array paintingToolRows{
    ToolKind{"RegularBrushTool", "BrushToolGroup", 0, 'b', "RegularBrushTool", "selectBrushTool"},
    ToolKind{"PencilTool", "BrushToolGroup", 1, 'b', "PencilTool", "selectPencilTool"},
    ToolKind{"ColorReplacementBrushTool", "BrushToolGroup", 2, 'b', "ColorReplacementBrushTool",
             "selectColorReplacementBrushTool"},
    ToolKind{"EraserTool", "EraseToolGroup", 0, 'e', "EraserTool", "selectEraseTool"},
    ToolKind{"BackgroundEraserTool", "EraseToolGroup", 1, 'e', "BackgroundEraserTool", "selectBackgroundEraserTool"},
    ToolKind{"MagicEraserTool", "EraseToolGroup", 2, 'e', "MagicEraserTool", "selectMagicEraserTool"},
    ToolKind{"FillTool", "FillToolGroup", 0, 'g', "FillTool", "selectFillTool"},
    ToolKind{"GradientTool", "FillToolGroup", 1, 'g', "GradientTool", "selectGradientTool"},
    ToolKind{"DodgeTool", "AdjustToolGroup", 0, 'o', "DodgeTool", "selectDodgeTool"},
    ToolKind{"BurnTool", "AdjustToolGroup", 1, 'o', "BurnTool", "selectBurnTool"},
    ToolKind{"SpongeTool", "AdjustToolGroup", 2, 'o', "SpongeTool", "selectSpongeTool"},
    ToolKind{"BlurTool", "RetouchToolGroup", 0, 0, "BlurTool", "selectBlurTool"},
    ToolKind{"SharpenTool", "RetouchToolGroup", 1, 0, "SharpenTool", "selectSharpenTool"},
    ToolKind{"SmudgeTool", "RetouchToolGroup", 2, 0, "SmudgeTool", "selectSmudgeTool"},
    ToolKind{"CloneStampTool", "RepairToolGroup", 0, 's', "CloneStampTool", "selectCloneStampTool"},
    ToolKind{"SpotRemovalTool", "RepairToolGroup", 1, 'j', "SpotRemovalTool", "selectSpotRemovalTool"},
    ToolKind{"WarpTool", "DistortToolGroup", 0, 0, "WarpTool", ""},
};

} // namespace

ToolFamily paintingToolFamily() { return {paintingGroupRows, paintingToolRows}; }

} // namespace qik
