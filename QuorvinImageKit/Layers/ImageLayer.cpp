#include "QuorvinImageKit/Layers/ImageLayer.hpp"

#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageCore/ImageOperations/MaskMixing.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/ChangeReporting/PropertySetter.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Layers/LayerImages_p.hpp"
#include "QuorvinImageKit/Layers/LayerMaskNotifications.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/ci/Filter.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"
#include "QuorvinToolKit/Diagnostics/TypeName.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace qik {

namespace {

fnd::NotificationCenter& imageCenter() { return fnd::NotificationCenter::defaultCenter(); }

constexpr std::string_view kImageMaskSuffix = "- Mask";

double clampedUnit(double value) { return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0); }

// A fill whose colour, gradient or pattern may leave parts of it transparent.
bool fillMayBeTransparent(const qic::ImageProvider* content) {
    const auto* fill = dynamic_cast<const FillCanvas*>(content);
    if (!fill) {
        return false;
    }
    const FillGenerator& generator = *fill->fillGenerator();
    switch (generator.contentType()) {
    case FillGenerator::ContentType::color:
        return generator.color().alpha() < 1;
    case FillGenerator::ContentType::gradient: {
        const auto& stops = generator.gradient().opacityStops();
        return std::any_of(stops.begin(), stops.end(), [](const auto& stop) { return stop.opacity() < 1; });
    }
    case FillGenerator::ContentType::pattern:
        return true;
    }
    return true;
}

} // namespace

ImageLayer::ImageLayer()
    : m_identifier(newIdentifier()), m_layerMask(PaintableMaskCanvas::make()), m_effects(LayerEffects::make()),
      m_maskedContentNode(std::make_shared<detail::MaskedContentNode>()),
      m_outlineNode(std::make_shared<detail::MaskedContentNode>(true)) {}

ImageLayer::~ImageLayer() {
    imageCenter().removeObserver(this);
    if (auto* um = undoManager()) {
        um->removeAllActions(this);
    }
}

void ImageLayer::setUpRenderGraph() {
    m_blendMode = defaultBlendMode();
    m_layerMask->setTitle("Layer Mask");
    m_layerMask->setOwner(shared_from_this());
    m_layerMask->setPage(layerPage());
    m_layerMask->setIdentifier(m_identifier + std::string(kImageMaskSuffix));
    m_layerMask->addImageConsumer(shared_from_this());
    m_maskedContentNode->setInputMaskProvider(m_layerMask);
    m_maskedContentNode->setLayer(weak_from_this());
    m_outlineNode->setInputMaskProvider(m_layerMask);
    m_outlineNode->setLayer(weak_from_this());
    joinEffects();
    observeEffects();
    std::weak_ptr<ImageLayer> weak = weak_from_this();
    m_maskExtentObservation = imageCenter().addObserver(
        contentExtentDidChangeNotification, dynamic_cast<const void*>(m_layerMask.get()),
        [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) {
                self->ImageLayer::contentExtentDidChange();
            }
        },
        this);
}

fnd::UndoManager* ImageLayer::undoManager() const {
    const auto page = m_page.lock();
    return page ? page->undoManager() : nullptr;
}

void ImageLayer::registerUndo(std::function<void(ImageLayer&)> handler) const {
    if (auto* um = undoManager()) {
        um->registerUndo<ImageLayer>(std::const_pointer_cast<ImageLayer>(shared_from_this()), std::move(handler));
    }
}

void ImageLayer::setActionName(std::string_view key, bool onlyWhenNotUndoing) const {
    if (auto* um = undoManager()) {
        if (!onlyWhenNotUndoing || (!um->isUndoing() && !um->isRedoing())) {
            um->setActionName(localizedString(key));
        }
    }
}

void ImageLayer::setDiscardable() const {
    if (auto* um = undoManager()) {
        um->setActionIsDiscardable(true);
    }
}

void ImageLayer::post(std::string_view name) const { imageCenter().post(name, notificationObject()); }

