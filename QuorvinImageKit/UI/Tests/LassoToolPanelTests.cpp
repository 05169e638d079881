// The lasso tools' options panel against the tool tests' host: the confirm and cancel buttons
// following the unfinished polygon as clicks add corners, each button's effect on the
// selection and the shape, a failed confirm shown with the shape ended all the same, and the
// anti-alias box in both directions.
#include "QuorvinImageKit/UI/SelectionTools/LassoToolViewController.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"
#include "QuorvinImageCore/CoreFilters/ColorSampler.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LassoSelectionShape.hpp"
#include "QuorvinImageKit/Tools/TestSupport/ToolTestHost.hpp"
#include "QuorvinImageKit/UI/Controls/SettingsPane.hpp"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using Kind = qik::ToolEvent::Kind;

// Throws the stored exception again, since a std::exception_ptr gives no direct access to the
// object it holds. Errors of other types come back as -1, so a comparison with 702 fails instead
// of the exception leaving the test. The pointer must not be null, as std::rethrow_exception
// requires.
int lassoPanelErrorCode(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const qik::ImageKitError& e) {
        return e.code();
    } catch (...) {
        return -1;
    }
}

class LassoToolPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The presenter is set through a free function and captures this, so TearDown has to
        // replace it before the fixture is destroyed.
        qik::setErrorPresenter([this](std::exception_ptr error) { presented.push_back(error); });
        page->setSize({32, 24});
        page->outputImageCache()->setEnabled(false);
        // The host names the page in two places, the controller and its view; a test that takes
        // the page away has to clear both as well as the fixture's own pointer.
        controller->page = page;
        controller->view.shownPage = page;
        controller->view.pageRect = {{0, 0}, {32, 24}};
        controller->windowWidget = &window;
        tool = qik::Tool::make<qik::PolygonalLassoTool>(controller);
        panel = std::make_unique<qik::ui::LassoToolViewController>(tool);
        (new QVBoxLayout(&window))->addWidget(panel->view());
        panel->viewWillAppear();
    }
    void TearDown() override {
        // Queued tasks run while the recording presenter is still installed, so an error they
        // report lands in this fixture's vector.
        qiktest::drainMainQueue();
        qik::setErrorPresenter({});
    }
    // A corner, as the canvas hands it over; the buttons follow one task later.
    void click(cg::Point at) {
        // One event serves for both halves of the click; its kind has to be changed between the
        // two calls.
        qik::ToolEvent e = qiktest::pageEvent(controller->view, at);
        e.clickCount = 1;
        e.kind = Kind::mouseDown;
        tool->mouseDown(controller->view, e, 1);
        e.kind = Kind::mouseUp;
        tool->mouseUp(controller->view, e, 1);
        qiktest::drainMainQueue();
    }
    bool confirmEnabled() const { return panel->lassoUi().confirmButton->isEnabled(); }
    bool cancelEnabled() const { return panel->lassoUi().cancelButton->isEnabled(); }
    // Renders the mask without caching and reads one pixel. A pixel without a value gives -1,
    // which fails a comparison with 0 as well as one with 1.
    float maskGray(double x, double y) const {
        const auto image = page->selectionMask()->canvas()->outputImage(qic::RenderContext::defaultNoCaching());
        return qic::grayValue(image.ciImage(), qic::IntegralPoint(cg::Point{x, y})).value_or(-1);
    }

    std::vector<std::exception_ptr> presented;
    std::shared_ptr<qik::Page> page = qik::Page::make();
    std::shared_ptr<qiktest::TestController> controller = std::make_shared<qiktest::TestController>();
    std::shared_ptr<qik::PolygonalLassoTool> tool;
    // Declared before the panel, so the panel is destroyed first, while the window its view was
    // laid into still exists.
    QWidget window;
    std::unique_ptr<qik::ui::LassoToolViewController> panel;
};

