// The layer effects panel on the real widgets: the options pane (list order, menus and their
// validation, locks, warnings, table height, blend preview), the effect rows, the pages of
// each kind and the glow, satin, stroke and bevel settings panes with their clamps, slider
// scales, angle snapping and undo steps.
#include "QuorvinImageKit/UI/Effects/LayerEffectsToolViewController.hpp"

#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Tools/SnappingController.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"
#include "QuorvinToolKit/Presets/PresetManager.hpp"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using qik::LayerEffects;
using qik::ui::LayerEffectsToolViewController;
using qiktest::TestController;
using M = qic::BlendMode;

// The blend mode menus are searched by integer tag, and the tag is the mode's raw value.
int tagOf(M mode) { return static_cast<int>(qic::rawValue(mode)); }

// A preset store that answers with its own lists, records the categories it was asked for,
// and saves as a sheet confirmed with the name "Saved" would.
class RecordingPresetStore final : public qtk::PresetManager {
public:
    // Filled directly by a test, which then has to call the panel's presetsDidChange itself;
    // savePreset announces its own change.
    std::vector<qtk::PresetPtr> builtins;
    std::vector<qtk::PresetPtr> customs;
    std::vector<std::string> categories;

    // The whole list is returned whatever identifier is passed, so a wrong category does not show
    // in the menu but only in the recorded categories.
    std::vector<qtk::PresetPtr> builtinPresetsForIdentifier(std::string_view identifier, const fnd::Bundle&) override {
        categories.emplace_back(identifier);
        return builtins;
    }
    std::vector<qtk::PresetPtr> customPresetsForIdentifier(std::string_view identifier) override {
        categories.emplace_back(identifier);
        return customs;
    }
    using qtk::PresetManager::savePreset;
    // The preset is appended before the change is posted, so a listener that reads the lists again
    // finds it. Names are not compared: saving twice leaves two entries called "Saved".
    void savePreset(std::vector<qtk::PresetSettingPtr> rows, std::string identifier, QWidget*) override {
        categories.push_back(std::move(identifier));
        customs.push_back(makePreset("Saved", rows));
        postPresetsDidChange();
    }
    void managePresets(std::string identifier, QWidget*) override { categories.push_back(std::move(identifier)); }
};

// Looks through the menu's own actions, not those of submenus, and returns the first whose text
// matches exactly, or null. The text is compared as stored, so a doubled '&' has to be doubled in
// the title too.
QAction* effectsItemTitled(const QMenu& menu, const QString& title) {
    for (QAction* item : menu.actions()) {
        if (item->text() == title) {
            return item;
        }
    }
    return nullptr;
}

class LayerEffectsPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The snapping controller is shared beyond this fixture, so its state is kept here and put
        // back in TearDown. Snapping starts off, which lets angles arrive unaltered; the tests
        // about snapping turn it on themselves.
        m_wasSnapping = qik::sharedSnappingController().isSnapping();
        qik::sharedSnappingController().setSnapping(false);
        page->setSize({200, 150});
        layer = qik::ContentLayer::make();
        page->rootLayer()->addLayer(layer);
        controller->page = page;
        controller->item = layer;
        // The canvas is found by the layer's raw address, so the entry is tied to this one layer.
        controller->canvases[layer.get()] = layer->contentCanvas();
        controller->view.shownPage = page;
        tool = qik::Tool::make<qik::LayerEffectsTool>(controller);
        // Built without the recording preset store; the preset test replaces this panel with one
        // that uses it.
        panel = std::make_unique<LayerEffectsToolViewController>(tool);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(panel->view());
        window.resize(340, 760);
        panel->viewWillAppear();
        settle();
        // Drops whatever the setup recorded, so that canUndo and undoCount in a test speak of the
        // test's own steps. It comes after settle, when the queued refreshes have run too.
        undo().removeAllActions();
    }
    void TearDown() override {
        // The panel goes before the queue is drained, so tasks it left behind run with it already
        // destroyed, while the tool, the layer and the page are still there.
        panel.reset();
        settle();
        // The current event is set through a free function and would outlast the fixture; the
        // angle tests leave one behind.
        qik::setCurrentEvent(std::nullopt);
        qik::sharedSnappingController().setSnapping(m_wasSnapping);
    }

    // Runs the queued refreshes (the tool's, the panel's snapshots and pages, the panes').
    void settle() {
        // A task run in one round may queue another, and one pass could stop halfway through such
        // a chain; four rounds give it room to end. The inner call is the qualified
        // ui::test::settle, not this method.
        for (int i = 0; i < 4; ++i) {
            qiktest::drainMainQueue();
            ui::test::settle();
        }
    }
    fnd::UndoManager& undo() { return *page->undoManager(); }
    // Follows the fixture's layer and not the controller's item. After a test makes another layer
    // the selected one, this still gives the effects of the first.
    LayerEffects& effects() { return *layer->effects(); }
    const LayerEffectsToolViewController::Ui& ui() const { return panel->ui(); }
    const LayerEffectsToolViewController::Actions& actions() const { return panel->actions(); }
    // Closes the event's undo group, as the end of the event loop's cycle does.
    void endEvent() { undo().runLoopCycle(); }
    // The cast gives null both when no page is shown and when the page is of another kind, so one
    // ASSERT_NE covers both.
    template <typename Page>
    Page* pageAs() {
        return dynamic_cast<Page*>(panel->selectedEffectViewController());
    }
    // Triggers the item as a choice from the menu would, without hovering first or closing the
    // menu afterwards. A failed ASSERT in this helper returns from the helper alone: the failure
    // is recorded and the calling test runs on.
    static void choose(qik::ui::TaggedPopup& popup, int tag) {
        QAction* item = popup.itemWithTag(tag);
        ASSERT_NE(item, nullptr) << tag;
        item->trigger();
    }
    // Sends the menu's own hovered signal, so the preview runs without a menu being opened on
    // screen.
    static void hover(qik::ui::TaggedPopup& popup, int tag) {
        QAction* item = popup.itemWithTag(tag);
        ASSERT_NE(item, nullptr) << tag;
        Q_EMIT popup.popupMenu()->hovered(item);
    }
    // Stands for a menu closed without a choice, which is what has to take a preview back.
    static void closeMenu(qik::ui::TaggedPopup& popup) { Q_EMIT popup.popupMenu()->aboutToHide(); }
    // Setting the text from code does not finish an edit, so the signal is sent by hand; without
    // it the typed value would not be committed.
    static void type(qik::ui::NumberField& field, const QString& text) {
        field.setText(text);
        Q_EMIT field.editingFinished();
    }
    // Asks whether the widget itself was hidden. isVisible would be false for every widget here as
    // long as the window is not shown, whatever the panel decided.
    static bool shown(const QWidget* widget) { return !widget->isHidden(); }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qik::ContentLayer> layer;
    std::shared_ptr<TestController> controller = std::make_shared<TestController>();
    std::shared_ptr<qik::LayerEffectsTool> tool;
    QWidget window;
    // Declared before the panel, so a panel made with this store is destroyed before the store is.
    RecordingPresetStore presets;
    std::unique_ptr<LayerEffectsToolViewController> panel;

