#include "QuorvinImageKit/PaintingTools/BrushTool.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageKit/Brushes/BrushManager.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Document/ImageKitDocumentController.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/PaintingTools/BrushOutline.hpp"
#include "QuorvinImageKit/Tools/ImageKitView.hpp"

#include <algorithm>
#include <any>
#include <cmath>

namespace qik {
namespace {

BrushTool::EventCompressionSwitch& brushToolCompressionSwitch() {
    static BrushTool::EventCompressionSwitch compressionSwitch;
    return compressionSwitch;
}

void switchBrushToolCompression(bool compress) {
    if (const auto& compressionSwitch = brushToolCompressionSwitch()) {
        compressionSwitch(compress);
    }
}

qic::PixelRGBA32 opaqueBrushColor(qic::PixelRGBA32 color) {
    color.alphaComponent = 1;
    return color;
}

cg::Point brushToolPagePoint(ImageKitView& view, const ToolEvent& event) {
    return view.convertPointToPage(view.convertPointFromWindow(event.locationInWindow));
}

bool sameBrushShape(const Brush& a, const Brush& b) {
    return a.size().value == b.size().value && a.hardness().value == b.hardness().value &&
           a.tipAngle().value == b.tipAngle().value && a.roundness().value == b.roundness().value;
}

} // namespace

void BrushTool::setEventCompressionSwitch(EventCompressionSwitch compressionSwitch) {
    brushToolCompressionSwitch() = std::move(compressionSwitch);
}

// Every brush tool starts with the library's default brush.
BrushTool::BrushTool(const std::shared_ptr<ImageKitDocumentController>& controller)
    : BrushTool(controller, BrushManager::shared().defaultBrush()) {}

BrushTool::BrushTool(const std::shared_ptr<ImageKitDocumentController>& controller, Brush initialBrush)
    : Tool(controller), m_brush(std::move(initialBrush)) {}

void BrushTool::setUp() {
    Tool::setUp();
    Tool::setPrimaryColor(m_brush.color());
}

void BrushTool::setBrushValue(Brush brush) {
    const Brush old = std::exchange(m_brush, std::move(brush));
    brushDidChange(old);
}

void BrushTool::modifyBrush(const std::function<void(Brush&)>& change) {
    Brush changed = m_brush;
    change(changed);
    setBrushValue(std::move(changed));
}

void BrushTool::setBrush(Brush picked) {
    bool takesColor = true;
    if (picked.identifier() != m_brush.identifier()) {
        if (!picked.isSettingSizeFromPreset()) {
            picked.setSizeValue(std::floor(std::clamp(m_brush.size().value, 1.0, Brush::maxSize)));
        }
        takesColor = !picked.isSettingColorFromPreset();
    }
    if (takesColor) {
        picked.setColor(opaqueBrushColor(m_brush.color()));
    }
    setBrushValue(std::move(picked));
}

void BrushTool::brushDidChange(const Brush& old) {
    if (m_brush == old) {
        return;
    }
    // Mirrored at once, so that whoever reads the primary colour sees the brush's.
    Tool::setPrimaryColor(m_brush.color());
    dispatch::mainQueue()->async([weak = std::weak_ptr(std::static_pointer_cast<BrushTool>(shared_from_this())), old] {
        if (const auto self = weak.lock()) {
            self->brushChangeTask(old);
        }
    });
}

void BrushTool::brushChangeTask(const Brush& old) {
    const auto controller = imageDocumentController();
    if (!sameBrushShape(old, m_brush) && controller) {
        controller->setNeedsDisplayToolOverlay(*this);
        controller->showBrushSample();
    }
    if (controller) {
        controller->invalidateRestorableState();
    }
    for (ToolPanel* panel : std::vector(toolViewControllers())) {
        panel->updateControlsFromTool();
    }
    if (!(old.color() == m_brush.color())) {
        fnd::NotificationCenter::defaultCenter().post(brushColorDidChangeNotification, this,
                                                      {{std::string(colorKey), std::any(m_brush.color())}});
        if (controller) {
            controller->toolPrimaryColorDidChange(*this);
        }
    }
}

void BrushTool::setPrimaryColor(std::optional<qic::PixelRGBA32> color) {
    if (color) {
        modifyBrush([&](Brush& brush) { brush.setColor(opaqueBrushColor(*color)); });
    }
}

void BrushTool::setTargetCanvas(const std::shared_ptr<Canvas>& canvas) {
    const bool other = targetCanvas() != canvas || !canvas;
    Tool::setTargetCanvas(canvas);
    if (other) {
        m_lastBrushStrokeEndpoint.reset();
    }
}

void BrushTool::takeColorFromNotification(const fnd::Notification& notification) {
    const auto it = notification.userInfo.find(std::string(colorKey));
    if (it == notification.userInfo.end()) {
        return;
    }
    if (const auto* color = std::any_cast<qic::PixelRGBA32>(&it->second)) {
        setPrimaryColor(*color);
    }
}

std::vector<qtk::PresetSettingPtr> BrushTool::presetSettings() const {
    std::vector<qtk::PresetSettingPtr> rows;
    try {
        const auto bytes = fnd::PropertyListEncoder().encode(m_brush);
        rows.push_back(std::make_shared<qtk::PresetSetting>("Brush", fnd::plist::Value(fnd::plist::Data(bytes))));
    } catch (const std::exception&) {
        // The brush row is left out; the declared options' rows stay.
    }
    for (auto& row : Tool::presetSettings()) {
        rows.push_back(std::move(row));
    }
    return rows;
}

void BrushTool::applyPreset(const fnd::plist::Dictionary& settings) {
    Tool::applyPreset(settings);
    const fnd::plist::Value* value = settings.find("Brush");
    const fnd::plist::Data* data = value ? value->getIf<fnd::plist::Data>() : nullptr;
    if (!data) {
        return;
    }
    try {
        setBrushValue(fnd::PropertyListDecoder().decode<Brush>(*data));
    } catch (const std::exception&) {
        // A preset of another version or a damaged one leaves the brush as it is.
    }
}

void BrushTool::canvasLocksDidChange(const fnd::Notification& /*notification*/) {
    dispatch::mainQueue()->async([weak = std::weak_ptr(std::static_pointer_cast<BrushTool>(shared_from_this()))] {
        if (const auto self = weak.lock()) {
            for (ToolPanel* panel : std::vector(self->toolViewControllers())) {
                panel->updateControlsFromTool();
            }
        }
    });
}

std::shared_ptr<PaintableCanvas> BrushTool::unlockedPaintableTarget() const {
    auto canvas = std::dynamic_pointer_cast<PaintableCanvas>(targetCanvas());
    if (!canvas || canvas->locks().containsAny(EditingLocks::contentLocked | EditingLocks::editingLocked)) {
        return nullptr;
    }
    return canvas;
}

std::shared_ptr<PaintableCanvas> BrushTool::usableTarget() const {
    auto canvas = unlockedPaintableTarget();
    return canvas && canvas->page() ? canvas : nullptr;
}

Cursor BrushTool::cursor(const ToolEvent& /*event*/, ImageKitView& /*view*/) {
    return unlockedPaintableTarget() ? crosshairCursor() : Cursor::system(Cursor::Shape::operationNotAllowed);
}

std::shared_ptr<Brush> BrushTool::activeBrush() const {
    return unlockedPaintableTarget() ? std::make_shared<Brush>(m_brush) : nullptr;
}

std::optional<ci::Image> BrushTool::brushOutlineImage(ImageKitView& view, cg::Point mouseLocation) {
    const auto brush = activeBrush();
    if (!brush) {
        return std::nullopt;
    }
    const ci::Image tip = zoomedBrushSample(brush->brushSample(), brush->size().value, view.zoomFactor());
    return brushOutline(tip.offset(mouseLocation.x, mouseLocation.y), view.backingScaleFactor());
}

std::shared_ptr<BrushStrokeToolOverlay>
BrushTool::makeBrushStrokeOverlay(const cg::Rect& /*extent*/, int /*bitDepth*/,
                                  const std::shared_ptr<PaintableCanvas>& /*canvas*/) {
    return nullptr;
}

void BrushTool::mouseDown(ImageKitView& view, const ToolEvent& event, float pressure) {
    // The previous stroke first, or its overlay would refuse this one and the stroke be lost.
    finishPendingCommit();
    const auto canvas = usableTarget();
    if (!canvas) {
        systemBeep();
        return;
    }
    switchBrushToolCompression(false);
    const auto canvasPage = canvas->page();
    const cg::Point p = brushToolPagePoint(view, event);
    const bool straightLine =
        event.modifiers == ToolEvent::shift && !event.capsLock && m_lastBrushStrokeEndpoint.has_value();
    const auto size = canvasPage->size();
    m_brushStrokeOverlay = makeBrushStrokeOverlay(
        {0, 0, static_cast<double>(size.width), static_cast<double>(size.height)}, canvasPage->bitDepth(), canvas);
    if (!m_brushStrokeOverlay) {
        if (straightLine) {
            m_lastBrushStrokeEndpoint.reset();
        }
        return;
    }
    BrushStroke& stroke = m_brushStrokeOverlay->brushStroke();
    if (const auto page = std::dynamic_pointer_cast<Page>(canvasPage); page && page->selectionMask()) {
        const auto& mask = page->selectionMask()->canvas();
        const bool untouchedAllSelected = mask && mask->isEmpty();
        if (mask && std::static_pointer_cast<Canvas>(mask) != std::static_pointer_cast<Canvas>(canvas) &&
            !untouchedAllSelected) {
            stroke.selectionMask = mask;
        }
    }
    if (!straightLine) {
        stroke.beginStroke(p, static_cast<double>(pressure));
        return;
    }
    stroke.beginStroke(*m_lastBrushStrokeEndpoint, 1.0);
    stroke.lastSegment.reset();
    stroke.continueStroke(p, 1.0);
    m_lastBrushStrokeEndpoint = stroke.lastBrushPoint();
}

void BrushTool::mouseDragged(ImageKitView& view, const ToolEvent& event, float pressure) {
    if (!m_brushStrokeOverlay) {
        return;
    }
    const cg::Point p = brushToolPagePoint(view, event);
    const double painted = pressure <= 0.1F ? 0.1 : static_cast<double>(pressure);
    BrushStroke& stroke = m_brushStrokeOverlay->brushStroke();
    if (stroke.continueStrokeCallback) {
        stroke.continueStrokeCallback(stroke, p, painted);
    }
    stroke.continueStroke(p, painted);
}

void BrushTool::tabletPoint(ImageKitView& view, const ToolEvent& event) {
    if (m_brushStrokeOverlay) {
        m_brushStrokeOverlay->brushStroke().tabletPressureDidChange(brushToolPagePoint(view, event),
                                                                    static_cast<double>(event.pressure));
    }
}

void BrushTool::pressureChange(ImageKitView& view, const ToolEvent& event) { tabletPoint(view, event); }

void BrushTool::mouseUp(ImageKitView& /*view*/, const ToolEvent& /*event*/, float /*pressure*/) {
    switchBrushToolCompression(true);
    if (!m_brushStrokeOverlay) {
        return;
    }
    const BrushStroke& stroke = m_brushStrokeOverlay->brushStroke();
    m_lastBrushStrokeEndpoint = stroke.lastBrushPoint();
    m_tapCount = stroke.tapCount();
    m_pendingCommit = m_brushStrokeOverlay;
    dispatch::mainQueue()->async([weak = std::weak_ptr(std::static_pointer_cast<BrushTool>(shared_from_this()))] {
        if (const auto self = weak.lock()) {
            self->finishPendingCommit();
        }
    });
}

void BrushTool::finishPendingCommit() {
    const auto overlay = std::exchange(m_pendingCommit, nullptr);
    if (!overlay) {
        return;
    }
    const auto canvas = overlay->targetCanvas();
    try {
        if (overlay->endStroke() && canvas && canvas->undoManager()) {
            canvas->undoManager()->setActionName(m_actionName);
        }
    } catch (...) {
        // The stroke did not reach the canvas; without a word the user would think it had.
        presentError(std::current_exception());
    }
    if (m_brushStrokeOverlay == overlay) {
        m_brushStrokeOverlay.reset();
    }
    // Only this stroke's overlay: a newer stroke's may already be on the canvas.
    if (canvas && canvas->toolOverlay() == std::static_pointer_cast<ToolOverlayProtocol>(overlay)) {
        canvas->setToolOverlay(nullptr);
    }
}

} // namespace qik
