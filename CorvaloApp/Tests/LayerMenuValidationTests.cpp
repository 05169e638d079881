// The layer commands' menu validation of the document window: what the selected layers
// enable, and the titles, check marks and tags the items get.
#include "CorvaloApp/LayerPanel/OpacityMenuItem.hpp"
#include "CorvaloApp/Tests/LayerPanelTestSupport.hpp"
#include "CorvaloApp/Tests/WindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"

#include <QAction>

namespace corvalo::test {
namespace {

// Each test picks a selection, has the window validate an action by name, and checks both the
// answer and what was written on the QAction. One item is often validated several times in a row,
// so later expectations also prove that validation replaces the earlier text, data or visibility
// instead of adding to it.
class LayerMenuValidationTest : public LayeredWindowTest {
protected:
    // The answer and the item as validation left it.
    bool validate(const char* action, QAction& item) { return window->validateAction(action, &item).value(); }
    // For tests that read only the answer: the item starts without text or data and is gone on
    // return.
    bool validate(const char* action) {
        QAction item;
        return validate(action, item);
    }
};

TEST_F(LayerMenuValidationTest, NothingSelected) {
    select({});
    QAction hide;
    // The answer is no, yet the title is still written, so a disabled item does not keep a stale
    // one.
    EXPECT_FALSE(validate("toggleLayerTurnedOn", hide));
    EXPECT_EQ(hide.text(), "Hide");
    // Deleting effects stays enabled with an empty selection, unlike the other two effect
    // commands.
    EXPECT_TRUE(validate("deleteEffects"));
    EXPECT_FALSE(validate("pasteEffects"));
    EXPECT_FALSE(validate("toggleEnableLayerEffects"));
    QAction settings;
    EXPECT_FALSE(validate("showLayerSettings", settings));
    EXPECT_EQ(settings.text(), "Settings...");
}

TEST_F(LayerMenuValidationTest, BlendModeItemsCountTheSelectedLayersAndShowPassThroughOnlyForGroups) {
    quietly([&] {
        layers["L1"]->setBlendMode(qic::BlendMode::multiply);
        layers["L2"]->setBlendMode(qic::BlendMode::multiply);
    });
    select({layers["L1"], layers["L2"], layers["L3"]});
    // L1 and L2 multiply while L3 keeps its initial normal, so each of these two modes is held by
    // some of the three layers but not all and gives -1. No layer has screen, which gives 0.
    const struct {
        qic::BlendMode mode;
        int state;
    } cases[] = {{qic::BlendMode::multiply, -1}, {qic::BlendMode::normal, -1}, {qic::BlendMode::screen, 0}};
    for (const auto& c : cases) {
        QAction item;
        item.setData(static_cast<qlonglong>(c.mode));
        EXPECT_TRUE(validate("setLayerBlendMode", item));
        EXPECT_EQ(item.property("state").toInt(), c.state) << static_cast<int>(c.mode);
        // A mixed state shows through the property alone; even the -1 items stay unchecked.
        EXPECT_FALSE(item.isChecked());
    }
    QAction passThrough;
    passThrough.setData(qlonglong{1000});
    validate("setLayerBlendMode", passThrough);
    EXPECT_FALSE(passThrough.isVisible());
    // One group among the selected layers is enough: L1 is a content layer, and the item hidden a
    // moment ago becomes visible again.
    select({group, layers["L1"]});
    validate("setLayerBlendMode", passThrough);
    EXPECT_TRUE(passThrough.isVisible());
}

TEST_F(LayerMenuValidationTest, TheAllEditingLockDisablesEditsButNotItsOwnSwitch) {
    select({layers["L1"], layers["L2"], layers["L3"]});
    // One locked layer out of three already turns the blend modes off for the whole selection.
    quietly([&] { layers["L1"]->setLocks(qik::EditingLocks::editingLocked); });
    QAction blend;
    blend.setData(qlonglong{1});
    EXPECT_FALSE(validate("setLayerBlendMode", blend));
    // Two of the three layers are still open to editing, which keeps this switch on; it goes off
    // below once L2 and L3 are locked as well.
    EXPECT_TRUE(validate("toggleLockTransparency"));
    quietly([&] {
        for (const char* title : {"L2", "L3"}) {
            layers[title]->setLocks(qik::EditingLocks::editingLocked);
        }
    });
    EXPECT_FALSE(validate("toggleLockTransparency"));
    QAction editing;
    // With all three locked, this item must stay enabled and checked, or the lock could not be
    // taken off from the menu.
    EXPECT_TRUE(validate("toggleLockEditing", editing));
    EXPECT_TRUE(editing.isChecked());
}

TEST_F(LayerMenuValidationTest, TheOpacityItemShowsTheHighestOpacityAndOnlyItsSliderTakesIt) {
    quietly([&] {
        layers["L1"]->setOpacity(0.25);
        layers["L2"]->setOpacity(0.75);
    });
    OpacityMenuAction slider;
    select({layers["L1"], layers["L2"]});
    EXPECT_TRUE(validate("setLayerOpacity", slider));
    // The larger of 0.25 and 0.75, neither an average nor the first layer's value.
    EXPECT_DOUBLE_EQ(slider.item().opacity(), 0.75);
    select({});
    EXPECT_FALSE(validate("setLayerOpacity", slider));
    // An empty selection puts the slider back to full opacity; the 0.75 from the previous
    // validation must not linger.
    EXPECT_DOUBLE_EQ(slider.item().opacity(), 1.0);
    // A plain item is no slider: off.
    select({layers["L1"]});
    EXPECT_FALSE(validate("setLayerOpacity"));
    quietly([&] { layers["L1"]->setLocks(qik::EditingLocks::editingLocked); });
    EXPECT_FALSE(validate("setLayerOpacity", slider));
}

TEST_F(LayerMenuValidationTest, TheColourLabelItemTakesTheCommonLabel) {
    select({layers["L1"], layers["L2"]});
    QAction label;
    EXPECT_TRUE(validate("setLayerColorLabel", label));
    // Neither layer has been given a label, and that shared state reads as 0.
    EXPECT_EQ(label.data().toLongLong(), 0);
    quietly([&] {
        layers["L1"]->setColorLabel(qik::ColorLabel::red);
        layers["L2"]->setColorLabel(qik::ColorLabel::red);
    });
    validate("setLayerColorLabel", label);
    EXPECT_EQ(label.data().toLongLong(), static_cast<qlonglong>(qik::ColorLabel::red));
    quietly([&] { layers["L2"]->setColorLabel(qik::ColorLabel::none); });
    validate("setLayerColorLabel", label);
    // Red and none differ, so there is no common label. The -1 keeps this case apart from the 0 of
    // two unlabelled layers.
    EXPECT_EQ(label.data().toLongLong(), -1);
}

TEST_F(LayerMenuValidationTest, DuplicateAndDeleteNameOneTitledLayerAndCountTheRest) {
    select({layers["L2"]});
    QAction duplicate;
    QAction remove;
    EXPECT_TRUE(validate("duplicateSelectedLayers", duplicate));
    EXPECT_TRUE(validate("deleteSelectedLayers", remove));
    EXPECT_EQ(duplicate.text(), "Duplicate Layer \"L2\"");
    EXPECT_EQ(remove.text(), "Delete Layer \"L2\"");
    // An empty title counts as no title: the name is left out together with its quotes.
    quietly([&] { layers["L2"]->setTitle(std::string()); });
    validate("duplicateSelectedLayers", duplicate);
    EXPECT_EQ(duplicate.text(), "Duplicate Layer");
    // A group with one of its own children is one layer at the top level, two at all levels.
    select({group, layers["C"]});
    validate("duplicateSelectedLayers", duplicate);
    EXPECT_EQ(duplicate.text(), "Duplicate Layer \"G\"");
    QAction normal;
    normal.setData(qlonglong{1});
    // Blend modes are counted at all levels, so G and C make two layers here and one normal out of
    // two is a mixed state.
    validate("setLayerBlendMode", normal);
    EXPECT_EQ(normal.property("state").toInt(), -1); // the group passes through, its child is normal
}

TEST_F(LayerMenuValidationTest, MaskItemsCountTheMaskedLayers) {
    quietly([&] {
        layers["L1"]->addLayerMask(qik::ImageLayer::NewLayerMaskType::revealingAll);
        layers["L2"]->addLayerMask(qik::ImageLayer::NewLayerMaskType::revealingAll);
        layers["L2"]->setMaskTurnedOn(false);
    });
    select({layers["L1"], layers["L2"]});
    QAction toggle;
    // Both layers have a mask but only L1's is on. The title offers to disable and counts the
    // masks that are on, one, hence the singular.
    EXPECT_TRUE(validate("toggleLayerMaskTurnedOn", toggle));
    EXPECT_EQ(toggle.text(), "Disable Layer Mask");
    // Every selected layer already has a mask, so there is none left to add one to.
    EXPECT_FALSE(validate("addLayerMaskRevealingAll"));
    quietly([&] { layers["L1"]->setMaskTurnedOn(false); });
    EXPECT_TRUE(validate("toggleLayerMaskTurnedOn", toggle));
    // With no mask on, the title turns to enabling and counts the masks that are off, two, hence
    // the plural.
    EXPECT_EQ(toggle.text(), "Enable Layer Masks");
    select({layers["L3"]});
    EXPECT_FALSE(validate("toggleLayerMaskTurnedOn", toggle));
    // L3 has no mask: the item is off and a count of zero takes the plural.
    EXPECT_EQ(toggle.text(), "Disable Layer Masks");
    EXPECT_TRUE(validate("addLayerMaskRevealingAll"));
    QAction remove;
    EXPECT_FALSE(validate("deleteLayerMask", remove));
}

TEST_F(LayerMenuValidationTest, MergingVisibleLayersNeedsTwoVisible) {
    select({layers["L1"]});
    EXPECT_TRUE(validate("flattenImage"));
    quietly([&] {
        layers["L2"]->setTurnedOn(false);
        layers["L3"]->setTurnedOn(false);
        group->setTurnedOn(false); // hides its visible child for this count
    });
    // Only L1 still counts as visible, one short of the two that each of these commands needs.
    for (const char* action : {"flattenImage", "mergeVisibleLayers", "mergeVisibleIntoNewLayer"}) {
        EXPECT_FALSE(validate(action)) << action;
    }
    QAction merge;
    validate("mergeLayers", merge);
    EXPECT_EQ(merge.text(), "Merge Down");
    select({layers["L1"], layers["L2"]});
    validate("mergeLayers", merge);
    // L2 is still turned off here, so the title follows the number of selected layers and not the
    // number of visible ones.
    EXPECT_EQ(merge.text(), "Merge Layers");
}

TEST_F(LayerMenuValidationTest, ArrangeAndAlignFollowThePagesQueries) {
    // The bottom-most layer goes nowhere further back; it can come to the front.
    const auto bottom = page->rootLayer()->layers().front();
    // The list of layers runs from back to front, which makes its first entry the bottom-most.
    select({bottom});
    EXPECT_TRUE(validate("bringToFront"));
    EXPECT_FALSE(validate("sendToBack"));
    EXPECT_FALSE(validate("sendBackward"));
    select({layers["L1"], layers["L2"]});
    QAction align;
    // Only the title is under test, so the answer is dropped.
    validate("alignLeftEdges", align);
    EXPECT_EQ(align.text(), "Align Left Edges");
}

} // namespace
} // namespace corvalo::test