private:
    bool m_wasSnapping = false;
};

// ---- Options pane

TEST_F(LayerEffectsPanelTest, WithoutEffectsOnlyAddAndCopyOfAnOpaqueLayerAreOffered) {
    EXPECT_TRUE(shown(ui().noEffectsLabel));
    // An empty table keeps the height of one row plus 20.
    EXPECT_EQ(ui().effectsTable->height(), LayerEffectsToolViewController::rowHeight + 20);
    EXPECT_FALSE(actions().deleteEffect->isEnabled());
    EXPECT_FALSE(actions().deleteAllEffects->isEnabled());
    EXPECT_FALSE(actions().bringEffectForward->isEnabled());
    EXPECT_FALSE(actions().sendEffectBackward->isEnabled());
    EXPECT_TRUE(actions().addStrokeEffect->isEnabled());
    EXPECT_FALSE(actions().copyEffects->isEnabled());
    // Copying depends on more than effects: the layer still has none, yet lowering its fill
    // opacity is enough to turn the item on.
    layer->setFillOpacity(0.5);
    settle();
    EXPECT_TRUE(actions().copyEffects->isEnabled());
    EXPECT_EQ(panel->selectedEffectViewController(), nullptr);
}

TEST_F(LayerEffectsPanelTest, LaterStrokeIsListedAboveAndBringingForwardSwapsTheRows) {
    actions().addStrokeEffect->trigger();
    settle();
    // The model lists strokes in the order they were added and the table shows them the other way
    // round: stroke 0 ends up in row 1 and stroke 1 in row 0.
    const auto first = effects().strokes().at(0);
    actions().addStrokeEffect->trigger();
    settle();
    const auto second = effects().strokes().at(1);
    ASSERT_EQ(panel->rowCount(), 2);
    EXPECT_EQ(panel->effectAtRow(0), second);
    EXPECT_EQ(panel->effectAtRow(1), first);
    // Adding selects the new row and shows its page.
    EXPECT_EQ(tool->selectedEffect(), second);
    EXPECT_EQ(ui().effectsTable->selectionModel()->selectedRows().at(0).row(), 0);
    ASSERT_NE(pageAs<qik::ui::LayerEffectsEffectStrokeViewController>(), nullptr);
    // Row 0 is the top, so its effect can only go backward; the last row, selected below, is the
    // mirror case.
    EXPECT_FALSE(actions().bringEffectForward->isEnabled());
    EXPECT_TRUE(actions().sendEffectBackward->isEnabled());
    panel->selectRow(1);
    settle();
    EXPECT_EQ(tool->selectedEffect(), first);
    EXPECT_TRUE(actions().bringEffectForward->isEnabled());
    EXPECT_FALSE(actions().sendEffectBackward->isEnabled());
    // The selection belongs to the effect, not to the row number: the first stroke moves from row
    // 1 to row 0 and is still the selected one.
    actions().bringEffectForward->trigger();
    settle();
    EXPECT_EQ(panel->effectAtRow(0), first);
    EXPECT_EQ(panel->effectAtRow(1), second);
    EXPECT_EQ(tool->selectedEffect(), first);
    EXPECT_TRUE(shown(ui().noEffectsLabel) == false);
}

TEST_F(LayerEffectsPanelTest, FullKindsTurnTheirAddItemsOff) {
    // The effects are added to the model directly, so the panel learns of them through its queued
    // refresh and not through its own add actions.
    for (int i = 0; i < 10; ++i) {
        (void)effects().addStrokeEffect();
        (void)effects().addInnerShadowEffect();
        (void)effects().addDropShadowEffect();
    }
    (void)effects().addBevelEffect();
    (void)effects().addSatinEffect();
    (void)effects().addInnerGlowEffect();
    (void)effects().addOuterGlowEffect();
    settle();
    for (QAction* item : {actions().addStrokeEffect, actions().addInnerShadowEffect, actions().addDropShadowEffect,
                          actions().addBevelEmbossEffect, actions().addSatinEffect, actions().addInnerGlowEffect,
                          actions().addOuterGlowEffect}) {
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    }
    // No fill overlay was added above, so its item shows that the others went off by kind and not
    // because of the total.
    EXPECT_TRUE(actions().addFillOverlayEffect->isEnabled());
    EXPECT_EQ(ui().effectsTable->height(), LayerEffectsToolViewController::maximumTableHeight);
    // Three kinds with ten effects, plus the bevel, the satin and the two glows: 3 × 10 + 4 = 34.
    EXPECT_EQ(panel->rowCount(), 34);
    // The bevel lies on top and is listed first.
    EXPECT_EQ(panel->effectAtRow(0), effects().emboss());
}

TEST_F(LayerEffectsPanelTest, TwelveEffectsStopTheTableAtItsMaximum) {
    for (int i = 0; i < 5; ++i) {
        (void)effects().addStrokeEffect();
        (void)effects().addDropShadowEffect();
    }
    settle();
    const int ten = ui().effectsTable->height();
    // The limit is written out as 256, so a change to maximumTableHeight shows up here. Ten rows
    // may or may not reach it: a row height of 24 would give 10 × 24 + 20 = 260, which is cut to
    // 256.
    EXPECT_EQ(ten, std::min(10 * LayerEffectsToolViewController::rowHeight + 20, 256));
    (void)effects().addSatinEffect();
    (void)effects().addBevelEffect();
    settle();
    // Satin and bevel make twelve rows, and the height must stand exactly at the limit.
    EXPECT_EQ(ui().effectsTable->height(), 256);
}

