// The window's twelve tool groups as it knows them, in the selector's order, made from the
// rows of the tool families the window offers (qik::ToolKind, qik::ToolGroupRow): each
// group's class name, its action and the class names of its tools, in the group's order;
// the actions that select a tool and the single keys that choose one. A group whose family
// has built it is made as itself; for the others, NamedToolGroup and NamedTool stand in: a
// group or tool that is nothing but its row's name and artwork (and, for painting tools, a
// primary colour), forwarding like any other.
//
// PaletteToolGroupAdapter shows a group in the tool palette. Main thread.
#pragma once

#include "CorvaloApp/Commands/ToolFamilies.hpp"
#include "CorvaloApp/WindowPanels/ToolPalette.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"
#include "QuorvinImageKit/Tools/ToolGroup.hpp"
#include "QuorvinImageKit/Tools/ToolKind.hpp"

#include <QIcon>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvalo {

class MainMenu;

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
    // The rows of its tools, in the group's order.
    std::vector<const qik::ToolKind*> kinds;
    // None: the group is made of stand-ins.
    qik::ToolGroupMaker make = nullptr;
};

[[nodiscard]] const std::array<ToolGroupDescription, toolGroupCount>& toolGroupDescriptions();
[[nodiscard]] const ToolGroupDescription& toolGroupDescription(ToolGroupKind kind);
// None for a name that is no group of the window.
[[nodiscard]] const ToolGroupDescription* toolGroupDescription(std::string_view name);

// The group as its family makes it, or one of stand-ins.
[[nodiscard]] std::shared_ptr<qik::ToolGroup>
makeWindowToolGroup(ToolGroupKind kind, const std::shared_ptr<qik::ImageKitDocumentController>& controller);

// A tool action: the group, then the tool by name.
struct ToolAction {
    ToolGroupKind kind;
    std::string_view tool;
};
// Every tool row's action, by the action's identifier.
[[nodiscard]] const std::map<std::string_view, ToolAction, std::less<>>& toolActions();

// The tools one single key chooses, all of one group, in the group's order.
struct ToolKey {
    ToolGroupKind kind;
    std::vector<std::string_view> tools;
    // Whether the key, once it has chosen, still goes to the active group and beyond.
    bool reachesGroup = false;

    [[nodiscard]] bool contains(std::string_view tool) const;
    // The key pressed again while its group is active: the tool after the selected one,
    // the first after the last or for a tool the key does not choose.
    [[nodiscard]] std::string_view toolAfter(std::string_view selected) const;
};
// None for a key that chooses no tool.
[[nodiscard]] const ToolKey* toolKey(char key);
// The key that chooses the tool, as typed; 0 for none.
[[nodiscard]] char toolKeyOf(std::string_view toolName);
// The same as shown ("B"); empty for none.
[[nodiscard]] QString toolKeyShown(std::string_view toolName);
// The keys that choose the group's tools, in the group's order and as shown ("I, C"); empty
// for none.
[[nodiscard]] QString toolKeysShown(ToolGroupKind kind);
// The tool's tooltip: its name, and the key that chooses it ("Brush (B)").
[[nodiscard]] QString toolTipWithKey(const qik::Tool& tool);
// Shows each group's keys beside its item of the menu (the Tools menu), as a shortcut is
// shown; the keys stay the window's (they are no shortcut of the item).
void showToolKeys(const MainMenu& menu);

// A tool's picture on the toolbar and in its menus, 24 points: its icon, or in a dark
// appearance a white silhouette of it; null for a tool without an icon.
[[nodiscard]] QIcon toolbarToolIcon(const qik::Tool& tool, bool darkAppearance);

class NamedTool final : public qik::Tool {
public:
    // Shown by the kind's localised title, not its class name.
    NamedTool(const std::shared_ptr<qik::ImageKitDocumentController>& controller, const qik::ToolKind& kind,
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