void ImageLayer::setPage(const std::shared_ptr<LayerPage>& page) {
    const auto old = m_page.lock();
    m_page = page;
    if (old != page) {
        m_effects->setPage(page);
        m_layerMask->setPage(page);
    }
}

void ImageLayer::setIdentifier(std::string identifier) {
    m_identifier = std::move(identifier);
    m_layerMask->setIdentifier(m_identifier + std::string(kImageMaskSuffix));
}

std::vector<Identifiable*> ImageLayer::allIdentifiables() {
    std::vector<Identifiable*> items{this};
    if (m_hasLayerMask) {
        auto mask = m_layerMask->allIdentifiables();
        items.insert(items.end(), mask.begin(), mask.end());
    }
    return items;
}

void ImageLayer::setTurnedOn(bool on) {
    const ActionName name{on ? "Show Layer" : "Hide Layer", localizedString, ActionNaming::outsideUndoAndRedo};
    if (setProperty(*this, m_isTurnedOn, on, &ImageLayer::setTurnedOn, {undoManager(), name, true})) {
        broadcastOutputExtent();
        post(isTurnedOnNotification);
    }
}

bool ImageLayer::isVisible() const {
    if (!m_isTurnedOn) {
        return false;
    }
    const auto owner = m_owner.lock();
    return !owner || owner->isVisible();
}

void ImageLayer::setMaskTurnedOn(bool on) {
    const ActionName name{on ? "Enable Layer Mask" : "Disable Layer Mask", localizedString,
                          ActionNaming::outsideUndoAndRedo};
    if (!setProperty(*this, m_isMaskTurnedOn, on, &ImageLayer::setMaskTurnedOn, {undoManager(), name, true})) {
        return;
    }
    m_maskedContentNode->maskUseDidChange();
    m_outlineNode->maskUseDidChange();
    broadcastOutputExtent();
    if (auto observer = changeObserver()) {
        observer->layerDidEnableOrDisableLayerMask(*this);
    }
    // Panels that mark a turned-off mask follow it.
    post(qik::isMaskTurnedOnNotification);
}

void ImageLayer::setClipped(bool clipped) {
    if (clipped == m_isClipped) {
        return;
    }
    broadcastOutputExtent();
    m_isClipped = clipped;
    registerUndo([previous = !clipped](ImageLayer& l) { l.setClipped(previous); });
    setActionName(clipped ? "Clip To Content Below" : "Unclip From Content Below", true);
    setDiscardable();
    broadcastOutputExtent();
    post(isClippedNotification);
}

bool ImageLayer::canBeClipped() const {
    const auto owner = m_owner.lock();
    if (!owner) {
        return true;
    }
    const auto index = owner->index(*this);
    return !index || *index != 0;
}

bool ImageLayer::isBaseLayer() const {
    const auto owner = m_owner.lock();
    if (!owner) {
        return false;
    }
    const auto index = owner->index(*this);
    if (!index || m_isClipped) {
        return false;
    }
    const auto above = owner->layer(static_cast<std::int64_t>(*index) + 1);
    return above && above->isClipped();
}

void ImageLayer::setHasLayerMask(bool has) {
    if (setProperty(*this, m_hasLayerMask, has, &ImageLayer::setHasLayerMask, {undoManager()})) {
        m_maskedContentNode->maskUseDidChange();
        m_outlineNode->maskUseDidChange();
        post(hasLayerMaskNotification);
    }
}

Identifiable* ImageLayer::uniquingReference() {
    if (auto page = m_page.lock()) {
        return page->uniquingReference();
    }
    return this;
}

