/*
 * Keeps a vector of shared tool groups whose front is the base and whose back is the active one.
 * The optional tells a stack not yet made from a made one: until make() or setBaseGroup() runs,
 * readers get an empty list or null, while push() is fatal.
 */
#include "CorvaloApp/Window/ActiveToolStack.hpp"

#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

namespace corvalo {

void ActiveToolStack::make(std::shared_ptr<qik::ToolGroup> defaultBase) {
    if (!m_groups) {
        m_groups.emplace(1, std::move(defaultBase));
    }
}

const ActiveToolStack::Groups& ActiveToolStack::groups() const {
    static const Groups none;
    return m_groups ? *m_groups : none;
}

qik::ToolGroup* ActiveToolStack::top() const {
    return m_groups && !m_groups->empty() ? m_groups->back().get() : nullptr;
}

void ActiveToolStack::setBaseGroup(std::string name, std::shared_ptr<qik::ToolGroup> group) {
    m_baseGroupName = std::move(name);
    m_groups = Groups{std::move(group)};
}

void ActiveToolStack::push(std::shared_ptr<qik::ToolGroup> group) {
    if (!m_groups) {
        QTK_FATAL("ActiveToolStack: a modal group pushed before the stack was made");
    }
    m_groups->push_back(std::move(group));
}

bool ActiveToolStack::pop(const qik::ToolGroup& group) {
    // Groups are compared by address. With {base, filter}, popping the filter leaves {base};
    // popping the base then fails on the size of 1.
    if (!m_groups || m_groups->size() < 2 || m_groups->back().get() != &group) {
        return false;
    }
    m_groups->pop_back();
    return true;
}

} // namespace corvalo
