// A filter's pane as the pane tests drive it: shown in a window of its own for the filter on a
// 1000 × 600 page, and its segmented choices clicked by their tags.
#pragma once

#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace filtertest {

// The pane of the filter's kind, its kinds' panes registered by `registerPanes`; `pane` is null
// when the filter's pane is not a Pane.
template <typename Pane, void (*registerPanes)()>
struct ShownFilterPane {
    explicit ShownFilterPane(const std::shared_ptr<qik::Filter>& filter) {
        registerPanes();
        page->setSize({1000, 600});
        filter->setPage(page);
        page->undoManager()->removeAllActions();
        pane = std::dynamic_pointer_cast<Pane>(qik::ui::makeViewController(filter));
        if (pane) {
            auto* layout = new QVBoxLayout(&window);
            layout->addWidget(pane->view());
            window.show();
            pane->update();
        }
    }
    void refresh() {
        ui::test::settle();
        pane->update();
    }
    std::shared_ptr<qik::Page> page = qik::Page::make();
    QWidget window;
    std::shared_ptr<Pane> pane;
};

inline void clickSegmentTagged(qik::ui::SegmentedControl& control, int tag) {
    for (int i = 0; i < control.segmentCount(); ++i) {
        if (control.tag(i) == tag) {
            QTest::mouseClick(control.button(i), Qt::LeftButton);
            return;
        }
    }
    ADD_FAILURE() << "no segment " << tag;
}

} // namespace filtertest
