// ToolKind: one row per tool, written once by the tool's family in its own folder: the
// tool's name, its group, its place in the group, the single key that chooses it, the name
// of its artwork, the action that selects it with its title and how it is made. A tool not built yet is a
// row without a maker; the window stands a tool of that name in for it. ToolGroupRow is the
// same for a group, and a ToolFamily is what a family hands the window: its groups and its
// tools. A tool's options panel is the user interface's: it keeps its panel rows by the
// tool's name (UI/ToolPanels.cpp), since the engine never sees a widget.
//
// A single key chooses among the tools of one group that carry it, in their order; pressed
// again it goes on to the next.
#pragma once

#include "QuorvinImageKit/Tools/Tool.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace qik {

class ImageKitDocumentController;

using ToolMaker = std::shared_ptr<Tool> (*)(const std::shared_ptr<ImageKitDocumentController>& controller);
using ToolGroupMaker = std::shared_ptr<ToolGroup> (*)(const std::shared_ptr<ImageKitDocumentController>& controller);

struct ToolKind {
    // The class name: the key of ToolGroup::selectToolByName.
    std::string_view name;
    // The class name of its group.
    std::string_view group;
    // From 0, without gaps, in the group.
    int order = 0;
    // The single key that chooses it; 0 for none.
    char key = 0;
    std::string_view icon;
    // The action that selects it; empty for none.
    std::string_view action;
    // The localisation key of the action's title ("Move Tool"); empty without an action.
    std::string_view title;
    // None: not built yet.
    ToolMaker make = nullptr;
    // Whether its key, once it has chosen, still goes to the active group and beyond.
    bool keyReachesGroup = false;
};

struct ToolGroupRow {
    std::string_view name;
    // The action that selects the group.
    std::string_view action;
    // The localisation key of the action's title ("Transform Tools").
    std::string_view title;
    // Whether its tools paint with the primary colour.
    bool paintsWithPrimaryColor = false;
    // None: the window makes a group of stand-ins from its tool rows.
    ToolGroupMaker make = nullptr;
};

struct ToolFamily {
    std::span<const ToolGroupRow> groups;
    std::span<const ToolKind> tools;
};

template <typename T>
[[nodiscard]] std::shared_ptr<Tool> makeTool(const std::shared_ptr<ImageKitDocumentController>& controller) {
    return Tool::make<T>(controller);
}

template <typename T>
[[nodiscard]] std::shared_ptr<ToolGroup> makeToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller) {
    return std::make_shared<T>(controller);
}

// The rows of a group, in their order.
[[nodiscard]] std::vector<const ToolKind*> toolKindsOfGroup(std::span<const ToolKind> kinds, std::string_view group);

// A row's tool with the row's artwork. A row without a maker is a programming error.
[[nodiscard]] std::shared_ptr<Tool> makeTool(const ToolKind& kind,
                                             const std::shared_ptr<ImageKitDocumentController>& controller);

// What stands in for a row without a maker inside a group that is built: installed by the
// window, which knows how its stand-ins look.
using StandInToolMaker = std::shared_ptr<Tool> (*)(const ToolKind& kind, bool paintsWithPrimaryColor,
                                                   const std::shared_ptr<ImageKitDocumentController>& controller);
void setStandInToolMaker(StandInToolMaker maker);

// Appends the tools of the group's rows in their order: what a family's group is made with.
// A row without a maker gets the installed stand-in; without one it is left out.
void appendTools(ToolGroup& group, std::span<const ToolKind> kinds,
                 const std::shared_ptr<ImageKitDocumentController>& controller, bool paintsWithPrimaryColor = false);

} // namespace qik
