// The window's twelve tool groups as it knows them: each group's class name and the class
// names of its tools, in the group's order. The transform and info groups are the tool
// families' own; until the other families bring theirs, NamedToolGroup and NamedTool stand
// for them: a group or tool that is nothing but its name (and, for painting tools, a primary
// colour), forwarding like any other.
//
// PaletteToolGroupAdapter shows a group in the tool palette. Main thread.
#pragma once

#include "CorvaloApp/WindowPanels/ToolPalette.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvalo {

// The window's groups; the first eleven are the tool selector's segments in order.
enum class ToolGroupKind : int {
    info,
    masking,
    lassoMasking,
    fillMasking,
    brush,
    erase,
    fill,
    transform,
    adjust,
    retouch,
    repair,
    distort,
};
inline constexpr int toolGroupCount = 12;
inline constexpr int toolSelectorSegmentCount = 11;

struct ToolGroupDescription {
    ToolGroupKind kind;
    std::string_view name;
    // The group action's identifier.
    std::string_view action;
    std::vector<std::string_view> tools;
    // Whether its tools paint with the primary colour.
    bool paintsWithPrimaryColor = false;
};

[[nodiscard]] const std::array<ToolGroupDescription, toolGroupCount>& toolGroupDescriptions();
[[nodiscard]] const ToolGroupDescription& toolGroupDescription(ToolGroupKind kind);
// None for a name that is no group of the window.
[[nodiscard]] const ToolGroupDescription* toolGroupDescription(std::string_view name);

class NamedTool final : public qik::Tool {
public:
    NamedTool(const std::shared_ptr<qik::ImageKitDocumentController>& controller, std::string name,
              bool supportsPrimaryColor);
    [[nodiscard]] std::string_view name() const override { return m_name; }
    [[nodiscard]] bool supportsPrimaryColor() const override { return m_supportsPrimaryColor; }

private:
    std::string m_name;
    bool m_supportsPrimaryColor;
};

class NamedToolGroup final : public qik::ToolGroup {
public:
    NamedToolGroup(const std::shared_ptr<qik::ImageKitDocumentController>& controller,
                   const ToolGroupDescription& description);
    [[nodiscard]] std::string_view name() const override { return m_name; }

private:
    std::string m_name;
};

class PaletteToolGroupAdapter final : public PaletteToolGroup {
public:
    explicit PaletteToolGroupAdapter(qik::ToolGroup& group) : m_group(group) {}
    [[nodiscard]] std::vector<std::shared_ptr<PaletteTool>> tools() const override;
    [[nodiscard]] std::int64_t selectedToolIndex() const override;
    void selectToolByName(std::string_view name) override { m_group.selectToolByName(name); }

private:
    qik::ToolGroup& m_group;
    mutable std::vector<std::shared_ptr<PaletteTool>> m_tools;
};

} // namespace corvalo
