// The tool options sidebar: the footer bar and its separator, the scroll insets, the
// debounced histogram and the restored histogram flag.
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "CorvaloApp/WindowPanels/ToolOptionsSidebar.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinToolKit/UI/Views/ViewSwitcher.hpp"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <numeric>

namespace corvalo::test {
namespace {

// Runs the real sidebar controller in a shown view, 240 by 400, against a fake host that supplies
// the page and counts state invalidations. The fixture gives the host its page, then builds the
// controller on a pointer to that host, and each test works the controller and reads the result
// from its widgets. Layout and histogram results arrive through the event loop, so tests process
// events or wait before checking them. Panels are created without a parent and recorded, because
// the test must free those the sidebar has let go.
class ToolFakeWindow final : public ToolSidebarHost {
public:
    // Serves as both selected page and focused item, so resetting it takes both away at once.
    std::shared_ptr<qik::Page> page;
    int invalidations = 0;
    std::shared_ptr<qik::Page> selectedPage() const override { return page; }
    std::shared_ptr<qic::ImageProvider> focusedItem() const override { return page; }
    void invalidateRestorableState() override { ++invalidations; }
};

class ToolOptionsSidebarTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // 30 by 20 gives the 600 pixels that the histogram test counts.
        window.page = makePage(30, 20);
        sidebar = std::make_unique<ToolOptionsSidebarController>(&window);
        sidebar->view()->resize(240, 400);
        sidebar->view()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sidebar->view()));
    }
    void TearDown() override {
        // The controller goes first: it was given a pointer to the window, and its view may still
        // own some of the panels deleted below.
        sidebar.reset();
        // Panels the switchers let go belong to their group, here the test.
        for (const auto& w : made) {
            // A panel destroyed along with its parent has already cleared its QPointer, and
            // deleting null does nothing, so no panel is freed twice.
            delete w.data();
        }
        AppTest::TearDown();
    }
    // The minimum height decides whether the content scrolls: 50 fits the 400 high view, 1200 does
    // not.
    QWidget* panel(int height) {
        auto* w = new QWidget;
        w->setMinimumHeight(height);
        made.emplace_back(w);
        return w;
    }

    ToolFakeWindow window;
    std::unique_ptr<ToolOptionsSidebarController> sidebar;
    std::vector<QPointer<QWidget>> made;
};

