/*
 * Ties each tool to the widget panel that edits it, and gives the engine's tools their icons. A
 * constant table pairs tool names with panel-making functions; installToolPanels() copies its rows
 * into the factory registry and adds a fallback for names that have no row. Later, when a panel is
 * wanted, the chosen function receives the tool and returns a controller owned by the caller.
 * Everything installed here lives in process-wide hooks and not in an object, so panels asked for
 * before that call cannot come from these factories.
 */
#include "QuorvinImageKit/UI/ToolPanels.hpp"

#include "QuorvinImageKit/PaintingTools/BrushTools.hpp"
#include "QuorvinImageKit/PaintingTools/RetouchTools.hpp"
#include "QuorvinImageKit/PaintingTools/SamplingBrushTools.hpp"
#include "QuorvinImageKit/PaintingTools/ToningTools.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LassoTools.hpp"
#include "QuorvinImageKit/SelectionTools/MagicWandTool.hpp"
#include "QuorvinImageKit/SelectionTools/MarqueeSelectionTools.hpp"
#include "QuorvinImageKit/SelectionTools/QuickSelectionTool.hpp"
#include "QuorvinImageKit/SelectionTools/SubjectSelectionTool.hpp"
#include "QuorvinImageKit/UI/Controls/ToolOptionsViewController.hpp"
#include "QuorvinImageKit/UI/Effects/LayerEffectsToolViewController.hpp"
#include "QuorvinImageKit/UI/Fills/FillCanvasPropertiesToolViewController.hpp"
#include "QuorvinImageKit/UI/Filters/FilterToolViewController.hpp"
#include "QuorvinImageKit/UI/PaintingTools/BrushToolViewController.hpp"
#include "QuorvinImageKit/UI/PaintingTools/FillToolViewControllers.hpp"
#include "QuorvinImageKit/UI/PaintingTools/RepairToolViewControllers.hpp"
#include "QuorvinImageKit/UI/PaintingTools/RetouchToolViewControllers.hpp"
#include "QuorvinImageKit/UI/PaintingTools/SamplingToolViewControllers.hpp"
#include "QuorvinImageKit/UI/SelectionTools/LassoToolViewController.hpp"
#include "QuorvinImageKit/UI/SelectionTools/QuickSelectionToolViewController.hpp"
#include "QuorvinImageKit/UI/SelectionTools/SelectionToolViewController.hpp"
#include "QuorvinImageKit/UI/SelectionTools/SubjectSelectionToolViewController.hpp"
#include "QuorvinImageKit/UI/Tools/CropToolViewController.hpp"
#include "QuorvinImageKit/UI/Tools/InfoToolViewController.hpp"
#include "QuorvinImageKit/UI/Tools/MoveToolViewController.hpp"
#include "QuorvinImageKit/UI/Tools/ToolArtwork.hpp"
#include "QuorvinImageKit/UI/Tools/ToolGroupViewController.hpp"
#include "QuorvinImageKit/UI/Tools/TransformToolViewController.hpp"

#include <array>
#include <span>

