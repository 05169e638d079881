// The new-brush sheet: its two modes, the group it opens on, the new-group item, and what a
// save hands its opener.
#include "QuorvinImageKit/UI/Brushes/NewBrushPresetDialogController.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Brushes/BrushManager.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/NewRessourceGroupDialog.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using qik::BrushManager;
using qik::ui::NewBrushPresetDialogController;

// Drives the new-brush dialog against the shared brush library and checks what its controls show
// and what it hands back. The library outlives a single test, so the fixture empties the custom
// groups before and after each one; a leftover group would change what the group pop-up opens on.
// Tests that need a response go through runSheet(), which opens a sheet, lets a callback press its
// buttons and returns what the completion handler read; the others build the dialog directly.
class NewBrushPresetDialogTest : public ::testing::Test {
protected:
    void SetUp() override { removeCustomGroups(); }
    void TearDown() override { removeCustomGroups(); }

    static void removeCustomGroups() {
        auto& library = BrushManager::shared();
        // The list is read again after each deletion, so no reference to it is kept while it
        // shrinks.
        while (!library.customGroups().empty()) {
            library.deleteCustomRessourceGroup(library.customGroups().back().identifier);
        }
    }
    static qik::Brush tipBrush() {
        qik::Brush brush = *BrushManager::shared().typedRessource("Builtin.Brush.HardRoundPen");
        // Opposite flags: a dialog that swapped size and colour would fail the check-box tests.
        brush.setSettingSizeFromPreset(true);
        brush.setSettingColorFromPreset(false);
        return brush;
    }
    // Runs a sheet on `host` to its end by `press`, returning the response and the saved brush.
    static std::pair<int, qik::Brush> runSheet(QWidget& host, bool tipMode,
                                               const std::function<void(NewBrushPresetDialogController&)>& press) {
        auto* dialog = new NewBrushPresetDialogController(tipBrush(), tipMode);
        int response = -1;
        qik::Brush saved;
        // beginSheet() returns with the sheet still open, which lets press act on it below. The
        // handler writes to this function's locals by reference, so press has to end the sheet
        // before it returns.
        dialog->beginSheet(&host, [&, dialog](int r) {
            response = r;
            saved = dialog->newBrush();
        });
        press(*dialog);
        QApplication::processEvents();
        return {response, saved};
    }
};

TEST_F(NewBrushPresetDialogTest, TheTwoModesShowTheirOwnControls) {
    struct Case {
        bool tipMode;
        const char* title;
        bool checkBoxes;
    };
    for (const Case& c : {Case{true, "Define Brush Tip", false}, Case{false, "New Brush Preset", true}}) {
        SCOPED_TRACE(c.title);
        NewBrushPresetDialogController dialog(tipBrush(), c.tipMode);
        // isVisible() is false for the children of a window not yet shown, so the dialog has to be
        // shown first.
        dialog.show();
        EXPECT_EQ(dialog.ui().titleTextField->text(), c.title);
        EXPECT_EQ(dialog.ui().includeBrushSizeCheckbox->isVisible(), c.checkBoxes);
        EXPECT_EQ(dialog.ui().includeBrushColorCheckbox->isVisible(), c.checkBoxes);
        EXPECT_EQ(dialog.ui().helpPanel->isVisible(), !c.checkBoxes);
        // The boxes take the brush's flags (size on, colour off) in both modes, even while they
        // are hidden.
        EXPECT_TRUE(dialog.ui().includeBrushSizeCheckbox->isChecked());
        EXPECT_FALSE(dialog.ui().includeBrushColorCheckbox->isChecked());
        EXPECT_EQ(dialog.ui().nameTextField->text(), QString::fromStdString(tipBrush().localizedName()));
    }
}

