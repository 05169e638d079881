// Every filter and adjustment pane the application registers fits the tool options sidebar at
// its default width and at its minimum: nothing needs a sideways scroll bar, no control lies
// out of sight.
#include "QuorvinImageKit/EffectFilters/EffectFilterKinds.hpp"
#include "QuorvinImageKit/Layers/AdjustmentKinds.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Adjustments/AdjustmentPanes.hpp"
#include "QuorvinImageKit/UI/Filters/ConvolutionViewController.hpp"
#include "QuorvinImageKit/UI/Filters/DistortionFilterPanes.hpp"
#include "QuorvinImageKit/UI/Filters/FillStrokeFilterPanes.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"
#include "QuorvinImageKit/UI/Filters/StylizeFilterPanes.hpp"

#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The panes the application registers at its start.
void registerApplicationPanes() {
    // These run before the first makeViewController() call below, which needs a pane registered
    // for the filter's kind.
    qik::ui::registerAdjustmentPanes();
    qik::ui::registerConvolutionFilterPane();
    qik::ui::registerDistortionFilterPanes();
    qik::ui::registerFillStrokeFilterPanes();
    qik::ui::registerStylizeFilterPanes();
}

// Common form for filter and adjustment kinds, whose tables use different pane enums: a name for
// failure messages and a factory for a fresh filter.
struct PanedKind {
    std::string name;
    std::function<std::shared_ptr<qik::Filter>()> make;
};

std::vector<PanedKind> panedKinds() {
    std::vector<PanedKind> kinds;
    for (const auto& kind : qik::effectFilterKinds()) {
        if (kind.pane != qik::EffectFilterPane::none) {
            kinds.push_back({std::string(kind.name), kind.make});
        }
    }
    for (const auto& list : {qik::adjustmentKinds(), qik::canvasOnlyAdjustmentKinds()}) {
        for (const auto& kind : list) {
            // An adjustment can come without a factory. make is tested first, as an empty function
            // stored here would throw when the test calls it.
            if (kind.make && kind.pane != qik::AdjustmentPane::none) {
                kinds.push_back({std::string(kind.name), kind.make});
            }
        }
    }
    return kinds;
}

TEST(PaneLayout, EveryFilterAndAdjustmentPaneFitsTheSidebarAtItsDefaultAndItsMinimumWidth) {
    registerApplicationPanes();
    const auto kinds = panedKinds();
    // An empty list would let the loop below pass without checking a single pane.
    ASSERT_FALSE(kinds.empty());
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const auto page = qik::Page::make();
        page->setSize({1000, 600});
        const auto filter = kind.make();
        // The page is set before the controller is made, so the pane is built for a filter that
        // already has one.
        filter->setPage(page);
        const auto pane = qik::ui::makeViewController(filter);
        ASSERT_TRUE(pane);
        QWidget* view = pane->view();
        ASSERT_NE(view, nullptr);
        // The same view is measured at both widths. A pane that does not fit is reported and the
        // run goes on, while a kind with no pane ends the test at the assertion above.
        for (const int width : {ui::test::sidebarDefaultWidth, ui::test::sidebarMinimumWidth}) {
            EXPECT_TRUE(ui::test::paneFitsSidebar(*view, width));
        }
    }
}

} // namespace
