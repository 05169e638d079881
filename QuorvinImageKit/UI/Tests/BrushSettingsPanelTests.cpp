// The brush settings panel: edits through its controls, the modified mark against the
// library preset, the update button, and saving a new preset.
#include "QuorvinImageKit/UI/Brushes/BrushSettingsViewController.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Brushes/BrushManager.hpp"
#include "QuorvinImageKit/UI/Brushes/NewBrushPresetDialogController.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using qik::BrushManager;
using qik::ui::BrushSettingsViewController;

class BrushSettingsPanelTest : public ::testing::Test {
protected:
    void make(const qik::Brush& brush) {
        panel = std::make_unique<BrushSettingsViewController>(brush, [this](const qik::Brush& b) {
            ++calls;
            last = b;
        });
    }
    template <typename W>
    W* widget(const char* name) const {
        auto* found = dynamic_cast<W*>(panel->control(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void type(const char* name, const char* text) {
        auto* field = widget<QLineEdit>(name);
        field->setText(QString::fromUtf8(text));
        Q_EMIT field->editingFinished();
    }
    static qik::Brush builtin(const char* identifier) { return *BrushManager::shared().typedRessource(identifier); }

    std::unique_ptr<BrushSettingsViewController> panel;
    int calls = 0;
    qik::Brush last;
};

TEST_F(BrushSettingsPanelTest, AValueClampedToWhatTheBrushHoldsTellsNobody) {
    make(builtin("Builtin.Brush.HardRoundPen"));
    type("sizePressureTextField", "1");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(last.size().pressureFactor, 1);
    type("sizePressureTextField", "1.5");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(widget<QLineEdit>("sizePressureTextField")->text(), "1") << "the held value shows again";
}

TEST_F(BrushSettingsPanelTest, TheSizeSliderIsCentredOnAHundredAndTheDirectionButtonsFlip) {
    make(builtin("Builtin.Brush.HardRoundPen"));
    auto* slider = widget<QSlider>("sizeSlider");
    slider->setValue((slider->minimum() + slider->maximum()) / 2);
    EXPECT_EQ(panel->brush().size().value, 100);
    slider->setValue(slider->maximum());
    EXPECT_EQ(panel->brush().size().value, 2000);
    EXPECT_EQ(widget<QLineEdit>("sizeTextField")->text(), "2000");

    auto* direction = widget<QToolButton>("hardnessPressureDirectoinButton");
    EXPECT_EQ(direction->property("symbolName").toString(), "arrow.down");
    const int before = calls;
    direction->click();
    EXPECT_EQ(calls, before + 1);
    EXPECT_EQ(panel->brush().hardness().pressureDirection, qik::PencilEffectDirection::up);
    EXPECT_EQ(direction->property("symbolName").toString(), "arrow.up");
    EXPECT_EQ(widget<QToolButton>("hardnessPencilSettingsDisclosureButton")->font().weight(), QFont::Normal);
    type("hardnessJitterTextField", "0.5");
    EXPECT_EQ(widget<QToolButton>("hardnessPencilSettingsDisclosureButton")->font().weight(), QFont::Black);
}

TEST_F(BrushSettingsPanelTest, AnEditedBuiltinBrushIsMarkedButCannotBeUpdated) {
    make(builtin("Builtin.Brush.SoftRound"));
    EXPECT_EQ(panel->brushNameTextField()->text(), "Soft Round");
    EXPECT_TRUE(panel->updatePresetButton()->isHidden());
    // The size alone is the user's, not a change of the preset; so is the colour.
    type("sizeTextField", "17");
    qik::Brush coloured = panel->brush();
    coloured.setColor({1, 0, 0, 1});
    panel->setBrush(coloured);
    EXPECT_EQ(panel->brushNameTextField()->text(), "Soft Round");
    type("hardnessTextField", "0.3");
    EXPECT_EQ(panel->brushNameTextField()->text(), "⊙ Soft Round");
    EXPECT_TRUE(panel->updatePresetButton()->isHidden());
}

TEST_F(BrushSettingsPanelTest, AModifiedCustomBrushIsUpdatedInTheLibrary) {
    auto& library = BrushManager::shared();
    qik::Brush custom = builtin("Builtin.Brush.SoftRound");
    custom.setIdentifier(qik::makeUniqueIdentifier());
    custom.setName("Mine");
    library.addCustomRessource(custom, std::nullopt);
    make(custom);
    EXPECT_TRUE(panel->updatePresetButton()->isHidden());
    type("opacityTextField", "0.4");
    EXPECT_EQ(panel->brushNameTextField()->text(), "⊙ Mine");
    EXPECT_FALSE(panel->updatePresetButton()->isHidden());
    panel->updatePresetButton()->click();
    EXPECT_EQ(library.typedRessource(custom.identifier())->opacity().value, 0.4);
    EXPECT_EQ(panel->brushNameTextField()->text(), "Mine");
    EXPECT_TRUE(panel->updatePresetButton()->isHidden());
}

TEST_F(BrushSettingsPanelTest, EachSaveAddsAPresetOfItsOwnAndShowsIt) {
    QWidget host;
    host.show();
    make(builtin("Builtin.Brush.Bristles"));
    panel->setParent(&host);
    auto& library = BrushManager::shared();
    std::vector<std::string> saved;
    for (const char* name : {"First", "Second"}) {
        panel->newPresetButton()->click();
        auto* dialog = panel->newBrushPresetDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->isInBrushTipMode());
        dialog->nameTextField()->setText(name);
        dialog->okButton()->click();
        QApplication::processEvents();
        EXPECT_EQ(panel->brush().name(), name);
        EXPECT_TRUE(library.ressourceIsCustom(panel->brush().identifier()));
        saved.push_back(panel->brush().identifier());
    }
    EXPECT_NE(saved[0], saved[1]);
    EXPECT_EQ(panel->brushNameTextField()->text(), "Second");
    panel->setParent(nullptr);
}

// The new-preset sheet asks whether picking the preset later sets the size and the colour;
// the saved preset keeps what was ticked, and a cancelled sheet adds nothing.
TEST_F(BrushSettingsPanelTest, TheNewPresetSheetAsksWhetherSizeAndColourAreKept) {
    QWidget host;
    host.show();
    qik::Brush edited = builtin("Builtin.Brush.HardRoundPen");
    edited.setSizeValue(42);
    edited.setColor({0, 0, 1, 1});
    make(edited);
    panel->setParent(&host);
    auto& library = BrushManager::shared();
    struct Case {
        bool size;
        bool color;
    };
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        panel->newPresetButton()->click();
        auto* dialog = panel->newBrushPresetDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_FALSE(dialog->inclusionsPanel()->isHidden());
        EXPECT_TRUE(dialog->helpPanel()->isHidden());
        dialog->includeBrushSizeCheckbox()->setChecked(c.size);
        dialog->includeBrushColorCheckbox()->setChecked(c.color);
        dialog->okButton()->click();
        QApplication::processEvents();
        const auto stored = library.typedRessource(panel->brush().identifier());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->isSettingSizeFromPreset(), c.size);
        EXPECT_EQ(stored->isSettingColorFromPreset(), c.color);
        EXPECT_EQ(stored->size().value, 42);
        EXPECT_EQ(stored->color(), (qic::PixelRGBA32{0, 0, 1, 1}));
    }
    const std::string before = panel->brush().identifier();
    const auto customCount = library.customGroups().back().ressourcesCount();
    panel->newPresetButton()->click();
    ASSERT_NE(panel->newBrushPresetDialog(), nullptr);
    panel->newBrushPresetDialog()->cancelButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(panel->brush().identifier(), before);
    EXPECT_EQ(library.customGroups().back().ressourcesCount(), customCount);
    panel->setParent(nullptr);
}

} // namespace
