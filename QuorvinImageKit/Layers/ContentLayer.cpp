/*
 * Keeps a layer and its single content canvas acting as one: page changes, moves, rotations, flips
 * and resizes go to the base layer or its mask and also to the canvas. Installing a canvas goes
 * through attachCanvas, which links owner, page, identifier, extent observer and content provider.
 * A change in the canvas's extent comes back through that observer, refreshes the effect shape and
 * is posted again for the layer. Fill canvases also get a reference rectangle, which has to be
 * recomputed when the page, mask or canvas changes.
 */
#include "QuorvinImageKit/Layers/ContentLayer.hpp"

#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include "Platform/foundation/NotificationCenter.hpp"

namespace qik {

namespace {
constexpr std::string_view kContentSuffix = "- Content";
}

ContentLayer::ContentLayer() {
    auto canvas = PaintableImageCanvas::make();
    canvas->setTitle("ContentLayer canvas");
    m_contentCanvas = std::move(canvas);
}

// attachCanvas calls shared_from_this, which needs an owning shared_ptr, so the set-up can't be
// done in the constructor.
std::shared_ptr<ContentLayer> ContentLayer::make() {
    auto layer = std::shared_ptr<ContentLayer>(new ContentLayer);
    layer->setUpRenderGraph();
    layer->attachCanvas();
    return layer;
}

ContentLayer::~ContentLayer() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this, contentExtentDidChangeNotification,
                                                            dynamic_cast<const void*>(m_contentCanvas.get()));
}

void ContentLayer::attachCanvas() {
    m_contentCanvas->setOwner(std::static_pointer_cast<ContentLayer>(shared_from_this()));
    m_contentCanvas->setPage(layerPage());
    m_contentCanvas->setIdentifier(identifier() + std::string(kContentSuffix));
    // The registration follows the canvas, so that a replaced canvas keeps the effects'
    // shape extent current.
    auto& center = fnd::NotificationCenter::defaultCenter();
    if (m_observedCanvas) {
        center.removeObserver(this, contentExtentDidChangeNotification, m_observedCanvas);
    }
    // The cast to void yields the address of the complete object, the same key whichever base
    // pointer it starts from. It is remembered so that the next call can remove exactly this
    // registration.
    m_observedCanvas = dynamic_cast<const void*>(m_contentCanvas.get());
    // A weak reference keeps the observer from prolonging the layer's life; a notice that arrives
    // after the layer is gone does nothing.
    std::weak_ptr<ImageLayer> weak = weak_from_this();
    center.addObserver(
        contentExtentDidChangeNotification, m_observedCanvas,
        [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) {
                static_cast<ContentLayer&>(*self).contentExtentDidChange();
            }
        },
        this);
    setContentProvider(m_contentCanvas);
}

// Null and the canvas already installed are ignored, so neither leaves an undo step.
void ContentLayer::setContentCanvas(std::shared_ptr<Canvas> canvas) {
    if (!canvas || canvas == m_contentCanvas) {
        return;
    }
    // Announced before and after the exchange, so that the areas of both the old and the new
    // canvas are covered.
    broadcastOutputExtent();
    m_contentCanvas->setOwner(nullptr);
    m_contentCanvas->setPage(nullptr);
    // Identifiers are made unique before the canvas joins the layer; attachCanvas then gives the
    // canvas itself the name derived from the layer.
    uniquingReference()->enforceUniqueIDsForIdentifiables(canvas->allIdentifiables());
    std::shared_ptr<Canvas> previous = std::move(m_contentCanvas);
    m_contentCanvas = std::move(canvas);
    previous->removeImageConsumer(*this);
    attachCanvas();
    updateEffectShapeExtent();
    // The undo step holds the old canvas alive and reinstalls it through this same method, which
    // registers the opposite step for redo.
    registerUndo([previous](ImageLayer& l) { static_cast<ContentLayer&>(l).setContentCanvas(previous); });
    broadcastOutputExtent();
    post(contentCanvasDidChangeNotification);
}

void ContentLayer::setIdentifier(std::string identifier) {
    ImageLayer::setIdentifier(std::move(identifier));
    if (m_contentCanvas) {
        // Read back from the base because the parameter has been moved from. A layer named "A1"
        // gives its canvas "A1- Content".
        m_contentCanvas->setIdentifier(this->identifier() + std::string(kContentSuffix));
    }
}