TEST_F(LassoToolPanelTest, ConfirmNeedsThreeCornersCancelOneAndEachEndsTheShape) {
    // The flags are the button states expected after that corner has been added: confirm is off at
    // one and two corners and on at three and four, while cancel is on from the first.
    struct Step {
        cg::Point corner;
        bool confirm, cancel;
    };
    EXPECT_FALSE(confirmEnabled()) << "no shape";
    EXPECT_FALSE(cancelEnabled()) << "no shape";
    for (const Step s : {Step{{2, 2}, false, true}, Step{{20, 2}, false, true}, Step{{20, 16}, true, true},
                         Step{{2, 16}, true, true}}) {
        click(s.corner);
        EXPECT_EQ(confirmEnabled(), s.confirm) << tool->lassoShape()->polygonPoints().size() << " corners";
        EXPECT_EQ(cancelEnabled(), s.cancel) << tool->lassoShape()->polygonPoints().size() << " corners";
    }
    EXPECT_TRUE(page->selectionMask()->canvas()->isEmpty()) << "nothing applied before the confirm";
    QTest::mouseClick(panel->lassoUi().confirmButton, Qt::LeftButton);
    EXPECT_EQ(tool->selectionShapeBuilder(), nullptr);
    // The corners enclose x from 2 to 20 and y from 2 to 16: (10, 8) lies inside and reads 1, (26,
    // 8) lies to the right and reads 0.
    EXPECT_NEAR(maskGray(10, 8), 1, 0.01);
    EXPECT_NEAR(maskGray(26, 8), 0, 0.01);
    EXPECT_FALSE(confirmEnabled());
    EXPECT_FALSE(cancelEnabled());

    // One corner is enough to cancel; the selection stays as it was.
    click({24, 20});
    ASSERT_TRUE(cancelEnabled());
    EXPECT_FALSE(confirmEnabled());
    QTest::mouseClick(panel->lassoUi().cancelButton, Qt::LeftButton);
    EXPECT_EQ(tool->selectionShapeBuilder(), nullptr);
    EXPECT_NEAR(maskGray(10, 8), 1, 0.01);
    EXPECT_FALSE(cancelEnabled());
    // Neither the confirm nor the cancel sent an error to the presenter.
    EXPECT_TRUE(presented.empty());
}

TEST_F(LassoToolPanelTest, AFailedConfirmIsShownAndTheShapeEndsAllTheSame) {
    click({2, 2});
    click({20, 2});
    click({20, 16});
    ASSERT_TRUE(confirmEnabled());
    // The page gone from under the shape: it has nothing to be made on.
    controller->page = nullptr;
    controller->view.shownPage = nullptr;
    page.reset();
    QTest::mouseClick(panel->lassoUi().confirmButton, Qt::LeftButton);
    // An ASSERT, because the next line reads the first element and must not run on an empty
    // vector.
    ASSERT_EQ(presented.size(), 1U);
    EXPECT_EQ(lassoPanelErrorCode(presented[0]), 702);
    EXPECT_EQ(tool->selectionShapeBuilder(), nullptr);
    EXPECT_FALSE(confirmEnabled());
    // The action without a shape, as a key equivalent could send it: shown likewise.
    panel->confirmSelection();
    ASSERT_EQ(presented.size(), 2U);
    EXPECT_EQ(lassoPanelErrorCode(presented[1]), 702);
}

TEST_F(LassoToolPanelTest, TheAntiAliasBoxSetsTheToolAndItsShapeAndFollowsThem) {
    click({2, 2});
    ASSERT_NE(tool->lassoShape(), nullptr);
    QCheckBox* box = panel->optionsUi().settingsPane->row("antiAlias")->checkBox;
    EXPECT_TRUE(box->isChecked());
    // The box starts checked, so one click clears it, and both the tool and the shape begun by the
    // click above must then read false.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(tool->antiAlias());
    EXPECT_FALSE(tool->lassoShape()->antiAlias()) << "the shape being drawn too";
    // The way back goes from the preset to the tool and from there to the box. The box was cleared
    // by the click, so finding it checked again shows that updateControlsFromTool read the tool.
    fnd::plist::Dictionary on;
    on.set("Anti Alias", fnd::plist::Value(true));
    tool->applyPreset(on);
    panel->updateControlsFromTool();
    EXPECT_TRUE(box->isChecked());
}

} // namespace