void ImageLayer::setLayerMask(std::shared_ptr<PaintableMaskCanvas> mask) {
    if (!mask || mask == m_layerMask) {
        return;
    }
    broadcastOutputExtent();
    m_layerMask->removeImageConsumer(*this);
    m_layerMask->setOwner(nullptr);
    m_layerMask->setPage(nullptr);
    uniquingReference()->enforceUniqueIDsForIdentifiables(mask->allIdentifiables());
    std::shared_ptr<PaintableMaskCanvas> previous = std::move(m_layerMask);
    m_layerMask = std::move(mask);
    m_layerMask->setOwner(shared_from_this());
    m_layerMask->setPage(layerPage());
    m_layerMask->setIdentifier(m_identifier + std::string(kImageMaskSuffix));
    m_layerMask->addImageConsumer(shared_from_this());
    m_maskedContentNode->setInputMaskProvider(m_layerMask);
    m_outlineNode->setInputMaskProvider(m_layerMask);
    updateEffectShapeExtent();
    registerUndo([previous](ImageLayer& l) { l.setLayerMask(previous); });
    broadcastOutputExtent();
    post(layerMaskDidChangeNotification);
}

void ImageLayer::setTitle(std::optional<std::string> title) {
    std::optional<std::string> previous = std::move(m_title);
    m_title = std::move(title);
    registerUndo([previous](ImageLayer& l) { l.setTitle(previous); });
    setActionName("Rename Layer", false);
    post(titleDidChangeNotification);
}

void ImageLayer::setColorLabel(ColorLabel label) {
    const ActionName name{"Change Color Label", localizedString};
    if (setProperty(*this, m_colorLabel, label, &ImageLayer::setColorLabel, {undoManager(), name, true})) {
        post(colorLabelDidChangeNotification);
    }
}

void ImageLayer::setLocks(EditingLocks locks) {
    const ActionName name{locks.isEmpty() ? "Unlock Layer" : "Lock Layer", localizedString,
                          ActionNaming::outsideUndoAndRedo};
    if (setProperty(*this, m_locks, locks, &ImageLayer::setLocks, {undoManager(), name, true})) {
        m_effects->setLocks(locks);
        post(editingLocksDidChangeNotification);
    }
}

void ImageLayer::setOpacity(double opacity) {
    const ActionName name{"Change Layer Opacity", localizedString};
    if (setProperty(*this, m_opacity, clampedUnit(opacity), &ImageLayer::setOpacity, {undoManager(), name})) {
        broadcastOutputExtent();
        post(opacityDidChangeNotification);
    }
}

void ImageLayer::setFillOpacity(double opacity) {
    const ActionName name{"Undo Change Fill Opacity", localizedString};
    if (setProperty(*this, m_fillOpacity, clampedUnit(opacity), &ImageLayer::setFillOpacity, {undoManager(), name})) {
        broadcastOutputExtent();
        post(fillOpacityDidChangeNotification);
    }
}

void ImageLayer::setBlendMode(qic::BlendMode mode) {
    const ActionName name{"Change Layer Blend Mode", localizedString};
    if (setProperty(*this, m_blendMode, mode, &ImageLayer::setBlendMode, {undoManager(), name})) {
        broadcastOutputExtent();
        post(blendModeDidChangeNotification);
    }
}

void ImageLayer::setEffects(std::shared_ptr<LayerEffects> effects) {
    if (!effects || effects == m_effects) {
        return;
    }
    m_effects->removeImageConsumer(*this);
    broadcastOutputImageChange(m_effects->outputImageExtent());
    imageCenter().removeObserver(m_effectsObservation);
    std::shared_ptr<LayerEffects> previous = std::move(m_effects);
    m_effects = std::move(effects);
    joinEffects();
    registerUndo([previous](ImageLayer& l) { l.setEffects(previous); });
    broadcastOutputImageChange(m_effects->outputImageExtent());
    post(effectsDidChangeNotification);
    observeEffects();
}

void ImageLayer::joinEffects() {
    m_effects->setLocks(m_locks);
    m_effects->setPage(layerPage());
    wireEffectShapes();
    updateEffectShapeExtent();
    m_effects->addImageConsumer(shared_from_this());
}

