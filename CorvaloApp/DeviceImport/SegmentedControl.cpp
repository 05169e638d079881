/*
 * Builds a row of tool buttons whose positions serve as segment indexes; a click reports its index
 * through `action`, while the selection is kept in the buttons' own checked states.
 */
#include "CorvaloApp/DeviceImport/SegmentedControl.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace corvalo {

SegmentedControl::SegmentedControl(const std::vector<QString>& titles, Tracking tracking, QWidget* parent)
    : QWidget(parent), m_tracking(tracking) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A button group is exclusive by default, so checking one segment unchecks the others.
    // Momentary buttons get no group and cannot be checked.
    auto* group = tracking == Tracking::selectOne ? new QButtonGroup(this) : nullptr;
    for (const QString& title : titles) {
        auto* button = new QToolButton(this);
        button->setText(title);
        button->setAutoRaise(false);
        button->setCheckable(tracking == Tracking::selectOne);
        if (group) {
            group->addButton(button);
        }
        // Taken before the button is appended, so the first gets 0, the next 1.
        const int index = static_cast<int>(m_buttons.size());
        connect(button, &QToolButton::clicked, this, [this, index] {
            if (action) {
                action(index);
            }
        });
        layout->addWidget(button);
        m_buttons.push_back(button);
    }
    if (group && !m_buttons.empty()) {
        m_buttons.front()->setChecked(true);
    }
}

// Gives -1 for an empty or a momentary control.
int SegmentedControl::selectedSegment() const {
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i]->isChecked()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Checking a button by code emits no click, so `action` is not called. Indexes out of range are
// ignored.
void SegmentedControl::setSelectedSegment(int index) {
    if (m_tracking == Tracking::selectOne && index >= 0 && index < segmentCount()) {
        segment(index)->setChecked(true);
    }
}

void SegmentedControl::performClick(int index) {
    if (index >= 0 && index < segmentCount()) {
        segment(index)->click();
    }
}

} // namespace corvalo