namespace qik::ui {
namespace {

// Adapts a controller whose constructor takes a concrete tool type to the one signature the table
// stores. The cast has no run-time check, so T must be the class whose toolName stands in the same
// row. The panel receives a pointer that shares ownership with the caller's.
template <typename Panel, typename T>
std::unique_ptr<ToolViewController> makePanel(const std::shared_ptr<Tool>& tool) {
    return std::make_unique<Panel>(std::static_pointer_cast<T>(tool));
}

// To give a tool its own panel, add a row here and include the headers of its tool and its maker.
// The array's length is deduced, which is why each element spells out its type. Several tools may
// share a maker: five selection tools use makeSelectionToolViewController and six brushes use
// makeFilterBrushToolViewController, each call receiving the tool it is for. The rows hold string
// views, so a toolName must be constant data that lives as long as the program.
constexpr std::array panelRows{
    ToolPanelKind{InfoTool::toolName, makeInfoToolViewController},
    ToolPanelKind{LayerEffectsTool::toolName, makeLayerEffectsToolViewController},
    ToolPanelKind{CropTool::toolName, makeCropToolViewController},
    ToolPanelKind{MoveTool::toolName, makePanel<MoveToolViewController, MoveTool>},
    ToolPanelKind{TransformTool::toolName, makePanel<TransformToolViewController, TransformTool>},
    ToolPanelKind{RectangularSelectionTool::toolName, makeSelectionToolViewController},
    ToolPanelKind{EllipticalSelectionTool::toolName, makeSelectionToolViewController},
    ToolPanelKind{ColumnSelectionTool::toolName, makeSelectionToolViewController},
    ToolPanelKind{RowSelectionTool::toolName, makeSelectionToolViewController},
    ToolPanelKind{MagicWandTool::toolName, makeSelectionToolViewController},
    ToolPanelKind{SubjectSelectionTool::toolName, makeSubjectSelectionToolViewController},
    ToolPanelKind{QuickSelectionTool::toolName, makeQuickSelectionToolViewController},
    ToolPanelKind{LassoTool::toolName, makeLassoToolViewController},
    ToolPanelKind{PolygonalLassoTool::toolName, makeLassoToolViewController},
    ToolPanelKind{MagneticLassoTool::toolName, makeLassoToolViewController},
    ToolPanelKind{RegularBrushTool::toolName, makeBrushToolViewController},
    ToolPanelKind{PencilTool::toolName, makeBrushToolViewController},
    ToolPanelKind{EraserTool::toolName, makeBrushToolViewController},
    ToolPanelKind{SpotRemovalTool::toolName, makeSpotRemovalToolViewController},
    ToolPanelKind{CloneStampTool::toolName, makeCloneStampToolViewController},
    ToolPanelKind{BackgroundEraserTool::toolName, makeBackgroundEraserToolViewController},
    ToolPanelKind{ColorReplacementBrushTool::toolName, makeColorReplacementBrushToolViewController},
    ToolPanelKind{DodgeTool::toolName, makeFilterBrushToolViewController},
    ToolPanelKind{BurnTool::toolName, makeFilterBrushToolViewController},
    ToolPanelKind{SpongeTool::toolName, makeFilterBrushToolViewController},
    ToolPanelKind{BlurTool::toolName, makeFilterBrushToolViewController},
    ToolPanelKind{SharpenTool::toolName, makeFilterBrushToolViewController},
    ToolPanelKind{SmudgeTool::toolName, makeFilterBrushToolViewController},
    ToolPanelKind{FillTool::toolName, makeFillToolViewController},
    ToolPanelKind{GradientTool::toolName, makeGradientToolViewController},
    ToolPanelKind{MagicEraserTool::toolName, makeMagicEraserToolViewController},
};

// A tool without a row of its own: the panel of its declared options, plain without any.
std::unique_ptr<ToolViewController> makeDeclaredOptionsPanel(const std::shared_ptr<Tool>& tool) {
    // Decided when the panel is made, from the tool itself, so a tool that declares its first
    // setting moves from the plain panel to the options panel with no change in this file.
    if (tool->optionSettings().settingDeclarations().empty()) {
        return std::make_unique<ToolViewController>(tool);
    }
    return makeToolOptionsViewController(tool);
}

} // namespace

// The span points into the constant table, so it stays valid for the whole run and callers need
// not copy the rows.
std::span<const ToolPanelKind> toolPanelKinds() { return panelRows; }

void installToolPanels() {
    // The group is passed by reference, and the new controller is handed back as a unique_ptr that
    // converts to the factory's return type.
    ToolGroup::setPanelFactory([](ToolGroup& group) { return std::make_unique<ToolGroupViewController>(group); });
    for (const auto& row : toolPanelKinds()) {
        registerToolViewControllerFactory(row.tool, row.make);
    }
    // Serves the names without a row, so a new tool has a usable panel before anyone writes one
    // for it.
    registerDefaultToolViewControllerFactory(makeDeclaredOptionsPanel);
    // These panels and runners are set up by functions of their own, so they do not show up in
    // toolPanelKinds().
    installFilterToolPanels();
    installFillCanvasPropertiesToolPanels();
    installSelectFeatureRunner();
    installSpotRemovalRunner();
    Tool::setIconProvider([](std::string_view iconName) -> std::optional<cg::Image> {
        // This format fixes the byte order as red, green, blue, alpha on every platform, with
        // colour already multiplied by alpha. The 8 bits per channel and 32 per pixel passed below
        // depend on it, so change them together.
        const QImage drawn = toolIconImage(iconName, 2).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        // The view borrows the pixels of `drawn`, which is destroyed when the lambda returns, so
        // the finished image must hold its own copy. The size covers whole rows: 40 by 40 pixels
        // at 160 bytes a row make 6400 bytes.
        const std::span bytes(reinterpret_cast<const std::byte*>(drawn.constBits()),
                              static_cast<std::size_t>(drawn.sizeInBytes()));
        return cg::Image::make(static_cast<std::size_t>(drawn.width()), static_cast<std::size_t>(drawn.height()), 8, 32,
                               static_cast<std::size_t>(drawn.bytesPerLine()), cg::ColorSpace::sRGB(), 1,
                               cg::ImageData::copying(bytes), true, cg::RenderingIntent::defaultIntent);
    });
}

} // namespace qik::ui
