#include "QuorvinImageKit/UI/Controls/SegmentedControl.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace qik::ui {

SegmentedControl::SegmentedControl(std::vector<Segment> segments, Mode mode, QWidget* parent)
    : QWidget(parent), m_mode(mode) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (mode == Mode::selectOne) {
        m_group = new QButtonGroup(this);
        m_group->setExclusive(true);
    }
    for (const Segment& s : segments) {
        auto* button = new QToolButton(this);
        button->setText(s.label);
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(button);
        if (m_group) {
            m_group->addButton(button);
        }
        connect(button, &QToolButton::clicked, this, [this] {
            if (onAction) {
                onAction();
            }
        });
        m_buttons.push_back(button);
        m_tags.push_back(s.tag);
    }
}

void SegmentedControl::setSegmentCount(int count) {
    while (segmentCount() > std::max(count, 0)) {
        QToolButton* last = m_buttons.back();
        if (m_group) {
            m_group->removeButton(last);
        }
        delete last;
        m_buttons.pop_back();
        m_tags.pop_back();
    }
}

std::optional<int> SegmentedControl::selectedTag() const {
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i]->isChecked()) {
            return m_tags[i];
        }
    }
    return std::nullopt;
}

void SegmentedControl::selectSegment(int tag) {
    if (m_group) {
        // An exclusive group keeps one button on; lift that while clearing.
        m_group->setExclusive(false);
    }
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i]->setChecked(m_tags[i] == tag);
    }
    if (m_group) {
        m_group->setExclusive(true);
    }
}

bool SegmentedControl::isSelected(int segment) const { return button(segment)->isChecked(); }

void SegmentedControl::setSelected(int segment, bool selected) { button(segment)->setChecked(selected); }

} // namespace qik::ui
