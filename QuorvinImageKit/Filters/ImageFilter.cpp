/*
 * Holds the settings of a filter in the image graph and carries changes and images through it.
 * Each undoable setter stores its new value first, then registers an action that calls the same
 * setter with the old one, and only then tells consumers and observers. Presets and reset() go
 * through these setters too, so they are undoable and announced like edits by hand. Images are
 * pulled: outputImage() asks the input, runs the kind's step and applies the mask. Changes are
 * pushed the other way, from the nodes through invalidateInputImage() to the filter's consumers.
 */
#include "QuorvinImageKit/Filters/ImageFilter.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>
#include <cmath>

namespace qik {

namespace {

constexpr std::string_view kImageTypeKey = "Type";
constexpr std::string_view kImageFilterTitleKey = "Title";
constexpr std::string_view kImageOpacityKey = "Opacity";
constexpr std::string_view kImageBlendModeKey = "Blend Mode";

} // namespace

// By now shared_from_this() would throw and the subclass part is gone, so both removals go by the
// object itself, and virtual calls made from here reach only this class's versions.
ImageFilter::~ImageFilter() {
    if (m_undoManager) {
        m_undoManager->removeAllActions(this);
    }
    if (auto input = m_input.lock()) {
        input->removeImageConsumer(*this);
    }
}

// Calls virtual methods, so it cannot run from the base constructor. The mode is assigned
// directly, without undo or notification, and before the capture, so that the captured dictionary
// holds the kind's default. Asking for defaults puts opacity and blend mode in it even at their
// usual values; otherwise reset() would find no key for them and leave them changed.
void ImageFilter::finishCreation() {
    m_blendMode = defaultBlendMode();
    m_resetProperties = presetProperties(true);
}

std::string ImageFilter::localizedName() const { return localizedString(name()); }

std::string ImageFilter::presetIdentifier() const {
    return "com.quorvin-it.QuorvinImageKit.Filter." + std::string(name());
}

void ImageFilter::setUndoManager(fnd::UndoManager* undoManager) {
    if (undoManager == m_undoManager) {
        return;
    }
    if (m_undoManager) {
        m_undoManager->removeAllActions(this);
    }
    m_undoManager = undoManager;
}

void ImageFilter::postPropertiesDidChange() const {
    fnd::NotificationCenter::defaultCenter().post(propertiesDidChangeNotification, this);
}

void ImageFilter::settingDidChange() {
    broadcastOutputImageChange(outputImageExtent());
    postPropertiesDidChange();
}

void ImageFilter::setTitle(std::optional<std::string> title) {
    std::optional<std::string> previous = std::move(m_title);
    m_title = std::move(title);
    if (m_undoManager) {
        m_undoManager->registerUndo<ImageFilter>(shared_from_this(),
                                                 [previous](ImageFilter& f) { f.setTitle(previous); });
    }
    postPropertiesDidChange();
    if (m_undoManager) {
        m_undoManager->setActionName(localizedString("Change Filter Name"));
    }
}

void ImageFilter::setOpacity(double opacity) {
    // A NaN would poison every blended pixel; it leaves the value as it was.
    const double clamped = std::isnan(opacity) ? m_opacity : std::clamp(opacity, 0.0, 1.0);
    // Compared after clamping: at opacity 1, a request for 1.7 becomes 1 and ends here, with no
    // undo step. At 0.4, a request for -2 stores 0 and the undo action keeps 0.4.
    if (clamped == m_opacity) {
        return;
    }
    const double previous = m_opacity;
    m_opacity = clamped;
    if (m_undoManager) {
        m_undoManager->registerUndo<ImageFilter>(shared_from_this(),
                                                 [previous](ImageFilter& f) { f.setOpacity(previous); });
        // The undo action runs this setter as well; the name is set only for a new change, not
        // while one is being undone or redone.
        if (!m_undoManager->isUndoing() && !m_undoManager->isRedoing()) {
            m_undoManager->setActionName(localizedString("Change Filter Density"));
        }
    }
    settingDidChange();
    fnd::NotificationCenter::defaultCenter().post(blendingDidChangeNotification, this);
}

void ImageFilter::setBlendMode(qic::BlendMode mode) {
    if (mode == m_blendMode) {
        return;
    }
    const qic::BlendMode previous = m_blendMode;
    m_blendMode = mode;
    if (m_undoManager) {
        m_undoManager->registerUndo<ImageFilter>(shared_from_this(),
                                                 [previous](ImageFilter& f) { f.setBlendMode(previous); });
        m_undoManager->setActionName(localizedString("Change Filter Blend Mode"));
    }
    settingDidChange();
    fnd::NotificationCenter::defaultCenter().post(blendingDidChangeNotification, this);
}

fnd::plist::Dictionary ImageFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary d;
    d.set(std::string(kImageTypeKey), name());
    if (m_title) {
        d.set(std::string(kImageFilterTitleKey), *m_title);
    }
    // An opacity of 1 leaves no key when defaults are not asked for, and setPresetProperties()
    // then leaves the receiver's opacity alone rather than setting it to 1.
    if (m_opacity < 1 || includingDefaults) {
        d.set(std::string(kImageOpacityKey), m_opacity);
    }
    if (m_blendMode != defaultBlendMode() || includingDefaults) {
        d.set(std::string(kImageBlendModeKey), qic::name(m_blendMode));
    }
    return d;
}

