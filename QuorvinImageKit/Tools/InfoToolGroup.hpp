// The info, layer-effects and crop tools as one toolbar group, in that order. Owns its
// tools, made with the group's controller; a new group has the info tool selected but not yet
// activated. The window reaches the layer-effects tool through it by "LayerEffectsTool".
// Main thread.
#pragma once

#include "QuorvinImageKit/Tools/ToolGroup.hpp"
#include "QuorvinImageKit/Tools/ToolKind.hpp"

#include <memory>
#include <string_view>

namespace qik {

class InfoToolGroup final : public ToolGroup {
public:
    static constexpr std::string_view groupName = "InfoToolGroup";
    explicit InfoToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller);
    [[nodiscard]] std::string_view name() const override { return groupName; }
};

// The group and its tools as rows; the group is made from them.
[[nodiscard]] ToolFamily infoToolFamily();

} // namespace qik