void ImageLayer::observeEffects() {
    std::weak_ptr<ImageLayer> weak = weak_from_this();
    m_effectsObservation = imageCenter().addObserver(
        propertiesDidChangeNotification, m_effects.get(),
        [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) {
                self->post(effectsDidChangeNotification);
            }
        },
        this);
}

void ImageLayer::setContentProvider(std::shared_ptr<qic::ImageProvider> provider) {
    if (provider == m_contentProvider) {
        return;
    }
    m_contentProvider = std::move(provider);
    if (m_contentProvider) {
        m_contentProvider->addImageConsumer(shared_from_this());
    }
    m_maskedContentNode->setInputImageProvider(m_contentProvider);
    m_outlineNode->setInputImageProvider(m_contentProvider);
    wireEffectShapes();
}

void ImageLayer::wireEffectShapes() {
    if (m_effectShapeProvider == EffectShapeProvider::layerMask) {
        m_effects->setInputEffectShapeProvider(m_layerMask);
        return;
    }
    // Only a fill has an outline apart from its shape; other content shares the distance maps.
    const bool fill = dynamic_cast<const FillCanvas*>(m_contentProvider.get()) != nullptr;
    m_effects->setInputEffectShapeProviders(m_maskedContentNode, fill ? m_outlineNode : m_maskedContentNode);
}

void ImageLayer::updateEffectShapeExtent() {
    const cg::Rect extent =
        m_effectShapeProvider == EffectShapeProvider::content ? contentExtent() : m_layerMask->contentExtent();
    m_effects->setInputEffectShapeExtent(extent);
}

void ImageLayer::contentExtentDidChange() {
    updateEffectShapeExtent();
    post(contentExtentDidChangeNotification);
}

void ImageLayer::mergeLayer(const ImageLayer&) {
    QTK_FATAL(qtk::typeName(*this) + " cannot merge another layer into itself.");
}

bool ImageLayer::canBeDeleted() const {
    if (m_locks.contains(EditingLocks::editingLocked)) {
        return false;
    }
    return m_layerMask->canBeDeleted();
}

std::shared_ptr<Canvas> ImageLayer::canvas(std::string_view role) const {
    if (role == targetCanvasSelectorMask && m_hasLayerMask) {
        return m_layerMask;
    }
    return nullptr;
}

bool ImageLayer::canBeMoved() const {
    return !m_locks.containsAny(EditingLocks::positionLocked | EditingLocks::editingLocked);
}

void ImageLayer::move(std::int64_t deltaX, std::int64_t deltaY) { m_layerMask->move(deltaX, deltaY); }

void ImageLayer::rotate(double degrees, cg::Point anchorPoint) { m_layerMask->rotate(degrees, anchorPoint); }

bool ImageLayer::canBeFlipped() const {
    if (m_locks.containsAny(EditingLocks::positionLocked | EditingLocks::editingLocked)) {
        return false;
    }
    return !m_hasLayerMask || m_layerMask->canBeFlipped();
}

void ImageLayer::flipHorizontally(cg::Point around) { m_layerMask->flipHorizontally(around); }

void ImageLayer::flipVertically(cg::Point around) { m_layerMask->flipVertically(around); }

void ImageLayer::changeBitDepth(int bitDepth) { m_layerMask->changeBitDepth(bitDepth); }

void ImageLayer::convertColorSpace(const cg::ColorSpace&, const cg::ColorSpace&, cg::RenderingIntent) {}

void ImageLayer::resizeCanvases(cg::Size from, cg::Size to, PixelBufferTransformAffine::Quality quality) {
    m_layerMask->resizeImage(from, to, quality);
}

void ImageLayer::eraseOutOfPagePixels() { m_layerMask->eraseOutOfPagePixels(); }

cg::Rect ImageLayer::outputImageExtent() const {
    const auto shape = m_effects->inputEffectShapeProvider();
    if (!shape) {
        return cg::Rect::null();
    }
    cg::Rect extent = shape->outputImageExtent();
    for (const auto& effect : m_effects->allEffects()) {
        extent = extent.unionWith(effect->outputImageExtent());
    }
    return extent;
}

