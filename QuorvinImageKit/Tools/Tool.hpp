// Tool: the base of every canvas tool. A tool never receives events from the canvas view
// directly: its ToolGroup forwards events, cursor, brush and overlay queries to its selected
// tool. Every operation has a default: do nothing, not handled, the arrow cursor, no overlay.
//
// A tool follows its window (the ImageKitDocumentController) by observing the controller's
// three notifications, and moves its observers of the target canvas's five notifications and
// of the selected page's properties notification whenever those change. Each change is
// answered later on the main queue by a deferred refresh (overlay requests to the controller,
// then updateControlsFromTool() of every live options panel); each scheduling queues one task
// that keeps the tool alive until it has run.
//
// Tools are made with Tool::make<T>(controller, ...), which runs setUp() once the object is
// complete. The tool holds its group, controller, page, canvas and item weakly, and its panels
// through a table the panels enter and leave themselves. Main thread.
#pragma once

#include "Platform/cg/BitmapContext.hpp"
#include "Platform/cg/Geometry.hpp"
#include "Platform/cg/Image.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageCore/BlendModes/BlendMode.hpp"
#include "QuorvinImageCore/PixelModel/RGBAPixel.hpp"
#include "QuorvinImageKit/Tools/ToolCursors.hpp"
#include "QuorvinImageKit/Tools/ToolEvent.hpp"
#include "QuorvinImageKit/Tools/ToolSettings.hpp"
#include "QuorvinToolKit/Presets/Preset.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QMenu;

namespace qtk {
class RectSet;
}

namespace qik {

class Brush;
class Canvas;
class ImageKitDocumentController;
class ImageKitView;
class ImageLayerOrAlphaChannel;
class Page;
class ToolGroup;

// The engine's side of a tool options panel: what the tool calls on its live panels.
class ToolPanel {
public:
    virtual ~ToolPanel() = default;
    virtual void updateControlsFromTool() = 0;
    virtual void startColorSampling() {}
    // What the panel's confirming button does (a typed Return asks for it); false for a panel
    // without one.
    virtual bool confirmToolOperation() { return false; }
};

class Tool : public std::enable_shared_from_this<Tool> {
public:
    // The picture of a tool by its name; installed by the user interface, which draws the
    // artwork. Without one, tools have no icon.
    using IconProvider = std::function<std::optional<cg::Image>(std::string_view toolName)>;
    static void setIconProvider(IconProvider provider);
    // The installed provider's picture of that name; none without a provider.
    [[nodiscard]] static std::optional<cg::Image> iconNamed(std::string_view iconName);

    template <typename T, typename... Args>
    [[nodiscard]] static std::shared_ptr<T> make(Args&&... args) {
        std::shared_ptr<T> tool(new T(std::forward<Args>(args)...));
        tool->setUp();
        return tool;
    }

    virtual ~Tool();
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    [[nodiscard]] ToolGroup* owner() const { return m_owner; }
    void setOwner(ToolGroup* owner) { m_owner = owner; }
    [[nodiscard]] std::shared_ptr<ImageKitDocumentController> imageDocumentController() const {
        return m_controller.lock();
    }

    // The class name ("MoveTool"): icon name, panel name, preset category suffix and the key of
    // ToolGroup::selectToolByName. The base has none; asking it is a programming error.
    [[nodiscard]] virtual std::string_view name() const;
    [[nodiscard]] const std::optional<cg::Image>& icon() const { return m_icon; }
    void setIcon(std::optional<cg::Image> icon) { m_icon = std::move(icon); }
    [[nodiscard]] const std::string& localizedName() const { return m_localizedName; }
    void setLocalizedName(std::string name) { m_localizedName = std::move(name); }
    [[nodiscard]] const std::string& displayName() const { return m_localizedName; }
    [[nodiscard]] const std::string& toolTip() const { return m_toolTip; }
    void setToolTip(std::string toolTip) { m_toolTip = std::move(toolTip); }
    [[nodiscard]] bool isActive() const { return m_isActive; }
    [[nodiscard]] virtual bool supportsPrimaryColor() const { return false; }
    [[nodiscard]] const std::optional<qic::PixelRGBA32>& primaryColor() const { return m_primaryColor; }
    virtual void setPrimaryColor(std::optional<qic::PixelRGBA32> color) { m_primaryColor = color; }

    [[nodiscard]] std::shared_ptr<Canvas> targetCanvas() const { return m_targetCanvas.lock(); }
    // Moves the canvas observers when the canvas is another object.
    virtual void setTargetCanvas(const std::shared_ptr<Canvas>& canvas);
    [[nodiscard]] virtual bool isTargetValid() const { return true; }
    [[nodiscard]] std::shared_ptr<Page> selectedPage() const { return m_selectedPage.lock(); }
    // Moves the page observer when the page is another object.
    virtual void setSelectedPage(const std::shared_ptr<Page>& page);
    [[nodiscard]] std::shared_ptr<ImageLayerOrAlphaChannel> mostSelectedItem() const {
        return m_mostSelectedItem.lock();
    }
    virtual void setMostSelectedItem(const std::shared_ptr<ImageLayerOrAlphaChannel>& item);

    virtual void selectedPageDidChange(const fnd::Notification& notification);
    virtual void mostSelectedItemDidChange(const fnd::Notification& notification);
    virtual void targetCanvasDidChange(const fnd::Notification& notification);

