// The selection tools' groups and tools as rows: the marquee tools (rectangle, ellipse,
// column, row), the lassos (freehand, polygonal, magnetic), and the tools that select by
// content (subject selection, the magic wand and quick selection).
#pragma once

#include "QuorvinImageKit/Tools/ToolGroup.hpp"
#include "QuorvinImageKit/Tools/ToolKind.hpp"

#include <memory>
#include <string_view>

namespace qik {

// The marquee tools as one toolbar group: rectangle, ellipse, column and row, in that order,
// made with the group's controller; a new group has the rectangle selected.
class MaskingToolGroup final : public ToolGroup {
public:
    static constexpr std::string_view groupName = "MaskingToolGroup";
    explicit MaskingToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller);
    [[nodiscard]] std::string_view name() const override { return groupName; }
};

// The tools that select by content: subject selection, the magic wand and quick selection,
// in that order; a new group has subject selection selected.
class FillSelectToolGroup final : public ToolGroup {
public:
    static constexpr std::string_view groupName = "FillSelectToolGroup";
    explicit FillSelectToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller);
    [[nodiscard]] std::string_view name() const override { return groupName; }
};

[[nodiscard]] ToolFamily selectionToolFamily();

} // namespace qik
