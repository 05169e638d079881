// The tools' options panels as rows: the panel of each tool that has one of its own, by the
// tool's name (the "make panel" of its ToolKind, which the engine cannot hold since it never
// sees a widget). A tool without a row shows the panel of its declared options (the plain
// options panel when it declares none). This file sits at the
// top of the user interface, above every folder whose panels it names. Main thread.
#pragma once

#include "QuorvinImageKit/UI/Tools/ToolViewController.hpp"

#include <memory>
#include <span>
#include <string_view>

namespace qik::ui {

struct ToolPanelKind {
    std::string_view tool;
    std::unique_ptr<ToolViewController> (*make)(const std::shared_ptr<Tool>& tool);
};

[[nodiscard]] std::span<const ToolPanelKind> toolPanelKinds();

// Every tool group makes a ToolGroupViewController and every row its tool's panel (the
// filter and fill settings groups theirs), and tools get the framework's drawn icons.
void installToolPanels();

} // namespace qik::ui