TEST_F(LayerEffectsPanelTest, EditLockTurnsEditingOffButKeepsCopy) {
    const auto stroke = effects().addStrokeEffect();
    layer->setFillOpacity(0.8);
    settle();
    // Kept to compare addresses later. Locking and unlocking must disable and enable this same
    // page; building a new one would fail the comparison even if it looked alike.
    auto* page0 = panel->selectedEffectViewController();
    ASSERT_NE(page0, nullptr);
    layer->setLocks(qik::EditingLocks::editingLocked);
    settle();
    EXPECT_FALSE(ui().blendModePopupButton->isEnabled());
    EXPECT_FALSE(ui().opacitySlider->isEnabled());
    EXPECT_FALSE(ui().fillOpacityTextField->isEnabled());
    EXPECT_FALSE(ui().enableLayerEffectsButton->isEnabled());
    for (QAction* item : {actions().addSatinEffect, actions().deleteEffect, actions().deleteAllEffects,
                          actions().pasteEffects, actions().toggleEffectsEnabled}) {
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    }
    EXPECT_TRUE(actions().copyEffects->isEnabled());
    // The page is the same one, only disabled; the row's switch and name too.
    EXPECT_EQ(panel->selectedEffectViewController(), page0);
    EXPECT_FALSE(page0->isEditable());
    EXPECT_FALSE(page0->ui().opacitySlider->isEnabled());
    auto* strokePage = pageAs<qik::ui::LayerEffectsEffectStrokeViewController>();
    EXPECT_FALSE(strokePage->strokeSettingsViewController()->ui().radius.slider->isEnabled());
    EXPECT_FALSE(panel->cellAtRow(0)->isTurnedOnButton()->isEnabled());
    EXPECT_FALSE(panel->cellAtRow(0)->textField()->isEnabled());
    // Clearing the locks has to bring back the controls of the page and of the row without a new
    // selection.
    layer->setLocks({});
    settle();
    EXPECT_EQ(panel->selectedEffectViewController(), page0);
    EXPECT_TRUE(page0->ui().opacitySlider->isEnabled());
    EXPECT_TRUE(panel->cellAtRow(0)->isTurnedOnButton()->isEnabled());
    (void)stroke;
}

TEST_F(LayerEffectsPanelTest, PassThroughOnlyForAGroup) {
    // The item is in the menu for an ordinary layer as well and is merely hidden, so the lookup
    // succeeds before the group exists.
    QAction* pass = ui().blendModePopupButton->itemWithTag(tagOf(M::passThrough));
    ASSERT_NE(pass, nullptr);
    EXPECT_FALSE(pass->isVisible());
    const auto group = qik::GroupLayer::make();
    page->rootLayer()->addLayer(group);
    controller->item = group;
    // Assigning the controller's item tells nobody; the notification is what lets the tool and the
    // panel turn to the group.
    controller->post(qik::ImageKitDocumentController::mostSelectedItemDidChangeNotification);
    settle();
    panel->updateControlsFromTool();
    EXPECT_TRUE(pass->isVisible());
}

TEST_F(LayerEffectsPanelTest, BrowsingBlendModesLeavesNoStepAndChoosingOne) {
    auto& popup = *ui().blendModePopupButton;
    // A hover writes the mode to the layer itself, and the next hover replaces it. Closing the
    // menu must restore the mode from before the first hover, normal, and not the previous
    // preview, multiply.
    hover(popup, tagOf(M::multiply));
    EXPECT_EQ(layer->blendMode(), M::multiply);
    hover(popup, tagOf(M::screen));
    EXPECT_EQ(layer->blendMode(), M::screen);
    closeMenu(popup);
    EXPECT_EQ(layer->blendMode(), M::normal);
    endEvent();
    EXPECT_FALSE(undo().canUndo());
    // A preview runs before the choice on purpose: the one undo has to go from overlay back to
    // normal, without stopping at the multiply that was only hovered.
    hover(popup, tagOf(M::multiply));
    choose(popup, tagOf(M::overlay));
    EXPECT_EQ(layer->blendMode(), M::overlay);
    endEvent();
    ASSERT_TRUE(undo().canUndo());
    undo().undo();
    EXPECT_EQ(layer->blendMode(), M::normal);
    EXPECT_FALSE(undo().canUndo());
}

TEST_F(LayerEffectsPanelTest, WarningsFollowThePageAndTheLayer) {
    (void)effects().addSatinEffect();
    effects().setTurnedOn(false);
    settle();
    EXPECT_TRUE(shown(ui().effectsDisabledOnLayerWarningPanel));
    EXPECT_FALSE(shown(ui().effectsDisabledOnPageWarningPanel));
    // Effects are now off on both the layer and the page. The two warnings do not appear together:
    // the page's one takes the place of the layer's.
    page->setShowingLayerEffects(false);
    settle();
    EXPECT_TRUE(shown(ui().effectsDisabledOnPageWarningPanel));
    EXPECT_FALSE(shown(ui().effectsDisabledOnLayerWarningPanel));
    ui().enableEffectsOnPageButton->click();
    settle();
    EXPECT_TRUE(page->isShowingLayerEffects());
    // Enabling effects on the page left the layer's own switch off, so the layer needs its own
    // button before both warnings are gone.
    ui().enableLayerEffectsButton->click();
    settle();
    EXPECT_TRUE(effects().isTurnedOn());
    EXPECT_FALSE(shown(ui().effectsDisabledOnLayerWarningPanel));
}

TEST_F(LayerEffectsPanelTest, DeletingTheSelectedShowsTheNextTopMostPage) {
    // Both effects are added within one event. The satin comes second and so is the selected
    // effect, whose name the delete item carries.
    actions().addDropShadowEffect->trigger();
    actions().addSatinEffect->trigger();
    settle();
    endEvent();
    ASSERT_NE(pageAs<qik::ui::LayerEffectsEffectSatinViewController>(), nullptr);
    EXPECT_EQ(actions().deleteEffect->text(), "Delete \"Satin\"");
    actions().deleteEffect->trigger();
    settle();
    // Closes the satin's deletion as a step of its own; without this it would share an undo group
    // with the deletion of the rest.
    endEvent();
    EXPECT_EQ(tool->selectedEffect(), effects().dropShadows().at(0));
    // A drop shadow has no page class of its own: it is edited on the glow page.
    EXPECT_NE(pageAs<qik::ui::LayerEffectsEffectGlowViewController>(), nullptr);
    actions().deleteAllEffects->trigger();
    settle();
    EXPECT_EQ(panel->selectedEffectViewController(), nullptr);
    EXPECT_EQ(panel->rowCount(), 0);
    endEvent();
    undo().undo();
    settle();
    // One row and not two: the undo takes back the last step, which removed the shadow, while the
    // satin's earlier deletion stands.
    EXPECT_EQ(panel->rowCount(), 1);
}

// ---- Rows and pages

TEST_F(LayerEffectsPanelTest, TheRowDeleteButtonDeletesItsOwnEffectUnlessLocked) {
    const auto shadow = effects().addDropShadowEffect();
    const auto satin = effects().addSatinEffect();
    settle();
    ASSERT_EQ(panel->rowCount(), 2);
    // The satin is listed above the shadow, so the shadow is in row 1. The cell is held across
    // locking and unlocking, and its button is clicked in both states.
    auto* shadowCell = panel->cellAtRow(1);
    ASSERT_EQ(shadowCell->effect(), shadow);
    layer->setLocks(qik::EditingLocks::editingLocked);
    settle();
    shadowCell->deleteButton()->click();
    settle();
    EXPECT_EQ(effects().allEffectsCount(), 2U);
    layer->setLocks({});
    settle();
    // The button acts on the effect of its own cell and not on the selected effect: the shadow
    // goes while the satin remains and is the selected one.
    shadowCell->deleteButton()->click();
    settle();
    ASSERT_EQ(effects().allEffectsCount(), 1U);
    EXPECT_EQ(effects().satin(), satin);
    EXPECT_EQ(panel->rowCount(), 1);
    EXPECT_EQ(tool->selectedEffect(), satin);
}

