// RepairToolGroup: the toolbar group of the spot removal tool (selected at first) and the
// clone stamp tool. Main thread.
#pragma once

#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <string_view>

namespace qik {

class RepairToolGroup final : public ToolGroup {
public:
    static constexpr std::string_view groupName = "RepairToolGroup";
    explicit RepairToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller);
    [[nodiscard]] std::string_view name() const override { return groupName; }
};

} // namespace qik
