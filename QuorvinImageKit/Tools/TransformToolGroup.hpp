// The move and free transform tools as one toolbar group (see InfoToolGroup for the other
// group of this framework). Owns its tools, made with the group's controller; a new group
// has the move tool selected but not yet activated. Main thread.
#pragma once

#include "QuorvinImageKit/Tools/ToolGroup.hpp"
#include "QuorvinImageKit/Tools/ToolKind.hpp"

#include <memory>
#include <string_view>

namespace qik {

class TransformToolGroup final : public ToolGroup {
public:
    static constexpr std::string_view groupName = "TransformToolGroup";
    explicit TransformToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller);
    [[nodiscard]] std::string_view name() const override { return groupName; }
};

// The group and its tools as rows; the group is made from them.
[[nodiscard]] ToolFamily transformToolFamily();

} // namespace qik
