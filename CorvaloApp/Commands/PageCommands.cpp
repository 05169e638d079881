// The commands on the most selected item's canvas as far as the window answers them today
// (erasing, filling, stroking, defringing and the adjustments and the filters not in the
// effect filters' table). The window validates them; their menus, which run them, come with
// the Adjustments menu, so a run here does nothing. The page's own geometry and format
// commands are the Image family's (ImageCommands.cpp).
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/CommandRows_p.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

namespace corvalo {

namespace {
namespace pageRows {

using namespace rows;

bool notRunHere(CommandContext&, const WindowState&, const CommandItem&) { return false; }

Command validated(std::string_view id, const char* key, Answer answer) {
    Command row;
    row.id = id;
    row.titleKey = key;
    row.enabled = [answer = std::move(answer)](const WindowState& state, const CommandItem& item) {
        return showsPage(state) ? answer(state, item) : CommandAnswer{};
    };
    row.perform = notRunHere;
    return row;
}

// A command on the most selected item's canvas, as canvasCommandEnabled rules. The effect
// filters' rows are the filter family's.
struct CanvasCommand {
    const char* id;
    const char* title;
    bool imageCanvasOnly;
    bool dialogCommand;
    bool acceptsEmptyMask = false;
};

constexpr CanvasCommand canvasCommandRows[] = {
    {"brightnessAndContrast", "Brightness/Contrast...", false, true},
    {"threshold", "Threshold...", false, true},
    {"adjustLevels", "Levels...", false, true},
    {"adjustCurves", "Curves...", false, true},
    {"adjustExposureAndGamma", "Exposure/Gamma...", false, true},
    {"posterize", "Posterize...", false, true},
    {"adjustShadowsAndHighlights", "Shadows/Highlights...", false, true},
    {"vibrance", "Vibrance...", true, true},
    {"hueSaturation", "Hue/Saturation...", true, true},
    {"colorBalance", "Color Balance...", true, true},
    {"convertToBlackAndWhite", "Black & White...", true, true},
    {"photoFilter", "Photo Filter...", true, true},
    {"channelMixer", "Channel Mixer...", true, true},
    {"colorLookup", "Color Lookup...", true, true},
    {"applyGradientMap", "Gradient Map...", true, true},
    {"selectiveColor", "Selective Color...", true, true},
    {"autoEnhance", "Auto Enhance", true, false},
    {"desaturate", "Desaturate", true, false},
    {"equalizeChannles", "Equalize Channels", true, false},
    {"solarize", "Solarize", true, false},
    {"softenSkin", "Soften Skin", true, false},
    {"reduceRedEye", "Reduce Red Eye", true, false},
    {"fragment", "Fragment", false, false},
    {"invert", "Invert", false, false, true},
    {"equalize", "Equalize", false, false, true},
};

bool isSelectionCanvas(const WindowState& s) {
    return s.page->selectionMask() && s.editCanvas == s.page->selectionMask()->canvas();
}

std::vector<Command> makePageRows() {
    std::vector<Command> made;
    for (const auto& command : canvasCommandRows) {
        made.push_back(validated(command.id, command.title, when([&command](const WindowState& s) {
                                     return canvasCommandEnabled(
                                         s, {command.imageCanvasOnly, command.dialogCommand, command.acceptsEmptyMask});
                                 })));
    }
    made.push_back(validated("erase", "Erase", when([](const WindowState& s) {
                                 if (!s.editCanvas || isSelectionCanvas(s) || s.selectedRowCount != 1) {
                                     return false;
                                 }
                                 const auto image = s.editCanvas->pixelBufferImage(qik::CoordinateSpace::pixelBuffer);
                                 const auto locks = s.editCanvas->locks();
                                 return image && !image->extent().isEmpty() &&
                                        !locks.contains(qik::EditingLocks::editingLocked) &&
                                        !locks.contains(qik::EditingLocks::transparencyLocked);
                             })));
    const auto paintable = when([](const WindowState& s) {
        return s.onlyBaseToolGroup && s.editCanvas &&
               !s.editCanvas->locks().contains(qik::EditingLocks::editingLocked) && s.selectedRowCount == 1;
    });
    made.push_back(validated("fill", "Fill...", paintable));
    made.push_back(validated("stroke", "Stroke...", paintable));
    made.push_back(validated("defringe", "Defringe...", when([](const WindowState& s) {
                                 const auto image = std::dynamic_pointer_cast<qik::PaintableImageCanvas>(s.editCanvas);
                                 return image && !image->isEmpty();
                             })));
    made.push_back(
        pageRow("definePattern", "Define Pattern...", "", when([](const WindowState&) { return true; }),
                PlainRun([](CommandContext& context, const WindowState& s) { context.definePattern(s.page); })));
    return made;
}

} // namespace pageRows
} // namespace

bool rows::canvasCommandEnabled(const WindowState& s, const CanvasCommandRule& rule) {
    const auto& canvas = s.editCanvas;
    if (!canvas || (rule.imageCanvasOnly && !std::dynamic_pointer_cast<qik::PaintableImageCanvas>(canvas))) {
        return false;
    }
    if (!canvas->canAttachFilterPreview()) {
        return false;
    }
    if (canvas->isEmpty() && !(rule.acceptsEmptyMask && std::dynamic_pointer_cast<qik::PaintableMaskCanvas>(canvas))) {
        return false;
    }
    return s.selectedRowCount == 1 && (!rule.dialogCommand || s.onlyBaseToolGroup);
}

std::vector<Command> pageCommands() { return pageRows::makePageRows(); }

} // namespace corvalo