// "Type" is not compared with name() here. A missing key or a value of another type is skipped
// without an error.
void ImageFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    if (const auto* v = properties.find(kImageFilterTitleKey); v && v->is<std::string>()) {
        setTitle(*v->getIf<std::string>());
    }
    if (const auto* v = properties.find(kImageOpacityKey); v && v->is<double>()) {
        setOpacity(*v->getIf<double>());
    }
    if (const auto* v = properties.find(kImageBlendModeKey); v && v->is<std::string>()) {
        const auto mode = qic::blendModeNamed(*v->getIf<std::string>());
        if (!mode) {
            throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile);
        }
        setBlendMode(*mode);
    }
}

void ImageFilter::reset() {
    if (!m_resetProperties) {
        return;
    }
    const fnd::plist::Dictionary properties = *m_resetProperties;
    try {
        // A virtual call, so a subclass that overrides it restores its own keys too. If it throws
        // a CocoaError, what was already set stays set.
        setPresetProperties(properties);
    } catch (const fnd::CocoaError&) {
    }
}

void ImageFilter::setInputImageProvider(const std::shared_ptr<qic::ImageProvider>& provider) {
    const auto current = m_input.lock();
    if (current == provider) {
        return;
    }
    // Announced while the old node is still wired, since the area it covered may lie outside the
    // new node's extent.
    broadcastOutputImageChange(current ? current->outputImageExtent() : cg::Rect::null());
    if (current) {
        current->removeImageConsumer(*this);
    }
    m_input = provider;
    if (provider) {
        // Needs the filter to be owned by a shared_ptr already; shared_from_this() throws
        // otherwise.
        provider->addImageConsumer(std::static_pointer_cast<qic::ImageConsumer>(shared_from_this()));
    }
    broadcastOutputImageChange(provider ? provider->outputImageExtent() : cg::Rect::null());
}

cg::Rect ImageFilter::outputImageExtent() const {
    const auto input = m_input.lock();
    return input ? input->outputImageExtent() : cg::Rect::null();
}

qic::Image ImageFilter::outputImage(const qic::RenderContext& context) const {
    const auto input = m_input.lock();
    if (!input) {
        return qic::Image::empty();
    }
    qic::Image filtered = applyFilter(input->outputImage(context));
    const auto mask = m_mask.lock();
    if (!mask) {
        return filtered;
    }
    const qic::Image maskImage = mask->outputImage(context);
    // Intents are checked only with a mask present; without one the filtered image is returned
    // above, whatever its intent.
    if (filtered.intent() == qic::Image::Intent::mask || maskImage.intent() != qic::Image::Intent::mask) {
        QTK_FATAL("Image filter wired with images of the wrong intent.");
    }
    return {qic::masked(filtered.ciImage(), maskImage.ciImage()), filtered.intent()};
}

void ImageFilter::invalidateInputImage(qic::ImageProvider& sender, const cg::Rect& rect) {
    const auto input = m_input.lock();
    if (!input) {
        return;
    }
    // The input is tested first, so a node wired as both input and mask is treated as the input
    // and its rectangle is not clipped.
    if (&sender == input.get()) {
        broadcastOutputImageChange(outputExtent(rect));
        return;
    }
    if (const auto mask = m_mask.lock(); mask && &sender == mask.get()) {
        // Clipped before the kind's reach is added: a mask change of (0, 0, 100, 100) over an
        // input at (50, 50, 100, 100) gives (50, 50, 50, 50), which outputExtent() may then widen.
        broadcastOutputImageChange(outputExtent(rect.intersection(input->outputImageExtent())));
    }
}

} // namespace qik
