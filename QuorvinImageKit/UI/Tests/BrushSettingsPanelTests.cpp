// The brush settings panel: edits through its controls, the modified mark against the
// library preset, the update button, and saving a new preset.
#include "QuorvinImageKit/UI/Brushes/BrushSettingsViewController.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Brushes/BrushManager.hpp"
#include "QuorvinImageKit/UI/Brushes/NewBrushPresetDialogController.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <vector>

namespace {

using qik::BrushManager;
using qik::ui::BrushSettingsViewController;

// The fixture keeps one panel and a record of what it reports: calls counts the change callback
// and last holds the brush it was given. The panel pointer is null until make() runs, and widget()
// and type() both go through it, so each test calls make() first.
class BrushSettingsPanelTest : public ::testing::Test {
protected:
    // The callback captures this, so the panel has to stay inside the fixture's lifetime. A second
    // call replaces the panel but leaves calls and last as they were, so a count only means
    // something against one taken just before.
    void make(const qik::Brush& brush) {
        panel = std::make_unique<BrushSettingsViewController>(brush, [this](const qik::Brush& b) {
            ++calls;
            last = b;
        });
    }
    // A name the panel does not know and a widget of another class both end as a null result, and
    // the failure message carries the name. EXPECT_NE is used because the ASSERT macros return
    // from a void function, and this one has a result.
    template <typename W>
    W* widget(const char* name) const {
        auto* found = dynamic_cast<W*>(panel->control(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Setting the text from code does not make a QLineEdit emit editingFinished, which Qt ties to
    // Return or to losing the focus. The helper emits it by hand, so the panel sees a completed
    // entry.
    void type(const char* name, const char* text) {
        auto* field = widget<QLineEdit>(name);
        field->setText(QString::fromUtf8(text));
        Q_EMIT field->editingFinished();
    }
    // Returned by value, so edits to the result leave the library's preset alone. The lookup is
    // dereferenced at once, so the identifier must name a preset that exists.
    static qik::Brush builtin(const char* identifier) { return *BrushManager::shared().typedRessource(identifier); }
    // A custom preset of that name, added to the library.
    static qik::Brush addCustomBrush(const char* name) {
        // The copy still carries the built-in's identifier and needs one of its own before it is
        // added. The returned brush shares that new identifier with the library's entry, which is
        // how the tests find the preset again. The name would not do: two tests both add a "Mine".
        qik::Brush custom = builtin("Builtin.Brush.SoftRound");
        custom.setIdentifier(qik::makeUniqueIdentifier());
        custom.setName(name);
        BrushManager::shared().addCustomRessource(custom, std::nullopt);
        return custom;
    }

    std::unique_ptr<BrushSettingsViewController> panel;
    int calls = 0;
    qik::Brush last;
};

TEST_F(BrushSettingsPanelTest, AValueClampedToWhatTheBrushHoldsTellsNobody) {
    make(builtin("Builtin.Brush.HardRoundPen"));
    // This entry has to differ from the factor the preset starts with, otherwise there would be no
    // change to report and the count would stay at 0.
    type("sizePressureTextField", "1");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(last.size().pressureFactor, 1);
    // 1.5 is clamped to 1, which the brush already holds, so nothing changed and calls stays at 1.
    // The field still has to be rewritten, as it would otherwise go on showing a value the brush
    // never took.
    type("sizePressureTextField", "1.5");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(widget<QLineEdit>("sizePressureTextField")->text(), "1") << "the held value shows again";
}

TEST_F(BrushSettingsPanelTest, TheSizeSliderIsCentredOnAHundredAndTheDirectionButtonsFlip) {
    make(builtin("Builtin.Brush.HardRoundPen"));
    auto* slider = widget<QSlider>("sizeSlider");
    // Halfway gives 100 although the far end gives 2000, so the slider is not one straight scale:
    // on a straight line the middle would lie near 1000.
    slider->setValue((slider->minimum() + slider->maximum()) / 2);
    EXPECT_EQ(panel->brush().size().value, 100);
    slider->setValue(slider->maximum());
    EXPECT_EQ(panel->brush().size().value, 2000);
    EXPECT_EQ(widget<QLineEdit>("sizeTextField")->text(), "2000");

    auto* direction = widget<QToolButton>("hardnessPressureDirectoinButton");
    EXPECT_EQ(direction->property("symbolName").toString(), "arrow.down");
    // The slider moves above have already called back, so the click is measured from here: one
    // click, one report.
    const int before = calls;
    direction->click();
    EXPECT_EQ(calls, before + 1);
    EXPECT_EQ(panel->brush().hardness().pressureDirection, qik::PencilEffectDirection::up);
    EXPECT_EQ(direction->property("symbolName").toString(), "arrow.up");
    // The weight of the disclosure button reflects the settings behind it. Turning the direction
    // alone leaves it normal, and the jitter of 0.5 typed next turns it black.
    EXPECT_EQ(widget<QToolButton>("hardnessPencilSettingsDisclosureButton")->font().weight(), QFont::Normal);
    type("hardnessJitterTextField", "0.5");
    EXPECT_EQ(widget<QToolButton>("hardnessPencilSettingsDisclosureButton")->font().weight(), QFont::Black);
}

// Each field, direction button and check box writes its own setting of the brush and no other.
TEST_F(BrushSettingsPanelTest, EveryControlWritesTheSettingItNamesAndNoOther) {
    using qik::Brush;
    // The kind decides how a control is worked and how strictly it is checked. A field is typed
    // into and must then hold exactly that value; a button or check box is clicked and its setting
    // must merely differ from before.
    enum class Kind { field, button, check };
    // Directions become numbers, as the check boxes' booleans do below, so that every reader has
    // one signature and all readings fit into one vector of doubles.
    const auto direction = [](qik::PencilEffectDirection d) { return static_cast<double>(d); };
    // The table serves twice: row k gives the control being worked, and the other rows give the
    // settings that must stay put. A new control with a row here is therefore checked against all
    // the others as well.
    const struct {
        // The key handed to panel->control(), matched letter for letter with the panel's own
        // spelling.
        const char* control;
        Kind kind;
        // A std::function rather than a plain function pointer, because the readers for directions
        // capture the lambda above, and a capturing lambda does not convert to a pointer.
        std::function<double(const Brush&)> read;
        // What a field is given: a value the brush holds nowhere, within the field's range.
        double typed = 0.375;
    } cases[] = {
        {"sizeTextField", Kind::field, [](const Brush& b) { return b.size().value; }, 37},
        {"sizePressureTextField", Kind::field, [](const Brush& b) { return b.size().pressureFactor; }},
        {"sizeJitterTextField", Kind::field, [](const Brush& b) { return b.size().jitterFactor; }},
        {"sizePressureDirectionButton", Kind::button,
         [direction](const Brush& b) { return direction(b.size().pressureDirection); }},
        {"hardnessTextField", Kind::field, [](const Brush& b) { return b.hardness().value; }},
        {"hardnessPressureTextField", Kind::field, [](const Brush& b) { return b.hardness().pressureFactor; }},
        {"hardnessJitterTextField", Kind::field, [](const Brush& b) { return b.hardness().jitterFactor; }},
        {"hardnessPressureDirectoinButton", Kind::button,
         [direction](const Brush& b) { return direction(b.hardness().pressureDirection); }},
        {"opacityTextField", Kind::field, [](const Brush& b) { return b.opacity().value; }},
        {"opacityPressureTextField", Kind::field, [](const Brush& b) { return b.opacity().pressureFactor; }},
        {"opacityJitterTextField", Kind::field, [](const Brush& b) { return b.opacity().jitterFactor; }},
        {"opacityPressureDirectionButton", Kind::button,
         [direction](const Brush& b) { return direction(b.opacity().pressureDirection); }},
        {"inkFlowTextField", Kind::field, [](const Brush& b) { return b.inkFlow().value; }},
        {"inkFlowPressureTextField", Kind::field, [](const Brush& b) { return b.inkFlow().pressureFactor; }},
        {"inkFlowJitterTextField", Kind::field, [](const Brush& b) { return b.inkFlow().jitterFactor; }},
        {"inkFlowPressureDirectionButton", Kind::button,
         [direction](const Brush& b) { return direction(b.inkFlow().pressureDirection); }},
        {"roundnessTextField", Kind::field, [](const Brush& b) { return b.roundness().value; }},
        {"roundnessPressureTextField", Kind::field, [](const Brush& b) { return b.roundness().pressureFactor; }},
        {"roundnessJitterTextField", Kind::field, [](const Brush& b) { return b.roundness().jitterFactor; }},
        {"roundnessPressureDirectionButton", Kind::button,
         [direction](const Brush& b) { return direction(b.roundness().pressureDirection); }},
        {"spacingTextField", Kind::field, [](const Brush& b) { return b.tappingDistance().value; }},
        {"scatterTextField", Kind::field, [](const Brush& b) { return b.scatter().value; }},
        {"scatterPressureTextField", Kind::field, [](const Brush& b) { return b.scatter().pressureFactor; }},
        {"scatterPressureDirectionButton", Kind::button,
         [direction](const Brush& b) { return direction(b.scatter().pressureDirection); }},
        {"scatterBothAxesCheckbox", Kind::check, [](const Brush& b) { return double(b.scatter().bothAxes); }},
        {"angleTextField", Kind::field, [](const Brush& b) { return b.tipAngle().value; }, 45},
        {"angleJitterTextField", Kind::field, [](const Brush& b) { return b.tipAngle().jitterFactor; }},
        {"angleFollowDirectionButton", Kind::check,
         [](const Brush& b) { return double(b.tipAngle().followStrokeDirection); }},
        {"hueDynamicsPressureTextField", Kind::field, [](const Brush& b) { return b.hueDynamics().pressureFactor; }},
        {"hueDynamicsJitterTextField", Kind::field, [](const Brush& b) { return b.hueDynamics().jitterFactor; }},
        {"hueDynamicsPressureDirectionButton", Kind::button,
         [direction](const Brush& b) { return direction(b.hueDynamics().pressureDirection); }},
        {"saturationDynamicsPressureTextField", Kind::field,
         [](const Brush& b) { return b.saturationDynamics().pressureFactor; }},
        {"saturationDynamicsJitterTextField", Kind::field,
         [](const Brush& b) { return b.saturationDynamics().jitterFactor; }},
        {"saturationDynamicsPressureDirectionButton", Kind::button,
         [direction](const Brush& b) { return direction(b.saturationDynamics().pressureDirection); }},
        {"brightnessDynamicsPressureTextField", Kind::field,
         [](const Brush& b) { return b.brightnessDynamics().pressureFactor; }},
        {"brightnessDynamicsJitterTextField", Kind::field,
         [](const Brush& b) { return b.brightnessDynamics().jitterFactor; }},
        {"brightnessDynamicsPressureDirectionButton", Kind::button,
         [direction](const Brush& b) { return direction(b.brightnessDynamics().pressureDirection); }},
        {"alignToPixelsButton", Kind::check, [](const Brush& b) { return double(b.alignToPixels()); }},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        // A fresh panel for each row, so a change made by the previous control cannot pass for an
        // effect of this one.
        make(builtin("Builtin.Brush.HardRoundPen"));
        // Filled in table order from the untouched brush, so before[i] belongs to cases[i].
        std::vector<double> before;
        for (const auto& other : cases) {
            before.push_back(other.read(panel->brush()));
        }
        switch (c.kind) {
        case Kind::field:
            // The byte array is a temporary that lives to the end of this statement, so its
            // pointer is good for the whole of type(). The typed values 0.375 (three eighths), 37
            // and 45 have exact binary forms, so they survive the way through text and allow the
            // exact comparison below.
            type(c.control, QString::number(c.typed).toUtf8().constData());
            EXPECT_EQ(c.read(panel->brush()), c.typed) << c.control;
            break;
        case Kind::button:
        case Kind::check:
            // QAbstractButton is the common base of tool buttons and check boxes, so one click
            // serves both kinds.
            widget<QAbstractButton>(c.control)->click();
            EXPECT_NE(c.read(panel->brush()), before[k]) << c.control;
            break;
        }
        // For k = 0, 37 is typed into the size field, and the rows from 1 on must read as they did
        // before. The message names both controls, the one worked and the one whose setting moved.
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            if (i != k) {
                EXPECT_EQ(cases[i].read(panel->brush()), before[i]) << c.control << " changed " << cases[i].control;
            }
        }
    }
}

TEST_F(BrushSettingsPanelTest, AnEditedBuiltinBrushIsMarkedButCannotBeUpdated) {
    make(builtin("Builtin.Brush.SoftRound"));
    EXPECT_EQ(panel->ui().brushNameTextField->text(), "Soft Round");
    // isHidden() asks about the button's own state. isVisible() would also be false merely because
    // a parent is not on screen, and could not tell the two cases apart.
    EXPECT_TRUE(panel->ui().updatePresetButton->isHidden());
    // The size alone is the user's, not a change of the preset; so is the colour.
    type("sizeTextField", "17");
    // This copy already has the size of 17, so after setBrush() the one look at the name covers
    // both the size and the colour.
    qik::Brush coloured = panel->brush();
    coloured.setColor({1, 0, 0, 1});
    panel->setBrush(coloured);
    EXPECT_EQ(panel->ui().brushNameTextField->text(), "Soft Round");
    // Hardness does belong to the preset, so the mark appears. The update button stays hidden all
    // the same, because the preset is built in; a custom one gets the button in the next test.
    type("hardnessTextField", "0.3");
    EXPECT_EQ(panel->ui().brushNameTextField->text(), "⊙ Soft Round");
    EXPECT_TRUE(panel->ui().updatePresetButton->isHidden());
}

TEST_F(BrushSettingsPanelTest, AModifiedCustomBrushIsUpdatedInTheLibrary) {
    auto& library = BrushManager::shared();
    const qik::Brush custom = addCustomBrush("Mine");
    make(custom);
    EXPECT_TRUE(panel->ui().updatePresetButton->isHidden());
    type("opacityTextField", "0.4");
    EXPECT_EQ(panel->ui().brushNameTextField->text(), "⊙ Mine");
    EXPECT_FALSE(panel->ui().updatePresetButton->isHidden());
    // The click writes the panel's brush into the library under the same identifier. Brush and
    // preset then agree again, which is why the mark and the button both go.
    panel->ui().updatePresetButton->click();
    // The preset is looked up afresh, since custom is a copy from before the edit and still has
    // the old opacity.
    EXPECT_EQ(library.typedRessource(custom.identifier())->opacity().value, 0.4);
    EXPECT_EQ(panel->ui().brushNameTextField->text(), "Mine");
    EXPECT_TRUE(panel->ui().updatePresetButton->isHidden());
}

// A rename of the preset in the library, and the rename back, as an undo of it would make:
// the name follows at once and stays unmarked, an edit made meanwhile keeps its mark and the
// update button, and the holder of the brush learns each new name.
TEST_F(BrushSettingsPanelTest, TheNameFollowsTheRenamesOfItsPreset) {
    auto& library = BrushManager::shared();
    const qik::Brush custom = addCustomBrush("Mine");
    make(custom);
    // One action with what must hold after it. shown is the text of the name field, mark included,
    // while told is the brush's own name, which never carries the mark.
    struct Step {
        std::function<void()> act;
        const char* shown;
        const char* told;
        bool updateShown;
    };
    // The steps build on each other and cannot be reordered. The first two rename an unmodified
    // brush there and back, the third edits it, and the last two repeat the renames with the edit
    // in place.
    const std::vector<Step> steps{
        {[&] { library.renameCustomRessource(custom.identifier(), "Renamed"); }, "Renamed", "Renamed", false},
        {[&] { library.renameCustomRessource(custom.identifier(), "Mine"); }, "Mine", "Mine", false},
        {[&] { type("opacityTextField", "0.4"); }, "⊙ Mine", "Mine", true},
        {[&] { library.renameCustomRessource(custom.identifier(), "Renamed"); }, "⊙ Renamed", "Renamed", true},
        {[&] { library.renameCustomRessource(custom.identifier(), "Mine"); }, "⊙ Mine", "Mine", true},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const int before = calls;
        // No events are processed between the act and the checks, so an update left to the event
        // loop would come too late.
        steps[i].act();
        EXPECT_EQ(panel->ui().brushNameTextField->text(), QString::fromUtf8(steps[i].shown)) << "step " << i;
        EXPECT_EQ(panel->brush().name(), steps[i].told) << "step " << i;
        // Exactly one report for each step, whether it was a rename or an edit: none would leave
        // the holder with the old name, and two would mean the rename came back round.
        EXPECT_EQ(calls, before + 1) << "step " << i;
        EXPECT_EQ(last.name(), steps[i].told) << "step " << i;
        EXPECT_EQ(!panel->ui().updatePresetButton->isHidden(), steps[i].updateShown) << "step " << i;
    }
    // Following a rename must take only the name from the library. Reloading the whole preset
    // would bring its old opacity back.
    EXPECT_EQ(panel->brush().opacity().value, 0.4) << "a rename keeps the edit";
}

TEST_F(BrushSettingsPanelTest, EachSaveAddsAPresetOfItsOwnAndShowsIt) {
    QWidget host;
    host.show();
    make(builtin("Builtin.Brush.Bristles"));
    panel->setParent(&host);
    auto& library = BrushManager::shared();
    std::vector<std::string> saved;
    // The second round starts from the custom preset saved in the first, not from the built-in
    // one, so saving is tried from both.
    for (const char* name : {"First", "Second"}) {
        panel->ui().newPresetButton->click();
        // Asked for anew after each click rather than kept, so each round works on the sheet that
        // its own click opened.
        auto* dialog = panel->newBrushPresetDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->isInBrushTipMode());
        dialog->ui().nameTextField->setText(name);
        dialog->ui().okButton->click();
        // Lets whatever the accepted sheet left in the event loop run before the panel is read.
        QApplication::processEvents();
        EXPECT_EQ(panel->brush().name(), name);
        // The panel's brush now carries the identifier of the stored preset, so the panel has
        // moved on from the brush it was saved from.
        EXPECT_TRUE(library.ressourceIsCustom(panel->brush().identifier()));
        saved.push_back(panel->brush().identifier());
    }
    // Distinct identifiers show that the second save did not overwrite the first.
    EXPECT_NE(saved[0], saved[1]);
    EXPECT_EQ(panel->ui().brushNameTextField->text(), "Second");
    // A Qt parent deletes its children, and host is a local that goes before the fixture does.
    // Taking the panel out first leaves the unique_ptr as its only owner.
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
    // The two cases are crossed, so each box is ticked once while the other is clear. If the two
    // were mixed up, or one were ignored, a flag would come out wrong.
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        panel->ui().newPresetButton->click();
        auto* dialog = panel->newBrushPresetDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_FALSE(dialog->ui().inclusionsPanel->isHidden());
        EXPECT_TRUE(dialog->ui().helpPanel->isHidden());
        // setChecked() rather than a click, so the outcome does not depend on how the sheet
        // presets its boxes.
        dialog->ui().includeBrushSizeCheckbox->setChecked(c.size);
        dialog->ui().includeBrushColorCheckbox->setChecked(c.color);
        dialog->ui().okButton->click();
        QApplication::processEvents();
        const auto stored = library.typedRessource(panel->brush().identifier());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->isSettingSizeFromPreset(), c.size);
        EXPECT_EQ(stored->isSettingColorFromPreset(), c.color);
        // The ticks only decide the two flags. The size of 42 and the blue are stored either way,
        // as the case with the size unticked shows.
        EXPECT_EQ(stored->size().value, 42);
        EXPECT_EQ(stored->color(), (qic::PixelRGBA32{0, 0, 1, 1}));
    }
    const std::string before = panel->brush().identifier();
    // Compared before and after instead of with a fixed number, since the shared library also
    // holds the presets added above and possibly those of other tests.
    const auto customCount = library.customGroups().back().ressourcesCount();
    panel->ui().newPresetButton->click();
    ASSERT_NE(panel->newBrushPresetDialog(), nullptr);
    panel->newBrushPresetDialog()->ui().cancelButton->click();
    QApplication::processEvents();
    EXPECT_EQ(panel->brush().identifier(), before);
    EXPECT_EQ(library.customGroups().back().ressourcesCount(), customCount);
    panel->setParent(nullptr);
}

} // namespace
