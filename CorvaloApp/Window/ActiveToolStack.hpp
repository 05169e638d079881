// ActiveToolStack: the window's active tool groups. At the bottom is the base group, the one
// the user chose (the brush group until then); above it the modal groups that settle
// something (a filter, a fill layer's settings) are pushed and popped, one at a time. The
// group on top gets the canvas's events. Once made the stack never empties: only the group
// on top may be popped, and never the base group. The stack knows nothing of the window;
// the window shows what changed. Main thread.
#pragma once

#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvalo {

class ActiveToolStack {
public:
    using Groups = std::vector<std::shared_ptr<qik::ToolGroup>>;

    // Made on first use with the default group as its base, none chosen yet.
    [[nodiscard]] bool isMade() const { return m_groups.has_value(); }
    void make(std::shared_ptr<qik::ToolGroup> defaultBase);
    // Empty before it is made.
    [[nodiscard]] const Groups& groups() const;
    // Null before it is made.
    [[nodiscard]] qik::ToolGroup* top() const;

    // The name of the base group the user chose; none before the first choice.
    [[nodiscard]] const std::optional<std::string>& baseGroupName() const { return m_baseGroupName; }
    [[nodiscard]] bool isBaseGroup(std::string_view name) const { return m_baseGroupName == name; }
    // Replaces the whole stack by the chosen group.
    void setBaseGroup(std::string name, std::shared_ptr<qik::ToolGroup> group);

    // From the start of a push to the end of the pop: the window's transition runs between.
    [[nodiscard]] bool isShowingModalGroup() const { return m_isShowingModalGroup; }
    void setShowingModalGroup(bool showing) { m_isShowingModalGroup = showing; }
    [[nodiscard]] bool hasOnlyBaseGroup() const { return groups().size() == 1; }
    // The stack must be made.
    void push(std::shared_ptr<qik::ToolGroup> group);
    // False, changing nothing, unless the group is on top above the base.
    [[nodiscard]] bool pop(const qik::ToolGroup& group);

private:
    std::optional<Groups> m_groups;
    std::optional<std::string> m_baseGroupName;
    bool m_isShowingModalGroup = false;
};

} // namespace corvalo
