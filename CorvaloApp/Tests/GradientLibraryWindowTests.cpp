// The gradient library through a real document window: a gradient fill's Layer ▸ Settings…
// pane saves its gradient as a preset through the library control's sheet and takes the
// gradient the picker's user chooses; the picker mid-search as a screenshot.
#include "CorvaloApp/Actions/MainMenu.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Tests/WindowTestSupport.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/ResourceLibraries/GradientRessourcesManager.hpp"
#include "QuorvinImageKit/UI/Colors/ColorGradientEditor.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/GradientLibraryControl.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/NewRessourceDialog.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcePickerTableController.hpp"
#include "QuorvinImageKit/UI/ResourceLibraries/RessourcePickerViewController.hpp"

#include <gmock/gmock.h>

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace corvalo::test {
namespace {

using ::testing::ElementsAre;

// Takes a gradient fill's settings pane from the Layer menu through the library control's sheets
// and popover in a live window. openGradientFillSettings adds the fill, leaves its layer and
// generator in the fixture's fields and returns the visible editor, or null as soon as a step
// fails, so both tests assert on its result first. The longer test then compares the generator,
// the editor and the shared library after saving, picking and making a group; the other pictures
// the picker with a search in it. Since the library is shared, group counts are compared with
// counts taken earlier, not with fixed numbers.
class GradientLibraryWindowTest : public LayeredWindowTest {
protected:
    bool perform(const char* action) { return window->mainMenu().dispatcher().perform(action); }

    // The gradient editor of the fill's settings pane, once a gradient fill's pane is up.
    qik::ui::ColorGradientEditor* openGradientFillSettings() {
        // Automatic fitting goes off before the factor is set, so that no later fit puts another
        // factor in place of the 2, which the first test reads back once the pane is up.
        window->canvasView().setAutoFittingZoom(false);
        window->canvasView().setZoomFactor(2);
        select({layers["L2"]});
        if (!perform("addFillLayer")) {
            return nullptr;
        }
        // The action tells only whether it ran, so the new layer is found through the selection:
        // this relies on the added fill having become the most selected item. An item of another
        // type makes the cast null, and the helper gives up.
        fill = std::dynamic_pointer_cast<qik::ContentLayer>(window->mostSelectedItem());
        const auto canvas = fill ? std::dynamic_pointer_cast<qik::FillCanvas>(fill->contentCanvas()) : nullptr;
        if (!canvas) {
            return nullptr;
        }
        generator = canvas->fillGenerator();
        // Done before the pane is opened, as the search at the end of the helper looks for a
        // gradient editor.
        generator->setContentType(qik::FillGenerator::ContentType::gradient);
        // Takes the top group off the tool stack before the selection is set again. The stack must
        // not be empty here, since back() needs an element.
        window->popModalToolGroup(*window->tools().activeToolStack().back());
        // The Layer menu's settings item, as the user reaches it.
        select({fill});
        QMenu* layer = window->window()->menuBar()->findChild<QMenu*>("layerMenu");
        if (!layer) {
            return nullptr;
        }
        // The menu is not popped up, so the signal Qt sends before showing one is sent by hand;
        // handlers that bring the items up to date have then run before the enabled state is read.
        Q_EMIT layer->aboutToShow();
        QAction* settings = layer->findChild<QAction*>("showLayerSettings");
        if (!settings || !settings->isEnabled()) {
            return nullptr;
        }
        settings->trigger();
        ui::test::settle();
        // The editor declares no meta-object of its own: found among the widgets by its type.
        for (auto* widget : window->window()->findChildren<QWidget*>()) {
            auto* editor = dynamic_cast<qik::ui::ColorGradientEditor*>(widget);
            // A hidden editor is passed over, as the tests click on the controls beside it; with
            // none visible the helper ends in null like any failed step.
            if (editor && editor->isVisible()) {
                return editor;
            }
        }
        return nullptr;
    }

    std::shared_ptr<qik::ContentLayer> fill;
    // Held so that a test can compare the fill's own gradient with what the editor shows. It is
    // set before the menu steps, so it can be filled even when the helper returns null.
    std::shared_ptr<qik::FillGenerator> generator;
};

TEST_F(GradientLibraryWindowTest, AGradientFillsSettingsSaveAPresetAndTakeThePickedGradient) {
    QPointer<qik::ui::ColorGradientEditor> editor = openGradientFillSettings();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(window->canvasView().zoomFactor(), 2);
    auto* control = dynamic_cast<qik::ui::GradientLibraryControl*>(editor->auxiliaryRessourceManagementControl());
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->isVisible());
    auto& library = qik::GradientRessourcesManager::shared();
    const std::size_t groupsBefore = library.customGroups().size();

    // Save: the sheet on the window takes clicks and adds the preset.
    QTest::mouseClick(control->segment(0), Qt::LeftButton);
    // A QPointer turns null when its widget is destroyed, so after the first click the sheet can
    // be tested both for still existing and for being visible.
    QPointer<qik::ui::NewRessourceDialog> sheet = control->newRessourceDialog();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_EQ(sheet->parentWidget(), window->window());
    EXPECT_EQ(sheet->textField()->text(), "Gradient");
    QTest::mouseClick(sheet->textField(), Qt::LeftButton);
    ui::test::settle();
    ASSERT_TRUE(sheet && sheet->isVisible()) << "the sheet survives its first click";
    // Selecting the suggested name makes the typed keys replace it; otherwise they would be added
    // to "Gradient".
    sheet->textField()->selectAll();
    QTest::keyClicks(sheet->textField(), "Window Preset");
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    ui::test::settle();
    ASSERT_EQ(library.customGroups().size(), groupsBefore + 1);
    // The preset arrives in a custom group of its own, added last, and is that group's first
    // entry. at(0) throws on an empty group, which fails the test instead of reading past the end.
    const std::string saved = library.customGroups().back().ressourceIdentifiers.at(0);
    EXPECT_EQ(library.typedRessource(saved)->name(), "Window Preset");
    EXPECT_EQ(library.typedRessource(saved)->gradient(), generator->gradient());

    // Pick: the popover's chosen item becomes the fill's gradient.
    QTest::mouseClick(control->segment(1), Qt::LeftButton);
    auto* popover = control->pickerPopover();
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    auto& picker = popover->picker();
    QTest::keyClicks(picker.ui().searchField, "sun");
    ui::test::settle();
    auto& items = picker.ressourcePickerController();
    // The row is asked for only after the search has settled, because filtering changes which row
    // an item stands in. An item filtered out has no row, so the result is checked before it is
    // dereferenced.
    const auto row = items.model().rowOf(qik::TableItem::ressource("Builtin.Gradient.Sunset"));
    ASSERT_TRUE(row);
    const QRect rect = items.ui().tableView->visualRect(items.model().index(*row));
    // visualRect answers in the viewport's coordinates, so the click goes to the viewport and not
    // to the view around it.
    QTest::mouseClick(items.ui().tableView->viewport(), Qt::LeftButton, {}, rect.center() - QPoint(40, 0));
    ui::test::settle();
    const auto sunset = library.typedRessource("Builtin.Gradient.Sunset");
    EXPECT_EQ(generator->gradient(), sunset->gradient());
    EXPECT_EQ(editor->gradient(), sunset->gradient());

    // The picker's new-group sheet goes on the window under the popup, so the click into it
    // that closes the popup leaves the sheet.
    const std::size_t groupsNow = library.customGroups().size();
    QTest::mouseClick(picker.ui().newGroupButton, Qt::LeftButton);
    ui::test::settle();
    // Looked up below the main window, not below the popover: a sheet parented to the popup would
    // not be found here.
    QPointer<QDialog> groupSheet = window->window()->findChild<QDialog*>("newRessourceGroupDialog");
    ASSERT_TRUE(groupSheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(groupSheet));
    EXPECT_EQ(groupSheet->parentWidget(), window->window());
    auto* name = groupSheet->findChild<QLineEdit*>("nameField");
    ASSERT_NE(name, nullptr);
    QTest::mouseClick(name, Qt::LeftButton);
    ui::test::settle();
    ASSERT_TRUE(groupSheet && groupSheet->isVisible());
    name->setText("From the Picker");
    QTest::keyClick(name, Qt::Key_Return);
    ui::test::settle();
    ASSERT_EQ(library.customGroups().size(), groupsNow + 1);
    EXPECT_EQ(library.customGroups().back().name, "From the Picker");
    EXPECT_THAT(presentedErrors, ElementsAre());
    popover->hide();
}

// Adds nothing to the fixture, but gives the screenshot a suite name by which it can be run or
// left out apart from the behaviour test.
class GradientPickerScreenshot : public GradientLibraryWindowTest {};

TEST_F(GradientPickerScreenshot, PickerMidSearch) {
    qik::ui::ColorGradientEditor* editor = openGradientFillSettings();
    ASSERT_NE(editor, nullptr);
    auto* control = dynamic_cast<qik::ui::GradientLibraryControl*>(editor->auxiliaryRessourceManagementControl());
    ASSERT_NE(control, nullptr);
    control->showRessourcePicker();
    auto* popover = control->pickerPopover();
    ASSERT_TRUE(popover && QTest::qWaitForWindowExposed(popover));
    // The text is set in one step, with no key events, as only the filtered list matters for the
    // picture.
    popover->picker().ui().searchField->setText("o");
    ui::test::settle();
    EXPECT_TRUE(ui::test::screenshotLooksRight(*popover, "GradientPickerSearch"));
    popover->hide();
}

} // namespace
} // namespace corvalo::test
