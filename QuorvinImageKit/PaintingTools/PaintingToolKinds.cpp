/*
 * Declares the painting tools as two compile-time tables, one row for each group and one for each
 * tool, and hands both out through a single function. A row pairs its names and labels with a
 * factory instantiated for the class it stands for, so listing a tool here creates no tool object.
 * Tool rows refer to their group by a string literal while group rows take the class's groupName,
 * so the compiler does not notice when the two drift apart. The number after the group restarts at
 * 0 in each group and rises by one per row: the erase group runs 0, 1, 2, with MagicEraserTool at
 * 2.
 */
#include "QuorvinImageKit/PaintingTools/PaintingToolKinds.hpp"

#include "QuorvinImageKit/PaintingTools/BrushTools.hpp"
#include "QuorvinImageKit/PaintingTools/CloneStampTool.hpp"
#include "QuorvinImageKit/PaintingTools/FillTools.hpp"
#include "QuorvinImageKit/PaintingTools/MagicEraserTool.hpp"
#include "QuorvinImageKit/PaintingTools/RepairToolGroup.hpp"
#include "QuorvinImageKit/PaintingTools/RetouchTools.hpp"
#include "QuorvinImageKit/PaintingTools/SamplingBrushTools.hpp"
#include "QuorvinImageKit/PaintingTools/SpotRemovalTool.hpp"
#include "QuorvinImageKit/PaintingTools/ToningTools.hpp"
#include "QuorvinImageKit/PaintingTools/WarpTool.hpp"

#include <array>

namespace qik {
namespace {

// The array takes its length from the rows, so a new group needs no count changed, but each entry
// must spell out ToolGroupRow for the element type to be deduced. The fields are positional:
// swapping the selector string and the label would still compile. A new group also needs its
// class's header included above, because the row reads groupName and instantiates makeToolGroup
// for it.
constexpr std::array paintingGroupRows{
    ToolGroupRow{BrushToolGroup::groupName, "selectBrushToolGroup", "Brush Tools", true, makeToolGroup<BrushToolGroup>},
    ToolGroupRow{EraseToolGroup::groupName, "selectEraseToolGroup", "Erase Tools", false,
                 makeToolGroup<EraseToolGroup>},
    ToolGroupRow{FillToolGroup::groupName, "selectFillToolGroup", "Fill Tools", true, makeToolGroup<FillToolGroup>},
    ToolGroupRow{AdjustToolGroup::groupName, "selectAdjustToolGroup", "Adjust Tools", false,
                 makeToolGroup<AdjustToolGroup>},
    ToolGroupRow{RetouchToolGroup::groupName, "selectRetouchToolGroup", "Retouch Tools", false,
                 makeToolGroup<RetouchToolGroup>},
    ToolGroupRow{RepairToolGroup::groupName, "selectRepairToolGroup", "Repair Tools", false,
                 makeToolGroup<RepairToolGroup>},
    ToolGroupRow{DistortToolGroup::groupName, "selectDistortToolGroup", "Distort Tools", false,
                 makeToolGroup<DistortToolGroup>},
};

// The retouch brushes and the warp tool have no key; the repair brushes have one each.
constexpr std::array paintingToolRows{
    ToolKind{RegularBrushTool::toolName, "BrushToolGroup", 0, 'b', "RegularBrushTool", "selectBrushTool",
             "Regular Brush Tool", makeTool<RegularBrushTool>},
    ToolKind{PencilTool::toolName, "BrushToolGroup", 1, 'b', "PencilTool", "selectPencilTool", "Pencil Tool",
             makeTool<PencilTool>},
    ToolKind{ColorReplacementBrushTool::toolName, "BrushToolGroup", 2, 'b', "ColorReplacementBrushTool",
             "selectColorReplacementBrushTool", "Color Replacement Brush Tool", makeTool<ColorReplacementBrushTool>},
    ToolKind{EraserTool::toolName, "EraseToolGroup", 0, 'e', "EraserTool", "selectEraseTool", "Eraser Tool",
             makeTool<EraserTool>},
    ToolKind{BackgroundEraserTool::toolName, "EraseToolGroup", 1, 'e', "BackgroundEraserTool",
             "selectBackgroundEraserTool", "Background Eraser Tool", makeTool<BackgroundEraserTool>},
    ToolKind{MagicEraserTool::toolName, "EraseToolGroup", 2, 'e', "MagicEraserTool", "selectMagicEraserTool",
             "Magic Eraser Tool", makeTool<MagicEraserTool>},
    ToolKind{FillTool::toolName, "FillToolGroup", 0, 'g', "FillTool", "selectFillTool", "Fill Tool",
             makeTool<FillTool>},
    ToolKind{GradientTool::toolName, "FillToolGroup", 1, 'g', "GradientTool", "selectGradientTool", "Gradient Tool",
             makeTool<GradientTool>},
    ToolKind{DodgeTool::toolName, "AdjustToolGroup", 0, 'o', "DodgeTool", "selectDodgeTool", "Dodge Tool",
             makeTool<DodgeTool>},
    ToolKind{BurnTool::toolName, "AdjustToolGroup", 1, 'o', "BurnTool", "selectBurnTool", "Burn Tool",
             makeTool<BurnTool>},
    ToolKind{SpongeTool::toolName, "AdjustToolGroup", 2, 'o', "SpongeTool", "selectSpongeTool", "Sponge Tool",
             makeTool<SpongeTool>},
    ToolKind{BlurTool::toolName, "RetouchToolGroup", 0, 0, "BlurTool", "selectBlurTool", "Blur Tool",
             makeTool<BlurTool>},
    ToolKind{SharpenTool::toolName, "RetouchToolGroup", 1, 0, "SharpenTool", "selectSharpenTool", "Sharpen Tool",
             makeTool<SharpenTool>},
    ToolKind{SmudgeTool::toolName, "RetouchToolGroup", 2, 0, "SmudgeTool", "selectSmudgeTool", "Smudge Tool",
             makeTool<SmudgeTool>},
    ToolKind{SpotRemovalTool::toolName, "RepairToolGroup", 0, 'j', "SpotRemovalTool", "selectSpotRemovalTool",
             "Spot Removal Tool", makeTool<SpotRemovalTool>},
    ToolKind{CloneStampTool::toolName, "RepairToolGroup", 1, 's', "CloneStampTool", "selectCloneStampTool",
             "Clone Stamp Tool", makeTool<CloneStampTool>},
    ToolKind{WarpTool::toolName, "DistortToolGroup", 0, 0, "WarpTool", "selectWarpTool", "Warp Tool",
             makeTool<WarpTool>},
};

} // namespace

// The tables have internal linkage, so other files reach them through this call. Groups come first
// and tools second, matched by position. Both arrays are constant-initialised and last as long as
// the program, so a call made during another file's static initialisation already finds every row,
// and a reference to a row does not go stale.
ToolFamily paintingToolFamily() { return {paintingGroupRows, paintingToolRows}; }

} // namespace qik