    // The options the tool declares in its own folder (none by default): the rows of its
    // options pane, its preset rows and their keyed form. A change refreshes the tool's panels
    // and the window's restorable state.
    [[nodiscard]] ToolSettings& optionSettings() { return m_optionSettings; }
    [[nodiscard]] const ToolSettings& optionSettings() const { return m_optionSettings; }

    // Rows of the tool's settings for the preset save sheet: the declared options' by default.
    [[nodiscard]] virtual std::vector<qtk::PresetSettingPtr> presetSettings() const {
        return m_optionSettings.presetSettings();
    }
    // The default applies the declared options' entries.
    virtual void applyPreset(const fnd::plist::Dictionary& settings);
    // The rows as a dictionary, a later row of a name replacing an earlier one.
    [[nodiscard]] virtual fnd::plist::Dictionary currentToolSettings() const;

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
    // Not deferred: clears the flag, cancels (ignoring the answer and any failure) and asks
    // for an overlay rebuild and redraw at once.
    virtual void willDeactivate();
    virtual void willOpenContextMenu(QMenu* menu);
    virtual void didCloseContextMenu(QMenu* menu);

    virtual void pagePropertiesDidChange(const fnd::Notification& notification);
    virtual void canvasDensityDidChange(const fnd::Notification& notification);
    virtual void canvasContentDidChange(const fnd::Notification& notification);
    virtual void canvasPixelBufferDidChange(const fnd::Notification& notification);
    virtual void canvasLocksDidChange(const fnd::Notification& notification);
    virtual void canvasMetadataDidChange(const fnd::Notification& notification);

    [[nodiscard]] virtual bool wantsContiniuousCursorUpdates() const { return false; }
    [[nodiscard]] virtual Cursor cursor(const ToolEvent& event, ImageKitView& view);
    [[nodiscard]] virtual std::shared_ptr<Brush> activeBrush() const { return nullptr; }
    [[nodiscard]] virtual std::optional<ci::Image> brushOutlineImage(ImageKitView& view, cg::Point mouseLocation);
    [[nodiscard]] virtual bool hideBrushOutlineWhileDragging() const { return true; }

    // Events; a failure is thrown and reaches the canvas view unchanged.
    virtual void tabletProximity(const ToolEvent& event);
    virtual void mouseEntered(const ToolEvent& event);
    virtual void mouseExited(const ToolEvent& event);
    virtual void mouseMoved(ImageKitView& view, const ToolEvent& event);
    virtual void mouseDown(ImageKitView& view, const ToolEvent& event, float pressure);
    virtual void tabletPoint(ImageKitView& view, const ToolEvent& event);
    virtual void pressureChange(ImageKitView& view, const ToolEvent& event);
    virtual void mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure);
    virtual void mouseUp(ImageKitView& view, const ToolEvent& event, float pressure);
    virtual void flagsChanged(const ToolEvent& event);
    // Whether the tool handled the key.
    virtual bool keyDown(const ToolEvent& event);
    virtual bool keyUp(const ToolEvent& event);
    virtual bool cancelOperation();

    [[nodiscard]] virtual bool drawsToolOverlay() const { return false; }
    [[nodiscard]] virtual qic::BlendMode toolOverlayBlendMode() const { return qic::BlendMode::normal; }
    // Draws into a context set up in view coordinates (y up); dirtyRect in view coordinates.
    virtual void drawOverlay(ImageKitView& view, cg::BitmapContext& context, const cg::Rect& dirtyRect);

    // The live options panels of the tool, in the order they entered.
    [[nodiscard]] const std::vector<ToolPanel*>& toolViewControllers() const { return m_panels; }
    void addToolViewController(ToolPanel& panel);
    void removeToolViewController(ToolPanel& panel);

protected:
    explicit Tool(const std::shared_ptr<ImageKitDocumentController>& controller);
    // Loads the icon, follows the controller's page, item and target canvas and observes the
    // controller. Subclasses that override it call this first.
    virtual void setUp();

    void scheduleToolRefresh();
    void schedulePanelRefresh();
    // The tool's table of options, every one at its default; from its constructor.
    void declareOptionSettings(std::span<const SettingDeclaration> table);
    // After a declared option changed: the base reports it to the window's restorable state
    // and refreshes the panels; a tool that hands an option on calls it too.
    virtual void optionSettingsDidChange();
    // The controller's address as the sender of its notifications.
    [[nodiscard]] const void* controllerSender() const { return m_controllerSender; }

private:
    void refreshToolUI();
    void refreshToolViewControllers();
    void observeCanvas(const Canvas& canvas);
    [[nodiscard]] std::shared_ptr<Canvas> canvasForControllersItem() const;

    ToolGroup* m_owner = nullptr;
    std::weak_ptr<ImageKitDocumentController> m_controller;
    const void* m_controllerSender = nullptr;
    std::optional<cg::Image> m_icon;
    std::string m_localizedName = "<Tool>";
    std::string m_toolTip = "<Tool>";
    bool m_isActive = false;
    std::optional<qic::PixelRGBA32> m_primaryColor;
    std::weak_ptr<Canvas> m_targetCanvas;
    // What the canvas and page observations were registered with.
    const void* m_canvasSender = nullptr;
    const void* m_pageSender = nullptr;
    std::weak_ptr<Page> m_selectedPage;
    std::weak_ptr<ImageLayerOrAlphaChannel> m_mostSelectedItem;
    std::vector<ToolPanel*> m_panels;
    ToolSettings m_optionSettings;
};

} // namespace qik
