// The window's tool groups, the stack of active groups with its modal groups, and the tool
// selector of the toolbar with the tool palette.
#include "CorvaloApp/Window/WindowToolGroupsController.hpp"
#include "CorvaloApp/Canvas/CanvasView.hpp"
#include "CorvaloApp/Window/DocumentWindowOwner.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController.hpp"
#include "CorvaloApp/Window/ImageDocumentWindowController_p.hpp"
#include "CorvaloApp/WindowPanels/ToolPalette.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Tools/LayerEffectsTool.hpp"
#include "QuorvinImageKit/UI/Colors/ColorButton.hpp"
#include "QuorvinImageKit/UI/Tools/PanelText.hpp"
#include "QuorvinImageKit/UI/Tools/ToolArtwork.hpp"
#include "QuorvinImageKit/UI/Tools/ToolGroupViewController.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <QToolBar>
#include <QToolButton>

namespace corvalo {

WindowToolGroupsController::~WindowToolGroupsController() = default;

// Makes the group on first request and returns the same one afterwards, so its tools keep their
// state between activations. shared_from_this requires the window controller to be owned by a
// shared_ptr already, which rules out calling this from that controller's constructor.
qik::ToolGroup& WindowToolGroupsController::toolGroup(ToolGroupKind kind) {
    auto& storage = m_toolGroups[static_cast<std::size_t>(kind)];
    if (!storage) {
        storage = makeWindowToolGroup(kind, m_controller.shared_from_this());
    }
    return *storage;
}

// The stack is made on first use with the brush group as its base. The group is requested first
// because make takes the shared pointer out of m_toolGroups, and that slot is empty until
// toolGroup has filled it.
const std::vector<std::shared_ptr<qik::ToolGroup>>& WindowToolGroupsController::activeToolStack() {
    if (!m_activeToolStack.isMade()) {
        (void)toolGroup(ToolGroupKind::brush);
        m_activeToolStack.make(m_toolGroups[static_cast<std::size_t>(ToolGroupKind::brush)]);
    }
    return m_activeToolStack.groups();
}

// A group without a view controller, or with one of another type, leaves both pointers null, and
// the sidebar is still told, so that it gets the nulls instead of keeping the previous group's
// panel.
void WindowToolGroupsController::showGroupViewController(qik::ToolGroup& group) {
    QWidget* panel = nullptr;
    QWidget* footer = nullptr;
    if (auto* controller = dynamic_cast<qik::ui::ToolGroupViewController*>(group.viewController())) {
        panel = controller->view();
        footer = controller->ui().footerView;
    }
    m_controller.toolSidebarController().showToolGroupPanel(panel, footer);
}

// Replaces the base group. Choosing the current base group again changes nothing and sends no
// activation calls; a name that is no group of the window is a programming error and fatal.
void WindowToolGroupsController::selectToolGroup(std::string_view name) {
    if (m_activeToolStack.isBaseGroup(name)) {
        return;
    }
    // While a modal group settles something, the base group stays; its pop brings it back.
    if (m_activeToolStack.isShowingModalGroup()) {
        return;
    }
    const auto* description = toolGroupDescription(name);
    if (!description) {
        QTK_FATAL("ImageDocumentWindowController: no tool group named " + std::string(name));
    }
    // The outgoing group is told while it is still on the stack. On a first selection,
    // activeToolStack makes the brush group here, so that group is the one told.
    if (const auto& stack = activeToolStack(); !stack.empty()) {
        stack.back()->willDeactivate();
    }
    auto& group = toolGroup(description->kind);
    m_activeToolStack.setBaseGroup(std::string(name), m_toolGroups[static_cast<std::size_t>(description->kind)]);
    showGroupViewController(group);
    updateToolSelector();
    m_controller.invalidateRestorableState();
    // Comes last, so that the group activates with the stack, the panel and the selector already
    // showing it.
    group.didActivate();
}

// Puts a temporary group on top of the base group, locks the toolbar's group buttons and forces
// the tool options open. popModalToolGroup undoes these steps, so each successful push needs its
// matching pop.
void WindowToolGroupsController::pushModalToolGroup(std::shared_ptr<qik::ToolGroup> group) {
    m_activeToolStack.setShowingModalGroup(true);
    m_controller.toolbar().updatePrimaryColorButton();
    (void)activeToolStack();
    // The base must exist before the push, which is why the stack is requested just above;
    // otherwise there would be no group to return to.
    m_activeToolStack.push(group);
    m_toolbarButtonsAreEnabled = false;
    updateToolbarButtons();
    showGroupViewController(*group);
    group->didActivate();
    // Must be read before the panel is opened below, since popModalToolGroup uses it to decide
    // whether to collapse the panel again.
    m_wasShowingToolOptionsView = !m_controller.panels().isItemCollapsed(SplitViewPanels::toolOptionsItem);
    if (m_controller.panels().isItemCollapsed(SplitViewPanels::toolOptionsItem)) {
        m_controller.panels().setItemCollapsed(SplitViewPanels::toolOptionsItem, false);
    }
    // The panel holds the modal group's controls, so it cannot be collapsed until the pop allows
    // it again.
    m_controller.panels().setCanCollapseItem(SplitViewPanels::toolOptionsItem, false);
    m_controller.toolbar().validateItems();
}

void WindowToolGroupsController::popModalToolGroup(qik::ToolGroup& group) {
    (void)activeToolStack();
    // Only the group on top may go, and never the base group: the stack never empties.
    if (!m_activeToolStack.pop(group)) {
        // The error is presented from the main queue, after the current call has returned. The
        // window may be closed by then, so only a weak pointer is captured and nothing happens if
        // it has expired. The panel, buttons and modal flag stay as they were.
        std::weak_ptr<ImageDocumentWindowController> weak = m_controller.weak_from_this();
        dispatch::mainQueue()->async([weak] {
            if (const auto self = weak.lock()) {
                self->presentError(self->internalInconsistencyError());
            }
        });
        return;
    }
    // Collapsing is allowed again before the panel is collapsed, the reverse of the order used in
    // the push.
    m_controller.panels().setCanCollapseItem(SplitViewPanels::toolOptionsItem, true);
    if (!m_wasShowingToolOptionsView) {
        m_controller.panels().setItemCollapsed(SplitViewPanels::toolOptionsItem, true);
    }
    showGroupViewController(*m_activeToolStack.top());
    m_toolbarButtonsAreEnabled = true;
    updateToolbarButtons();
    m_activeToolStack.top()->didActivate();
    // Cleared only after the returning group has been activated, so a call to selectToolGroup from
    // within didActivate is still ignored.
    m_activeToolStack.setShowingModalGroup(false);
    m_controller.toolbar().updatePrimaryColorButton();
    m_controller.toolbar().validateItems();
}

// Applies m_toolbarButtonsAreEnabled to the selector segments, the group buttons and the inspector
// toggle; callers set the flag first. Segments without a button are skipped. Group buttons are
// switched through their default action, so whatever else shows that action follows.
void WindowToolGroupsController::updateToolbarButtons() {
    for (auto* segment : m_toolSelectorSegments) {
        if (segment) {
            segment->setEnabled(m_toolbarButtonsAreEnabled);
        }
    }
    // Every group button, not only some: no group is chosen while a modal group is up.
    for (const auto& [name, button] : m_groupButtons) {
        if (auto* action = button->defaultAction()) {
            action->setEnabled(m_toolbarButtonsAreEnabled);
        }
    }
    if (auto* tools = m_controller.toolbar().action("toggleToolsInspector")) {
        tools->setEnabled(m_toolbarButtonsAreEnabled);
    }
}

// --- Selector actions

void WindowToolGroupsController::performGroupAction(ToolGroupKind kind, bool fromToolbarButton) {
    const auto& description = toolGroupDescription(kind);
    // With the options panel collapsed, clicking the button of the group already in use would have
    // no visible effect, so it opens the tool palette instead. In the other cases the group is
    // selected.
    if (fromToolbarButton && m_activeToolStack.isBaseGroup(description.name) &&
        m_controller.panels().isItemCollapsed(SplitViewPanels::toolOptionsItem)) {
        showToolSelectorPopover(toolGroup(kind));
        return;
    }
    selectToolGroup(description.name);
}

void WindowToolGroupsController::performToolAction(ToolGroupKind kind, std::string_view toolName,
                                                   bool fromToolbarButton) {
    performGroupAction(kind, fromToolbarButton);
    // While a modal group is up the group was not chosen, and its tools stay as they are.
    if (!m_activeToolStack.isShowingModalGroup()) {
        toolGroup(kind).selectToolByName(toolName);
    }
}

// The tool is chosen by name within the info group, so its position among that group's tools does
// not matter here.
void WindowToolGroupsController::selectLayerEffectsTool() {
    performToolAction(ToolGroupKind::info, qik::LayerEffectsTool::toolName);
}

void WindowToolGroupsController::selectToolFromSegment(int segment) {
    // Valid segments are 0 to 10, which match the first eleven kinds. The distort group, kind 11,
    // has no segment and cannot be chosen this way.
    if (segment < 0 || segment >= toolSelectorSegmentCount) {
        return;
    }
    // The selector never opens the palette.
    performGroupAction(static_cast<ToolGroupKind>(segment));
    // selectToolGroup returns before its own refresh when the group is already the base or a modal
    // group is up. This call covers those cases and checks the base group's segment again after
    // the click.
    updateToolSelector();
}

void WindowToolGroupsController::selectToolFromMenu(int segment, int toolIndex) {
    // Negative indexes must be turned away before the cast to size_t below, where -1 would become
    // a huge number. With a modal group up, the whole choice is dropped, so the tool does not
    // change without its group.
    if (segment < 0 || segment >= toolSelectorSegmentCount || toolIndex < 0 ||
        m_activeToolStack.isShowingModalGroup()) {
        return;
    }
    const auto kind = static_cast<ToolGroupKind>(segment);
    selectToolGroup(toolGroupDescription(kind).name);
    toolGroup(kind).setSelectedToolIndex(static_cast<std::size_t>(toolIndex));
}

void WindowToolGroupsController::showToolSelectorPopover(qik::ToolGroup& group) {
    if (!m_controller.window() || !m_controller.toolbar().bar()) {
        return;
    }
    QToolButton* button = toolbarButton(group.name());
    if (!button) {
        return;
    }
    // An open palette is closed before m_popoverGroupShared is replaced. The new adapter holds
    // only a reference to the group, so the group must outlive the palette; those in m_toolGroups
    // are kept by this controller.
    if (m_toolSelectorPopover) {
        m_toolSelectorPopover->close();
    }
    m_popoverGroupShared = std::make_shared<PaletteToolGroupAdapter>(group);
    auto* popover = new ToolSelectionViewController(m_popoverGroupShared, m_controller.window());
    popover->setAttribute(Qt::WA_DeleteOnClose);
    m_toolSelectorPopover = popover;
    popover->adjustSize();
    // Places the palette's top left corner at the button's bottom left corner, in screen
    // coordinates.
    popover->move(button->mapToGlobal(QPoint(0, button->height())));
    popover->show();
}

// Brings the toolbar in line with the groups' selected tools; without a window or toolbar it does
// nothing. Because it asks toolGroup for each segment, the first full run makes all eleven
// selector groups.
void WindowToolGroupsController::updateToolSelector() {
    if (!m_controller.window() || !m_controller.toolbar().bar()) {
        return;
    }
    const bool dark = qik::ui::isDarkAppearance(m_controller.toolbar().bar()->palette());
    for (int i = 0; i < toolSelectorSegmentCount; ++i) {
        auto& group = toolGroup(static_cast<ToolGroupKind>(i));
        const auto& tool = group.selectedTool();
        if (auto* button = toolbarButton(group.name())) {
            if (auto* action = button->defaultAction()) {
                action->setText(qik::ui::itemText(QString::fromStdString(tool.localizedName())));
                action->setToolTip(toolTipWithKey(tool));
                action->setIcon(toolbarToolIcon(tool, dark));
            }
        }
        auto* segment = m_toolSelectorSegments[static_cast<std::size_t>(i)];
        if (!segment) {
            continue;
        }
        // The base group is marked even while a modal group is on top. The loop unchecks no other
        // segment; having just one checked is left to the buttons themselves.
        if (m_activeToolStack.isBaseGroup(group.name())) {
            segment->setChecked(true);
        }
        segment->setIcon(toolbarToolIcon(tool, dark));
        segment->setText(qik::ui::itemText(QString::fromStdString(tool.localizedName())));
        segment->setToolTip(toolTipWithKey(tool));
    }
    if (auto* colorButton = m_controller.toolbar().primaryColorButton()) {
        const auto& stack = activeToolStack();
        if (stack.empty()) {
            colorButton->setEnabled(false);
        } else {
            // The colour button follows the group on top of the stack, so a modal group's tool
            // takes precedence over the base group's. The colour is read only when the tool has
            // one, which shows has established.
            const auto& tool = stack.back()->selectedTool();
            const bool shows = tool.supportsPrimaryColor() && tool.primaryColor();
            colorButton->setEnabled(shows);
            if (shows) {
                colorButton->setColor(*tool.primaryColor());
            }
        }
    }
}

// The segment is used as an index as it stands, so it must be within 0 to 10.
void WindowToolGroupsController::setToolSelectorSegment(int segment, QToolButton* button) {
    m_toolSelectorSegments[static_cast<std::size_t>(segment)] = button;
}

// The name must be the group's class name, since toolbarButton looks buttons up by what the group
// returns from name.
void WindowToolGroupsController::addToolbarButton(std::string name, QToolButton* button) {
    m_groupButtons.emplace(std::move(name), button);
}

// Gives the first checked segment, or -1 if none is checked or no buttons have been set.
int WindowToolGroupsController::selectedToolSelectorSegment() const {
    for (int i = 0; i < toolSelectorSegmentCount; ++i) {
        if (m_toolSelectorSegments[static_cast<std::size_t>(i)] &&
            m_toolSelectorSegments[static_cast<std::size_t>(i)]->isChecked()) {
            return i;
        }
    }
    return -1;
}

QToolButton* WindowToolGroupsController::toolbarButton(std::string_view groupName) const {
    const auto it = m_groupButtons.find(groupName);
    return it == m_groupButtons.end() ? nullptr : it->second;
}

void WindowToolGroupsController::tabletProximity(const qik::ToolEvent& event) {
    if (auto* group = activeToolGroup()) {
        try {
            group->tabletProximity(event);
        } catch (...) {
            // Proximity is no user action: its failure is logged, not shown.
            logFailure(std::current_exception());
        }
    }
}

// Starts an empty undo history. The previous manager is destroyed here, so references returned by
// earlier calls must no longer be used.
fnd::UndoManager& WindowToolGroupsController::freshModalUndoManager() {
    m_modalUndoManager = std::make_unique<fnd::UndoManager>();
    return *m_modalUndoManager;
}

} // namespace corvalo