std::vector<Identifiable*> ContentLayer::allIdentifiables() {
    auto items = ImageLayer::allIdentifiables();
    auto canvas = m_contentCanvas->allIdentifiables();
    items.insert(items.end(), canvas.begin(), canvas.end());
    return items;
}

PatternTable ContentLayer::usedPatterns() const {
    PatternTable table = ImageLayer::usedPatterns();
    for (const auto& [identifier, pattern] : m_contentCanvas->usedPatterns()) {
        // An identifier already in the base table keeps the base's pattern.
        table.try_emplace(identifier, pattern);
    }
    return table;
}

void ContentLayer::setPage(const std::shared_ptr<LayerPage>& page) {
    // Read before the base call replaces it; afterwards the comparison could no longer detect a
    // change.
    const auto old = layerPage();
    ImageLayer::setPage(page);
    if (old != page) {
        m_contentCanvas->setPage(page);
        updateEffectShapeExtent();
    }
}

bool ContentLayer::canBeDeleted() const {
    if (locks().contains(EditingLocks::editingLocked)) {
        return false;
    }
    // The mask is asked even when the layer isn't using it.
    return layerMask()->canBeDeleted() && m_contentCanvas->canBeDeleted();
}

std::shared_ptr<Canvas> ContentLayer::canvas(std::string_view role) const {
    if (role == targetCanvasSelectorContent) {
        return m_contentCanvas;
    }
    return ImageLayer::canvas(role);
}

bool ContentLayer::canBeMoved() const { return ImageLayer::canBeMoved() && m_contentCanvas->canBeMoved(); }

void ContentLayer::move(std::int64_t deltaX, std::int64_t deltaY) {
    ImageLayer::move(deltaX, deltaY);
    m_contentCanvas->move(deltaX, deltaY);
}

void ContentLayer::rotate(double degrees, cg::Point anchorPoint) {
    ImageLayer::rotate(degrees, anchorPoint);
    m_contentCanvas->rotate(degrees, anchorPoint);
}

bool ContentLayer::canBeFlipped() const { return ImageLayer::canBeFlipped() && m_contentCanvas->canBeFlipped(); }

void ContentLayer::flipHorizontally(cg::Point around) {
    ImageLayer::flipHorizontally(around);
    m_contentCanvas->flipHorizontally(around);
}

void ContentLayer::flipVertically(cg::Point around) {
    ImageLayer::flipVertically(around);
    m_contentCanvas->flipVertically(around);
}

void ContentLayer::changeBitDepth(int bitDepth) {
    layerMask()->changeBitDepth(bitDepth);
    m_contentCanvas->changeBitDepth(bitDepth);
}

// Only the content is converted; the mask's values stay as they are.
void ContentLayer::convertColorSpace(const cg::ColorSpace& from, const cg::ColorSpace& to, cg::RenderingIntent intent) {
    m_contentCanvas->convertColorSpace(from, to, intent);
}

void ContentLayer::resizeCanvases(cg::Size from, cg::Size to, PixelBufferTransformAffine::Quality quality) {
    layerMask()->resizeImage(from, to, quality);
    m_contentCanvas->resizeImage(from, to, quality);
}

void ContentLayer::eraseOutOfPagePixels() {
    layerMask()->eraseOutOfPagePixels();
    if (auto* paintable = dynamic_cast<PaintableCanvas*>(m_contentCanvas.get())) {
        paintable->eraseOutOfPagePixels();
    }
}

void ContentLayer::updateEffectShapeExtent() {
    ImageLayer::updateEffectShapeExtent();
    auto* fill = dynamic_cast<FillCanvas*>(m_contentCanvas.get());
    if (!fill) {
        return;
    }
    // A fill fills what a black-background mask in use reveals, else the page.
    const auto& mask = layerMask();
    const auto page = layerPage();
    cg::Rect reference = page ? page->extent() : cg::Rect::null();
    // With a 400 by 300 page and a black-background mask whose content is 100 by 50, the fill gets
    // the 100 by 50 rectangle. If that mask is turned off, empty or on another background, it gets
    // the page, or a null rectangle without one.
    if (hasLayerMask() && isMaskTurnedOn() && mask->backgroundColor().gray() == 0 && !mask->isEmpty()) {
        reference = mask->contentExtent();
    }
    fill->setReferenceRect(reference);
}

void ContentLayer::contentExtentDidChange() {
    updateEffectShapeExtent();
    post(contentExtentDidChangeNotification);
}

} // namespace qik