TEST_F(LayerEffectsPanelTest, RowSwitchUndoAndRadiusReachOnlyTheirRow) {
    const auto shadow = effects().addDropShadowEffect();
    const auto glow = effects().addOuterGlowEffect();
    settle();
    // Closes the step that added the effects, so that the undo below takes back the switch and
    // leaves both rows in place.
    endEvent();
    ASSERT_EQ(panel->rowCount(), 2);
    auto* glowCell = panel->cellAtRow(0);
    auto* shadowCell = panel->cellAtRow(1);
    ASSERT_EQ(glowCell->effect(), glow);
    glowCell->isTurnedOnButton()->click();
    settle();
    EXPECT_FALSE(glow->isTurnedOn());
    EXPECT_FALSE(glowCell->isTurnedOnButton()->isChecked());
    endEvent();
    undo().undo();
    settle();
    EXPECT_TRUE(glowCell->isTurnedOnButton()->isChecked());
    // Taken before the glow's radius changes, so a refresh that wrote the new text into the wrong
    // row would be noticed.
    const QString shadowText = shadowCell->descriptionLabel()->text();
    glow->setRadius(7);
    settle();
    EXPECT_EQ(glowCell->descriptionLabel()->text(), "7 px");
    EXPECT_EQ(shadowCell->descriptionLabel()->text(), shadowText);
    (void)shadow;
}

TEST_F(LayerEffectsPanelTest, PagesOfEachKind) {
    tool->setSelectedEffect(effects().addBevelEffect());
    settle();
    auto* bevel = pageAs<qik::ui::LayerEffectsEffectEmbossViewController>();
    ASSERT_NE(bevel, nullptr);
    // The bevel hides the page's common blend mode and opacity panels; its own pane has separate
    // ones for highlight and shadow.
    EXPECT_FALSE(shown(bevel->ui().blendModePanel));
    EXPECT_FALSE(shown(bevel->ui().opacityPanel));

    const auto stroke = effects().addStrokeEffect();
    stroke->setRadius(3);
    tool->setSelectedEffect(stroke);
    settle();
    auto* strokePage = pageAs<qik::ui::LayerEffectsEffectStrokeViewController>();
    ASSERT_NE(strokePage, nullptr);
    EXPECT_TRUE(shown(strokePage->ui().blendModePanel));
    ASSERT_NE(strokePage->fillGeneratorViewController(), nullptr);
    // The stroke's fill pane offers the shape gradient, while the overlay's pane further down
    // hides it.
    EXPECT_FALSE(strokePage->fillGeneratorViewController()->hideShapeGradientButton());
    EXPECT_EQ(strokePage->fillGeneratorViewController()->ui().selectedContentTypeLabel->text(), "Fill:");
    // The stroke pane stands above the fill pane.
    EXPECT_LT(strokePage->layout()->indexOf(strokePage->strokeSettingsViewController()),
              strokePage->layout()->indexOf(strokePage->fillGeneratorViewController()));
    // The bevel added first keeps row 0, so the stroke added after it stands in row 1.
    ASSERT_EQ(panel->effectAtRow(1), stroke);
    EXPECT_EQ(panel->cellAtRow(1)->descriptionLabel()->text().toStdString(), stroke->effectDescription());
    // The description joins the radius with the kind of fill; the character between them is an en
    // dash, not a hyphen.
    EXPECT_EQ(stroke->effectDescription(), "3 px \u2013 Color");

    const auto overlay = effects().addFillOverlay();
    overlay->generator()->setContentType(qik::FillGenerator::ContentType::pattern);
    tool->setSelectedEffect(overlay);
    settle();
    auto* overlayPage = pageAs<qik::ui::LayerEffectsEffectFillOverlayViewController>();
    ASSERT_NE(overlayPage, nullptr);
    EXPECT_TRUE(overlayPage->fillGeneratorViewController()->hideShapeGradientButton());
    EXPECT_EQ(QString::fromStdString(overlay->effectDescription()), "Pattern");
}

TEST_F(LayerEffectsPanelTest, PageBlendPreviewAndOpacity) {
    const auto satin = effects().addSatinEffect();
    settle();
    endEvent();
    undo().removeAllActions();
    auto* satinPage = panel->selectedEffectViewController();
    ASSERT_NE(satinPage, nullptr);
    auto& popup = *satinPage->ui().blendModePopupButton;
    hover(popup, tagOf(M::screen));
    EXPECT_EQ(satin->blendMode(), M::screen);
    closeMenu(popup);
    // A satin starts with multiply, so that is what closing the menu brings back, where the
    // layer's own menu returned to normal.
    EXPECT_EQ(satin->blendMode(), M::multiply);
    endEvent();
    EXPECT_FALSE(undo().canUndo());
    choose(popup, tagOf(M::overlay));
    endEvent();
    EXPECT_EQ(undo().undoActionName(), "Satin");
    // An opacity of 2 is cut to 1 in the model at once; the field still has to be corrected, which
    // the check after settle covers.
    type(*satinPage->ui().opacityTextField, "2");
    EXPECT_DOUBLE_EQ(satin->opacity(), 1);
    settle();
    EXPECT_EQ(satinPage->ui().opacityTextField->text(), "1");
}

// ---- Glow and shadow pane

TEST_F(LayerEffectsPanelTest, GlowRowsFollowTheKind) {
    using T = qik::GlowEffect::GlowType;
    // The flags tell which rows stay shown for a kind. The last one stands for two rows, content
    // type and technique, which appear together.
    struct Case {
        T type;
        const char* sizeLabel;
        bool angle, distance, knockOut, source, contentType;
    };
    for (const Case c : {Case{T::dropShadow, "Blur:", true, true, true, false, false},
                         Case{T::innerShadow, "Blur:", true, true, false, false, false},
                         Case{T::innerGlow, "Width:", false, false, false, true, true},
                         Case{T::outerGlow, "Width:", false, false, false, false, true}}) {
        // The effect belongs to no layer and the pane to no panel: the pane takes its rows from
        // the effect's type alone.
        const auto glow = qik::GlowEffect::make(c.type);
        qik::ui::GlowSettingsViewController pane(glow);
        const auto& u = pane.ui();
        EXPECT_EQ(u.radiusLabel->text().toStdString(), c.sizeLabel);
        EXPECT_EQ(shown(u.lightAngle.row), c.angle) << static_cast<int>(c.type);
        EXPECT_EQ(shown(u.shadowDistance.row), c.distance) << static_cast<int>(c.type);
        EXPECT_EQ(shown(u.layerKnocksOutEffectPanel), c.knockOut) << static_cast<int>(c.type);
        EXPECT_EQ(shown(u.glowSourceRow), c.source) << static_cast<int>(c.type);
        EXPECT_EQ(shown(u.contentTypeRow), c.contentType) << static_cast<int>(c.type);
        EXPECT_EQ(shown(u.techniqueRow), c.contentType) << static_cast<int>(c.type);
    }
}

