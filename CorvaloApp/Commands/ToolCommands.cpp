// The Tool family: choosing a group of the window's tools, or one tool of a group by its
// name. The window maps a group's action to its group (WindowToolGroups), so the rows
// follow the groups it has. No group or tool is chosen while a modal group settles
// something.
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/CommandRows_p.hpp"

namespace corvalo {

namespace {
namespace toolRows {

using namespace rows;

bool choosable(const WindowState& s) { return showsPage(s) && s.onlyBaseToolGroup; }

struct ToolRow {
    const char* id;
    const char* title;
    const char* groupAction;
    const char* tool;
};

constexpr ToolRow toolRowTable[] = {
    {"selectInfoTool", "Info Tool", "selectInfoToolGroup", "InfoTool"},
    {"selectCropTool", "Crop Tool", "selectInfoToolGroup", "CropTool"},
    {"selectLayerEffectsToo", "Layer Effects Tool", "selectInfoToolGroup", "LayerEffectsTool"},
    {"selectBrushTool", "Regular Brush Tool", "selectBrushToolGroup", "RegularBrushTool"},
    {"selectPencilTool", "Pencil Tool", "selectBrushToolGroup", "PencilTool"},
    {"selectColorReplacementBrushTool", "Color Replacement Brush Tool", "selectBrushToolGroup",
     "ColorReplacementBrushTool"},
    {"selectEraseTool", "Eraser Tool", "selectEraseToolGroup", "EraserTool"},
    {"selectBackgroundEraserTool", "Background Eraser Tool", "selectEraseToolGroup", "BackgroundEraserTool"},
    {"selectMagicEraserTool", "Magic Eraser Tool", "selectEraseToolGroup", "MagicEraserTool"},
    {"selectFillTool", "Fill Tool", "selectFillToolGroup", "FillTool"},
    {"selectGradientTool", "Gradient Tool", "selectFillToolGroup", "GradientTool"},
    {"selectRectangularMaskTool", "Rectangular Selection Tool", "selectMaskingToolGroup", "RectangularSelectionTool"},
    {"selectEllipticalMaskTool", "Elliptical Selection Tool", "selectMaskingToolGroup", "EllipticalSelectionTool"},
    {"selectColumnMaskTool", "Column Selection Tool", "selectMaskingToolGroup", "ColumnSelectionTool"},
    {"selectRowMaskTool", "Row Selection Tool", "selectMaskingToolGroup", "RowSelectionTool"},
    {"selectLassoTool", "Lasso Tool", "selectLassoToolGroup", "LassoTool"},
    {"selectPolygonalLassoTool", "Polygonal Lasso Tool", "selectLassoToolGroup", "PolygonalLassoTool"},
    {"selectMagneticLassoTool", "Magnetic Lasso Tool", "selectLassoToolGroup", "MagneticLassoTool"},
    {"selectSubjectMaskTool", "Subject Selection Tool", "selectFillMaskingToolGroup", "SubjectSelectionTool"},
    {"selectMagicWandTool", "Magic Wand Tool", "selectFillMaskingToolGroup", "MagicWandTool"},
    {"selectQuickMaskTool", "Quick Selection Tool", "selectFillMaskingToolGroup", "QuickSelectionTool"},
    {"selectMoveTool", "Move Tool", "selectTransformToolGroup", "MoveTool"},
    {"selectTransformTool", "Transform Tool", "selectTransformToolGroup", "TransformTool"},
    {"selectDodgeTool", "Dodge Tool", "selectAdjustToolGroup", "DodgeTool"},
    {"selectBurnTool", "Burn Tool", "selectAdjustToolGroup", "BurnTool"},
    {"selectSpongeTool", "Sponge Tool", "selectAdjustToolGroup", "SpongeTool"},
    {"selectBlurTool", "Blur Tool", "selectRetouchToolGroup", "BlurTool"},
    {"selectSharpenTool", "Sharpen Tool", "selectRetouchToolGroup", "SharpenTool"},
    {"selectSmudgeTool", "Smudge Tool", "selectRetouchToolGroup", "SmudgeTool"},
    {"selectCloneStampTool", "Clone Stamp Tool", "selectRepairToolGroup", "CloneStampTool"},
    {"selectSpotRemovalTool", "Spot Removal Tool", "selectRepairToolGroup", "SpotRemovalTool"},
};

struct GroupRow {
    const char* id;
    const char* title;
};

constexpr GroupRow groupRowTable[] = {
    {"selectInfoToolGroup", "Info Tools"},     {"selectMaskingToolGroup", "Marquee Selection Tools"},
    {"selectLassoToolGroup", "Lasso Tools"},   {"selectFillMaskingToolGroup", "Fill Selection Tools"},
    {"selectBrushToolGroup", "Brush Tools"},   {"selectEraseToolGroup", "Erase Tools"},
    {"selectFillToolGroup", "Fill Tools"},     {"selectTransformToolGroup", "Transform Tools"},
    {"selectAdjustToolGroup", "Adjust Tools"}, {"selectRetouchToolGroup", "Retouch Tools"},
    {"selectRepairToolGroup", "Repair Tools"}, {"selectDistortToolGroup", "Distort Tools"},
};

Command toolRow(std::string_view id, const char* title, std::function<bool(CommandContext&)> choose) {
    Command row;
    row.id = id;
    row.titleKey = title;
    row.enabled = [](const WindowState& s, const CommandItem&) { return enabledIf(choosable(s)); };
    row.perform = [choose = std::move(choose)](CommandContext& context, const WindowState&, const CommandItem&) {
        return choose(context);
    };
    row.revalidatesToolbar = false;
    return row;
}

} // namespace toolRows
} // namespace

std::vector<Command> toolCommands() {
    using namespace toolRows;
    std::vector<Command> made;
    for (const auto& group : groupRowTable) {
        auto row = toolRow(group.id, group.title, [action = std::string_view(group.id)](CommandContext& context) {
            context.chooseToolGroup(action);
            return true;
        });
        // A group's toolbar button follows the window's toolbar buttons.
        row.toolbarEnabled = [](const WindowState& s) { return s.toolbarButtonsEnabled; };
        made.push_back(std::move(row));
    }
    for (const auto& tool : toolRowTable) {
        made.push_back(toolRow(
            tool.id, tool.title,
            [group = std::string_view(tool.groupAction), name = std::string_view(tool.tool)](CommandContext& context) {
                context.chooseTool(group, name);
                return true;
            }));
    }
    // Chooses a tool without naming it: validated like the others, run by the tool palette.
    made.push_back(toolRow("selectTool", "Select Tool", [](CommandContext&) { return false; }));
    return made;
}

} // namespace corvalo
