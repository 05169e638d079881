// The Layer menu's effect, merge, flatten, rasterize and settings commands chosen from the
// real window's menu bar, the canvas zoomed: what each does to the selected layers, the
// undo step it leaves, what is selected afterwards and the effect the layer effects tool
// shows. Where the menu rightly disables an item, its body still runs as a stale item or
// key would, through the window's command path, to show its own guard.
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/LayerPanel/LayerTableController.hpp"
#include "CorvaloApp/Tests/CanvasWindowTestSupport.hpp"
#include "CorvaloApp/Window/WindowToolGroups.hpp"
#include "CorvaloApp/Window/WindowValidation.hpp"
#include "Platform/foundation/Pasteboard.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Effects/LayerEffect.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Tools/LayerEffectsTool.hpp"

#include <gmock/gmock.h>

#include <QMenu>

#include <ostream>
#include <string>
#include <vector>

namespace corvalo::test {
namespace {

using ::testing::ElementsAre;

// The menus that hold the item validate as they open.
void openMenusOf(QAction& item) {
    for (QObject* owner : item.associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(owner)) {
            Q_EMIT menu->aboutToShow();
        }
    }
}

// The menu bar's item chosen as a user does: its menus validate as they open, then the item.
void chooseValidated(QAction* item, const char* name) {
    ASSERT_NE(item, nullptr) << name;
    openMenusOf(*item);
    ASSERT_TRUE(item->isEnabled()) << name;
    item->trigger();
    ui::test::settle();
}

class LayerMenuBodiesTest : public ZoomedLayerWindowTest {
public:
    void SetUp() override {
        ZoomedLayerWindowTest::SetUp();
        fnd::Pasteboard::general().clearContents();
    }
    void TearDown() override {
        fnd::Pasteboard::general().clearContents();
        ZoomedLayerWindowTest::TearDown();
    }
    void choose(const char* name) { chooseValidated(menuItem(name), name); }
    // Items by their titles: the layers of the fixture and the group.
    [[nodiscard]] std::shared_ptr<qik::ImageLayer> item(const std::string& title) const {
        if (title == "G") {
            return group;
        }
        return layers.at(title);
    }
    void selectTitles(const std::vector<std::string>& titles) {
        std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>> items;
        for (const auto& title : titles) {
            items.push_back(item(title));
        }
        select(items);
        ui::test::settle();
    }
    [[nodiscard]] std::string undoName() const {
        page->undoManager()->runLoopCycle();
        return page->undoManager()->undoActionName();
    }
};

// ---- Effects

class LayerEffectCommandsTest : public LayerMenuBodiesTest {
public:
    // L1 has its effects off with a stroke, L2 on with a drop shadow and an outer glow, L3 on
    // without effects, the group and its child C off without effects.
    void SetUp() override {
        LayerMenuBodiesTest::SetUp();
        quietly([&] {
            layers.at("L1")->effects()->setTurnedOn(false);
            layers.at("L1")->effects()->addStrokeEffect();
            layers.at("L2")->effects()->setTurnedOn(true);
            layers.at("L2")->effects()->addDropShadowEffect();
            layers.at("L2")->effects()->addOuterGlowEffect();
            layers.at("L3")->effects()->setTurnedOn(true);
            group->effects()->setTurnedOn(false);
            layers.at("C")->effects()->setTurnedOn(false);
        });
        page->undoManager()->runLoopCycle();
    }
    // Each item's switch and its effects, bottom first.
    [[nodiscard]] std::string effectsSummary() const {
        std::string summary;
        for (const char* title : {"L1", "L2", "L3", "G", "C"}) {
            const auto& effects = *item(title)->effects();
            summary += std::string(summary.empty() ? "" : "; ") + title + (effects.isTurnedOn() ? " on" : " off");
            for (const auto& effect : effects.allEffects()) {
                summary += " " + effect->name();
            }
        }
        return summary;
    }
    // The effect the layer effects tool shows, with the layer holding it; "none" when the
    // tool is not the info group's.
    [[nodiscard]] std::string shownEffect() const {
        auto* tool =
            dynamic_cast<qik::LayerEffectsTool*>(&window->tools().toolGroup(ToolGroupKind::info).selectedTool());
        const auto effect = tool ? tool->selectedEffect() : nullptr;
        if (!effect) {
            return "none";
        }
        for (const char* title : {"L1", "L2", "L3", "G", "C"}) {
            for (const auto& held : item(title)->effects()->allEffects()) {
                if (held == effect) {
                    return effect->name() + " of " + title;
                }
            }
        }
        return effect->name() + " of no layer";
    }
};

struct EffectStep {
    std::vector<std::string> selection; // the first is the most selected
    const char* item;
};

struct EffectCase {
    const char* name;
    std::vector<EffectStep> steps;
    std::string effects;
    std::string undoName;
    std::string shownEffect;
};

void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.name; }