TEST_F(LayerEffectsPanelTest, GlowFieldsAndSlidersGoThroughTheModel) {
    const auto shadow = effects().addDropShadowEffect();
    // With the global light on, the angle would go to the page, so it is turned off for the field
    // below to reach the shadow's own angle.
    shadow->setUsingGlobalLight(false);
    settle();
    auto* glowPage = pageAs<qik::ui::LayerEffectsEffectGlowViewController>();
    ASSERT_NE(glowPage, nullptr);
    const auto& u = glowPage->glowSettingsViewController()->ui();
    // Typed values outside the range are cut to its ends: a radius of 500 becomes 250 and 0
    // becomes 0.01, a distance of 40000 becomes 30000, a noise of -5 becomes 0. The angle wraps
    // instead: -30 + 360 = 330.
    type(*u.radius.field, "500");
    EXPECT_DOUBLE_EQ(shadow->radius(), 250);
    type(*u.radius.field, "0");
    EXPECT_DOUBLE_EQ(shadow->radius(), 0.01);
    type(*u.shadowDistance.field, "40000");
    EXPECT_DOUBLE_EQ(shadow->shadowDistance(), 30000);
    type(*u.noise.field, "-5");
    EXPECT_DOUBLE_EQ(shadow->noise(), 0);
    type(*u.lightAngle.field, "-30");
    EXPECT_DOUBLE_EQ(shadow->lightAngle(), 330);
    // The distance slider is not linear: its middle gives 200 although its end gives 30000, where
    // a straight scale would give 15000. The radius slider is linear, so its middle gives 125 of
    // 250.
    u.shadowDistance.slider->setValue(u.shadowDistance.slider->maximum() / 2);
    EXPECT_DOUBLE_EQ(shadow->shadowDistance(), 200);
    u.shadowDistance.slider->setValue(u.shadowDistance.slider->maximum());
    EXPECT_DOUBLE_EQ(shadow->shadowDistance(), 30000);
    u.radius.slider->setValue(u.radius.slider->maximum() / 2);
    EXPECT_DOUBLE_EQ(shadow->radius(), 125);
    settle();
    EXPECT_EQ(u.shadowDistance.field->text(), "30000");
}

TEST_F(LayerEffectsPanelTest, GlowAngleSliderSnapsAndGlobalLightIsOnePageStep) {
    qik::sharedSnappingController().setSnapping(true);
    const auto shadow = effects().addDropShadowEffect();
    shadow->setUsingGlobalLight(false);
    // The starting angle takes part in the snapping, so it is put back to 44 before each try. From
    // there 45.5 is drawn to 45, while 46 stays 46.
    shadow->setLightAngle(44);
    settle();
    auto& pane = *pageAs<qik::ui::LayerEffectsEffectGlowViewController>()->glowSettingsViewController();
    qik::ToolEvent plain;
    // updateLightAngle is given no event: modifier keys are read from the current event, which the
    // test therefore sets before each call.
    qik::setCurrentEvent(plain);
    pane.updateLightAngle(45.5, true);
    EXPECT_DOUBLE_EQ(shadow->lightAngle(), 45);
    shadow->setLightAngle(44);
    qik::ToolEvent command;
    // With the command modifier in the current event the same move from 44 to 45.5 is not snapped.
    command.modifiers = qik::ToolEvent::command;
    qik::setCurrentEvent(command);
    pane.updateLightAngle(45.5, true);
    EXPECT_DOUBLE_EQ(shadow->lightAngle(), 45.5);
    qik::setCurrentEvent(plain);
    shadow->setLightAngle(44);
    pane.updateLightAngle(46, true);
    EXPECT_DOUBLE_EQ(shadow->lightAngle(), 46);
    // The slider itself delivers tenths of a degree.
    shadow->setLightAngle(44);
    settle();
    // The slider counts in tenths, so 455 means 45.5 degrees, which then snaps to 45 like the
    // direct call above.
    pane.ui().lightAngle.slider->setValue(455);
    EXPECT_DOUBLE_EQ(shadow->lightAngle(), 45);

    // From here the pane edits the page's angle. The shadow's own angle keeps its 45, and the
    // inner shadow shows the change through its effective angle.
    shadow->setUsingGlobalLight(true);
    const auto other = effects().addInnerShadowEffect();
    page->setGlobalLightAngle(120);
    endEvent();
    // Clears the steps of the setup, 120 degrees included, so that a second undo step after the
    // change would be noticed at the end.
    undo().removeAllActions();
    pane.updateLightAngle(200, false);
    EXPECT_DOUBLE_EQ(page->globalLightAngle(), 200);
    EXPECT_DOUBLE_EQ(other->effectiveLightAngle(), 200);
    EXPECT_DOUBLE_EQ(shadow->lightAngle(), 45);
    endEvent();
    EXPECT_EQ(undo().undoActionName(), "Change Global Light Angle");
    undo().undo();
    EXPECT_DOUBLE_EQ(page->globalLightAngle(), 120);
    EXPECT_FALSE(undo().canUndo());
}

// ---- Satin and stroke panes

