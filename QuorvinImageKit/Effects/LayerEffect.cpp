/*
 * Keeps the settings, page link and input images that layer effects have in common, and builds the
 * distance band mask from those inputs. Setters first bring a value into range and then hand it to
 * change together with the member it belongs to, while decoding writes the members directly. Page
 * and input providers are held weakly, so code that uses them locks them first and has a fallback
 * for when they are gone. Setting a page also subscribes the effect to that page's global light
 * notifications, which end in globalLightChange.
 */
#include "QuorvinImageKit/Effects/LayerEffect.hpp"

#include "QuorvinImageKit/Localization/Localization.hpp"

#include "Platform/ci/Kernel.hpp"
#include "QuorvinImageCore/ImageOperations/Blending.hpp"
#include "QuorvinImageCore/ImageOperations/IntentOperations.hpp"
#include "QuorvinToolKit/Decoding/RangeCheckedDecoding.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace qik {

namespace {

// Posting, observing and removing go through this one center; a token has to be removed from the
// center that issued it.
fnd::NotificationCenter& layerEffectCenter() { return fnd::NotificationCenter::defaultCenter(); }

// These strings are part of the stored form. If one is renamed, data written under the old key is
// skipped on decoding and the member keeps its initial value.
constexpr std::string_view kIsTurnedOnKey = "Is Turned On";
constexpr std::string_view kBlendModeKey = "Blend Mode";
constexpr std::string_view kOpacityKey = "Opacity";
constexpr std::string_view kRadiusKey = "Radius";
constexpr std::string_view kLightAngleKey = "Light Angle";
constexpr std::string_view kIsUsingGlobalLightKey = "Is Using Global Light";

// How far a pixel lies from the edge either way: the farther of the inner and outer distances.
// Away from the edge one of them is 0; in a soft edge's pixel both hold a share of it, and
// the larger is its centre's distance from the edge (their sum would count a whole pixel).
// A blend mode would clamp it to 1; distances run far beyond.
const ci::ColorKernel& distanceFromEdgeKernel() {
    // Built once, on first use, and then shared. Only the first channel of each input is read; the
    // result goes to three channels with alpha 1. Distances 0.3 and 0.7 in a soft edge pixel give
    // 0.7, not 1.
    static const ci::ColorKernel kernel("effectDistanceFromEdge", [](const ci::ColorKernelRow& row) {
        const float* a = row.inputs[0];
        const float* b = row.inputs[1];
        for (std::int64_t i = 0; i < row.count; ++i) {
            const float d = std::max(a[4 * i], b[4 * i]);
            row.output[4 * i] = d;
            row.output[4 * i + 1] = d;
            row.output[4 * i + 2] = d;
            row.output[4 * i + 3] = 1;
        }
    });
    return kernel;
}

// NaN needs its own case, because std::clamp compares false both ways and would return it
// unchanged.
double clampedOpacity(double value) { return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0); }

} // namespace

// Brings an angle into 0 up to but not including 360: 725 becomes 5, and -30 becomes 330. Infinity
// and NaN become 0.
double wrappedDegrees(double degrees) {
    if (!std::isfinite(degrees)) {
        return 0;
    }
    double r = std::fmod(degrees, 360.0);
    if (r < 0) {
        r += 360;
    }
    // A tiny negative remainder plus 360 can round to exactly 360, which is outside the range, so
    // it becomes 0.
    return r >= 360 ? 0 : r;
}

// The direction is turned a quarter circle from the angle: 0 degrees with distance 10 gives about
// (0, 10), and 90 degrees gives about (-10, 0).
cg::Vector offsetAlongAngle(double degrees, double distance) {
    const double t = (degrees + 90) * std::numbers::pi / 180;
    return {distance * std::cos(t), distance * std::sin(t)};
}

LayerEffect::LayerEffect() = default;

LayerEffect::~LayerEffect() {
    layerEffectCenter().removeObserver(m_lightWill);
    layerEffectCenter().removeObserver(m_lightDid);
}

// The radius is rounded to a whole number, so 12.4 in the untranslated format reads "12 px". The
// localized text is never passed to snprintf as a format; a translation without the placeholder is
// returned as it stands.
std::string LayerEffect::effectDescription() const {
    const std::string format = localizedString("%.f px");
    // Only the one number the format names is filled in; a translation may move it.
    const auto at = format.find("%.f");
    char number[64];
    std::snprintf(number, sizeof number, "%.f", m_radius);
    if (at == std::string::npos) {
        return format;
    }
    // The 3 is the length of the "%.f" placeholder being replaced.
    return format.substr(0, at) + number + format.substr(at + 3);
}

fnd::UndoManager* LayerEffect::undoManager() const {
    const auto page = m_page.lock();
    return page ? page->undoManager() : nullptr;
}

// The object posted is this effect's LayerEffect address, so an observer that filters by object
// must register with that same address.
void LayerEffect::postChange() const { layerEffectCenter().post(propertiesDidChangeNotification, this); }

