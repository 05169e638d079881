// The selection tools' options panel against the tool tests' host: the mode control and its
// line of text following the page's mode, the context menu checked by tag, the buttons of
// the features the segmentation offers, and the select-feature commands (cancel line, mode
// kept or turned to add, errors shown).
#include "QuorvinImageKit/UI/SelectionTools/SelectionToolViewController.hpp"

#include "Platform/foundation/Log.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/SelectionTools/MagicWandTool.hpp"
#include "QuorvinImageKit/SelectionTools/MarqueeSelectionTools.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"
#include "QuorvinImageKit/UI/Controls/SettingsPane.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <set>

namespace {

using qik::SelectableFeature;
using qik::SelectionMode;
using qik::ui::SelectionToolViewController;
using qiktest::TestController;

// Segmentation double: the left half of the page as every feature, or a cancel.
class PanelSegmentationServices final : public qik::SegmentationServices {
public:
    // The default leaves out persons and main subject, which is why those two panels start hidden.
    // Change the set before calling makePanel(): the tests look for its effect on a newly made
    // panel, not on one already built.
    std::set<SelectableFeature> available{SelectableFeature::foreground, SelectableFeature::background};
    // Read through m_owner when a segmentation is performed, so a test can turn it on after the
    // panel and tool exist.
    bool cancels = false;

    bool isAvailable(SelectableFeature feature) const override { return available.contains(feature); }
    // The segmentation takes just the image's extent; the pixels don't matter to this double. It
    // keeps a reference to these services, so they must outlive it.
    std::unique_ptr<qik::ImageSegmentation> makeSegmentation(const ci::Image& image) override {
        return std::make_unique<Segmentation>(*this, image.extent());
    }
    std::optional<ci::Image> personMatte(const ci::Image&) override { return std::nullopt; }

private:
    class Segmentation final : public qik::ImageSegmentation {
    public:
        Segmentation(PanelSegmentationServices& owner, cg::Rect extent) : m_owner(owner), m_extent(extent) {}
        // Either throws the cancellation or does nothing: there is no result to store, since the
        // masks are computed when asked for.
        void performSegmentation() override {
            if (m_owner.cancels) {
                throw qtk::CancellationError();
            }
        }
        std::optional<ci::Image> foregroundMask() override { return left(); }
        std::optional<ci::Image> backgroundMask() override { return left(); }
        std::optional<ci::Image> mainSubjectMask() override { return left(); }

    private:
        // White over the left half, black elsewhere. On the 16 × 8 page's extent, half is 8 wide,
        // so x = 1.5 is white and x = 12.5 black. Plain colour images have no bounds, hence the
        // last crop, which brings the composite back to the extent.
        ci::Image left() const {
            const cg::Rect half{m_extent.origin, {m_extent.width() / 2, m_extent.height()}};
            return ci::Image::white().cropped(half).compositedOver(ci::Image::black()).cropped(m_extent);
        }
        PanelSegmentationServices& m_owner;
        cg::Rect m_extent;
    };
};

class SelectionToolPanelTest : public ::testing::Test {
protected:
    // The services, the runner and the error presenter are installed before the tool and panel are
    // made, so nothing the panel asks for while it is being built reaches the real ones. The
    // controller likewise has its page, shown page and window before the tool is made for it.
    void SetUp() override {
        previousServices = qik::setSegmentationServices(services);
        // The commands run at once here, not under the progress dialog.
        qik::SelectionTool::setSelectFeatureRunner({});
        // The presenter captures this fixture, so TearDown has to replace it before the fixture
        // goes away. Errors are kept as exception pointers so that a test can rethrow them and
        // look at their type and code.
        qik::setErrorPresenter([this](std::exception_ptr error) { presented.push_back(error); });
        page->setSize({16, 8});
        page->outputImageCache()->setEnabled(false);
        controller->page = page;
        controller->view.shownPage = page;
        controller->windowWidget = &window;
        tool = qik::Tool::make<qik::RectangularSelectionTool>(controller);
        makePanel();
    }
    // The queue is drained first, while the fixture, its presenter and its services are still in
    // place; a task left over would otherwise run in a later test against destroyed objects.
    void TearDown() override {
        qiktest::drainMainQueue();
        qik::setErrorPresenter({});
        qik::setSegmentationServices(previousServices);
    }
    // Can be called again to get a panel for changed services. The new panel is built before the
    // assignment destroys the old one.
    void makePanel() {
        panel = std::make_unique<SelectionToolViewController>(tool);
        // A second panel goes into the window's one layout.
        QLayout* column = window.layout() ? window.layout() : new QVBoxLayout(&window);
        column->addWidget(panel->view());
        // No test shows the window, so the appearance call that a shown panel would get is made by
        // hand.
        panel->viewWillAppear();
    }
    SelectionMode mode() const { return tool->selectionMode(); }
    // Sets the mode in the tools context under the page's identifier, going round the panel;
    // mode() reads it back through the tool.
    void setMode(SelectionMode m) { controller->toolsContext().setSelectionMode(page->identifier(), m); }
    QString label() const { return panel->ui().modeDescriptionLabel->text(); }
    // Renders the mask canvas without caching, so the value belongs to the current mask. The
    // result is -1 when there is no pixel to read, which fails a comparison with 0 as well as with
    // 1. The mask is used unchecked: call this after a command has made a selection.
    float maskGray(double x, double y) const {
        const auto image = page->selectionMask()->canvas()->outputImage(qic::RenderContext::defaultNoCaching());
        return qic::grayValue(image.ciImage(), qic::IntegralPoint(cg::Point{x, y})).value_or(-1);
    }