namespace {

// An effect's image blended over the running composite with its mode and opacity.
qic::Image blendedEffect(const LayerEffect& effect, const qic::Image& image, const qic::Image& over) {
    return {qic::blended(image.ciImage(), over.ciImage(), effect.blendMode(), effect.opacity()), over.intent()};
}

bool userInfoFlag(const qic::RenderContext& context, std::string_view key) {
    const auto it = context.userInfo.find(std::string(key));
    if (it == context.userInfo.end()) {
        return false;
    }
    const auto* flag = std::any_cast<bool>(&it->second);
    return flag && *flag;
}

// The effects of the list that are drawn; none unless `drawn`.
template <typename T>
std::vector<std::shared_ptr<T>> turnedOn(const std::vector<std::shared_ptr<T>>& list, bool drawn) {
    std::vector<std::shared_ptr<T>> result;
    for (const auto& effect : list) {
        if (drawn && effect->isTurnedOn()) {
            result.push_back(effect);
        }
    }
    return result;
}

template <typename T>
std::shared_ptr<T> turnedOn(const std::shared_ptr<T>& effect, bool drawn) {
    return drawn && effect && effect->isTurnedOn() ? effect : nullptr;
}

} // namespace

qic::Image ImageLayer::outputImage(const qic::RenderContext& context) const {
    const auto page = m_page.lock();
    if (!page || !m_contentProvider) {
        return qic::Image::empty();
    }
    const bool disableEffects = userInfoFlag(context, disableEffectsKey);
    const bool maskInUse = m_hasLayerMask && m_isMaskTurnedOn;
    const qic::Image maskImage = maskInUse ? m_layerMask->outputImage(context) : qic::Image::emptyMask();
    // The shape asks the content a second time, so it is made only when something needs it.
    std::optional<qic::Image> shapeImage;
    auto shape = [&] {
        if (!shapeImage) {
            qic::RenderContext isolated = context;
            isolated.background = qic::Image::empty();
            // The layers clipped to this one are no part of its shape.
            isolated.userInfo.erase(std::string(clippedLayersKey));
            qic::Image s = detail::maskRepresentation(m_contentProvider->outputImage(isolated));
            if (maskInUse) {
                s = qic::Image::mask(qic::blended(maskImage.ciImage(), s.ciImage(), qic::BlendMode::multiply, 1));
            }
            shapeImage = s;
        }
        return *shapeImage;
    };

    // The effects drawn, each list read once here, on the thread that builds the recipe.
    const bool showing = page->isShowingLayerEffects() && m_effects->isTurnedOn();
    const bool lit = showing && !disableEffects;
    const auto dropShadows = turnedOn(m_effects->dropShadows(), lit);
    const auto outerGlow = turnedOn(m_effects->outerGlow(), lit);
    const auto overlays = turnedOn(m_effects->fillOverlays(), showing);
    const auto satin = turnedOn(m_effects->satin(), showing);
    const auto innerGlow = turnedOn(m_effects->innerGlow(), lit);
    const auto innerShadows = turnedOn(m_effects->innerShadows(), lit);
    const auto strokes = turnedOn(m_effects->strokes(), lit);
    const auto emboss = turnedOn(m_effects->emboss(), lit);
    const bool drawsEffects = !dropShadows.empty() || outerGlow || !overlays.empty() || satin || innerGlow ||
                              !innerShadows.empty() || !strokes.empty() || emboss;

    qic::Image below = context.background;
    for (const auto& shadow : dropShadows) {
        below = blendedEffect(*shadow, shadow->outputImage(context), below);
    }
    if (outerGlow) {
        below = blendedEffect(*outerGlow, outerGlow->outputImage(context), below);
    }
    // Outside strokes of an opaque fill go on the backdrop before the content, their band not
    // cut by the shape: where the content covers part of a pixel the stroke covers the rest,
    // as a stroke cut by the shape and laid over the content does not (the backdrop shows
    // through the soft edge). Any other mix of strokes is laid over the content below.
    // A fill that is itself partly transparent inside the outline its strokes follow would show
    // the band through: its strokes are cut by the outline and laid over it.
    const bool strokesUnderContent =
        !strokes.empty() && m_fillOpacity >= 1 && m_blendMode != qic::BlendMode::passThrough &&
        !(m_effects->strokesHaveTheirOwnOutline() && fillMayBeTransparent(m_contentProvider.get())) &&
        std::all_of(strokes.begin(), strokes.end(),
                    [](const auto& stroke) { return stroke->strokePosition() == StrokePosition::outside; });
    if (strokesUnderContent) {
        for (const auto& stroke : strokes) {
            const qic::Image image = stroke->outputImageUnderContent(context);
            if (stroke->isKnockingOutContent()) {
                below = {qic::mixWithMask(context.background.ciImage(), below.ciImage(),
                                          detail::maskRepresentation(image).ciImage()),
                         below.intent()};
            }
            below = blendedEffect(*stroke, image, below);
        }
    }

    // A pass-through group whose fill opacity is below 1 is composited on its own, as a
    // normal group, as the PSD files' own editor draws it: its children (adjustments too)
    // reach only each other, and the fill fades their composite. One that is a clipping base
    // stays pass-through for its own children; the layers clipped to it are clipped to its
    // coverage below.
    const bool isolated = m_blendMode == qic::BlendMode::passThrough && m_fillOpacity < 1;
    const bool passThrough = m_blendMode == qic::BlendMode::passThrough && !isolated;
    qic::RenderContext contentContext = context;
    // The layers clipped to this one are drawn over its content below, never by its children.
    contentContext.userInfo.erase(std::string(clippedLayersKey));
    contentContext.background = isolated ? qic::Image::empty() : below;
    qic::Image content = m_contentProvider->outputImage(contentContext);
    if (maskInUse && !passThrough) {
        content = detail::masked(content, maskImage);
    }

    if (auto it = context.userInfo.find(clippedLayersKey); it != context.userInfo.end()) {
        if (const auto* clipped = std::any_cast<std::vector<std::shared_ptr<ImageLayer>>>(&it->second)) {
            qic::RenderContext clippedContext = context;
            clippedContext.userInfo.erase(std::string(clippedLayersKey));
            // A pass-through composite holds the backdrop already. Where the group's own
            // layers cover, the clipped layers draw over the colour it shows there, the
            // backdrop's share taken out, and the clipping group then lies over the backdrop
            // by that coverage (the mask included): what the group's adjustments do beyond
            // its layers' pixels is clipped away with them, as the files' editor draws it.
            const qic::Image coverage = passThrough ? shape() : qic::Image::emptyMask();
            qic::Image running = passThrough ? detail::passThroughCoveredColor(content, below, coverage)
                                             : qic::Image::image(qik_transparencyRemoved(content.ciImage()));
            for (const auto& layer : *clipped) {
                clippedContext.background = running;
                running = layer->outputImage(clippedContext);
            }
            // The clipping group takes the base's place: it is blended over the backdrop
            // once, below, with the base's fill opacity and mode.
            content = passThrough ? qic::Image{qic::mixWithMask(running.ciImage(), below.ciImage(), coverage.ciImage()),
                                               content.intent()}
                                  : detail::masked(running, shape());
        }
    }
    if (passThrough && !drawsEffects) {
        return passThroughResult(content, maskInUse ? std::optional<qic::Image>(maskImage) : std::nullopt, below);
    }

    const qic::BlendMode mode = m_blendMode == qic::BlendMode::passThrough ? qic::BlendMode::normal : m_blendMode;
    const qic::Image::Intent intent = context.background.intent();
    if (!drawsEffects) {
        if (m_fillOpacity < 1) {
            content = content.applyingOpacity(m_fillOpacity);
        }
        if (m_blendMode == qic::BlendMode::dissolve) {
            const ci::Image comp =
                saturated(qic::blended(content.ciImage(), below.ciImage(), qic::BlendMode::normal, 1));
            return {qic::dissolved(comp, context.background.ciImage(), m_opacity), intent};
        }
        // Fading the composite toward the backdrop by the opacity equals blending the content
        // with its alpha scaled by the opacity, so the backdrop's recipe is used once (a recipe
        // used twice is evaluated twice, and that doubles with every layer below).
        return {saturated(qic::blended(content.ciImage(), below.ciImage(), mode, m_opacity)), intent};
    }

    // The backdrop is read several times from here on; it is rendered once.
    below = below.insertingIntermediate();
    qic::Image comp = below;
    if (passThrough) {
        // A pass-through composite already holds the backdrop: the mask chooses between it
        // and the backdrop instead of laying it over the backdrop again (its fill is whole:
        // a fill below 1 isolates the group).
        const qic::Image coverage = maskInUse ? maskImage : qic::Image::mask(ci::Image::white());
        comp = {qic::mixWithMask(content.ciImage(), below.ciImage(), coverage.ciImage()), below.intent()};
    } else {
        // Overlays and satin paint the layer's own pixels. Where the shape covers part of a
        // pixel, the covered part holds the content alone: they blend with the content made
        // whole there, not with the backdrop that shows through the rest, and the shape then
        // lays the result over the backdrop.
        if ((!overlays.empty() || satin) && m_effectShapeProvider == EffectShapeProvider::content) {
            content = {qik_transparencyRemoved(content.ciImage()), content.intent()};
        }
        if (m_fillOpacity < 1) {
            content = content.applyingOpacity(m_fillOpacity);
        }
        comp = {qic::blended(content.ciImage(), below.ciImage(), mode, 1), below.intent()};
    }

    const qic::Image effectShape = m_effectShapeProvider == EffectShapeProvider::layerMask
                                       ? (maskInUse ? maskImage : qic::Image::emptyMask())
                                       : shape();
    if (!overlays.empty() || satin) {
        for (const auto& overlay : overlays) {
            const auto provider = overlay->inputEffectShapeProvider();
            const cg::Rect extent = provider ? provider->outputImageExtent() : cg::Rect::null();
            comp = blendedEffect(*overlay, overlay->generator()->outputImage(context).cropped(extent), comp);
        }
        if (satin) {
            comp = blendedEffect(*satin, satin->outputImage(context), comp);
        }
        // Overlays and satin never reach outside the shape.
        comp = {qic::blended(detail::masked(comp, effectShape).ciImage(), below.ciImage(), qic::BlendMode::normal, 1),
                below.intent()};
    }
    if (innerGlow) {
        comp = blendedEffect(*innerGlow, innerGlow->outputImage(context), comp);
    }
    for (const auto& shadow : innerShadows) {
        comp = blendedEffect(*shadow, shadow->outputImage(context), comp);
    }
    for (const auto& stroke : strokesUnderContent ? decltype(strokes){} : strokes) {
        const qic::Image image = stroke->outputImage(context);
        if (stroke->isKnockingOutContent()) {
            comp = {qic::mixWithMask(context.background.ciImage(), comp.ciImage(),
                                     detail::maskRepresentation(image).ciImage()),
                    comp.intent()};
        }
        comp = blendedEffect(*stroke, image, comp);
    }
    if (emboss) {
        // The bevel paints over what it is given; that painting is then laid over the
        // composite with the bevel's own mode and opacity.
        comp = comp.insertingIntermediate();
        qic::RenderContext embossContext = context;
        embossContext.background = comp;
        comp = blendedEffect(*emboss, emboss->outputImage(embossContext), comp);
    }

    const ci::Image clamped = saturated(comp.ciImage());
    if (m_blendMode == qic::BlendMode::dissolve) {
        return {qic::dissolved(clamped, context.background.ciImage(), m_opacity), intent};
    }
    return {qic::blended(clamped, context.background.ciImage(), qic::BlendMode::normal, m_opacity), intent};
}