void LayerEffect::setTurnedOn(bool on) { change<LayerEffect>(m_isTurnedOn, on, true, &LayerEffect::setTurnedOn); }

void LayerEffect::setBlendMode(qic::BlendMode mode) {
    change<LayerEffect>(m_blendMode, mode, false, &LayerEffect::setBlendMode);
}

void LayerEffect::setOpacity(double opacity) {
    change<LayerEffect>(m_opacity, clampedOpacity(opacity), false, &LayerEffect::setOpacity);
}

// NaN falls back to the minimum radius, since clamping would let it through.
void LayerEffect::setRadius(double radius) {
    const double value = std::isnan(radius) ? minimumRadius : std::clamp(radius, minimumRadius, maximumRadius);
    change<LayerEffect>(m_radius, value, true, &LayerEffect::setRadius);
}

void LayerEffect::setLightAngle(double degrees) {
    change<LayerEffect>(m_lightAngle, wrappedDegrees(degrees), true, &LayerEffect::setLightAngle);
}

void LayerEffect::setUsingGlobalLight(bool using_) {
    change<LayerEffect>(m_isUsingGlobalLight, using_, true, &LayerEffect::setUsingGlobalLight);
}

// The page's angle wins only while global light is on and the page is alive and is a
// GlobalLightSource. Otherwise the effect's own angle is used.
double LayerEffect::effectiveLightAngle() const {
    if (m_isUsingGlobalLight) {
        if (const auto* light = dynamic_cast<const GlobalLightSource*>(m_page.lock().get())) {
            return light->globalLightAngle();
        }
    }
    return m_lightAngle;
}

// Moves the light subscription from the old page to the new one. The old observers go first, so
// the effect does not keep reacting to a page it has left. Setting the current page again keeps
// the existing observers.
void LayerEffect::setPage(const std::shared_ptr<CanvasPage>& page) {
    const auto old = m_page.lock();
    if (old == page) {
        m_page = page;
        return;
    }
    layerEffectCenter().removeObserver(m_lightWill);
    layerEffectCenter().removeObserver(m_lightDid);
    m_lightWill = {};
    m_lightDid = {};
    m_page = page;
    if (!page) {
        return;
    }
    // The page posts with its own address, which a base-class pointer need not share.
    const void* object = dynamic_cast<const void*>(page.get());
    // The handler holds the effect weakly, so the subscription does not keep it alive.
    // weak_from_this yields an empty pointer unless a shared_ptr already owns the effect, and the
    // handler would then do nothing.
    std::weak_ptr<LayerEffect> weak = weak_from_this();
    const auto handler = [weak](const fnd::Notification&) {
        if (auto self = weak.lock()) {
            self->globalLightChange();
        }
    };
    // Both notifications run the same handler, so globalLightChange is called before and again
    // after the page's light changes.
    m_lightWill = layerEffectCenter().addObserver(globalLightWillChangeNotification, object, handler, this);
    m_lightDid = layerEffectCenter().addObserver(globalLightDidChangeNotification, object, handler, this);
}

// The extent is broadcast on both sides of the swap because it can depend on the provider: first
// the area the old input covered, then the area the new one covers. The effect must be owned by a
// shared_ptr, or shared_from_this throws.
void LayerEffect::setProvider(std::weak_ptr<qic::ImageProvider>& slot,
                              const std::shared_ptr<qic::ImageProvider>& provider) {
    if (slot.lock() == provider) {
        return;
    }
    broadcastOutputImageChange(outputImageExtent());
    qic::moveImageConsumer(shared_from_this(), slot, provider);
    broadcastOutputImageChange(outputImageExtent());
}

void LayerEffect::setInputEffectShapeProvider(const std::shared_ptr<qic::ImageProvider>& provider) {
    setProvider(m_shape, provider);
}

void LayerEffect::setInputInnerDistanceProvider(const std::shared_ptr<qic::ImageProvider>& provider) {
    setProvider(m_inner, provider);
}

void LayerEffect::setInputOuterDistanceProvider(const std::shared_ptr<qic::ImageProvider>& provider) {
    setProvider(m_outer, provider);
}

std::optional<qic::Image> LayerEffect::shapeMask(const qic::RenderContext& context) const {
    const auto shape = m_shape.lock();
    if (!shape) {
        return std::nullopt;
    }
    return qic::maskRepresentation(shape->outputImage(context));
}

cg::Rect LayerEffect::shapeExtent() const {
    const auto shape = m_shape.lock();
    return shape ? shape->outputImageExtent() : cg::Rect::null();
}