TEST_F(LayerEffectsPanelTest, SatinPaneClampsScalesSnapsAndInverts) {
    const auto satin = effects().addSatinEffect();
    settle();
    endEvent();
    auto& pane = *pageAs<qik::ui::LayerEffectsEffectSatinViewController>()->satinSettingsViewController();
    const auto& u = pane.ui();
    // The distance is held between 1 and 250: 0 becomes 1 and 300 becomes 250.
    type(*u.distance.field, "0");
    EXPECT_DOUBLE_EQ(satin->distance(), 1);
    type(*u.distance.field, "300");
    EXPECT_DOUBLE_EQ(satin->distance(), 250);
    settle();
    // The middle of the slider gives 50, well below half of 250, so low distances get more of its
    // travel. Position 0 gives 1 and not 0, the same lower end as for the field.
    u.distance.slider->setValue(u.distance.slider->maximum() / 2);
    EXPECT_DOUBLE_EQ(satin->distance(), 50);
    u.distance.slider->setValue(0);
    EXPECT_DOUBLE_EQ(satin->distance(), 1);
    // Angles wrap into one turn: 370 - 360 = 10 and -90 + 360 = 270.
    type(*u.angle.field, "370");
    EXPECT_DOUBLE_EQ(satin->angle(), 10);
    type(*u.angle.field, "-90");
    EXPECT_DOUBLE_EQ(satin->angle(), 270);
    qik::sharedSnappingController().setSnapping(true);
    qik::setCurrentEvent(qik::ToolEvent{});
    // The same target of 89.6 is tried from two starts. Coming from 89 it snaps to 90; coming from
    // 60 it stays as it is, so the nearness of 90 alone does not decide.
    satin->setAngle(89);
    pane.updateAngle(89.6, true);
    EXPECT_DOUBLE_EQ(satin->angle(), 90);
    satin->setAngle(60);
    pane.updateAngle(89.6, true);
    EXPECT_DOUBLE_EQ(satin->angle(), 89.6);
    // Closes the group with the distance and angle changes, so the undo further down reverses the
    // inversion alone.
    endEvent();
    // Read instead of assumed, so the test holds whichever way a new satin starts.
    const bool inverted = satin->isInverted();
    u.invertButton->click();
    EXPECT_NE(satin->isInverted(), inverted);
    endEvent();
    EXPECT_EQ(undo().undoActionName(), "Satin");
    undo().undo();
    settle();
    EXPECT_EQ(satin->isInverted(), inverted);
    EXPECT_EQ(u.invertButton->isChecked(), inverted);
}

TEST_F(LayerEffectsPanelTest, StrokePanePositionSizeAndKnockOut) {
    const auto stroke = effects().addStrokeEffect();
    settle();
    endEvent();
    undo().removeAllActions();
    auto& pane = *pageAs<qik::ui::LayerEffectsEffectStrokeViewController>()->strokeSettingsViewController();
    const auto& u = pane.ui();
    // The button shows the opposite of the model's flag: unchecked while the stroke knocks out the
    // content, and a click, which checks it, sets the flag to false.
    EXPECT_FALSE(u.isKnockingOutContentButton->isChecked());
    EXPECT_EQ(u.strokePositionMenuButton->selectedTag(), std::optional<int>(0));
    u.isKnockingOutContentButton->click();
    EXPECT_FALSE(stroke->isKnockingOutContent());
    endEvent();
    undo().undo();
    settle();
    EXPECT_TRUE(stroke->isKnockingOutContent());
    EXPECT_FALSE(u.isKnockingOutContentButton->isChecked());
    type(*u.radius.field, "0");
    EXPECT_DOUBLE_EQ(stroke->radius(), 0.01);
    type(*u.radius.field, "1000");
    EXPECT_DOUBLE_EQ(stroke->radius(), 250);
    u.radius.slider->setValue(u.radius.slider->maximum() / 2);
    EXPECT_DOUBLE_EQ(stroke->radius(), 125);
    // Leaving the field untouched does not write back the rounded text it shows.
    stroke->setRadius(3.004);
    settle();
    // The field shows 3 for a radius of 3.004; committing that text would lose the 0.004.
    EXPECT_EQ(u.radius.field->text(), "3");
    Q_EMIT u.radius.field->editingFinished();
    EXPECT_DOUBLE_EQ(stroke->radius(), 3.004);
    endEvent();
    undo().removeAllActions();
    // Tag 2 is the inside position; tag 0 was the selected one at the start.
    choose(*u.strokePositionMenuButton, 2);
    EXPECT_EQ(stroke->strokePosition(), qik::StrokePosition::inside);
    endEvent();
    EXPECT_EQ(undo().undoActionName(), "Stroke");
    EXPECT_EQ(undo().undoCount(), 1U);
    // Choosing the position that is already set must record nothing, so the count stays at 1.
    choose(*u.strokePositionMenuButton, 2);
    endEvent();
    EXPECT_EQ(undo().undoCount(), 1U);
}

// ---- Bevel pane

// The '&' of "Bevel & Emboss" is doubled in the items' texts: Qt would take a lone one for a
// shortcut mark and draw "Bevel _Emboss".
TEST_F(LayerEffectsPanelTest, BevelAndEmbossItemsKeepTheirAmpersand) {
    EXPECT_EQ(actions().addBevelEmbossEffect->text(), "Bevel && Emboss");
    actions().addBevelEmbossEffect->trigger();
    settle();
    endEvent();
    // The escaping also holds when the name is put into a longer title, not just for the add
    // item's fixed text.
    EXPECT_EQ(actions().deleteEffect->text(), "Delete \"Bevel && Emboss\"");
}

TEST_F(LayerEffectsPanelTest, NewBevelShowsItsDefaults) {
    (void)effects().addBevelEffect();
    settle();
    auto& pane = *pageAs<qik::ui::LayerEffectsEffectEmbossViewController>()->embossSettingsViewController();
    const auto& u = pane.ui();
    EXPECT_EQ(u.typePopupButton->selectedTag(), std::optional<int>(1));
    EXPECT_EQ(u.techniquePopupButton->selectedTag(), std::optional<int>(0));
    // Compared as a share of the slider's own maximum, so the check does not depend on how many
    // steps the slider has.
    EXPECT_NEAR(static_cast<double>(u.radius.slider->value()) / u.radius.slider->maximum(), 0.09997, 1e-4);
    // The default depth stands in the middle of its slider, the point where the two halves of that
    // scale meet.
    EXPECT_EQ(u.depth.slider->value(), u.depth.slider->maximum() / 2);
    EXPECT_EQ(u.highlightBlendModePopupButton->selectedTag(), std::optional<int>(tagOf(M::screen)));
    EXPECT_EQ(u.shadowBlendModePopupButton->selectedTag(), std::optional<int>(tagOf(M::multiply)));
    EXPECT_EQ(u.highlightOpacity.field->text(), "0.5");
    EXPECT_EQ(u.shadowOpacity.field->text(), "0.5");
    EXPECT_TRUE(u.isUsingGlobalLightButton->isChecked());
}