TEST_F(ToolOptionsSidebarTest, TheFooterBarFollowsThePanelAndTheSeparatorTheContent) {
    auto* footer = new QLabel("Footer");
    made.emplace_back(footer);
    sidebar->showToolGroupPanel(panel(50), footer);
    EXPECT_FALSE(sidebar->ui().footerBar->isHidden());
    EXPECT_EQ(sidebar->ui().footerViewSwitcher->contentView(), footer);
    QCoreApplication::processEvents();
    EXPECT_TRUE(sidebar->ui().footerSeparatorLine->isHidden()) << "short content lies above the footer";

    sidebar->showToolGroupPanel(panel(1200), footer);
    QCoreApplication::processEvents();
    EXPECT_FALSE(sidebar->ui().footerSeparatorLine->isHidden()) << "content behind the footer";
    // At the maximum the last row of the content rests above the footer, so nothing is left behind
    // it to separate.
    sidebar->ui().scrollView->verticalScrollBar()->setValue(sidebar->ui().scrollView->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_TRUE(sidebar->ui().footerSeparatorLine->isHidden()) << "scrolled to its end, above the footer";

    sidebar->showToolGroupPanel(panel(1200), nullptr);
    EXPECT_TRUE(sidebar->ui().footerBar->isHidden());
    EXPECT_TRUE(sidebar->ui().footerSeparatorLine->isHidden());
    EXPECT_EQ(sidebar->ui().footerViewSwitcher->contentView(), nullptr);
}

TEST_F(ToolOptionsSidebarTest, TheBottomInsetCountsTheHistogramOnlyWhileShown) {
    sidebar->showToolGroupPanel(panel(50), nullptr);
    sidebar->setContentInsets(QMargins(0, 28, 0, 20));
    EXPECT_EQ(sidebar->scrollViewInsets(), QMargins(0, 28, 0, 20));
    sidebar->showHistogramPanel();
    EXPECT_TRUE(sidebar->isShowingHistogram());
    EXPECT_EQ(sidebar->scrollViewInsets().bottom(), 20 + sidebar->ui().histogramPanel->height());
    EXPECT_EQ(sidebar->ui().histogramPanel->height(), ToolOptionsSidebarController::histogramPanelHeight);
    // QRect::bottom() is top + height - 1, hence the + 1: the panel's lower edge lies at 400 - 20
    // = 380.
    EXPECT_EQ(sidebar->ui().histogramPanel->geometry().bottom() + 1, 400 - 20) << "above the inset";
    sidebar->hideHistogramPanel();
    EXPECT_EQ(sidebar->scrollViewInsets().bottom(), 20);
    EXPECT_TRUE(sidebar->ui().histogramPanel->isHidden());
    // One for showing and one for hiding; setting the insets adds none.
    EXPECT_EQ(window.invalidations, 2);
}

TEST_F(ToolOptionsSidebarTest, UpdatesWithin30MsComputeOnceAndNoneWhileHidden) {
    sidebar->updateHistogram();
    // Well past the 30 ms delay, so a count of zero means no computation was due, not that one is
    // still pending.
    QTest::qWait(80);
    EXPECT_EQ(sidebar->histogramComputations(), 0) << "hidden";
    EXPECT_FALSE(sidebar->ui().histogramView->histogram());

    sidebar->showHistogramPanel();
    sidebar->updateHistogram();
    sidebar->updateHistogram();
    ASSERT_TRUE(waitUntil([&] { return sidebar->ui().histogramView->histogram().has_value(); }));
    // Two more delay periods, in which a second computation would show itself in the count.
    QTest::qWait(60);
    EXPECT_EQ(sidebar->histogramComputations(), 1);
    const auto& alpha = sidebar->ui().histogramView->histogram()->alpha;
    ASSERT_FALSE(alpha.empty());
    // Each pixel falls into one alpha bin, so the bins add up to 600. The 64-bit start value also
    // sets the type the sum is made in.
    EXPECT_EQ(std::accumulate(alpha.begin(), alpha.end(), std::uint64_t{0}), 30U * 20U) << "over the page only";

    // Without a page the histogram clears, and a computation under way does not bring it back.
    sidebar->updateHistogram();
    // The page goes after the request but before its 30 ms are up; the 40 ms wait then lets the
    // delay run out with no page there.
    window.page.reset();
    QTest::qWait(40);
    sidebar->updateHistogram();
    QTest::qWait(80);
    EXPECT_FALSE(sidebar->ui().histogramView->histogram());
}

TEST_F(ToolOptionsSidebarTest, RestoringTakesOnlyABooleanFlag) {
    EXPECT_EQ(sidebar->encodeRestorableState().value("Show Histogram"), QVariant(false));
    sidebar->restoreState({{"Show Histogram", true}});
    EXPECT_TRUE(sidebar->isShowingHistogram());
    // Neither a missing key nor a string changes the flag; both calls leave it at the true
    // restored first.
    sidebar->restoreState({});
    EXPECT_TRUE(sidebar->isShowingHistogram());
    sidebar->restoreState({{"Show Histogram", QString("no")}});
    EXPECT_TRUE(sidebar->isShowingHistogram());
    EXPECT_EQ(sidebar->encodeRestorableState().value("Show Histogram"), QVariant(true));
    // The panel follows at the next showing.
    sidebar->view()->hide();
    // The view was already visible when the flag was restored, so it has to be hidden first to get
    // a new showing.
    sidebar->view()->show();
    EXPECT_FALSE(sidebar->ui().histogramPanel->isHidden());
}

} // namespace
} // namespace corvalo::test
