#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"

#include "QuorvinImageKit/AdjustmentFilters/InvertFilter.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AdjustmentKinds.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"

#include "Platform/foundation/NotificationCenter.hpp"
#include "QuorvinImageCore/ImageOperations/MaskMixing.hpp"

#include <any>
#include <array>
#include <functional>
#include <utility>

namespace qik {

namespace {

constexpr std::string_view kAdjustmentFilterKey = "Adjustment Filter";
constexpr std::string_view kFilterTypeKey = "Type";

} // namespace

std::shared_ptr<AdjustmentLayer> AdjustmentLayer::make() { return make(InvertFilter::make()); }

std::shared_ptr<AdjustmentLayer> AdjustmentLayer::make(std::shared_ptr<Filter> filter) {
    auto layer = std::shared_ptr<AdjustmentLayer>(new AdjustmentLayer(std::move(filter)));
    layer->setUpRenderGraph();
    layer->bindFilter();
    return layer;
}

AdjustmentLayer::~AdjustmentLayer() {
    fnd::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_filter && m_filter->changeObserver().get() == this) {
        m_filter->setChangeObserver(nullptr);
    }
}

void AdjustmentLayer::bindFilter() {
    m_filter->setChangeObserver(std::static_pointer_cast<AdjustmentLayer>(shared_from_this()));
    copyBlendingIntoFilter();
    observeOwnBlending();
}

// Whatever path changes the layer's blend mode or opacity (its setters, undo, a copy), the
// layer's notice follows, so the filter is kept in step from there.
void AdjustmentLayer::observeOwnBlending() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    std::weak_ptr<ImageLayer> weak = weak_from_this();
    auto sync = [weak](const fnd::Notification&) {
        if (auto self = weak.lock()) {
            static_cast<AdjustmentLayer&>(*self).copyBlendingIntoFilter();
        }
    };
    center.addObserver(blendModeDidChangeNotification, notificationObject(), sync, this);
    center.addObserver(opacityDidChangeNotification, notificationObject(), sync, this);
}

// The layer's undo action already restores both; the filter records nothing of its own.
void AdjustmentLayer::copyBlendingIntoFilter() {
    const fnd::UndoRegistrationOff quiet(undoManager());
    // The filter reports these changes back; they are the layer's own values already.
    m_isCopyingIntoFilter = true;
    m_filter->setBlendMode(blendMode());
    m_filter->setOpacity(opacity());
    m_isCopyingIntoFilter = false;
}

void AdjustmentLayer::setAdjustmentFilter(std::shared_ptr<Filter> filter) {
    if (!filter || filter == m_filter) {
        return;
    }
    if (m_filter->changeObserver().get() == this) {
        m_filter->setChangeObserver(nullptr);
    }
    m_filter = std::move(filter);
    m_filter->setChangeObserver(std::static_pointer_cast<AdjustmentLayer>(shared_from_this()));
    copyBlendingIntoFilter();
}

std::shared_ptr<ImageLayer> AdjustmentLayer::baseLayer() const {
    const auto group = owner();
    if (!isClipped() || !group) {
        return nullptr;
    }
    const auto index = group->index(*this);
    if (!index) {
        return nullptr;
    }
    for (auto i = static_cast<std::int64_t>(*index) - 1; i >= 0; --i) {
        auto below = group->layer(i);
        if (!below->isClipped()) {
            return below;
        }
    }
    return nullptr;
}

void AdjustmentLayer::setPage(const std::shared_ptr<LayerPage>& page) {
    ImageLayer::setPage(page);
    m_filter->setPage(page);
}

void AdjustmentLayer::convertColorSpace(const cg::ColorSpace& from, const cg::ColorSpace& to,
                                        cg::RenderingIntent intent) {
    m_filter->convertColorSpace(from, to, intent);
}

qic::Image AdjustmentLayer::outputImage(const qic::RenderContext& context) const {
    // A mask not in use is blank, which lets the adjustment apply everywhere, as no mask would.
    const PaintableMaskCanvas* mask = isMaskTurnedOn() ? layerMask().get() : nullptr;
    qic::Image adjusted = qic::Image::image(m_filter->apply(context.background.ciImage(), mask));
    const auto found = context.userInfo.find(clippedLayersKey);
    const auto* clipped = found == context.userInfo.end()
                              ? nullptr
                              : std::any_cast<std::vector<std::shared_ptr<ImageLayer>>>(&found->second);
    if (!clipped || clipped->empty()) {
        return adjusted;
    }
    // The layers clipped to an adjustment draw on top of its result, as the files' own editor
    // draws them (a second curve applies to the first one's result), and reach only what the
    // adjustment reaches: its mask.
    qic::RenderContext clippedContext = context;
    clippedContext.userInfo.erase(std::string(clippedLayersKey));
    for (const auto& layer : *clipped) {
        clippedContext.background = adjusted;
        adjusted = layer->outputImage(clippedContext);
    }
    if (hasLayerMask() && isMaskTurnedOn()) {
        adjusted = {qic::mixWithMask(adjusted.ciImage(), context.background.ciImage(),
                                     layerMask()->outputImage(context).ciImage()),
                    adjusted.intent()};
    }
    return adjusted;
}

void AdjustmentLayer::filterDidChange(Filter& filter) {
    if (&filter != m_filter.get() || m_isCopyingIntoFilter) {
        return;
    }
    setBlendMode(filter.blendMode());
    setOpacity(filter.opacity());
    copyBlendingIntoFilter();
    broadcastOutputImageChange(cg::Rect::infinite());
}

void AdjustmentLayer::encode(fnd::Encoder& encoder) const {
    ImageLayer::encode(encoder);
    encoder.container().encode(kAdjustmentFilterKey, *m_filter);
}

std::shared_ptr<AdjustmentLayer> AdjustmentLayer::decode(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    const auto type = c.nestedContainer(kAdjustmentFilterKey).decode<std::string>(kFilterTypeKey);
    // A kind whose class is not part of this version yet fails like an unknown kind.
    const AdjustmentKind* kind = adjustmentKindNamed(type);
    const std::shared_ptr<Filter> filter =
        kind && kind->decode ? kind->decode(c.decoder(kAdjustmentFilterKey)) : nullptr;
    if (!filter) {
        throw ImageKitError::makeError(ImageKitErrorKind::unsupportedAdjustmentLayer);
    }
    auto layer = std::shared_ptr<AdjustmentLayer>(new AdjustmentLayer(std::move(filter)));
    layer->decodeCommonKeys(decoder);
    layer->bindFilter();
    return layer;
}

std::shared_ptr<ImageLayer> AdjustmentLayer::copy() const {
    auto layer = make();
    copyCommonProperties(*layer);
    layer->setAdjustmentFilter(m_filter->copy());
    return layer;
}

} // namespace qik
