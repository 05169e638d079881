// ToolGroup: a set of related tools shown as one toolbar item with one options panel; one of
// them is selected at a time. The window's controller makes each group once, keeps the
// active groups on a stack and sends every canvas event and query to the group on top, which
// hands it unchanged to its selected tool; what a tool throws goes back to the view.
//
// The canvas view hands the active group every press, drag, release and move, with itself as
// the ImageKitView and, for presses and drags, the pen's pressure (1 for a mouse while
// pressed; a release has 0). A drag whose release never arrives (pointer grab lost) still
// reaches the group as mouseUp.
//
// Concrete groups fill `tools` in their constructor (appendTool), so index 0 is valid from
// then on; the group owns its tools and its panel and holds the controller weakly. The group
// panel is the user interface's: it installs the factory that makes one on first use.
// Main thread.
#pragma once

#include "Platform/cg/BitmapContext.hpp"
#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Image.hpp"
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageKit/Tools/ToolCursors.hpp"
#include "QuorvinImageKit/Tools/ToolEvent.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QMenu;

namespace qtk {
class RectSet;
}

namespace qik {

class Brush;
class ImageKitDocumentController;
class ImageKitView;
class Page;
class Tool;
class ToolGroup;

// The engine's side of the group panel: it shows the options panel of the selected tool.
class ToolGroupPanel {
public:
    virtual ~ToolGroupPanel() = default;
    virtual void setSelectedTool(const std::shared_ptr<Tool>& tool) = 0;
};

class ToolGroup {
public:
    using PanelFactory = std::function<std::unique_ptr<ToolGroupPanel>(ToolGroup& group)>;
    // Installed by the user interface; without one a group has no panel.
    static void setPanelFactory(PanelFactory factory);

    explicit ToolGroup(const std::shared_ptr<ImageKitDocumentController>& controller = nullptr);
    virtual ~ToolGroup();
    ToolGroup(const ToolGroup&) = delete;
    ToolGroup& operator=(const ToolGroup&) = delete;

    // The class name ("TransformToolGroup"); the base has none (a programming error).
    [[nodiscard]] virtual std::string_view name() const;
    // The form the group panel is built from.
    [[nodiscard]] virtual std::string_view viewControllerNibName() const { return "ToolGroup"; }
    [[nodiscard]] std::shared_ptr<ImageKitDocumentController> imageDocumentController() const {
        return m_controller.lock();
    }

    [[nodiscard]] const std::vector<std::shared_ptr<Tool>>& tools() const { return m_tools; }
    // Every tool of the new list gets this group as its owner.
    void setTools(std::vector<std::shared_ptr<Tool>> tools);
    void appendTool(std::shared_ptr<Tool> tool);

    // Made on first use by the installed factory; none without one.
    [[nodiscard]] ToolGroupPanel* viewController();
    void setViewController(std::unique_ptr<ToolGroupPanel> panel);

    [[nodiscard]] std::size_t selectedToolIndex() const { return m_selectedToolIndex; }
    // The current index, or one outside `tools`, changes nothing. Otherwise: the old tool's
    // willDeactivate(), the index, the panel's selected tool, the new tool's didActivate(),
    // the controller's updateToolSelector(), in this order.
    void setSelectedToolIndex(std::size_t index);
    // The tool at the index; asking while the index is outside `tools` is a programming error.
    [[nodiscard]] Tool& selectedTool() const;
    [[nodiscard]] std::shared_ptr<Tool> selectedToolPointer() const;
    [[nodiscard]] std::string_view selectedToolName() const;
    // Exact, case-sensitive match of a tool's name; no match changes nothing.
    void selectToolByName(std::string_view name);

    virtual void selectionDidChange();
    virtual void pageContainerDidAddPage(Page& page);
    virtual void pageContainerDidRemovePage(Page& page);
    virtual void pageContainerDidMovePage(Page& page, int fromIndex, int toIndex);
    virtual void pageDidChangeExtent();
    virtual void pageDidChangePreviewExtent();
    virtual void pageDidChangeBitDepth();
    virtual void pageDidChangeResolution();
    virtual void pageDidChangeColorSpace();
    virtual void pageDidChangeMetaData();
    virtual void selectionMaskDidChange(const qtk::RectSet& rects);
    virtual void didActivate();
    virtual void willDeactivate();
    [[nodiscard]] virtual bool wantsContiniuousCursorUpdates() const;
    [[nodiscard]] virtual Cursor cursor(const ToolEvent& event, ImageKitView& view);
    [[nodiscard]] virtual std::shared_ptr<Brush> activeBrush() const;
    [[nodiscard]] virtual std::optional<ci::Image> brushOutlineImage(ImageKitView& view, cg::Point mouseLocation);
    [[nodiscard]] virtual bool hideBrushOutlineWhileDragging() const;
    virtual void willOpenContextMenu(QMenu* menu);
    virtual void didCloseContextMenu(QMenu* menu);
    virtual void tabletProximity(const ToolEvent& event);
    virtual void mouseEntered(const ToolEvent& event);
    virtual void mouseExited(const ToolEvent& event);
    virtual void mouseMoved(ImageKitView& view, const ToolEvent& event);
    virtual void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure);
    virtual void tabletPoint(ImageKitView& view, const ToolEvent& event);
    virtual void pressureChange(ImageKitView& view, const ToolEvent& event);
    virtual void mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure);
    virtual void mouseUp(ImageKitView& view, const ToolEvent& event);
    virtual void flagsChanged(const ToolEvent& event);
    virtual bool keyDown(const ToolEvent& event);
    virtual bool keyUp(const ToolEvent& event);
    virtual bool cancelOperation();
    [[nodiscard]] virtual bool drawsToolOverlay() const;
    [[nodiscard]] virtual qic::BlendMode toolOverlayBlendMode() const { return qic::BlendMode::normal; }
    virtual void drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect);

private:
    std::weak_ptr<ImageKitDocumentController> m_controller;
    std::vector<std::shared_ptr<Tool>> m_tools;
    std::size_t m_selectedToolIndex = 0;
    std::unique_ptr<ToolGroupPanel> m_viewController;
};

} // namespace qik
