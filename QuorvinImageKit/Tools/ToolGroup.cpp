/*
 * Holds a group's tools and the index of the selected one, and passes events and queries on to
 * that tool. The forwarders go through selectedTool(), which looks the index up anew on each call
 * and ends in a fatal error when the list has no such entry, so the tools must be in place before
 * the first event. Switching tools also informs the panel and the controller. Panels come from one
 * factory shared by all groups.
 */
#include "QuorvinImageKit/Tools/ToolGroup.hpp"

#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Tools/Tool.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

namespace qik {
namespace {

// A function-local static is built on first use, so the factory can be installed from another
// file's static initialisation. It starts empty, which viewController() tests for.
ToolGroup::PanelFactory& toolPanelFactory() {
    static ToolGroup::PanelFactory factory;
    return factory;
}

} // namespace

// Panels already made stay as they are; the new factory serves groups that have none yet.
void ToolGroup::setPanelFactory(PanelFactory factory) { toolPanelFactory() = std::move(factory); }

ToolGroup::ToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller) : m_controller(controller) {}

ToolGroup::~ToolGroup() {
    // The panel goes first: it refers to the tools.
    m_viewController.reset();
    // Tools are shared and may outlive the group, so their raw owner pointer is cleared. A tool
    // that another group has since taken over keeps that owner.
    for (const auto& tool : m_tools) {
        if (tool && tool->owner() == this) {
            tool->setOwner(nullptr);
        }
    }
}

std::string_view ToolGroup::name() const { QTK_FATAL("Abstract class."); }

// The selected index is kept and no activation hook runs, so the new list needs a tool at that
// index before the next forwarded call. Entries must not be null.
void ToolGroup::setTools(std::vector<std::shared_ptr<Tool>> tools) {
    m_tools = std::move(tools);
    for (const auto& tool : m_tools) {
        tool->setOwner(this);
    }
}

void ToolGroup::appendTool(std::shared_ptr<Tool> tool) {
    // Comes before the move, which leaves the pointer empty.
    tool->setOwner(this);
    m_tools.push_back(std::move(tool));
}

ToolGroupPanel* ToolGroup::viewController() {
    // Without a factory the result is null and the next call tries again, so one installed later
    // still takes effect. A factory that returns null is fatal.
    if (!m_viewController && toolPanelFactory()) {
        m_viewController = toolPanelFactory()(*this);
        if (!m_viewController) {
            QTK_FATAL("Internal inconsistency: the tool group panel could not be made.");
        }
    }
    return m_viewController.get();
}

// Destroys the former panel. After a null argument, viewController() makes a new one on its next
// call.
void ToolGroup::setViewController(std::unique_ptr<ToolGroupPanel> panel) { m_viewController = std::move(panel); }

void ToolGroup::setSelectedToolIndex(std::size_t index) {
    if (index == m_selectedToolIndex || index >= m_tools.size()) {
        return;
    }
    // Runs while the index still names the old tool, so calls that come back to the group
    // meanwhile reach that one.
    selectedTool().willDeactivate();
    m_selectedToolIndex = index;
    // This copy keeps the tool alive through the calls below, even if one of them changes the
    // list.
    const auto tool = selectedToolPointer();
    if (ToolGroupPanel* panel = viewController()) {
        panel->setSelectedTool(tool);
    }
    tool->didActivate();
    if (const auto controller = imageDocumentController()) {
        controller->updateToolSelector();
    }
}

// The temporary pointer is gone on return, so the reference lasts only as long as something else,
// normally the group's list, holds the tool.
Tool& ToolGroup::selectedTool() const { return *selectedToolPointer(); }

std::shared_ptr<Tool> ToolGroup::selectedToolPointer() const {
    if (m_selectedToolIndex >= m_tools.size()) {
        QTK_FATAL("Internal inconsistency: the selected tool index lies outside the group's tools.");
    }
    return m_tools[m_selectedToolIndex];
}

std::string_view ToolGroup::selectedToolName() const { return selectedTool().name(); }

void ToolGroup::selectToolByName(std::string_view name) {
    for (std::size_t i = 0; i < m_tools.size(); ++i) {
        if (m_tools[i]->name() == name) {
            // Naming the current tool does nothing, as the index is unchanged. The loop goes on
            // after a match, so of two tools with the same name the later one ends up selected.
            setSelectedToolIndex(i);
        }
    }
}