TEST_F(NewBrushPresetDialogTest, EachSaveGetsANewIdentifierAndTheTypedName) {
    QWidget host;
    host.show();
    std::vector<std::string> identifiers;
    for (const char* name : {"First", "Second"}) {
        const auto [response, saved] = runSheet(host, true, [&](NewBrushPresetDialogController& d) {
            d.ui().nameTextField->setText(name);
            d.ui().okButton->click();
        });
        EXPECT_EQ(response, NewBrushPresetDialogController::kOkResponse);
        EXPECT_EQ(saved.name(), name);
        EXPECT_TRUE(saved.isSettingSizeFromPreset()) << "the tip keeps its flags";
        identifiers.push_back(saved.identifier());
    }
    // A fixed new identifier would fail the first check, one kept from the source brush the
    // second.
    EXPECT_NE(identifiers[0], identifiers[1]);
    EXPECT_NE(identifiers[0], tipBrush().identifier());

    // A new preset takes the check boxes; Cancel ends with a code other than OK.
    const auto [response, saved] = runSheet(host, false, [](NewBrushPresetDialogController& d) {
        // Both boxes are set against the source brush's flags, so the false and true read below
        // can only come from the boxes.
        d.ui().includeBrushSizeCheckbox->setChecked(false);
        d.ui().includeBrushColorCheckbox->setChecked(true);
        d.ui().cancelButton->click();
    });
    EXPECT_EQ(response, NewBrushPresetDialogController::kCancelResponse);
    EXPECT_FALSE(saved.isSettingSizeFromPreset());
    EXPECT_TRUE(saved.isSettingColorFromPreset());
}

TEST_F(NewBrushPresetDialogTest, ThePopUpOpensOnTheLastCustomGroup) {
    struct Case {
        std::vector<const char*> groups;
        const char* shown;
        int tag;
    };
    for (const Case& c : {Case{{}, "Custom", 0}, Case{{"One"}, "One", 0}, Case{{"One", "Two", "Three"}, "Three", 2}}) {
        SCOPED_TRACE(c.shown);
        // SetUp() clears the library once per test, not per case. Without this, "One" from the
        // second case would stay, the third would hold four groups and the tag would be 3 instead
        // of 2.
        removeCustomGroups();
        for (const char* group : c.groups) {
            BrushManager::shared().addCustomRessourceGroup(group);
        }
        NewBrushPresetDialogController dialog(tipBrush(), true);
        QComboBox* menu = dialog.ui().groupsMenuPopupButton;
        EXPECT_EQ(menu->currentText(), c.shown);
        // The tag is the group's index. toInt() gives 0 for missing data too, so it is the third
        // case, with 2, that proves the tag is stored.
        EXPECT_EQ(menu->currentData(Qt::UserRole + 1).toInt(), c.tag);
        dialog.closeModalDialog(NewBrushPresetDialogController::kOkResponse);
        if (c.groups.empty()) {
            EXPECT_FALSE(dialog.targetBrushGroup()) << "the library picks its default group";
        } else {
            ASSERT_TRUE(dialog.targetBrushGroup());
            EXPECT_EQ(dialog.targetBrushGroup()->name, c.shown);
        }
    }
}

TEST_F(NewBrushPresetDialogTest, ANewGroupCancelledReturnsToTheLastGroupAndMadeIsTheTarget) {
    auto& library = BrushManager::shared();
    library.addCustomRessourceGroup("One");
    library.addCustomRessourceGroup("Two");
    QWidget host;
    host.show();
    const auto [response, saved] = runSheet(host, true, [&](NewBrushPresetDialogController& d) {
        QComboBox* menu = d.ui().groupsMenuPopupButton;
        const int newGroupIndex = menu->count() - 1;
        menu->setCurrentIndex(newGroupIndex);
        // Qt emits activated() for a user's choice but not for setCurrentIndex(), so the test
        // sends it itself.
        Q_EMIT menu->activated(newGroupIndex);
        ASSERT_NE(d.newGroupDialog(), nullptr);
        d.newGroupDialog()->cancelButton()->click();
        EXPECT_EQ(menu->currentText(), "Two");
        EXPECT_EQ(library.customGroups().size(), 2U);

        menu->setCurrentIndex(menu->count() - 1);
        Q_EMIT menu->activated(menu->count() - 1);
        ASSERT_NE(d.newGroupDialog(), nullptr);
        d.newGroupDialog()->textField()->setText("Fresh");
        d.newGroupDialog()->okButton()->click();
        EXPECT_EQ(menu->currentText(), "Fresh");
        d.ui().okButton->click();
        // The sheet has ended here and d is still read, so the dialog must not be destroyed inside
        // the OK click.
        ASSERT_TRUE(d.targetBrushGroup());
        EXPECT_EQ(d.targetBrushGroup()->name, "Fresh");
    });
    EXPECT_EQ(response, NewBrushPresetDialogController::kOkResponse);
    EXPECT_EQ(library.customGroups().size(), 3U);
}

} // namespace
