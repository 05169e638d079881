// Every adjustment kind has the settings pane its row in the kinds' table names, or says it
// has none.
#include "QuorvinImageKit/UI/Adjustments/AdjustmentPanes.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include "QuorvinImageKit/Layers/AdjustmentKinds.hpp"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace {

using qik::AdjustmentPane;
using qik::ui::FilterViewController;

// Keeps the filter's order, so comparing with controlKeys catches a control that is missing,
// extra, duplicated or out of place.
std::vector<std::string> parameterKeys(const qik::Filter& filter) {
    std::vector<std::string> keys;
    for (const auto& parameter : filter.parameters()) {
        keys.emplace_back(parameter.key);
    }
    return keys;
}

std::vector<std::string> controlKeys(const FilterViewController& pane) {
    std::vector<std::string> keys;
    for (const auto& control : pane.settingControls()) {
        keys.push_back(control.key);
    }
    return keys;
}

// Takes every kind from both lists through makeViewController and holds the pane it gets against
// the kind's pane value.
TEST(AdjustmentKindPanes, EveryKindHasThePaneItsRowNamesOrSaysItHasNone) {
    // Must come first: the own-pane cases look their nib names up in this registry.
    qik::ui::registerAdjustmentPanes();
    std::vector<const qik::AdjustmentKind*> kinds;
    for (const auto list : {qik::adjustmentKinds(), qik::canvasOnlyAdjustmentKinds()}) {
        for (const auto& each : list) {
            // The pointers are used after this loop, so the lists must refer to storage that
            // outlives it.
            kinds.push_back(&each);
        }
    }
    for (const auto* listed : kinds) {
        const auto& kind = *listed;
        // An ASSERT ends the whole test, so kinds after a failing one go unchecked; the EXPECTs
        // let the loop go on.
        ASSERT_TRUE(kind.make) << kind.name;
        const auto filter = kind.make();
        const auto nib = filter->settingsNibName();
        const auto pane = qik::ui::makeViewController(filter);
        switch (kind.pane) {
        case AdjustmentPane::none:
            EXPECT_FALSE(nib) << kind.name;
            EXPECT_FALSE(pane) << kind.name;
            break;
        case AdjustmentPane::declared:
            ASSERT_TRUE(nib && pane && pane->view()) << kind.name;
            EXPECT_FALSE(qik::ui::isFilterPaneRegistered(*nib)) << kind.name;
            // typeid compares the exact dynamic type, so even a subclass of FilterViewController
            // fails here, while an own pane must be such a different type.
            EXPECT_EQ(typeid(*pane), typeid(FilterViewController)) << kind.name;
            EXPECT_FALSE(filter->parameters().empty()) << kind.name;
            EXPECT_EQ(controlKeys(*pane), parameterKeys(*filter)) << kind.name << ": a control per parameter";
            break;
        case AdjustmentPane::own:
            ASSERT_TRUE(nib && pane) << kind.name;
            EXPECT_TRUE(qik::ui::isFilterPaneRegistered(*nib)) << kind.name;
            EXPECT_NE(typeid(*pane), typeid(FilterViewController)) << kind.name;
            break;
        }
    }
}

} // namespace