// A pass-through composite already holds the backdrop: mask and opacity choose, pixel by
// pixel, between it and the backdrop instead of laying it over the backdrop a second time
// (which would count a translucent backdrop twice). Its fill is whole: a fill below 1
// isolates the group.
qic::Image ImageLayer::passThroughResult(const qic::Image& content, const std::optional<qic::Image>& mask,
                                         const qic::Image& below) const {
    const double fraction = m_opacity;
    const qic::Image::Intent intent = below.intent();
    if (!mask && fraction >= 1) {
        return {saturated(content.ciImage()), intent};
    }
    ci::Image coverage = mask ? mask->ciImage() : ci::Image::white();
    if (fraction < 1) {
        const double f = fraction;
        coverage =
            coverage.applyingFilter("CIColorMatrix", {{std::string(ci::kInputRVectorKey), ci::Vector{f, 0, 0, 0}},
                                                      {std::string(ci::kInputGVectorKey), ci::Vector{0, f, 0, 0}},
                                                      {std::string(ci::kInputBVectorKey), ci::Vector{0, 0, f, 0}},
                                                      {std::string(ci::kInputAVectorKey), ci::Vector{0, 0, 0, 1}}});
    }
    const ci::Image chosen = content.ciImage().applyingFilter(
        "CIBlendWithRedMask", {{std::string(ci::kInputBackgroundImageKey), below.ciImage().insertingIntermediate()},
                               {std::string(ci::kInputMaskImageKey), coverage}});
    return {saturated(chosen), intent};
}

