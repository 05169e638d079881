// The image operations: one-step changes of the most selected item's canvas, within the
// selection unless the item is the selection itself, each naming its own undo step. Skin
// softening runs long, under a cancellable progress dialog.
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/CommandRows_p.hpp"
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"

namespace corvalo {

namespace {
namespace imageOperationRows {

using namespace rows;

using Operation = void (*)(qik::PaintableCanvas& canvas, const qik::PaintableMaskCanvas* mask);
// An operation that may find nothing to change: false then.
using FindingOperation = bool (*)(qik::PaintableCanvas& canvas, const qik::PaintableMaskCanvas* mask);

struct ImageOperation {
    std::string_view id;
    std::string_view title;
    // What the operation takes, and what the menu offers it for (Equalize Channels takes a
    // mask too, but the menu offers it for colours only).
    CanvasClass canvasClass;
    bool offeredForColorOnly;
    Operation operation;
    // Inverting or equalizing an empty mask still has a meaning (its background).
    bool acceptsEmptyMask = false;
    // In place of the operation; the window says what it did not find.
    FindingOperation finding = nullptr;
    std::string_view nothingFound = {};
};

// Only colour canvases reach the operations that need one.
qik::PaintableImageCanvas& colorCanvas(qik::PaintableCanvas& canvas) {
    return static_cast<qik::PaintableImageCanvas&>(canvas);
}

constexpr ImageOperation imageOperations[] = {
    {"autoEnhance", "Auto Enhance", CanvasClass::image, true,
     [](qik::PaintableCanvas& c, const qik::PaintableMaskCanvas* m) { colorCanvas(c).autoEnhance(m); }},
    {"invert", "Invert", CanvasClass::paintable, false,
     [](qik::PaintableCanvas& c, const qik::PaintableMaskCanvas* m) { c.invert(m); }, true},
    {"desaturate", "Desaturate", CanvasClass::image, true,
     [](qik::PaintableCanvas& c, const qik::PaintableMaskCanvas* m) { colorCanvas(c).desaturate(m); }},
    // Luminosity keeps the colours' hue and saturation; normal equalizes each channel alone.
    {"equalize", "Equalize", CanvasClass::paintable, false,
     [](qik::PaintableCanvas& c, const qik::PaintableMaskCanvas* m) { c.equalize(qic::BlendMode::luminosity, m); },
     true},
    {"equalizeChannles", "Equalize Channels", CanvasClass::paintable, true,
     [](qik::PaintableCanvas& c, const qik::PaintableMaskCanvas* m) { c.equalize(qic::BlendMode::normal, m); }},
    {"solarize", "Solarize", CanvasClass::image, true,
     [](qik::PaintableCanvas& c, const qik::PaintableMaskCanvas* m) { colorCanvas(c).solarize(m); }},
    {"reduceRedEye", "Reduce Red Eye", CanvasClass::image, true, nullptr, false,
     [](qik::PaintableCanvas& c, const qik::PaintableMaskCanvas* m) { return colorCanvas(c).reduceRedEye(m); },
     "No red eyes were found, so the picture is unchanged."},
    {"fragment", "Fragment", CanvasClass::paintable, false,
     [](qik::PaintableCanvas& c, const qik::PaintableMaskCanvas* m) { c.fragment(m); }},
};

Answer operationAnswer(bool colorOnly, bool acceptsEmptyMask) {
    const CanvasCommandRule rule{
        .imageCanvasOnly = colorOnly, .dialogCommand = false, .acceptsEmptyMask = acceptsEmptyMask};
    return when([rule](const WindowState& s) { return canvasCommandEnabled(s, rule); });
}

std::vector<Command> makeImageOperationRows() {
    std::vector<Command> made;
    for (const ImageOperation& each : imageOperations) {
        made.push_back(pageRow(
            each.id, each.title, "Image operation menu item",
            operationAnswer(each.offeredForColorOnly, each.acceptsEmptyMask),
            PlainRun([&each](CommandContext& context, const WindowState&) {
                if (!each.finding) {
                    context.performCanvasOperation(each.canvasClass, each.operation);
                    return;
                }
                bool found = true;
                context.performCanvasOperation(each.canvasClass,
                                               [&](qik::PaintableCanvas& canvas, const qik::PaintableMaskCanvas* mask) {
                                                   found = each.finding(canvas, mask);
                                               });
                if (!found) {
                    context.showNotice(fnd::localizedString(std::string(each.nothingFound), "Image operation notice"));
                }
            })));
    }
    made.push_back(pageRow("softenSkin", "Soften Skin", "Image operation menu item", operationAnswer(true, false),
                           PlainRun([](CommandContext& context, const WindowState&) { context.softenSkin(); })));
    return made;
}

} // namespace imageOperationRows
} // namespace

std::vector<Command> imageOperationCommands() { return imageOperationRows::makeImageOperationRows(); }

MenuLayout imageOperationsMenuLayout() {
    return {"autoEnhance",      "invert",   "desaturate",   "equalize",
            "equalizeChannles", "solarize", "reduceRedEye", "softenSkin"};
}

} // namespace corvalo