class LayerEffectCommandCases : public LayerEffectCommandsTest, public ::testing::WithParamInterface<EffectCase> {};

TEST_P(LayerEffectCommandCases, ChosenFromTheMenuBar) {
    const auto& c = GetParam();
    for (const auto& step : c.steps) {
        selectTitles(step.selection);
        ASSERT_NO_FATAL_FAILURE(choose(step.item));
    }
    EXPECT_EQ(effectsSummary(), c.effects);
    EXPECT_EQ(undoName(), c.undoName);
    EXPECT_EQ(shownEffect(), c.shownEffect);
    EXPECT_THAT(presentedErrors, ElementsAre());
}

const std::string kUnchanged = "L1 off Stroke; L2 on Drop Shadow Outer Glow; L3 on; G off; C off";

// Adding to L3 with L1 selected too: the most selected layer alone takes the effect, and
// the layer effects tool shows it.
EffectCase addCase(const char* item, const std::string& effect) {
    return {item,
            {{{"L3", "L1"}, item}},
            "L1 off Stroke; L2 on Drop Shadow Outer Glow; L3 on " + effect + "; G off; C off",
            "Add \"" + effect + "\"",
            effect + " of L3"};
}

INSTANTIATE_TEST_SUITE_P(
    LayerEffects, LayerEffectCommandCases,
    ::testing::Values(
        // One with effects on and one off: both go off.
        EffectCase{"mixedSwitchesOff",
                   {{{"L1", "L2"}, "toggleEnableLayerEffects"}},
                   "L1 off Stroke; L2 off Drop Shadow Outer Glow; L3 on; G off; C off",
                   "Disable Layer Effects",
                   "none"},
        EffectCase{"allOnSwitchOff",
                   {{{"L2", "L3"}, "toggleEnableLayerEffects"}},
                   "L1 off Stroke; L2 off Drop Shadow Outer Glow; L3 off; G off; C off",
                   "Disable Layer Effects",
                   "none"},
        // A child selected with its group is switched too.
        EffectCase{"allOffSwitchOnWithTheGroupsChild",
                   {{{"L1", "G", "C"}, "toggleEnableLayerEffects"}},
                   "L1 on Stroke; L2 on Drop Shadow Outer Glow; L3 on; G on; C on",
                   "Enable Layer Effects",
                   "none"},
        // Copy reads the most selected layer (L2), not the lowest selected row (L1); paste
        // puts them on every selected layer, the switch with them.
        EffectCase{"copyFromTheMostSelectedPasteOnSeveral",
                   {{{"L2", "L1"}, "copyEffects"}, {{"L1", "L3"}, "pasteEffects"}},
                   "L1 on Drop Shadow Outer Glow; L2 on Drop Shadow Outer Glow; L3 on Drop Shadow Outer Glow; G off; "
                   "C off",
                   "Paste Effects",
                   "none"},
        // Copying alone changes nothing and leaves no undo step.
        EffectCase{"copyAlone", {{{"L1"}, "copyEffects"}}, kUnchanged, "", "none"},
        EffectCase{"deleteFromEverySelectedLayer",
                   {{{"L1", "L2"}, "deleteEffects"}},
                   "L1 off; L2 on; L3 on; G off; C off",
                   "Delete Effects",
                   "none"},
        addCase("addBevelEmbossEffect", "Bevel & Emboss"), addCase("addStrokeEffect", "Stroke"),
        addCase("addInnerShadowEffect", "Inner Shadow"), addCase("addInnerGlowEffect", "Inner Glow"),
        addCase("addSatinEffect", "Satin"), addCase("addFillOverlayEffect", "Fill Overlay"),
        addCase("addOuterGlowEffect", "Outer Glow"), addCase("addDropShadowEffect", "Drop Shadow")),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Merging, flattening, rasterizing and layer settings

class LayerMenuStructureTest : public LayerMenuBodiesTest {
public:
    // Bottom to top: L1 and L2 with pixels, L2 with a drop shadow, L3 with rotated pixels,
    // the group G holding C, and the fill layer F.
    void SetUp() override {
        LayerMenuBodiesTest::SetUp();
        quietly([&] {
            for (const char* title : {"L1", "L2", "L3", "C"}) {
                auto& canvas = static_cast<qik::PaintableCanvas&>(*layers.at(title)->contentCanvas());
                canvas.setPixels(ci::Image::constant(ci::Color{1, 0, 0, 1}).cropped({4, 4, 8, 8}), {4, 4, 8, 8},
                                 qik::CoordinateSpace::page, 8);
            }
            layers.at("L2")->effects()->addDropShadowEffect();
            auto& rotated = static_cast<qik::PaintableCanvas&>(*layers.at("L3")->contentCanvas());
            rotated.setPixelBufferTransform(rotated.pixelBufferTransform().rotated(10, {8, 8}));
            auto fill = qik::ContentLayer::make();
            fill->setTitle("F");
            fill->setContentCanvas(qik::FillCanvas::make());
            page->rootLayer()->addLayer(fill);
            layers["F"] = fill;
        });
        page->undoManager()->runLoopCycle();
        ui::test::settle();
    }
    // The tree bottom first, a group's children in parentheses; each layer's title with
    // "=fill" for a fill layer, "+fx" for effects, "~" for a transform to rasterize, "-"
    // when hidden.
    static std::string treeSummary(const qik::GroupLayer& parent) {
        std::string summary;
        for (const auto& layer : parent.layers()) {
            summary += summary.empty() ? "" : " ";
            summary += layer->title().value_or("untitled");
            const auto content = std::dynamic_pointer_cast<qik::ContentLayer>(layer);
            if (content && dynamic_cast<const qik::FillCanvas*>(content->contentCanvas().get())) {
                summary += "=fill";
            }
            if (!layer->effects()->allEffects().empty()) {
                summary += "+fx";
            }
            if (content && content->canRasterizeTransform()) {
                summary += "~";
            }
            if (!layer->isTurnedOn()) {
                summary += "-";
            }
            if (const auto inner = std::dynamic_pointer_cast<qik::GroupLayer>(layer)) {
                summary += "(" + treeSummary(*inner) + ")";
            }
        }
        return summary;
    }
    [[nodiscard]] std::vector<std::string> selectedRows() const {
        std::vector<std::string> titles;
        for (const auto& selected : window->layerTableController().selectedItems()) {
            const auto layer = std::dynamic_pointer_cast<qik::ImageLayer>(selected);
            titles.push_back(layer ? layer->title().value_or("untitled") : "not a layer");
        }
        return titles;
    }
    // The body of an item the menu shows disabled, run as a stale item or key runs it.
    void runDisabled(const char* name) {
        QAction* item = menuItem(name);
        ASSERT_NE(item, nullptr) << name;
        openMenusOf(*item);
        EXPECT_FALSE(item->isEnabled()) << name;
        const auto* command = findCommand(name);
        ASSERT_NE(command, nullptr) << name;
        window->validation().performCommand(*command, CommandItem{.isMenuItem = true});
        ui::test::settle();
    }
};

struct StructureCase {
    const char* name;
    std::vector<std::string> selection; // the first is the most selected
    const char* item;
    bool offered; // false: the menu disables it and its body runs regardless
    std::vector<std::string> hidden;
    std::string tree;
    std::vector<std::string> selectedRows;
    std::string undoName;
    std::size_t errors;
};

void PrintTo(const StructureCase& c, std::ostream* os) { *os << c.name; }

class LayerMenuStructureCases : public LayerMenuStructureTest, public ::testing::WithParamInterface<StructureCase> {};

TEST_P(LayerMenuStructureCases, ChosenFromTheMenuBar) {
    const auto& c = GetParam();
    quietly([&] {
        for (const auto& title : c.hidden) {
            item(title)->setTurnedOn(false);
        }
    });
    selectTitles(c.selection);
    if (c.offered) {
        ASSERT_NO_FATAL_FAILURE(choose(c.item));
    } else {
        ASSERT_NO_FATAL_FAILURE(runDisabled(c.item));
    }
    EXPECT_EQ(treeSummary(*page->rootLayer()), c.tree);
    EXPECT_EQ(selectedRows(), c.selectedRows);
    EXPECT_EQ(undoName(), c.undoName);
    EXPECT_EQ(presentedErrors.size(), c.errors);
}

const std::string kArranged = "L1 L2+fx L3~ G(C) F=fill";

INSTANTIATE_TEST_SUITE_P(
    LayerMenu, LayerMenuStructureCases,
    ::testing::Values(
        // The layer below holds both and is the only selected row.
        StructureCase{"mergeDown", {"L2"}, "mergeLayers", true, {}, "L1 L3~ G(C) F=fill", {"L1"}, "Merge Down", 0},
        StructureCase{
            "mergeLayers", {"L2", "L1"}, "mergeLayers", true, {}, "L1 L3~ G(C) F=fill", {"L1"}, "Merge Layers", 0},
        // Nothing below to merge into: the error, and nothing changes.
        StructureCase{"mergeDownAtTheBottom", {"L1"}, "mergeLayers", false, {}, kArranged, {"L1"}, "", 1},
        // The selection plays no part; the result is the only selected row.
        StructureCase{"mergeVisible",
                      {"C"},
                      "mergeVisibleLayers",
                      true,
                      {"L1"},
                      "L1- Layer",
                      {"Layer"},
                      "Merge Visible Layers",
                      0},
        StructureCase{"mergeVisibleIntoNewLayer",
                      {"C"},
                      "mergeVisibleIntoNewLayer",
                      true,
                      {"L1"},
                      "L1- L2+fx L3~ G(C) F=fill Layer",
                      {"Layer"},
                      "Merge Visible Into New Layer",
                      0},
        // Inside a group, the flattened layer replaces the selection.
        StructureCase{"flattenInsideAGroup", {"C"}, "flattenImage", true, {}, "Layer", {"Layer"}, "Flatten Image", 0},
        StructureCase{
            "rasterize", {"L3"}, "rasterize", true, {}, "L1 L2+fx L3 G(C) F=fill", {"L3"}, "Rasterize All", 0},
        StructureCase{"rasterizeTransform",
                      {"L3"},
                      "rasterizeTransform",
                      true,
                      {},
                      "L1 L2+fx L3 G(C) F=fill",
                      {"L3"},
                      "Rasterize",
                      0},
        StructureCase{"rasterizeEffects",
                      {"L2"},
                      "rasterizeEffects",
                      true,
                      {},
                      "L1 L2 L3~ G(C) F=fill",
                      {"L2"},
                      "Rasterize Effects",
                      0},
        StructureCase{
            "rasterizeFill", {"F"}, "rasterizeFill", true, {}, "L1 L2+fx L3~ G(C) F", {"F"}, "Rasterize Fill", 0},
        // With a pixel layer too the menu disables the item; the body rasterizes the fill alone.
        StructureCase{"rasterizeFillOfAPixelAndAFillLayer",
                      {"F", "L1"},
                      "rasterizeFill",
                      false,
                      {},
                      "L1 L2+fx L3~ G(C) F",
                      {"F", "L1"},
                      "Rasterize Fill",
                      0},
        // A pixel layer has no settings: the menu disables the item, its body reports the error.
        StructureCase{"settingsOfAPixelLayer", {"L1"}, "showLayerSettings", false, {}, kArranged, {"L1"}, "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace corvalo::test