    std::shared_ptr<PanelSegmentationServices> services = std::make_shared<PanelSegmentationServices>();
    std::shared_ptr<qik::SegmentationServices> previousServices;
    std::vector<std::exception_ptr> presented;
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<TestController> controller = std::make_shared<TestController>();
    std::shared_ptr<qik::RectangularSelectionTool> tool;
    QWidget window;
    // Declared last and so destroyed first, while the window holding its view, the tool and the
    // page still exist.
    std::unique_ptr<SelectionToolViewController> panel;
};

TEST_F(SelectionToolPanelTest, TheControlAndItsLineFollowThePagesModeOneTaskLater) {
    EXPECT_EQ(label(), "New Selection Mask");
    EXPECT_EQ(panel->ui().modeButton->selectedTag(), 0);
    // The panel starts at 0, so beginning with 2 makes each step a real change. Ending at 0 puts
    // the page back in mode new, which the first-selection check below depends on.
    const struct {
        int tag;
        const char* text;
    } cases[] = {{2, "Subtract from Selection Mask"},
                 {3, "Intersect with Selection Mask"},
                 {1, "Add to Selection Mask"},
                 {0, "New Selection Mask"}};
    for (const auto& c : cases) {
        panel->updateMode(c.tag);
        // The mode is set at once, before the queue is drained; the label and the control are read
        // after the drain because they follow in a later task.
        EXPECT_EQ(static_cast<int>(qik::rawValue(mode())), c.tag);
        qiktest::drainMainQueue();
        EXPECT_EQ(label(), c.text);
        EXPECT_EQ(panel->ui().modeButton->selectedTag(), c.tag);
    }
    // The first selection in mode new turns the page, and so the panel, to add.
    tool->applyShapeImage(ci::Image::white().cropped({{0, 0}, {4, 4}}).compositedOver(ci::Image::black()));
    qiktest::drainMainQueue();
    qiktest::drainMainQueue();
    EXPECT_EQ(label(), "Add to Selection Mask");
    // Without a page, nothing is set.
    controller->page = nullptr;
    panel->updateMode(2);
    // Read straight from the context with the fixture's own page, since the controller has none
    // now. The mode is still the add left by the shape above; had updateMode(2) gone through, it
    // would be subtract.
    EXPECT_EQ(controller->toolsContext().selectionMode().at(page->identifier()), SelectionMode::add);
}

TEST_F(SelectionToolPanelTest, MenuItemsAreCheckedByTagAndDisabledWithoutAPage) {
    panel->loadToolContextMenu();
    QMenu* menu = panel->panelUi().toolContextMenu.get();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 4);
    setMode(SelectionMode::subtract);
    for (QAction* item : menu->actions()) {
        // Validation does two things: it returns whether the item is enabled and it sets the
        // item's check mark, so the mark must be read after this call.
        EXPECT_TRUE(panel->validateMenuItem(item));
        EXPECT_EQ(item->isChecked(), item->data().toInt() == 2) << item->text().toStdString();
    }
    menu->actions()[3]->trigger();
    EXPECT_EQ(mode(), SelectionMode::intersect);
    // An action without data also reads as tag 0, the tag of mode new, yet it has to be refused.
    QAction other("Other");
    EXPECT_FALSE(panel->validateMenuItem(&other));
    controller->page = nullptr;
    // The page is taken from the tool as well as from the controller, so neither can still supply
    // one.
    tool->setSelectedPage(nullptr);
    for (QAction* item : menu->actions()) {
        EXPECT_FALSE(panel->validateMenuItem(item));
    }
}

