// The Layer menu's effect commands chosen from the real window's menu bar, the canvas
// zoomed: what each does to the selected layers, the undo step it leaves and the effect
// the layer effects tool shows afterwards.
#include "CorvaloApp/Tests/CanvasWindowTestSupport.hpp"
#include "CorvaloApp/Window/WindowToolGroups.hpp"
#include "Platform/foundation/Pasteboard.hpp"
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

// The menu bar's item chosen as a user does: its menus validate as they open, then the item.
void chooseValidated(QAction* item, const char* name) {
    ASSERT_NE(item, nullptr) << name;
    for (QObject* owner : item->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(owner)) {
            Q_EMIT menu->aboutToShow();
        }
    }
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

} // namespace
} // namespace corvalo::test
