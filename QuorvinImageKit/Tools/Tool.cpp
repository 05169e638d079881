/*
 * Keeps a tool in step with its document controller: it follows the selected page, the most
 * selected item and the target canvas, and turns their changes into refreshes of the overlay and
 * the option panels. Notifications update the stored references at once, while the refreshes they
 * cause run later as tasks on the main queue. A tool is constructed, then set up, and its
 * destructor ends its observations. Most event and change handlers are empty defaults, so a
 * subclass overrides only those it needs.
 */
#include "QuorvinImageKit/Tools/Tool.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageKit/Canvases/Canvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/ChangeReporting/ModelNotifications.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>

namespace qik {
namespace {

// Observers have to be removed from the same center they were added to, so adding and removing
// both go through here.
fnd::NotificationCenter& toolCenter() { return fnd::NotificationCenter::defaultCenter(); }

// One provider for all tools, made on first use and therefore independent of the order in which
// static objects are initialised.
Tool::IconProvider& iconProvider() {
    static Tool::IconProvider provider;
    return provider;
}

} // namespace

// Affects only icons fetched afterwards. setUp() stores a tool's icon once, so the provider has to
// be in place before the tools are set up.
void Tool::setIconProvider(IconProvider provider) { iconProvider() = std::move(provider); }

// With no provider set the answer is nullopt, since calling an empty std::function would throw.
std::optional<cg::Image> Tool::iconNamed(std::string_view iconName) {
    const auto& provider = iconProvider();
    return provider ? provider(iconName) : std::nullopt;
}

// The sender is kept as a bare address beside the controller reference and serves only to match
// notifications; it is not dereferenced here.
Tool::Tool(const std::shared_ptr<ImageKitDocumentController>& controller)
    : m_controller(controller), m_controllerSender(controller.get()) {}

// The handlers capture a plain `this`, so an observer left behind would call into a destroyed
// tool.
Tool::~Tool() { toolCenter().removeObserver(this); }

// setUp() calls this, so a concrete tool has to override it.
std::string_view Tool::name() const { QTK_FATAL("Internal inconsistency: Called name on abstract base class."); }

// Separate from the constructor because name() is virtual: during base construction the call would
// not reach the subclass. Run it once per tool, as each run adds the three controller observers
// again.
void Tool::setUp() {
    m_icon = iconNamed(name());
    const auto controller = imageDocumentController();
    setSelectedPage(controller ? controller->selectedPage() : nullptr);
    setMostSelectedItem(controller ? controller->mostSelectedItem() : nullptr);
    setTargetCanvas(canvasForControllersItem());
    // The controller never goes before its tools' observations matter: they end with the tool.
    toolCenter().addObserver(
        ImageKitDocumentController::selectedPageDidChangeNotification, m_controllerSender,
        [this](const fnd::Notification& n) { selectedPageDidChange(n); }, this);
    toolCenter().addObserver(
        ImageKitDocumentController::mostSelectedItemDidChangeNotification, m_controllerSender,
        [this](const fnd::Notification& n) { mostSelectedItemDidChange(n); }, this);
    toolCenter().addObserver(
        ImageKitDocumentController::targetCanvasDidChangeNotification, m_controllerSender,
        [this](const fnd::Notification& n) { targetCanvasDidChange(n); }, this);
}

// Asks the controller for its item instead of using the stored one, so the result does not depend
// on whether the item or the canvas notification arrives first. Null when the controller is gone,
// nothing is selected or the item has no paintable canvas.
std::shared_ptr<Canvas> Tool::canvasForControllersItem() const {
    const auto controller = imageDocumentController();
    if (!controller) {
        return nullptr;
    }
    const auto item = controller->mostSelectedItem();
    return item ? controller->paintableCanvas(*item) : nullptr;
}

void Tool::setTargetCanvas(const std::shared_ptr<Canvas>& canvas) {
    const auto old = m_targetCanvas.lock();
    const void* newSender = canvas ? canvas->notificationObject() : nullptr;
    // Comparing the canvases alone is not enough. If the old canvas has been destroyed and the new
    // one is null, both pointers are null, yet m_canvasSender still holds the old address; the
    // sender test then lets the code go on and remove those observers.
    if (old == canvas && m_canvasSender == newSender) {
        m_targetCanvas = canvas;
        return;
    }
    // Removal has to come before observeCanvas(): if the old and the new canvas share a
    // notification object, removing later would also drop the new observers. The stored address
    // allows this even when the old canvas no longer exists.
    if (m_canvasSender) {
        // By sender: whatever a subclass observed on the old canvas ends with it too.
        toolCenter().removeObserver(this, {}, m_canvasSender);
    }
    m_targetCanvas = canvas;
    m_canvasSender = newSender;
    if (canvas) {
        observeCanvas(*canvas);
    }
}

// Registers under the same address that setTargetCanvas() stores in m_canvasSender. An observer
// added under another sender would not be removed when the canvas changes.
void Tool::observeCanvas(const Canvas& canvas) {
    const void* sender = canvas.notificationObject();
    toolCenter().addObserver(
        PaintableMaskCanvas::densityDidChangeNotification, sender,
        [this](const fnd::Notification& n) { canvasDensityDidChange(n); }, this);
    toolCenter().addObserver(
        PaintableCanvas::contentDidChangeNotification, sender,
        [this](const fnd::Notification& n) { canvasContentDidChange(n); }, this);
    toolCenter().addObserver(
        PaintableCanvas::pixelBufferDidChangeNotification, sender,
        [this](const fnd::Notification& n) { canvasPixelBufferDidChange(n); }, this);
    toolCenter().addObserver(
        PaintableCanvas::locksDidChangeNotification, sender,
        [this](const fnd::Notification& n) { canvasLocksDidChange(n); }, this);
    toolCenter().addObserver(
        PaintableCanvas::metadataDidChangeNotification, sender,
        [this](const fnd::Notification& n) { canvasMetadataDidChange(n); }, this);
}

void Tool::setSelectedPage(const std::shared_ptr<Page>& page) {
    const void* newSender = page ? page->notificationObject() : nullptr;
    // As with the canvas, a destroyed page and a null new page compare equal, and only the
    // remembered sender shows that observers are still to be removed.
    if (m_selectedPage.lock() == page && m_pageSender == newSender) {
        m_selectedPage = page;
        return;
    }
    if (m_pageSender) {
        toolCenter().removeObserver(this, {}, m_pageSender);
    }
    m_selectedPage = page;
    m_pageSender = newSender;
    if (page) {
        toolCenter().addObserver(
            propertiesDidChangeNotification, newSender,
            [this](const fnd::Notification& n) { pagePropertiesDidChange(n); }, this);
    }
}

// The item itself is not observed here; a change of selection arrives through the controller's
// notification.
void Tool::setMostSelectedItem(const std::shared_ptr<ImageLayerOrAlphaChannel>& item) { m_mostSelectedItem = item; }

void Tool::selectedPageDidChange(const fnd::Notification& /*notification*/) {
    const auto controller = imageDocumentController();
    setSelectedPage(controller ? controller->selectedPage() : nullptr);
    scheduleToolRefresh();
}

// Leaves the target canvas alone. It follows with its own notification, so between the two the
// canvas may still belong to the previously selected item.
void Tool::mostSelectedItemDidChange(const fnd::Notification& /*notification*/) {
    const auto controller = imageDocumentController();
    setMostSelectedItem(controller ? controller->mostSelectedItem() : nullptr);
    scheduleToolRefresh();
}

void Tool::targetCanvasDidChange(const fnd::Notification& /*notification*/) {
    setTargetCanvas(canvasForControllersItem());
    scheduleToolRefresh();
}

void Tool::applyPreset(const fnd::plist::Dictionary& settings) { m_optionSettings.applyPreset(settings); }

// Replaces the whole settings object, so values held by an earlier one are dropped. The callback's
// plain `this` is valid because the settings are a member of the tool.
void Tool::declareOptionSettings(std::span<const SettingDeclaration> table) {
    m_optionSettings = ToolSettings(table, [this] { optionSettingsDidChange(); });
}

// Ends in shared_from_this(), so it must not run before a shared_ptr owns the tool, for instance
// from a constructor.
void Tool::optionSettingsDidChange() {
    if (const auto controller = imageDocumentController()) {
        controller->invalidateRestorableState();
    }
    schedulePanelRefresh();
}

fnd::plist::Dictionary Tool::currentToolSettings() const {
    fnd::plist::Dictionary settings;
    // Rows may be null and are skipped; the others are stored under their own names.
    for (const auto& row : presetSettings()) {
        if (row) {
            settings.set(row->name(), row->setting());
        }
    }
    return settings;
}

void Tool::selectionDidChange() { scheduleToolRefresh(); }
void Tool::pageContainerDidAddPage(Page& /*page*/) {}
void Tool::pageContainerDidRemovePage(Page& /*page*/) {}
void Tool::pageContainerDidMovePage(Page& /*page*/, int /*fromIndex*/, int /*toIndex*/) {}
// Like the other page properties below, this refreshes only the panels. A tool whose overlay
// follows the page's size has to request the overlay update itself.
void Tool::pageDidChangeExtent() { schedulePanelRefresh(); }
void Tool::pageDidChangePreviewExtent() {}
void Tool::pageDidChangeBitDepth() { schedulePanelRefresh(); }
void Tool::pageDidChangeResolution() { schedulePanelRefresh(); }
void Tool::pageDidChangeColorSpace() { schedulePanelRefresh(); }
void Tool::pageDidChangeMetaData() { schedulePanelRefresh(); }
void Tool::selectionMaskDidChange(const qtk::RectSet& /*rects*/) {}

void Tool::didActivate() {
    m_isActive = true;
    scheduleToolRefresh();
}

void Tool::willDeactivate() {
    // Cleared before cancelling, so an override of cancelOperation() already finds the tool
    // inactive.
    m_isActive = false;
    try {
        (void)cancelOperation();
    } catch (...) {
        // A tool that cannot cancel is deactivated all the same.
    }
    // These requests go out directly instead of through the queued refresh, and the panels are not
    // refreshed.
    if (const auto controller = imageDocumentController()) {
        controller->setNeedsUpdateToolOverlay(*this);
    }
    if (const auto controller = imageDocumentController()) {
        controller->setNeedsDisplayToolOverlay(*this);
    }
}

void Tool::willOpenContextMenu(QMenu* /*menu*/) {}
void Tool::didCloseContextMenu(QMenu* /*menu*/) {}
void Tool::pagePropertiesDidChange(const fnd::Notification& /*notification*/) {}
void Tool::canvasDensityDidChange(const fnd::Notification& /*notification*/) {}
void Tool::canvasContentDidChange(const fnd::Notification& /*notification*/) {}
void Tool::canvasPixelBufferDidChange(const fnd::Notification& /*notification*/) {}
void Tool::canvasLocksDidChange(const fnd::Notification& /*notification*/) {}
void Tool::canvasMetadataDidChange(const fnd::Notification& /*notification*/) {}

Cursor Tool::cursor(const ToolEvent& /*event*/, ImageKitView& /*view*/) { return arrowCursor(); }

std::optional<ci::Image> Tool::brushOutlineImage(ImageKitView& /*view*/, cg::Point /*mouseLocation*/) {
    return std::nullopt;
}

void Tool::tabletProximity(const ToolEvent& /*event*/) {}
void Tool::mouseEntered(const ToolEvent& /*event*/) {}
void Tool::mouseExited(const ToolEvent& /*event*/) {}
void Tool::mouseMoved(ImageKitView& /*view*/, const ToolEvent& /*event*/) {}
void Tool::mouseDown(ImageKitView& /*view*/, const ToolEvent& /*event*/, float /*pressure*/) {}
void Tool::tabletPoint(ImageKitView& /*view*/, const ToolEvent& /*event*/) {}
void Tool::pressureChange(ImageKitView& /*view*/, const ToolEvent& /*event*/) {}
void Tool::mouseDragged(ImageKitView& /*view*/, const ToolEvent& /*event*/, float /*pressure*/) {}
void Tool::mouseUp(ImageKitView& /*view*/, const ToolEvent& /*event*/, float /*pressure*/) {}
void Tool::flagsChanged(const ToolEvent& /*event*/) {}
bool Tool::keyDown(const ToolEvent& /*event*/) { return false; }
bool Tool::keyUp(const ToolEvent& /*event*/) { return false; }
bool Tool::cancelOperation() { return false; }
void Tool::drawOverlay(ImageKitView& /*view*/, cg::BitmapContext& /*context*/, const cg::Rect& /*dirtyRect*/) {}

// Adding a panel twice has the effect of adding it once, so a single removal is enough. Panels are
// held as plain pointers and have to be removed before they are destroyed.
void Tool::addToolViewController(ToolPanel& panel) {
    if (std::find(m_panels.begin(), m_panels.end(), &panel) == m_panels.end()) {
        m_panels.push_back(&panel);
    }
}

void Tool::removeToolViewController(ToolPanel& panel) { std::erase(m_panels, &panel); }

// The task holds a shared_ptr, which keeps the tool alive until it has run. Calls are not merged:
// three changes in a row queue three refreshes, each reading the state at the time it runs. A
// refresh queued before deactivation still runs, as m_isActive is not consulted.
void Tool::scheduleToolRefresh() {
    dispatch::mainQueue()->async([self = shared_from_this()] { self->refreshToolUI(); });
}

void Tool::schedulePanelRefresh() {
    dispatch::mainQueue()->async([self = shared_from_this()] { self->refreshToolViewControllers(); });
}

// The panels are refreshed even when the controller is gone; only the overlay requests depend on
// it.
void Tool::refreshToolUI() {
    if (const auto controller = imageDocumentController()) {
        controller->setNeedsUpdateToolOverlay(*this);
        controller->setNeedsDisplayToolOverlay(*this);
    }
    refreshToolViewControllers();
}

void Tool::refreshToolViewControllers() {
    // A panel may leave the table while another refreshes.
    const std::vector<ToolPanel*> panels = m_panels;
    for (ToolPanel* panel : panels) {
        // With panels A, B and C, if A removes B during its update, the copy still lists B but
        // this lookup fails, so B is skipped and C is still refreshed. A panel added meanwhile
        // waits for the next refresh.
        if (std::find(m_panels.begin(), m_panels.end(), panel) != m_panels.end()) {
            panel->updateControlsFromTool();
        }
    }
}

} // namespace qik