TEST_F(SelectionToolPanelTest, OnlyTheFeaturesTheSegmentationOffersAreShown) {
    // isHidden() reports the widget's own hidden flag. isVisible() would be false for everything
    // here, as the window isn't shown.
    EXPECT_TRUE(panel->ui().selectPersonsPanel->isHidden());
    EXPECT_TRUE(panel->ui().selectMainSubjectPanel->isHidden());
    services->available = {SelectableFeature::foreground, SelectableFeature::background, SelectableFeature::persons,
                           SelectableFeature::mainSubject};
    makePanel();
    EXPECT_FALSE(panel->ui().selectPersonsPanel->isHidden());
    EXPECT_FALSE(panel->ui().selectMainSubjectPanel->isHidden());
    EXPECT_FALSE(panel->ui().selectForegroundButton->isHidden());
    EXPECT_FALSE(panel->ui().selectBackgroundButton->isHidden());
}

TEST_F(SelectionToolPanelTest, ACommandKeepsSubtractTurnsNewToAddAndWritesTheCancelLine) {
    setMode(SelectionMode::subtract);
    panel->selectForeground();
    EXPECT_EQ(mode(), SelectionMode::subtract);
    EXPECT_TRUE(presented.empty());
    setMode(SelectionMode::newSelection);
    // Starting from new, the background's mask becomes the selection and the mode turns to add, so
    // a further command would extend it.
    panel->selectBackground();
    EXPECT_EQ(mode(), SelectionMode::add);
    EXPECT_NEAR(maskGray(1.5, 1.5), 1, 0.01);
    EXPECT_NEAR(maskGray(12.5, 1.5), 0, 0.01);

    services->cancels = true;
    // Capturing starts after the two successful commands, so the one expected line comes from the
    // cancelled one.
    const fnd::LogCapture log("com.quorvin-it.QuorvinImageKit:SelectionTool");
    panel->selectForeground();
    ASSERT_EQ(log.lines().size(), 1U);
    EXPECT_EQ(log.lines()[0], "\"Select Select Foreground canceled.\"");
    // Cancelling is logged but not presented as an error.
    EXPECT_TRUE(presented.empty());
}

TEST_F(SelectionToolPanelTest, ACommandThatCannotRunIsShownAsAnError) {
    // Persons are refused at once; without a window nothing starts.
    panel->selectPersons();
    ASSERT_EQ(presented.size(), 1U);
    controller->windowWidget = nullptr;
    panel->selectForeground();
    ASSERT_EQ(presented.size(), 2U);
    // Both refusals carry the same code. An error of another type isn't caught here and so fails
    // the test.
    for (const auto& error : presented) {
        try {
            std::rethrow_exception(error);
        } catch (const qik::ImageKitError& e) {
            EXPECT_EQ(e.code(), 702);
        }
    }
}

TEST_F(SelectionToolPanelTest, TheWandsSettingsReachTheTool) {
    auto wand = qik::Tool::make<qik::MagicWandTool>(controller);
    SelectionToolViewController wandPanel(wand);
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->addWidget(wandPanel.view());
    wandPanel.viewWillAppear();
    const qik::ui::SettingsPane* pane = wandPanel.optionsUi().settingsPane;
    ASSERT_NE(pane, nullptr);
    // setText() doesn't emit editingFinished, so the signal that commits the edit is sent by hand;
    // settling then lets the pane catch up before the checks.
    const auto type = [](QLineEdit* field, const char* text) {
        field->setText(QString::fromUtf8(text));
        Q_EMIT field->editingFinished();
        ui::test::settle();
    };
    const auto* tolerance = pane->row("tolerance");
    ASSERT_NE(tolerance, nullptr);
    EXPECT_EQ(tolerance->field->text(), "0.1");
    type(tolerance->field, "0.35");
    EXPECT_DOUBLE_EQ(wand->tolerance(), 0.35);
    // The flood fill takes 0 … 1 only: a larger tolerance is kept at 1 and shown so.
    type(tolerance->field, "35");
    EXPECT_DOUBLE_EQ(wand->tolerance(), 1);
    EXPECT_EQ(tolerance->field->text(), "1");
    // One click is expected to leave the setting off, so it has to start on.
    pane->row("contiguous")->checkBox->click();
    EXPECT_FALSE(wand->contiguous());
    type(pane->row("opacity")->field, "0.5");
    EXPECT_DOUBLE_EQ(wand->opacity(), 0.5);
    // The marquee rectangle has no anti-alias setting of its own.
    (void)panel->view();
    ASSERT_NE(panel->optionsUi().settingsPane, nullptr);
    // row() gives null for a key the pane has no row for, which is how a missing setting is told
    // from a present one.
    EXPECT_EQ(panel->optionsUi().settingsPane->row("antiAlias"), nullptr);
    EXPECT_NE(panel->optionsUi().settingsPane->row("feather"), nullptr);
}

} // namespace