// These calls tell the selected tool alone; the group's other tools hear nothing through them.
void ToolGroup::selectionDidChange() { selectedTool().selectionDidChange(); }
void ToolGroup::pageContainerDidAddPage(Page& page) { selectedTool().pageContainerDidAddPage(page); }
void ToolGroup::pageContainerDidRemovePage(Page& page) { selectedTool().pageContainerDidRemovePage(page); }
void ToolGroup::pageContainerDidMovePage(Page& page, int fromIndex, int toIndex) {
    selectedTool().pageContainerDidMovePage(page, fromIndex, toIndex);
}
void ToolGroup::pageDidChangeExtent() { selectedTool().pageDidChangeExtent(); }
void ToolGroup::pageDidChangePreviewExtent() { selectedTool().pageDidChangePreviewExtent(); }
void ToolGroup::pageDidChangeBitDepth() { selectedTool().pageDidChangeBitDepth(); }
void ToolGroup::pageDidChangeResolution() { selectedTool().pageDidChangeResolution(); }
void ToolGroup::pageDidChangeColorSpace() { selectedTool().pageDidChangeColorSpace(); }
void ToolGroup::pageDidChangeMetaData() { selectedTool().pageDidChangeMetaData(); }
void ToolGroup::selectionMaskDidChange(const qtk::RectSet& rects) { selectedTool().selectionMaskDidChange(rects); }
void ToolGroup::didActivate() { selectedTool().didActivate(); }
void ToolGroup::willDeactivate() { selectedTool().willDeactivate(); }
bool ToolGroup::wantsContiniuousCursorUpdates() const { return selectedTool().wantsContiniuousCursorUpdates(); }
Cursor ToolGroup::cursor(const ToolEvent& event, ImageKitView& view) { return selectedTool().cursor(event, view); }
std::shared_ptr<Brush> ToolGroup::activeBrush() const { return selectedTool().activeBrush(); }
std::optional<ci::Image> ToolGroup::brushOutlineImage(ImageKitView& view, cg::Point mouseLocation) {
    return selectedTool().brushOutlineImage(view, mouseLocation);
}
bool ToolGroup::hideBrushOutlineWhileDragging() const { return selectedTool().hideBrushOutlineWhileDragging(); }
void ToolGroup::willOpenContextMenu(QMenu* menu) { selectedTool().willOpenContextMenu(menu); }
void ToolGroup::didCloseContextMenu(QMenu* menu) { selectedTool().didCloseContextMenu(menu); }
void ToolGroup::tabletProximity(const ToolEvent& event) { selectedTool().tabletProximity(event); }
void ToolGroup::mouseEntered(const ToolEvent& event) { selectedTool().mouseEntered(event); }
void ToolGroup::mouseExited(const ToolEvent& event) { selectedTool().mouseExited(event); }
void ToolGroup::mouseMoved(ImageKitView& view, const ToolEvent& event) { selectedTool().mouseMoved(view, event); }
void ToolGroup::mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) {
    selectedTool().mouseDown(view, event, pressure);
}
void ToolGroup::tabletPoint(ImageKitView& view, const ToolEvent& event) { selectedTool().tabletPoint(view, event); }
void ToolGroup::pressureChange(ImageKitView& view, const ToolEvent& event) {
    selectedTool().pressureChange(view, event);
}
void ToolGroup::mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) {
    selectedTool().mouseDragged(view, event, pressure);
}
// The group's release carries no pressure, but the tool's operation takes one, hence the fixed 0.
void ToolGroup::mouseUp(ImageKitView& view, const ToolEvent& event) { selectedTool().mouseUp(view, event, 0); }
void ToolGroup::flagsChanged(const ToolEvent& event) { selectedTool().flagsChanged(event); }
bool ToolGroup::keyDown(const ToolEvent& event) { return selectedTool().keyDown(event); }
bool ToolGroup::keyUp(const ToolEvent& event) { return selectedTool().keyUp(event); }
bool ToolGroup::cancelOperation() { return selectedTool().cancelOperation(); }
bool ToolGroup::drawsToolOverlay() const { return selectedTool().drawsToolOverlay(); }
void ToolGroup::drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect) {
    selectedTool().drawOverlay(view, context, dirtyRect);
}

} // namespace qik
