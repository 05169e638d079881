#include "QuorvinImageKit/Filters/Filter.hpp"

#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageKit/ChangeReporting/PropertySetter.hpp"
#include "QuorvinImageKit/Coding/CodingKeys.hpp"
#include "QuorvinImageKit/Editing/Identifiable.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/ImageOperations/MaskMixing.hpp"
#include "QuorvinToolKit/Decoding/RangeCheckedDecoding.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <mutex>

namespace qik {

namespace {

constexpr std::string_view kTypeKey = "Type";
constexpr std::string_view kIsTurnedOnKey = "Is Turned On";
constexpr std::string_view kOpacityKey = "Opacity";
constexpr std::string_view kBlendModeKey = "Blend Mode";
constexpr std::string_view kMaskIsTurnedOnKey = "Mask Is Turned On";

// Every component multiplied by the background's alpha: gives a colour-only result the
// transparency its input had.
void multipliedWithBackgroundAlphaRow(const ci::ColorKernelRow& row) {
    const float* in = row.inputs[0];
    const float* background = row.inputs[1];
    for (std::int64_t i = 0; i < row.count; ++i) {
        const float a = background[4 * i + 3];
        for (int k = 0; k < 4; ++k) {
            row.output[4 * i + k] = in[4 * i + k] * a;
        }
    }
}

ci::Image multipliedWithBackgroundAlpha(const ci::Image& image, const ci::Image& background) {
    static const auto kernel = [] {
        static std::once_flag once;
        std::call_once(once, [] {
            imageKitKernelLibrary().registerColorKernel("multipliedWithBackgroundAlpha",
                                                        multipliedWithBackgroundAlphaRow);
        });
        return imageKitKernelLibrary().colorKernel("multipliedWithBackgroundAlpha");
    }();
    const cg::Rect extent = image.extent().intersection(background.extent());
    if (extent.isEmpty()) {
        return ci::Image::empty();
    }
    return kernel->apply(extent, {image, background});
}

} // namespace

Filter::Filter() : m_identifier(newIdentifier()) {}

Filter::~Filter() = default;

std::string Filter::localizedName() const { return localizedString(name()); }

fnd::UndoManager* Filter::undoManager() const {
    if (m_isPreviewing) {
        return nullptr;
    }
    const auto page = m_page.lock();
    return page ? page->undoManager() : nullptr;
}

void Filter::registerUndo(std::function<void(Filter&)> handler) const {
    if (auto* um = undoManager()) {
        um->registerUndo<Filter>(std::const_pointer_cast<Filter>(shared_from_this()), std::move(handler));
    }
}

void Filter::setActionName(std::string_view key, bool onlyWhenNotUndoing) const {
    if (auto* um = undoManager()) {
        if (!onlyWhenNotUndoing || (!um->isUndoing() && !um->isRedoing())) {
            um->setActionName(localizedString(key));
        }
    }
}

void Filter::setTitle(std::optional<std::string> title) {
    std::optional<std::string> previous = std::move(m_title);
    m_title = std::move(title);
    registerUndo([previous](Filter& f) { f.setTitle(previous); });
    setActionName("Change Filter Name", false);
}

void Filter::setTurnedOn(bool on) {
    changeSwitch(&Filter::m_isTurnedOn, on, "Enable Filter", "Disable Filter", &Filter::setTurnedOn);
}

void Filter::setMaskTurnedOn(bool on) {
    changeSwitch(&Filter::m_isMaskTurnedOn, on, "Enable Filter Mask", "Disable Filter Mask", &Filter::setMaskTurnedOn);
}

// The two switches change alike: observer told before and after, undo through the same
// setter, named only outside undo and redo, always discardable.
void Filter::changeSwitch(bool Filter::*field, bool on, std::string_view onName, std::string_view offName,
                          void (Filter::*setter)(bool)) {
    if (on == this->*field) {
        return;
    }
    const auto observer = changeObserver();
    if (observer) {
        observer->filterWillChange(*this);
    }
    this->*field = on;
    registerUndo([previous = !on, setter](Filter& f) { (f.*setter)(previous); });
    setActionName(on ? onName : offName, true);
    if (auto* um = undoManager()) {
        um->setActionIsDiscardable(true);
    }
    if (observer) {
        observer->filterDidChange(*this);
    }
}

void Filter::setOpacity(double opacity) {
    // A NaN would poison every pixel of the blend; it leaves the value as it was.
    const double clamped = std::isnan(opacity) ? m_opacity : std::clamp(opacity, 0.0, 1.0);
    const ActionName name{"Change Filter Density", localizedString, ActionNaming::outsideUndoAndRedo};
    if (!setProperty(*this, m_opacity, clamped, &Filter::setOpacity, {undoManager(), name})) {
        return;
    }
    if (auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
    fnd::NotificationCenter::defaultCenter().post(blendingDidChangeNotification, this);
}

void Filter::setBlendMode(qic::BlendMode mode) {
    const ActionName name{"Change Filter Blend Mode", localizedString};
    if (!setProperty(*this, m_blendMode, mode, &Filter::setBlendMode, {undoManager(), name})) {
        return;
    }
    if (auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
    fnd::NotificationCenter::defaultCenter().post(blendingDidChangeNotification, this);
}

void Filter::convertColorSpace(const cg::ColorSpace&, const cg::ColorSpace&, cg::RenderingIntent) {}

ci::Image Filter::apply(const ci::Image& input, const EditingMask* globalMask) const {
    if (!page()) {
        std::cout << "\"Filter must be attached to a Page.\"\n";
        return input;
    }
    const bool colorOnly = affectsColorOnly();
    const bool unmasked = !globalMask || globalMask->isEmpty();
    const bool fastMode =
        m_blendMode == qic::BlendMode::replace || (colorOnly && m_blendMode == qic::BlendMode::normal);
    if (unmasked && m_opacity == 1 && fastMode) {
        return filteredImage(input);
    }
    std::optional<ci::Image> mask;
    if (globalMask) {
        mask = globalMask->maskImage();
    }
    ci::Image working = input;
    if (colorOnly) {
        working = qik_transparencyRemoved(working);
    }
    const ci::Image filtered = filteredImage(working);
    // A colour-only result is combined with the input's opaque colours and gets the
    // input's alpha back once; combining it with the translucent input itself would count
    // that alpha twice and thin out every partly transparent pixel.
    const ci::Image base = colorOnly ? working : input;
    ci::Image result;
    if (m_blendMode == qic::BlendMode::replace) {
        const ci::Image mixed = mask ? qic::mixWithMask(filtered, base, *mask) : filtered;
        result = qic::mixed(mixed, base, m_opacity);
    } else {
        const ci::Image masked = mask ? qic::masked(filtered, *mask) : filtered;
        result = qic::blended(masked, base, m_blendMode, m_opacity);
    }
    if (colorOnly) {
        result = multipliedWithBackgroundAlpha(result, input);
    }
    return result;
}

void Filter::encode(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    c.encode(kTypeKey, name());
    c.encodeIfPresent(kTitleKey, m_title);
    if (!m_isTurnedOn) {
        c.encode(kIsTurnedOnKey, false);
    }
    if (m_opacity < 1) {
        c.encode(kOpacityKey, m_opacity);
    }
    if (m_blendMode != defaultBlendMode()) {
        c.encode(kBlendModeKey, m_blendMode);
    }
    if (!m_isMaskTurnedOn) {
        c.encode(kMaskIsTurnedOnKey, false);
    }
}

void Filter::decodeBaseKeys(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    if (auto title = c.decodeIfPresent<std::string>(kTitleKey)) {
        m_title = std::move(*title);
    }
    if (auto on = c.decodeIfPresent<bool>(kIsTurnedOnKey)) {
        m_isTurnedOn = *on;
    }
    if (auto opacity = qtk::decodeIfPresent<double>(c, kOpacityKey, 0.0, 1.0)) {
        m_opacity = *opacity;
    }
    if (auto mode = c.decodeIfPresent<qic::BlendMode>(kBlendModeKey)) {
        m_blendMode = *mode;
    }
    if (auto on = c.decodeIfPresent<bool>(kMaskIsTurnedOnKey)) {
        m_isMaskTurnedOn = *on;
    }
}

void Filter::copyBaseSettings(Filter& copy) const {
    copy.setIdentifier(m_identifier);
    copy.setTurnedOn(m_isTurnedOn);
    copy.setMaskTurnedOn(m_isMaskTurnedOn);
    copy.setTitle(m_title);
    copy.setOpacity(m_opacity);
    copy.setBlendMode(m_blendMode);
}

} // namespace qik