TEST_F(LayerEffectsPanelTest, StrokeEmbossWarnsUntilThereIsAStroke) {
    const auto bevel = effects().addBevelEffect();
    settle();
    auto& pane = *pageAs<qik::ui::LayerEffectsEffectEmbossViewController>()->embossSettingsViewController();
    EXPECT_FALSE(shown(pane.ui().strokeEmbossWarningPanel));
    // Tag 4 is the stroke emboss type, which needs a stroke on the same layer; there is none yet,
    // so the warning appears.
    choose(*pane.ui().typePopupButton, 4);
    settle();
    EXPECT_EQ(bevel->embossType(), qik::EmbossEffect::EmbossType::strokeEmboss);
    EXPECT_TRUE(shown(pane.ui().strokeEmbossWarningPanel));
    const auto stroke = effects().addStrokeEffect();
    stroke->setRadius(3);
    // The bevel is selected again so that its page is the one in view, and its pane then reads the
    // layer anew: the stroke is a change to the layer and not to the bevel.
    tool->setSelectedEffect(bevel);
    settle();
    pane.updateControls();
    EXPECT_FALSE(shown(pane.ui().strokeEmbossWarningPanel));
}

TEST_F(LayerEffectsPanelTest, BevelFieldsSlidersAndTexturePlacement) {
    const auto bevel = effects().addBevelEffect();
    settle();
    auto& pane = *pageAs<qik::ui::LayerEffectsEffectEmbossViewController>()->embossSettingsViewController();
    const auto& u = pane.ui();
    // A new bevel uses the global light, so this click turns it off. The ASSERT matters because
    // the angle typed next would otherwise not end up in the bevel.
    u.isUsingGlobalLightButton->click();
    ASSERT_FALSE(bevel->isUsingGlobalLight());
    type(*u.lightAngle.field, "370");
    EXPECT_DOUBLE_EQ(bevel->lightAngle(), 10);
    // The altitude is cut at 90, where the angle above wraps from 370 to 10.
    type(*u.lightAltitude.field, "120");
    EXPECT_DOUBLE_EQ(bevel->lightAltitude(), 90);
    type(*u.radius.field, "300");
    EXPECT_DOUBLE_EQ(bevel->radius(), 250);
    // The depth scale has two straight halves: a quarter of the way gives 0.505, midway between
    // 0.01 and 1, and three quarters gives 5.5, midway between 1 and 10.
    u.depth.slider->setValue(u.depth.slider->maximum() / 4);
    EXPECT_NEAR(bevel->depth(), 0.505, 1e-9);
    u.depth.slider->setValue(u.depth.slider->maximum() * 3 / 4);
    EXPECT_NEAR(bevel->depth(), 5.5, 1e-9);
    const auto scale = [&] { return bevel->bumpPatternGenerator()->patternTransform().scale(); };
    // The slider holds the exponent of ten: position 1 gives a scale of 10, position 0 gives 1 and
    // position -1 gives 0.1, alike for width and height.
    for (const auto& [position, expected] : {std::pair{1.0, 10.0}, std::pair{0.0, 1.0}, std::pair{-1.0, 0.1}}) {
        // The slider is put half a unit past the position and then moved back 50 raw steps, the
        // same half unit at 100 steps to the unit. Arriving from elsewhere makes the last setValue
        // a real change even for a position the slider already held; Qt sends no valueChanged
        // without one.
        u.patternScale.slider->setDoubleValue(position + 0.5);
        u.patternScale.slider->setValue(u.patternScale.slider->value() - 50);
        EXPECT_NEAR(scale().width, expected, 1e-9) << position;
        EXPECT_NEAR(scale().height, expected, 1e-9) << position;
    }
    const auto rotation = [&] { return bevel->bumpPatternGenerator()->patternTransform().rotationAngle(); };
    // The rotation is rounded to tenths and kept within one turn: 12.34 becomes 12.3, -5 becomes
    // 355, and 360 becomes 0 instead of staying a full turn.
    for (const auto& [typed, expected] : {std::pair{"12.34", 12.3}, std::pair{"-5", 355.0}, std::pair{"360", 0.0}}) {
        type(*u.patternRotation.field, typed);
        EXPECT_NEAR(rotation(), expected, 1e-9) << typed;
    }
}

TEST_F(LayerEffectsPanelTest, BevelHighlightModePreview) {
    const auto bevel = effects().addBevelEffect();
    settle();
    endEvent();
    undo().removeAllActions();
    auto& pane = *pageAs<qik::ui::LayerEffectsEffectEmbossViewController>()->embossSettingsViewController();
    auto& popup = *pane.ui().highlightBlendModePopupButton;
    hover(popup, tagOf(M::multiply));
    EXPECT_EQ(bevel->highlightBlendMode(), M::multiply);
    closeMenu(popup);
    // A new bevel's highlight mode is screen, which is what an abandoned preview has to give back.
    EXPECT_EQ(bevel->highlightBlendMode(), M::screen);
    endEvent();
    EXPECT_FALSE(undo().canUndo());
    // Preview and choice together must make one step, whose undo leads from overlay to screen and
    // skips the previewed multiply.
    hover(popup, tagOf(M::multiply));
    choose(popup, tagOf(M::overlay));
    EXPECT_EQ(bevel->highlightBlendMode(), M::overlay);
    endEvent();
    EXPECT_EQ(undo().undoCount(), 1U);
    undo().undo();
    EXPECT_EQ(bevel->highlightBlendMode(), M::screen);
}

// ---- Contours

TEST_F(LayerEffectsPanelTest, ContourEditorsWriteTheirOwnCurveOneStepAtATime) {
    const auto glow = effects().addInnerGlowEffect();
    settle();
    endEvent();
    undo().removeAllActions();
    auto& pane = *pageAs<qik::ui::LayerEffectsEffectGlowViewController>()->glowSettingsViewController();
    qik::ui::CurvesControl& editor = *pane.ui().effectShapeControl;
    EXPECT_EQ(editor.contentType(), qik::ui::CurvesControl::ContentType::contour);
    // Turns curve coordinates, running from 0 to 1, into a whole pixel of the editor, where the
    // mouse events are sent.
    const auto at = [&](double x, double y) { return editor.viewPoint(x, y).toPoint(); };
    // Picking the end point selects it and changes nothing.
    QTest::mouseClick(&editor, Qt::LeftButton, {}, at(1, 1));
    // The identity curve has two points, so its end point at (1, 1) has index 1.
    EXPECT_EQ(editor.selectedControlPointIndex(), 1u);
    endEvent();
    EXPECT_FALSE(undo().canUndo());
    // A click on the curve adds a point: one step named after the effect.
    QTest::mouseClick(&editor, Qt::LeftButton, {}, at(0.5, 0.5));
    // The identity curve runs through (0.5, 0.5), so the click hits the curve between its ends and
    // adds a third point to the two.
    ASSERT_EQ(glow->effectShape().grayControlPoints().size(), 3u);
    EXPECT_EQ(glow->effectShape(), editor.curvesData());
    endEvent();
    EXPECT_EQ(undo().undoActionName(), "Inner Glow");
    undo().undo();
    settle();
    EXPECT_TRUE(qik::isIdentityContour(glow->effectShape()));
    EXPECT_EQ(editor.controlPoints(), qik::CurvesData::identityPoints()) << "the editor follows the undo";

    // The bevel's two editors each write their own curve.
    const auto bevel = effects().addBevelEffect();
    tool->setSelectedEffect(bevel);
    settle();
    auto& bevelPane = *pageAs<qik::ui::LayerEffectsEffectEmbossViewController>()->embossSettingsViewController();
    // A curve that rises to 1 in the middle and falls back to 0, so it cannot be mistaken for the
    // identity that the other editor must keep.
    const qik::CurvesData::Points cone{{0, 0, true}, {0.5, 1, true}, {1, 0, true}};
    bevelPane.ui().glossShapeControl->setControlPoints(cone);
    EXPECT_EQ(bevel->glossShape().grayControlPoints(), cone);
    // The gloss editor wrote to the gloss curve alone; with the two editors crossed, this curve
    // would have become the cone.
    EXPECT_TRUE(qik::isIdentityContour(bevel->effectShape()));
    // Under the "All Editing" lock the editors take no clicks.
    layer->setLocks(qik::EditingLocks::editingLocked);
    settle();
    EXPECT_FALSE(bevelPane.ui().effectShapeControl->isEnabled());
    EXPECT_FALSE(bevelPane.ui().glossShapeControl->isEnabled());
}

