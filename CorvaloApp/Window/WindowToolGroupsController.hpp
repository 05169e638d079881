// WindowToolGroupsController: a document window's tool groups (made on first use from the
// tool rows), the stack of active groups with its modal groups, the toolbar's tool selector
// and group buttons, and the tool palette popover. Choosing a group or tool, pushing and
// popping a modal group and the selector's state live here; the window shows the group's
// panel in its sidebar. Owned by its window controller; main thread.
#pragma once

#include "CorvaloApp/Window/ActiveToolStack.hpp"
#include "CorvaloApp/Window/WindowToolGroups.hpp"

#include <QPointer>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QToolButton;

namespace fnd {
class UndoManager;
}

namespace qik {
struct ToolEvent;
}

namespace corvalo {

class ImageDocumentWindowController;
class ToolSelectionViewController;

class WindowToolGroupsController final {
public:
    explicit WindowToolGroupsController(ImageDocumentWindowController& window) : m_controller(window) {}
    WindowToolGroupsController(const WindowToolGroupsController&) = delete;
    WindowToolGroupsController& operator=(const WindowToolGroupsController&) = delete;
    ~WindowToolGroupsController();

    // The group of the kind, made on first use.
    [[nodiscard]] qik::ToolGroup& toolGroup(ToolGroupKind kind);
    // Made on first use with the brush group as its base.
    [[nodiscard]] const std::vector<std::shared_ptr<qik::ToolGroup>>& activeToolStack();
    [[nodiscard]] const std::optional<std::string>& activeToolGroupName() const {
        return m_activeToolStack.baseGroupName();
    }
    [[nodiscard]] qik::ToolGroup* activeToolGroup() const { return m_activeToolStack.top(); }
    // Refused while a modal group is pushed; a name that is no group of the window is fatal.
    void selectToolGroup(std::string_view name);
    [[nodiscard]] bool hasOnlyBaseToolGroup() { return activeToolStack().size() == 1; }
    void pushModalToolGroup(std::shared_ptr<qik::ToolGroup> group);
    // Only the group on top above the base may go; any other is the internal-inconsistency
    // error, presented on a later turn.
    void popModalToolGroup(qik::ToolGroup& group);
    [[nodiscard]] bool isShowingModalToolGroup() const { return m_activeToolStack.isShowingModalGroup(); }
    [[nodiscard]] bool toolbarButtonsAreEnabled() const { return m_toolbarButtonsAreEnabled; }
    void updateToolbarButtons();
    // The group action; from a group's toolbar button it may open the tool palette instead.
    void performGroupAction(ToolGroupKind kind, bool fromToolbarButton = false);
    // The tool action: the group action, then the tool by name.
    void performToolAction(ToolGroupKind kind, std::string_view toolName, bool fromToolbarButton = false);
    void selectLayerEffectsTool();

    // The selector's segments and the group buttons, as the toolbar made them.
    void setToolSelectorSegment(int segment, QToolButton* button);
    void addToolbarButton(std::string name, QToolButton* button);
    [[nodiscard]] const std::array<QToolButton*, toolSelectorSegmentCount>& toolSelectorSegments() const {
        return m_toolSelectorSegments;
    }
    // The selector's selected segment, −1 for none.
    [[nodiscard]] int selectedToolSelectorSegment() const;
    // The toolbar's button of a group (named after it), null when the toolbar has none.
    [[nodiscard]] QToolButton* toolbarButton(std::string_view groupName) const;
    // The selector's segment was chosen, or a tool of a segment's menu (by its index).
    void selectToolFromSegment(int segment);
    void selectToolFromMenu(int segment, int toolIndex);
    void showToolSelectorPopover(qik::ToolGroup& group);
    [[nodiscard]] ToolSelectionViewController* toolSelectorPopover() const { return m_toolSelectorPopover; }
    // The selector, the group buttons and the colour well as the selected tools are now.
    void updateToolSelector();
    // A tablet came near or left (routed by the application's event filter): the active
    // group hears it.
    void tabletProximity(const qik::ToolEvent& event);
    // What Undo acts on while a modal group settles something: a fresh, empty manager.
    [[nodiscard]] fnd::UndoManager& freshModalUndoManager();

private:
    void showGroupViewController(qik::ToolGroup& group);

    ImageDocumentWindowController& m_controller;
    std::array<std::shared_ptr<qik::ToolGroup>, toolGroupCount> m_toolGroups;
    ActiveToolStack m_activeToolStack;
    bool m_toolbarButtonsAreEnabled = true;
    bool m_wasShowingToolOptionsView = true;
    std::array<QToolButton*, toolSelectorSegmentCount> m_toolSelectorSegments{};
    std::map<std::string, QToolButton*, std::less<>> m_groupButtons;
    QPointer<ToolSelectionViewController> m_toolSelectorPopover;
    std::shared_ptr<PaletteToolGroupAdapter> m_popoverGroupShared;
    std::unique_ptr<fnd::UndoManager> m_modalUndoManager;
};

} // namespace corvalo