void ImageLayer::invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) {
    if (&sender == m_contentProvider.get()) {
        broadcastOutputImageChange(rect);
    } else if (&sender == static_cast<qic::ImageProvider*>(m_layerMask.get())) {
        if (m_isMaskTurnedOn) {
            broadcastOutputImageChange(rect);
        }
    } else if (&sender == static_cast<qic::ImageProvider*>(m_effects.get())) {
        broadcastOutputImageChange(rect);
    } else {
        QTK_FATAL("Layer of type " + std::string(layerTypeName()) + " does not listen to changes of sender " +
                  qtk::typeName(sender) + ".");
    }
}

const qic::RenderContext& ImageLayer::hitTestRenderContext() {
    static const qic::RenderContext context = [] {
        qic::RenderContext c;
        c.disableCaching = true;
        c.userInfo[std::string(disableEffectsKey)] = true;
        return c;
    }();
    return context;
}

std::shared_ptr<ImageLayer> ImageLayer::hitTest(const qic::IntegralPoint& point, bool) {
    if (!m_isTurnedOn) {
        return nullptr;
    }
    const qic::Image mask = detail::maskRepresentation(outputImage(hitTestRenderContext()));
    std::array<float, 4> pixel{};
    try {
        static const ci::Context& context =
            *new ci::Context(ci::ContextOptions{.cacheIntermediates = false}); // never destroyed
        context.render(mask.ciImage(), {static_cast<double>(point.x), static_cast<double>(point.y), 1, 1},
                       ci::RenderDestination::memory(pixel.data(), 1, 1, sizeof(pixel), ci::Format::RGBAf));
    } catch (const std::exception&) {
        return nullptr;
    }
    return pixel[0] > 0 ? shared_from_this() : nullptr;
}

std::vector<std::shared_ptr<ImageLayer>>
layersByRemovingIncludedSublayers(const std::vector<std::shared_ptr<ImageLayer>>& layers) {
    std::vector<std::shared_ptr<ImageLayer>> result;
    for (const auto& layer : layers) {
        bool included = false;
        for (auto ancestor = layer->owner(); ancestor && !included; ancestor = ancestor->owner()) {
            included = std::any_of(layers.begin(), layers.end(),
                                   [&](const auto& other) { return other.get() == ancestor.get(); });
        }
        if (!included) {
            result.push_back(layer);
        }
    }
    return result;
}

} // namespace qik