// ---- Presets

TEST_F(LayerEffectsPanelTest, PresetsCarryTheLayersLookAndApplyAsOneStep) {
    // Replaces the fixture's panel with one on the recording store, for the same tool. The new
    // panel is built before the assignment releases the old one, so for a moment both exist.
    panel = std::make_unique<LayerEffectsToolViewController>(tool, presets);
    (void)panel->view();
    const auto shadow = effects().addDropShadowEffect();
    shadow->setShadowDistance(12);
    effects().addStrokeEffect()->setRadius(4);
    layer->setFillOpacity(0.4);
    settle();
    // Ends the step with the setup of the first layer, so that it does not run together with
    // applying the preset later.
    endEvent();
    panel->newPreset();
    ASSERT_EQ(presets.customs.size(), 1u);
    const auto& saved = presets.customs[0]->settings();
    EXPECT_TRUE(saved.contains("Fill Opacity"));
    EXPECT_TRUE(saved.contains("Effects"));
    EXPECT_TRUE(tool->currentToolSettings().empty()) << "window state never carries a layer's effects";

    // A second layer without effects becomes the target, so whatever it shows afterwards came from
    // the preset. The fixture's effects() still means the first layer, hence the calls on the new
    // one.
    const auto other = qik::ContentLayer::make();
    page->rootLayer()->addLayer(other);
    controller->item = other;
    controller->post(qik::ImageKitDocumentController::mostSelectedItemDidChangeNotification);
    settle();
    endEvent();
    QAction* savedItem = effectsItemTitled(*panel->panelUi().presetsMenu, "Saved");
    ASSERT_NE(savedItem, nullptr);
    savedItem->trigger();
    ASSERT_EQ(other->effects()->dropShadows().size(), 1u);
    EXPECT_NE(other->effects()->dropShadows()[0], shadow) << "a copy of its own";
    EXPECT_EQ(other->effects()->dropShadows()[0]->shadowDistance(), 12);
    EXPECT_EQ(other->effects()->strokes().at(0)->radius(), 4);
    EXPECT_DOUBLE_EQ(other->fillOpacity(), 0.4);
    endEvent();
    EXPECT_EQ(undo().undoActionName(), "Apply Preset \"Saved\"");
    // One undo has to remove the effects and restore the fill opacity together, as the preset set
    // both in a single step.
    undo().undo();
    EXPECT_TRUE(other->effects()->allEffects().empty());
    EXPECT_DOUBLE_EQ(other->fillOpacity(), 1);

    // Built-in presets apply the same way; a damaged one is presented and changes nothing.
    using fnd::plist::Value;
    // "Broken" pairs a usable fill opacity with a string where the effects belong. If the settings
    // were applied one by one, the opacity would end at 0.7; it must stay at the 0.5 that "Half"
    // set.
    presets.builtins = {
        qtk::PresetManager::makePreset("Half", {std::make_shared<qtk::PresetSetting>("Fill Opacity", Value(0.5))}),
        qtk::PresetManager::makePreset("Broken", {std::make_shared<qtk::PresetSetting>("Fill Opacity", Value(0.7)),
                                                  std::make_shared<qtk::PresetSetting>("Effects", Value("none"))})};
    // Assigning the store's list posts no change, so the panel is told directly to rebuild its
    // menu; otherwise the two new items could not be found.
    panel->presetsDidChange();
    std::vector<std::string> errors;
    // Set before the damaged preset is chosen, so its error is collected here and can be counted.
    panel->presentError = [&errors](const std::exception& error) { errors.emplace_back(error.what()); };
    effectsItemTitled(*panel->panelUi().presetsMenu, "Half")->trigger();
    EXPECT_DOUBLE_EQ(other->fillOpacity(), 0.5);
    endEvent();
    EXPECT_EQ(undo().undoActionName(), "Apply Preset \"Half\"");
    effectsItemTitled(*panel->panelUi().presetsMenu, "Broken")->trigger();
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_DOUBLE_EQ(other->fillOpacity(), 0.5);
    endEvent();
    EXPECT_EQ(undo().undoActionName(), "Apply Preset \"Half\"") << "no step for the damaged preset";
    // Nothing reaches a layer locked for all editing.
    other->setLocks(qik::EditingLocks::editingLocked);
    settle();
    endEvent();
    // The layer has no effects at this point: those of "Saved" were undone and "Half" carries a
    // fill opacity alone. An empty list therefore shows that the locked layer took nothing,
    // whether the item was off or the choice was refused.
    effectsItemTitled(*panel->panelUi().presetsMenu, "Saved")->trigger();
    EXPECT_TRUE(other->effects()->allEffects().empty());

    // Menu, save, manage and choice ask for one category.
    panel->managePresets();
    // Without this check the loop would pass on an empty list and prove nothing.
    ASSERT_FALSE(presets.categories.empty());
    for (const auto& category : presets.categories) {
        EXPECT_EQ(category, panel->presetCategory());
    }
}

TEST_F(LayerEffectsPanelTest, Screenshot) {
    (void)effects().addDropShadowEffect();
    const auto stroke = effects().addStrokeEffect();
    stroke->setRadius(3);
    tool->setSelectedEffect(stroke);
    // The picture needs real painted widgets, so this test shows the window, then settles so that
    // the stroke's page is in place before the comparison.
    window.show();
    settle();
    EXPECT_TRUE(ui::test::screenshotLooksRight(window, "LayerEffectsPanel"));
    window.hide();
}

} // namespace
