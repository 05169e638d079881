// A filter's pane as the pane tests drive it: shown in a window of its own for the filter on a
// 1000 × 600 page, its segmented choices clicked by their tags, its generated rows found by key,
// a pop-up's item chosen and a field typed into as a user would.
#pragma once

#include "QuorvinImageKit/Filters/Filter.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"
#include "QuorvinImageKit/UI/Filters/FilterViewController.hpp"

#include "Platform/foundation/UndoManager.hpp"
#include "Platform/ui/TestSupport/UITestSupport.hpp"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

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

// The generated row of that key; a failure and an empty row for a key the pane has none of.
inline const qik::ui::FilterViewController::SettingControls& settingRow(const qik::ui::FilterViewController& pane,
                                                                        std::string_view key) {
    for (const auto& c : pane.settingControls()) {
        if (c.key == key) {
            return c;
        }
    }
    ADD_FAILURE() << "no row " << key;
    static const qik::ui::FilterViewController::SettingControls none;
    return none;
}

// Chooses the pop-up's item of that value.
inline void chooseItem(QComboBox* popUp, double value) {
    ASSERT_NE(popUp, nullptr);
    const int item = popUp->findData(value);
    ASSERT_GE(item, 0) << value;
    popUp->setCurrentIndex(item);
    Q_EMIT popUp->activated(item);
}

// Types the text over the field's and finishes the edit with Return.
inline void typeAndReturn(QLineEdit* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace filtertest
