/*
 * Implements five filters that move pixels about: twirl, wraparound, polar coordinates, bump and
 * pinch, and perspective. Constant tables describe their settings and are handed to the base by
 * each constructor; filteredImage() then turns the current values into the inputs of an image
 * filter. Point values are held apart from the numeric parameters, so copying and presets treat
 * them separately. The point and extent setters defined here skip unchanged values, register an
 * undo step that calls the same setter, and report the change.
 */
#include "QuorvinImageKit/EffectFilters/DistortionFilters.hpp"

#include "QuorvinImageKit/EffectFilters/DistortionKernels.hpp"
#include "QuorvinImageKit/EffectFilters/RadialBlurFilter.hpp"

#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"

#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace qik {

namespace {

// The ellipse that twirl and bump & pinch act within: its radius, roundness and angle.
constexpr FilterParameter areaRadius(std::string_view key, void (*set)(EditableSettings&, double)) {
    // The slider ends at 4000 while the bounds go on to 32000, so a radius of 10000 is valid
    // though it lies beyond the slider's travel.
    return {.key = key,
            .minimum = 1,
            .maximum = 32000,
            .defaultValue = 100,
            .presetKey = "Radius",
            .sliderMinimum = 1,
            .sliderMaximum = 4000,
            .movesReach = true,
            .title = "Radius",
            .set = set};
}
constexpr FilterParameter areaRoundness(std::string_view key) {
    // The lower bound also protects TwirlFilter::areaTransform(), which divides by the roundness:
    // at 0.25 the stretch is 4, and it can never be a division by 0.
    return {
        .key = key, .minimum = 0.25, .maximum = 1, .defaultValue = 1, .presetKey = "Roundness", .title = "Roundness"};
}
constexpr FilterParameter areaAngle(std::string_view key, void (*set)(EditableSettings&, double)) {
    // Ends at 359 because 360 degrees would be the same direction as 0.
    return {.key = key,
            .minimum = 0,
            .maximum = 359,
            .defaultValue = 0,
            .presetKey = "Angle",
            .title = "Angle",
            .set = set};
}

// Whole pixels and whole degrees, yet Doubles in presets: rounded here (halves away from
// zero) before the bounds, rather than declared whole numbers.
void setTwirlRadius(EditableSettings& filter, double value) { static_cast<TwirlFilter&>(filter).setRadius(value); }
// The cast is unchecked. It holds because these two setters appear only in kTwirlParameters, which
// only TwirlFilter gives to its base.
void setTwirlAngle(EditableSettings& filter, double value) { static_cast<TwirlFilter&>(filter).setAngle(value); }

// A kind's own point (page coordinates), offered to the pane by its key.
constexpr FilterParameter distortionPoint(std::string_view key, SettingTitle title) {
    return {.key = key, .type = FilterParameter::Type::point, .title = title};
}

// The amount counts full turns: filteredImage() multiplies it by 2π, so the default 0.5 is half a
// turn and the bounds allow two turns either way. The center entry has no preset key, which is why
// the preset methods handle it on their own.
constexpr std::array<FilterParameter, 5> kTwirlParameters{{
    areaRadius(TwirlFilter::radiusSetting, setTwirlRadius),
    areaRoundness(TwirlFilter::roundnessSetting),
    areaAngle(TwirlFilter::angleSetting, setTwirlAngle),
    {.key = TwirlFilter::amountSetting,
     .minimum = -2,
     .maximum = 2,
     .defaultValue = 0.5,
     .presetKey = "Amount",
     .title = "Amount"},
    distortionPoint(TwirlFilter::centerKeyPath, "Center"),
}};

// The values of WraparoundFilter::Subtype.
constexpr std::array<SettingChoice, 2> kWraparoundTypes{{{0, "Repeating Edges"}, {1, "Wraparound"}}};

// The default 1 is the Wraparound choice, so a new filter tiles the page rather than stretching
// its edges.
constexpr std::array<FilterParameter, 2> kWraparoundParameters{{
    {.key = WraparoundFilter::typeSetting,
     .type = FilterParameter::Type::choice,
     .minimum = 0,
     .maximum = 1,
     .defaultValue = 1,
     .title = "Type",
     .choices = kWraparoundTypes},
    distortionPoint(WraparoundFilter::originKeyPath, "Origin"),
}};

// Any value but 0 means inverted. Going through setInverted() rather than storing the number
// directly lets the observer hear of it first.
void setPolarInverted(EditableSettings& filter, double value) {
    static_cast<PolarCoordinatesFilter&>(filter).setInverted(value != 0);
}

// The switch's two states as the pane offers them.
constexpr std::array<SettingChoice, 2> kPolarConversions{{{0, "Rectangular to Polar"}, {1, "Polar to Rectangular"}}};

constexpr std::array<FilterParameter, 1> kPolarParameters{{
    {.key = PolarCoordinatesFilter::invertedSetting,
     .type = FilterParameter::Type::toggle,
     .defaultValue = 0,
     .presetKey = "Inverted",
     .title = "Conversion",
     .set = setPolarInverted,
     .choices = kPolarConversions},
}};

// Turns the table's number into the enum by a threshold, so 0.5 and above give linear and anything
// lower gives round.
void setBumpType(EditableSettings& filter, double value) {
    static_cast<BumpFilter&>(filter).setType(value >= 0.5 ? BumpFilter::Type::linear : BumpFilter::Type::round);
}
void setBumpRadius(EditableSettings& filter, double value) { static_cast<BumpFilter&>(filter).setRadius(value); }
void setBumpAngle(EditableSettings& filter, double value) { static_cast<BumpFilter&>(filter).setAngle(value); }

// The values of BumpFilter::Type.
constexpr std::array<SettingChoice, 2> kBumpTypes{{{0, "Round"}, {1, "Linear"}}};

// setType() writes through typeIndex, so the place of the type entry here and that index have to
// agree.
constexpr std::array<FilterParameter, 6> kBumpParameters{{
    {.key = BumpFilter::typeSetting,
     .type = FilterParameter::Type::choice,
     .minimum = 0,
     .maximum = 1,
     .defaultValue = 0,
     .title = "Type",
     .set = setBumpType,
     .choices = kBumpTypes},
    areaRadius(BumpFilter::radiusSetting, setBumpRadius),
    areaRoundness(BumpFilter::roundnessSetting),
    areaAngle(BumpFilter::angleSetting, setBumpAngle),
    {.key = BumpFilter::amountSetting,
     .minimum = -1,
     .maximum = 1,
     .defaultValue = 0.5,
     .presetKey = "Amount",
     .title = "Amount"},
    distortionPoint(BumpFilter::centerKeyPath, "Center"),
}};

// Points only, with no numbers to store: the values are in m_corners and are reached by key
// through pointValue() and setPointValue().
constexpr std::array<FilterParameter, 4> kPerspectiveParameters{{
    distortionPoint(PerspectiveTransformFilter::topLeftKeyPath, "Top Left"),
    distortionPoint(PerspectiveTransformFilter::topRightKeyPath, "Top Right"),
    distortionPoint(PerspectiveTransformFilter::bottomLeftKeyPath, "Bottom Left"),
    distortionPoint(PerspectiveTransformFilter::bottomRightKeyPath, "Bottom Right"),
}};

// The type entry in the table has no preset key; the presets store it under this one as the word
// "Round" or "Linear".
constexpr std::string_view kBumpSubtypePresetKey = "Subtype";
constexpr std::string_view kBumpCenterPresetKey = "Center";

constexpr std::string_view kTwirlCenterPresetKey = "Center";
constexpr std::string_view kWraparoundOriginPresetKey = "Origin";

// NaN equals nothing, itself included, so without this test setOrigin() would take every NaN for a
// new value.
bool distortionPointIsFinite(cg::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

} // namespace

// Twirl.

TwirlFilter::TwirlFilter() : DraggablePointFilter(centerKeyPath, Recentring::onAnotherPage, kTwirlParameters) {}

// Defaults are set before finishCreation(), on an object a shared_ptr already owns. The other
// make() functions in these distortion filters keep the same order.
std::shared_ptr<TwirlFilter> TwirlFilter::make() {
    auto filter = std::shared_ptr<TwirlFilter>(new TwirlFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

std::shared_ptr<Filter> TwirlFilter::copy() const { return copiedWithPoint(make()); }

// Builds the map that turns the tilted ellipse into a circle, because the warp itself works on a
// circle. With radius 100 and roundness 0.5 the short half-axis is 50, and scaling by 1 / 0.5 = 2
// brings it to 100.
cg::AffineTransform TwirlFilter::areaTransform() const {
    // Each step acts on points before those already built: p ↦ S(R(p + c)) − c, where the
    // translations cancel out of the twirl's result.
    return cg::AffineTransform::identity()
        .translatedBy(-center().x, -center().y)
        .scaledBy(1, 1 / roundness())
        .rotatedBy(angle() * std::numbers::pi / 180)
        .translatedBy(center().x, center().y);
}

ci::Image TwirlFilter::filteredImage(const ci::Image& input) const {
    const cg::AffineTransform t = areaTransform();
    // The warp runs in the transformed space, so its centre has to go through the same map as the
    // image. The radius stays as set, since the long axis keeps its length and the short one is
    // stretched to match.
    const cg::Point centre = cg::apply(t, center());
    auto twirl = ci::Filter::named("twirlWarp");
    twirl->setValue(ci::kInputImageKey, input.transformed(t));
    twirl->setValue(ci::kInputRadiusKey, radius());
    // Turns into radians: an amount of 0.5 gives π, and a negative amount twists the other way.
    twirl->setValue("inputAngle", amount() * 2 * std::numbers::pi);
    twirl->setValue(ci::kInputCenterKey, ci::Vector{centre.x, centre.y});
    const auto output = twirl->outputImage();
    if (!output) {
        // Without a result the untouched input is returned, not its transformed version, so no
        // inverse is needed on this path.
        return input;
    }
    // Brings the circle back to the ellipse. The inverse exists because the map only moves, turns
    // and stretches by a factor that is never 0.
    return output->transformed(t.inverted());
}

fnd::plist::Dictionary TwirlFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = basePresetProperties(includingDefaults);
    addParameterPresets(properties);
    // Written on every call, whatever includingDefaults says.
    properties.set(std::string(kTwirlCenterPresetKey), RadialBlurFilter::pointString(center()));
    return properties;
}

void TwirlFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    setBasePresetProperties(properties);
    applyParameterPresets(properties);
    // A preset without a readable center leaves the current one in place.
    if (const auto point = RadialBlurFilter::presetPoint(properties, kTwirlCenterPresetKey)) {
        setCenter(*point);
    }
}

// Wraparound.

WraparoundFilter::WraparoundFilter() : Filter(kWraparoundParameters) {}

std::shared_ptr<WraparoundFilter> WraparoundFilter::make() {
    auto filter = std::shared_ptr<WraparoundFilter>(new WraparoundFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

std::string_view WraparoundFilter::subtypeName(Subtype subtype) {
    return subtype == Subtype::repeatingEdges ? "Repeating Edges" : "Wraparound";
}

// The reverse of subtypeName(). The match is exact, case included, and unknown text gives no value
// rather than a default.
std::optional<WraparoundFilter::Subtype> WraparoundFilter::subtypeNamed(std::string_view name) {
    if (name == "Repeating Edges") {
        return Subtype::repeatingEdges;
    }
    if (name == "Wraparound") {
        return Subtype::wraparound;
    }
    return std::nullopt;
}

void WraparoundFilter::setOrigin(cg::Point origin) {
    // A preset's text may read as NaN or an infinity: no shift to make, so it is ignored.
    if (!distortionPointIsFinite(origin)) {
        return;
    }
    // Shifts are by whole pixels: 10.4 becomes 10, and −2.5 becomes −3, as halves go away from
    // zero. The comparison below uses the rounded point, so a drag from 10.1 to 10.4 is no change
    // and adds no undo step.
    const cg::Point rounded{std::round(origin.x), std::round(origin.y)};
    if (rounded == m_origin) {
        return;
    }
    // Held in one variable so that the same observer hears both notices, the first while the old
    // origin is still in place.
    const auto observer = changeObserver();
    if (observer) {
        observer->filterWillChange(*this);
    }
    const cg::Point previous = std::exchange(m_origin, rounded);
    // The undo step calls setOrigin() with the old point, which registers the way back.
    registerSettingUndo([previous](Filter& f) { static_cast<WraparoundFilter&>(f).setOrigin(previous); });
    if (observer) {
        observer->filterDidChange(*this);
    }
    ownSettingDidChange();
}

std::optional<cg::Point> WraparoundFilter::pointValue(std::string_view keyPath) const {
    if (keyPath == originKeyPath) {
        return m_origin;
    }
    return Filter::pointValue(keyPath);
}

void WraparoundFilter::setPointValue(std::string_view keyPath, cg::Point point) {
    if (keyPath == originKeyPath) {
        setOrigin(point);
        return;
    }
    Filter::setPointValue(keyPath, point);
}

// The origin is a member of this class and not a numeric parameter, so it is set on the copy
// separately. It is already rounded and passes through setOrigin() unchanged.
std::shared_ptr<Filter> WraparoundFilter::copy() const {
    auto copy = make();
    copySettings(*copy);
    copy->setOrigin(m_origin);
    return copy;
}

ci::Image WraparoundFilter::filteredImage(const ci::Image& input) const {
    const auto page = this->page();
    // The shift is defined by the page's edges, so without a page the input goes through as it is.
    if (!page) {
        return input;
    }
    const qic::IntegralSize size = page->size();
    const cg::Rect pageRect{0, 0, static_cast<double>(size.width), static_cast<double>(size.height)};
    // Clamping continues the edge pixels outward and tiling repeats the whole page. With origin
    // (10, 0) on a page 100 wide, the output at x = 5 shows column 0 when clamped and column 95
    // when tiled.
    auto shift = ci::Filter::named(type() == Subtype::repeatingEdges ? "CIAffineClamp" : "CIAffineTile");
    // The extent is set to the page so that edges and tile size come from the page, not from
    // however much of it the input covers.
    shift->setValue(ci::kInputImageKey, qic::bySettingExtent(input, pageRect));
    shift->setValue(ci::kInputTransformKey, cg::AffineTransform::translation(m_origin.x, m_origin.y));
    const auto output = shift->outputImage();
    if (!output) {
        QTK_FATAL("The wraparound's shift gave no image.");
    }
    // Both platform filters give an image without bounds, so it is cut back to the page.
    return output->cropped(pageRect);
}

fnd::plist::Dictionary WraparoundFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = basePresetProperties(includingDefaults);
    properties.set(std::string(kWraparoundOriginPresetKey), RadialBlurFilter::pointString(m_origin));
    return properties;
}

void WraparoundFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    setBasePresetProperties(properties);
    // A missing or unreadable origin keeps the current one, and setOrigin() drops one that is not
    // finite.
    if (const auto point = RadialBlurFilter::presetPoint(properties, kWraparoundOriginPresetKey)) {
        setOrigin(*point);
    }
}

// Polar coordinates.

PolarCoordinatesFilter::PolarCoordinatesFilter() : Filter(kPolarParameters) {}

std::shared_ptr<PolarCoordinatesFilter> PolarCoordinatesFilter::make() {
    auto filter = std::shared_ptr<PolarCoordinatesFilter>(new PolarCoordinatesFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

void PolarCoordinatesFilter::setInverted(bool inverted) {
    // Told on every assignment: the pane's pop-up asks for a redraw even when the way stays.
    if (const auto observer = changeObserver()) {
        observer->filterWillChange(*this);
    }
    // The switch is kept as the number 1 or 0 in the parameter at invertedIndex, after the notice,
    // so the observer is told while the old value still stands.
    setParameterValue(invertedIndex, inverted ? 1 : 0);
}

ci::Image PolarCoordinatesFilter::filteredImage(const ci::Image& input) const {
    const auto page = this->page();
    if (!page) {
        return input;
    }
    const qic::IntegralSize size = page->size();
    auto polar = polarCoordinatesFilter();
    polar->setValue(ci::kInputImageKey, input);
    // The conversion is laid out over the page and not over the input's extent, so the same
    // settings give the same mapping for an input that covers only a part.
    polar->setValue(kInputExtentKey, cg::Rect{0, 0, static_cast<double>(size.width), static_cast<double>(size.height)});
    polar->setValue(kInputInverseKey, inverted());
    return polar->outputImage().value_or(input);
}

// Bump and pinch.

BumpFilter::BumpFilter() : DraggablePointFilter(centerKeyPath, Recentring::onEveryPage, kBumpParameters) {}

std::shared_ptr<BumpFilter> BumpFilter::make() {
    auto filter = std::shared_ptr<BumpFilter>(new BumpFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

void BumpFilter::setType(Type type) {
    // Told on every assignment: the pane's segmented control asks for a redraw even when the
    // subtype stays.
    if (const auto observer = changeObserver()) {
        observer->filterWillChange(*this);
    }
    // The enum's own number is stored, 0 for round and 1 for linear, matching the values in
    // kBumpTypes.
    setParameterValue(typeIndex, static_cast<double>(type));
}

std::shared_ptr<Filter> BumpFilter::copy() const { return copiedWithPoint(make()); }

// Gives the four corners in order around the shape, so joining neighbours draws its outline. For
// the round type with center (200, 200), radius 100 and roundness 0.5, h is 50 and the corners run
// (100, 150), (300, 150), (300, 250), (100, 250).
std::array<cg::Point, 4> BumpFilter::outlineCorners() const {
    const double cx = center().x, cy = center().y, r = radius();
    if (type() == Type::round) {
        const double h = r * roundness();
        return {{{cx - r, cy - h}, {cx + r, cy - h}, {cx + r, cy + h}, {cx - r, cy + h}}};
    }
    // The linear type acts on a band: the radius is its half-width, and this fixed half-length
    // only gives the outline ends. Roundness plays no part.
    const double half = linearOutlineHalfLength;
    // Points meet the last step first: they move so that the center is at the origin, turn there,
    // and move back. Without the two moves the band would swing about the page's origin.
    const cg::AffineTransform turn =
        cg::AffineTransform::translation(cx, cy).rotatedBy(angle() * std::numbers::pi / 180).translatedBy(-cx, -cy);
    return {{cg::apply(turn, cg::Point{cx - half, cy - r}), cg::apply(turn, cg::Point{cx + half, cy - r}),
             cg::apply(turn, cg::Point{cx + half, cy + r}), cg::apply(turn, cg::Point{cx - half, cy + r})}};
}

ci::Image BumpFilter::filteredImage(const ci::Image& input) const {
    auto bump = type() == Type::round ? bumpFilter() : linearBumpFilter();
    bump->setValue(ci::kInputImageKey, input);
    bump->setValue(ci::kInputRadiusKey, radius());
    // The linear filter takes no roundness, so that input is set for the round one alone.
    if (type() == Type::round) {
        bump->setValue(kInputRoundnessKey, roundness());
    }
    // The setting is in degrees and the input in radians, so 90 becomes π/2.
    bump->setValue("inputAngle", angle() * std::numbers::pi / 180);
    bump->setValue(kInputScaleKey, amount());
    bump->setValue(ci::kInputCenterKey, ci::Vector{center().x, center().y});
    const auto output = bump->outputImage();
    if (!output) {
        QTK_FATAL("The bump gave no image for complete inputs.");
    }
    return *output;
}

fnd::plist::Dictionary BumpFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = basePresetProperties(includingDefaults);
    // Stored as a word that setPresetProperties() matches exactly; changing the spelling in one
    // place would stop the other from recognising it.
    properties.set(std::string(kBumpSubtypePresetKey), type() == Type::round ? "Round" : "Linear");
    addParameterPresets(properties);
    properties.set(std::string(kBumpCenterPresetKey), RadialBlurFilter::pointString(center()));
    return properties;
}

void BumpFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    setBasePresetProperties(properties);
    if (const auto* value = properties.find(kBumpSubtypePresetKey)) {
        // An entry that is not text, or is any other word, leaves the type as it is and the rest
        // of the preset is still applied.
        if (const auto* text = value->getIf<std::string>()) {
            if (*text == "Round") {
                setType(Type::round);
            } else if (*text == "Linear") {
                setType(Type::linear);
            }
        }
    }
    applyParameterPresets(properties);
    if (const auto point = RadialBlurFilter::presetPoint(properties, kBumpCenterPresetKey)) {
        setCenter(*point);
    }
}

// Perspective.

PerspectiveTransformFilter::PerspectiveTransformFilter() : Filter(kPerspectiveParameters) {}

std::shared_ptr<PerspectiveTransformFilter> PerspectiveTransformFilter::make() {
    auto filter = std::shared_ptr<PerspectiveTransformFilter>(new PerspectiveTransformFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

// The index must be 0 to 3, as it is used unchecked. Unlike the wraparound's origin, a corner is
// not rounded and keeps fractions of a pixel.
void PerspectiveTransformFilter::setCorner(std::size_t index, cg::Point point) {
    if (point == m_corners[index]) {
        return;
    }
    const cg::Point previous = std::exchange(m_corners[index], point);
    // The index is captured with the old point, so undo restores the corner that was moved.
    registerSettingUndo(
        [index, previous](Filter& f) { static_cast<PerspectiveTransformFilter&>(f).setCorner(index, previous); });
    if (const auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
    ownSettingDidChange();
}

// The warp maps this rectangle onto the four corners, so the two belong together. It is undoable
// like them, as bringing back the corners alone would leave them paired with another rectangle.
void PerspectiveTransformFilter::setSourceExtent(const cg::Rect& extent) {
    if (extent == m_sourceExtent) {
        return;
    }
    const cg::Rect previous = std::exchange(m_sourceExtent, extent);
    registerSettingUndo(
        [previous](Filter& f) { static_cast<PerspectiveTransformFilter&>(f).setSourceExtent(previous); });
    if (const auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
    ownSettingDidChange();
}

void PerspectiveTransformFilter::setChangeObserver(const std::shared_ptr<FilterChangeObserver>& observer) {
    // Read before the base replaces it. Setting the observer that is already there then counts as
    // no new preview, and the user's corners survive.
    const auto previous = changeObserver();
    // Has to come before reset(), which looks up changeObserver() to find the canvas it measures.
    Filter::setChangeObserver(observer);
    // Only a preview starting resets: one ending (the filter tool's apply ends it first) keeps
    // what the user set, opacity and blend mode included.
    if (observer && observer != previous) {
        reset();
    }
}

void PerspectiveTransformFilter::reset() {
    Filter::reset();
    const auto observer = changeObserver();
    // Gives null both without an observer and for one that is no canvas. Reset then stops after
    // the base's part, and the corners and extent keep their values.
    const auto* canvas = dynamic_cast<const PaintableCanvas*>(observer.get());
    if (!canvas || !canvas->pixelBuffer()) {
        return;
    }
    const cg::Rect visible = (*canvas->pixelBuffer())->visibleExtent();
    const cg::AffineTransform& placement = canvas->pixelBufferTransform().transform();
    // The order sets which corner each point becomes: smallest x and y first, then largest x, then
    // the same pair at the largest y. The placement takes the points from the buffer's coordinates
    // to those the corners use.
    const cg::Point corners[4] = {
        cg::apply(placement, cg::Point{visible.minX(), visible.minY()}),
        cg::apply(placement, cg::Point{visible.maxX(), visible.minY()}),
        cg::apply(placement, cg::Point{visible.minX(), visible.maxY()}),
        cg::apply(placement, cg::Point{visible.maxX(), visible.maxY()}),
    };
    // Gathers the box around the placed corners. A layer placed upright from (10, 20) to (110, 70)
    // gives the extent {10, 20, 100, 50}, whose corners are the four points themselves, so the
    // warp starts out changing nothing.
    double minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (std::size_t i = 0; i < 4; ++i) {
        setCorner(i, corners[i]);
        minX = std::min(minX, corners[i].x), maxX = std::max(maxX, corners[i].x);
        minY = std::min(minY, corners[i].y), maxY = std::max(maxY, corners[i].y);
    }
    setSourceExtent({minX, minY, maxX - minX, maxY - minY});
    refreshEditingTools();
}

std::optional<cg::Point> PerspectiveTransformFilter::pointValue(std::string_view keyPath) const {
    const auto keys = draggablePointKeyPaths();
    // A key's position in the list is the index into m_corners. setPointValue() searches the same
    // list, so reading and writing reach the same corner, and other keys go on to the base.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keyPath == keys[i]) {
            return m_corners[i];
        }
    }
    return Filter::pointValue(keyPath);
}

void PerspectiveTransformFilter::setPointValue(std::string_view keyPath, cg::Point point) {
    const auto keys = draggablePointKeyPaths();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keyPath == keys[i]) {
            setCorner(i, point);
            return;
        }
    }
    Filter::setPointValue(keyPath, point);
}

std::shared_ptr<Filter> PerspectiveTransformFilter::copy() const {
    auto copy = make();
    copySettings(*copy);
    for (std::size_t i = 0; i < 4; ++i) {
        copy->setCorner(i, m_corners[i]);
    }
    // The corners alone would not do: without this rectangle the copy would warp from a different
    // source and give another picture.
    copy->setSourceExtent(m_sourceExtent);
    return copy;
}

ci::Image PerspectiveTransformFilter::filteredImage(const ci::Image& input) const {
    auto warp = ci::Filter::named("projectiveWarp");
    const cg::Rect& e = m_sourceExtent;
    // A null rectangle in Core Graphics has an infinite origin, so zeros are passed in its place.
    warp->setValue("inputExtent",
                   e.isNull() ? ci::Vector{0, 0, 0, 0} : ci::Vector{e.minX(), e.minY(), e.width(), e.height()});
    warp->setValue(ci::kInputImageKey, input);
    // The platform's y runs up: the page's top corners are its bottom ones.
    warp->setValue("inputBottomLeft", ci::Vector{topLeft().x, topLeft().y});
    // Left and right keep their names and only top and bottom swap. Exchanging one pair without
    // the other would cross the shape over.
    warp->setValue("inputBottomRight", ci::Vector{topRight().x, topRight().y});
    warp->setValue("inputTopLeft", ci::Vector{bottomLeft().x, bottomLeft().y});
    warp->setValue("inputTopRight", ci::Vector{bottomRight().x, bottomRight().y});
    // If the warp gives no image, the input is returned undistorted.
    return warp->outputImage().value_or(input);
}

} // namespace qik