// Turns a distance map into a mask that is full up to the width and fades out over one more pixel.
// The outside and inside positions need only their own map, while center needs both; without the
// needed map the result is an empty image.
qic::Image LayerEffect::distanceBandMask(const qic::RenderContext& context, StrokePosition position, double width,
                                         bool clipsToShape) const {
    const auto shape = m_shape.lock();
    if (!shape) {
        return qic::Image::emptyMask();
    }
    const auto inner = m_inner.lock();
    const auto outer = m_outer.lock();
    std::optional<qic::Image> distance;
    switch (position) {
    case StrokePosition::outside:
        if (outer) {
            distance = outer->outputImage(context);
        }
        break;
    case StrokePosition::inside:
        if (inner) {
            distance = inner->outputImage(context);
        }
        break;
    case StrokePosition::center:
        if (inner && outer) {
            const qic::Image i = inner->outputImage(context);
            const qic::Image o = outer->outputImage(context);
            // The kernel reads both maps at each pixel, so it runs only where they overlap.
            const cg::Rect extent = i.extent().intersection(o.extent());
            if (!extent.isEmpty()) {
                distance = qic::Image::mask(distanceFromEdgeKernel().apply(extent, {i.ciImage(), o.ciImage()}));
            }
        }
        break;
    }
    if (!distance) {
        return qic::Image::empty();
    }
    // The mask is s minus the distance, cut to 0 … 1. For width 3 outside, s is 4: distance 2
    // gives 1, 3.5 gives 0.5 and 4 gives 0. A centred band has half the width on each side, so
    // width 4 gives s = 3.
    const double s = position == StrokePosition::center ? width / 2 + 1 : width + 1;
    qic::Image band = qic::Image::mask(distance->ciImage())
                          .colorMatrix({-1, 0, 0, 0}, {-1, 0, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 1}, {s, s, s, 0})
                          .saturated();
    // Distance 0 gives a full mask, so an outside band also covers the shape's interior until the
    // inverted shape cuts it away. A centred band lies on both sides of the edge, and a cut would
    // remove half of it.
    if (clipsToShape && position != StrokePosition::center) {
        const qic::Image s = qic::maskRepresentation(shape->outputImage(context));
        const qic::Image cut = position == StrokePosition::outside ? s.inverted() : s;
        band = qic::Image::mask(qic::blended(cut.ciImage(), band.ciImage(), qic::BlendMode::multiply, 1));
    }
    return band;
}

// Goes through the target's setters, so the values pass their range checks and the change protocol
// again. The page and input providers are not copied.
void LayerEffect::copyCommonSettings(LayerEffect& target) const {
    target.setTurnedOn(m_isTurnedOn);
    target.setBlendMode(m_blendMode);
    target.setOpacity(m_opacity);
    target.setRadius(m_radius);
    target.setLightAngle(m_lightAngle);
    target.setUsingGlobalLight(m_isUsingGlobalLight);
}

void LayerEffect::encode(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    // Written only when off; a missing key leaves the member at its initial value on decoding.
    if (!m_isTurnedOn) {
        c.encode(kIsTurnedOnKey, false);
    }
    // The bevel paints with its highlight and shadow modes and opacities instead.
    if (kind() != Kind::emboss) {
        c.encode(kBlendModeKey, m_blendMode);
        c.encode(kOpacityKey, m_opacity);
    }
    if (kind() != Kind::fillOverlay) {
        c.encode(kRadiusKey, m_radius);
    }
    // For other kinds the light keys are written only if encodeLightKeys is called separately.
    if (kind() == Kind::emboss) {
        encodeLightKeys(c);
    }
}

void LayerEffect::encodeLightKeys(fnd::KeyedEncodingContainer& c) const {
    c.encode(kLightAngleKey, m_lightAngle);
    c.encode(kIsUsingGlobalLightKey, m_isUsingGlobalLight);
}

// Skips the same keys by kind as encode does, but reads the light keys for every kind. An absent
// key leaves its member untouched. Members are assigned directly, so the setters and their change
// protocol do not run.
void LayerEffect::decodeCommonKeys(const fnd::KeyedDecodingContainer& c) {
    if (auto on = c.decodeIfPresent<bool>(kIsTurnedOnKey)) {
        m_isTurnedOn = *on;
    }
    if (kind() != Kind::emboss) {
        if (auto mode = c.decodeIfPresent<qic::BlendMode>(kBlendModeKey)) {
            m_blendMode = *mode;
        }
        if (auto opacity = qtk::decodeIfPresent<double>(c, kOpacityKey, 0, 1)) {
            m_opacity = *opacity;
        }
    }
    if (kind() != Kind::fillOverlay) {
        if (auto radius = qtk::decodeIfPresent<double>(c, kRadiusKey, 0, maximumRadius)) {
            m_radius = *radius;
        }
    }
    if (auto angle = c.decodeIfPresent<double>(kLightAngleKey)) {
        m_lightAngle = *angle;
    }
    if (auto global = c.decodeIfPresent<bool>(kIsUsingGlobalLightKey)) {
        m_isUsingGlobalLight = *global;
    }
}

} // namespace qik
