/*
 * Holds the settings of a fill (colour, pattern or gradient) and renders them as an image. Setters
 * pass through change(), which hands the undo manager to setProperty and reports a change only
 * when one took place; setReferenceRect stands apart and assigns directly. Gradient points are
 * stored in the units of the position reference, as page coordinates or as fractions of the page
 * or layer rectangle, and absolutePoint and storedPoint convert between the two. The geometric
 * edits work on page coordinates and write back through the same setters, so clamping and
 * notification also apply to them.
 */
#include "QuorvinImageKit/Fills/FillGenerator.hpp"

#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/ChangeReporting/PropertySetter.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Patterns/PatternManager.hpp"

#include <algorithm>
#include <array>

namespace qik {

namespace {

// Each name must stand at the index of its enumerator: rawValue indexes the table with the enum's
// value, and the reverse lookup casts the index found back to the enum. The same holds for the
// reference names.
constexpr std::array<std::string_view, 3> kContentTypeNames{"Color", "Pattern", "Gradient"};
constexpr std::array<std::string_view, 3> kReferenceNames{"Absolute", "Page", "Layer"};

// Matches the whole name, case included; a name not in the table gives no value rather than a
// default.
template <typename E, std::size_t N>
std::optional<E> enumWithRawValue(const std::array<std::string_view, N>& names, std::string_view raw) {
    const auto it = std::find(names.begin(), names.end(), raw);
    if (it == names.end()) {
        return std::nullopt;
    }
    return static_cast<E>(it - names.begin());
}

// A zero side divides by one, so that a degenerate reference keeps positions finite.
double nonZero(double side) { return side == 0 ? 1 : side; }

// An empty or infinite rectangle offers no origin and size that positions could be converted with.
bool isUsableReference(const cg::Rect& rect) { return !rect.isEmpty() && !rect.isInfinite(); }

} // namespace

std::string_view FillGenerator::rawValue(ContentType type) { return kContentTypeNames[static_cast<std::size_t>(type)]; }

std::optional<FillGenerator::ContentType> FillGenerator::contentTypeWithRawValue(std::string_view raw) {
    return enumWithRawValue<ContentType>(kContentTypeNames, raw);
}

std::string_view FillGenerator::rawValue(PositionReference reference) {
    return kReferenceNames[static_cast<std::size_t>(reference)];
}

std::optional<FillGenerator::PositionReference> FillGenerator::positionReferenceWithRawValue(std::string_view raw) {
    return enumWithRawValue<PositionReference>(kReferenceNames, raw);
}

std::string FillGenerator::localizedName(ContentType type) { return localizedString(rawValue(type)); }

FillGenerator::FillGenerator()
    : m_actionName(localizedString("Change Fill")), m_pattern(PatternManager::shared().defaultPattern()) {}

std::shared_ptr<FillGenerator> FillGenerator::make() { return std::shared_ptr<FillGenerator>(new FillGenerator); }

// The raw pointer is withheld once its keeper has expired. Without a keeper it is returned as it
// was set, and the caller of setUndoManager answers for its lifetime.
fnd::UndoManager* FillGenerator::undoManager() const {
    if (m_hasUndoManagerKeeper && m_undoManagerKeeper.expired()) {
        return nullptr;
    }
    return m_undoManager;
}

void FillGenerator::setUndoManager(fnd::UndoManager* undoManager, std::weak_ptr<const void> keeper) {
    m_undoManager = undoManager;
    // An empty weak pointer and one whose object has died both count as expired, so this flag
    // records which case it is. It has to be read before the keeper is moved from.
    m_hasUndoManagerKeeper = !keeper.expired();
    m_undoManagerKeeper = std::move(keeper);
}

// A fill has no bounds of its own, so the whole plane is reported as changed.
void FillGenerator::didChange() {
    broadcastOutputImageChange(cg::Rect::infinite());
    fnd::NotificationCenter::defaultCenter().post(propertiesDidChangeNotification, this);
}

// Common path of the undoable setters. The undo manager is asked for at each change, so that an
// expired keeper is noticed, and nothing is posted when setProperty returns false.
template <typename T, typename Setter>
void FillGenerator::change(T& field, const T& value, Setter setter) {
    // The owner sets the action name; it is used as given.
    if (setProperty(*this, field, value, setter, {undoManager(), ActionName{m_actionName}})) {
        didChange();
    }
}

void FillGenerator::setContentType(ContentType type) {
    change(m_contentType, type, [](FillGenerator& g, ContentType v) { g.setContentType(v); });
}

void FillGenerator::setColor(const qic::PixelRGBA32& color) {
    change(m_color, color, [](FillGenerator& g, const qic::PixelRGBA32& v) { g.setColor(v); });
}

void FillGenerator::setPattern(const std::shared_ptr<Pattern>& pattern) {
    // Null is ignored because outputImage and usedPatterns dereference the pattern without a
    // check.
    if (!pattern) {
        return;
    }
    change(m_pattern, pattern, [](FillGenerator& g, const std::shared_ptr<Pattern>& v) { g.setPattern(v); });
}

// Every later edit of the pattern's offset, scale or rotation ends here, so the scale limits hold
// for them too. Width and height are clamped separately, and the clamped transform is what gets
// compared and stored.
void FillGenerator::setPatternTransform(const PixelBufferTransformAffine& transform) {
    PixelBufferTransformAffine clamped = transform;
    const cg::Size s = transform.scale();
    // NaN fails every comparison; it is taken as the smallest scale rather than stored.
    const auto clamp = [](double v) { return v >= scaleMin ? std::min(v, scaleMax) : scaleMin; };
    clamped.setScale({clamp(s.width), clamp(s.height)});
    change(m_patternTransform, clamped,
           [](FillGenerator& g, const PixelBufferTransformAffine& v) { g.setPatternTransform(v); });
}

void FillGenerator::setGradient(const qic::ColorGradient& gradient) {
    change(m_gradient, gradient, [](FillGenerator& g, const qic::ColorGradient& v) { g.setGradient(v); });
}

void FillGenerator::setGradientType(qic::GradientType type) {
    change(m_gradientType, type, [](FillGenerator& g, qic::GradientType v) { g.setGradientType(v); });
}

void FillGenerator::setDitheringGradient(bool dithering) {
    change(m_isDitheringGradient, dithering, [](FillGenerator& g, bool v) { g.setDitheringGradient(v); });
}

// Changes only how the stored values are read and converts none of them: a stored x of 0.5 is half
// the page's width under the page reference but half a pixel under the absolute one. Use
// changePositionReference to convert as well.
void FillGenerator::setPositionReference(PositionReference reference) {
    // The output is reported before the change as well as after it, as the same stored values land
    // elsewhere under the new reference.
    if (reference != m_positionReference) {
        broadcastOutputImageChange(cg::Rect::infinite());
    }
    change(m_positionReference, reference, [](FillGenerator& g, PositionReference v) { g.setPositionReference(v); });
}

// Not recorded for undo, as the field is assigned directly. Under a relative reference the output
// is reported both before and after the assignment; under the absolute one the rectangle does not
// affect the image, so only the property notification is posted.
void FillGenerator::setReferenceRect(const std::optional<cg::Rect>& rect) {
    if (rect == m_referenceRect) {
        return;
    }
    const bool relative = m_positionReference != PositionReference::absolute;
    if (relative) {
        broadcastOutputImageChange(cg::Rect::infinite());
    }
    m_referenceRect = rect;
    if (relative) {
        broadcastOutputImageChange(cg::Rect::infinite());
    }
    fnd::NotificationCenter::defaultCenter().post(propertiesDidChangeNotification, this);
}

void FillGenerator::setGradientFromPoint(cg::Point point) {
    change(m_gradientFromPoint, point, [](FillGenerator& g, cg::Point v) { g.setGradientFromPoint(v); });
}

void FillGenerator::setGradientToPoint(cg::Point point) {
    change(m_gradientToPoint, point, [](FillGenerator& g, cg::Point v) { g.setGradientToPoint(v); });
}

// From stored units to page coordinates. With a layer rectangle at (100, 50) of size 200 by 100, a
// stored (0.5, 1) becomes (200, 150). If the page or rectangle is absent, the stored value is
// returned unconverted.
cg::Point FillGenerator::absolutePoint(cg::Point stored) const {
    switch (m_positionReference) {
    case PositionReference::absolute:
        return stored;
    case PositionReference::page:
        if (const auto page = m_page.lock()) {
            return {stored.x * static_cast<double>(page->size().width),
                    stored.y * static_cast<double>(page->size().height)};
        }
        return stored;
    case PositionReference::layer:
        if (m_referenceRect) {
            const cg::Rect& r = *m_referenceRect;
            return {r.origin.x + stored.x * r.size.width, r.origin.y + stored.y * r.size.height};
        }
        return stored;
    }
    return stored;
}

// The inverse of absolutePoint: (200, 150) in the same layer rectangle gives (0.5, 1). Unlike
// there, an absent page or rectangle gives no value, so that page coordinates are never stored as
// if they were fractions.
std::optional<cg::Point> FillGenerator::storedPoint(cg::Point p) const {
    switch (m_positionReference) {
    case PositionReference::absolute:
        return p;
    case PositionReference::page:
        if (const auto page = m_page.lock()) {
            return cg::Point{p.x / nonZero(static_cast<double>(page->size().width)),
                             p.y / nonZero(static_cast<double>(page->size().height))};
        }
        return std::nullopt;
    case PositionReference::layer:
        if (m_referenceRect) {
            const cg::Rect& r = *m_referenceRect;
            return cg::Point{(p.x - r.origin.x) / nonZero(r.size.width), (p.y - r.origin.y) / nonZero(r.size.height)};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Without the page or rectangle that the reference needs, the call leaves the point as it was.
void FillGenerator::setAbsoluteGradientFromPoint(cg::Point point) {
    if (const auto stored = storedPoint(point)) {
        setGradientFromPoint(*stored);
    }
}

void FillGenerator::setAbsoluteGradientToPoint(cg::Point point) {
    if (const auto stored = storedPoint(point)) {
        setGradientToPoint(*stored);
    }
}

// The pattern's offset is kept in pixels under every reference, never as a fraction; only the
// layer reference measures it from the rectangle's origin.
cg::Point FillGenerator::patternOrigin() const {
    const cg::Vector o = m_patternTransform.offset();
    if (m_positionReference == PositionReference::layer && m_referenceRect) {
        return {o.dx + m_referenceRect->origin.x, o.dy + m_referenceRect->origin.y};
    }
    return {o.dx, o.dy};
}

// Takes page coordinates. With the layer rectangle's origin at (100, 50), the point (130, 70) is
// stored as the offset (30, 20), which patternOrigin turns back into (130, 70).
void FillGenerator::setPatternOrigin(cg::Point point) {
    cg::Vector offset{point.x, point.y};
    if (m_positionReference == PositionReference::layer && m_referenceRect) {
        offset.dx -= m_referenceRect->origin.x;
        offset.dy -= m_referenceRect->origin.y;
    }
    PixelBufferTransformAffine t = m_patternTransform;
    t.setOffset(offset);
    setPatternTransform(t);
}

void FillGenerator::addToPatternOffset(double dx, double dy) {
    PixelBufferTransformAffine t = m_patternTransform;
    t.setOffset({t.offset().dx + dx, t.offset().dy + dy});
    setPatternTransform(t);
}

// Switches the reference and converts the stored values between absolute and relative units. Both
// a live page and a reference rectangle are required, whatever the direction, and the check comes
// before the first change, so a throw leaves the fill untouched.
void FillGenerator::changePositionReference(PositionReference reference) {
    const auto page = m_page.lock();
    if (!page || !m_referenceRect) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    const cg::Rect r = *m_referenceRect;
    // Gathers the separate setter calls below into one undo step.
    const fnd::UndoGroup group(undoManager());
    const bool fromAbsolute = m_positionReference == PositionReference::absolute;
    const bool toAbsolute = reference == PositionReference::absolute;
    if (toAbsolute && !fromAbsolute) {
        if (!isUsableReference(r)) {
            // Nothing can be converted from such a rectangle, so the gradient restarts on the
            // page's vertical centre line, from the maxY edge to the minY edge. The pattern's
            // offset stays as it is.
            const cg::Rect pr = page->extent();
            setGradientFromPoint({pr.midX(), pr.maxY()});
            setGradientToPoint({pr.midX(), pr.minY()});
        } else {
            // The offset only shifts by the origin, whereas the gradient points are also scaled by
            // the rectangle's size.
            addToPatternOffset(r.origin.x, r.origin.y);
            const auto toPage = [&r](cg::Point q) {
                return cg::Point{r.origin.x + q.x * r.size.width, r.origin.y + q.y * r.size.height};
            };
            setGradientFromPoint(toPage(m_gradientFromPoint));
            setGradientToPoint(toPage(m_gradientToPoint));
        }
    } else if (!toAbsolute && fromAbsolute) {
        if (!isUsableReference(r)) {
            // The same centre line as in the other direction, written in fractions.
            setGradientFromPoint({0.5, 1.0});
            setGradientToPoint({0.5, 0.0});
        } else {
            addToPatternOffset(-r.origin.x, -r.origin.y);
            const auto toReference = [&r](cg::Point q) {
                return cg::Point{(q.x - r.origin.x) / nonZero(r.size.width),
                                 (q.y - r.origin.y) / nonZero(r.size.height)};
            };
            // The raw fields are read and written here, not the absolute accessors, because the
            // old reference is still in force until the last line.
            setGradientFromPoint(toReference(m_gradientFromPoint));
            setGradientToPoint(toReference(m_gradientToPoint));
        }
    }
    // Between the page and layer references this is the only step: the fractions keep their values
    // and are read against the other rectangle.
    setPositionReference(reference);
}

// The colour is converted and stored first. If the gradient's conversion throws, the gradient is
// stored in the state it had reached and the exception goes on to the caller, so a failure does
// not restore the earlier colours.
void FillGenerator::convertColorSpace(const cg::ColorSpace& from, const cg::ColorSpace& to,
                                      cg::RenderingIntent intent) {
    setColor(m_color.converted(from, to, intent));
    qic::ColorGradient gradient = m_gradient;
    try {
        gradient.convertColorSpace(from, to, intent);
    } catch (...) {
        setGradient(gradient);
        throw;
    }
    setGradient(gradient);
}

void FillGenerator::resize(cg::Size from, cg::Size to) {
    const fnd::UndoGroup group(undoManager());
    // A zero source side leaves its axis unscaled instead of dividing by zero.
    const double sx = from.width == 0 ? 1 : to.width / from.width;
    const double sy = from.height == 0 ? 1 : to.height / from.height;
    cg::Point p = absoluteGradientFromPoint();
    setAbsoluteGradientFromPoint({p.x * sx, p.y});
    p = absoluteGradientFromPoint();
    setAbsoluteGradientFromPoint({p.x, p.y * sy});
    p = absoluteGradientToPoint();
    setAbsoluteGradientToPoint({p.x * sx, p.y});
    p = absoluteGradientToPoint();
    setAbsoluteGradientToPoint({p.x, p.y * sy});
    cg::Point o = patternOrigin();
    setPatternOrigin({o.x * sx, o.y});
    o = patternOrigin();
    setPatternOrigin({o.x, o.y * sy});
    // The smaller factor is used for both sides, so the pattern keeps its proportions in an uneven
    // resize; in the example above both sides are halved. setPatternTransform still clamps the
    // result.
    const double s = std::min(sx, sy);
    PixelBufferTransformAffine t = m_patternTransform;
    t.setScale({t.scale().width * s, t.scale().height});
    setPatternTransform(t);
    t = m_patternTransform;
    t.setScale({t.scale().width, t.scale().height * s});
    setPatternTransform(t);
}

// The pattern's offset is in pixels under every reference and takes the deltas directly. The
// gradient points go through page coordinates, since they may be fractions: 10 pixels in a layer
// 200 wide add 0.05 to the stored x.
void FillGenerator::move(std::int64_t deltaX, std::int64_t deltaY) {
    const double dx = static_cast<double>(deltaX);
    const double dy = static_cast<double>(deltaY);
    addToPatternOffset(dx, dy);
    cg::Point p = absoluteGradientFromPoint();
    setAbsoluteGradientFromPoint({p.x + dx, p.y + dy});
    p = absoluteGradientToPoint();
    setAbsoluteGradientToPoint({p.x + dx, p.y + dy});
}

void FillGenerator::rotate(double degrees, cg::Point anchorPoint) {
    PixelBufferTransformAffine t = m_patternTransform;
    t.rotate(degrees, anchorPoint);
    setPatternTransform(t);
    // The pattern's transform also carries its own offset and scale, so the gradient points are
    // turned with a transform that holds this rotation alone.
    PixelBufferTransformAffine id = PixelBufferTransformAffine::identity();
    id.rotate(degrees, anchorPoint);
    const cg::AffineTransform& m = id.transform();
    setAbsoluteGradientFromPoint(cg::apply(m, absoluteGradientFromPoint()));
    setAbsoluteGradientToPoint(cg::apply(m, absoluteGradientToPoint()));
}

// Mirrors both end points in page coordinates. For the other gradient types the colours simply
// follow the points.
void FillGenerator::mirrorGradient(const cg::AffineTransform& mirror) {
    setAbsoluteGradientFromPoint(cg::apply(mirror, absoluteGradientFromPoint()));
    setAbsoluteGradientToPoint(cg::apply(mirror, absoluteGradientToPoint()));
    // An angle gradient mirrored runs the other way round.
    if (m_gradientType == qic::GradientType::angle) {
        qic::ColorGradient reversed = m_gradient;
        reversed.reverse();
        setGradient(reversed);
    }
}

void FillGenerator::flipHorizontally(cg::Point around) {
    mirrorGradient(PixelBufferTransformAffine::identity().flippedHorizontally(around).transform());
}

void FillGenerator::flipVertically(cg::Point around) {
    mirrorGradient(PixelBufferTransformAffine::identity().flippedVertically(around).transform());
}

// No value means no dithering. An 8-bit page gives 255, the highest 8-bit value; any other depth,
// or a page that is gone, gives 65535, the highest 16-bit value.
std::optional<std::int64_t> FillGenerator::ditherLevels() const {
    if (!m_isDitheringGradient) {
        return std::nullopt;
    }
    const auto page = m_page.lock();
    return page && page->bitDepth() == 8 ? 255 : 65535;
}

qic::Image FillGenerator::outputImage(const qic::RenderContext&) const {
    switch (m_contentType) {
    case ContentType::color:
        return qic::Image(m_color);
    case ContentType::gradient:
        // The end points are handed over in page coordinates, whatever units they are stored in.
        return qic::Image::image(m_gradient.image(m_gradientType, absoluteGradientFromPoint(),
                                                  absoluteGradientToPoint(),
                                                  m_isFlipped ? qic::YAxis::down : qic::YAxis::up, ditherLevels()));
    case ContentType::pattern: {
        // Works on a copy, so the adjustments for drawing never reach the stored transform.
        PixelBufferTransformAffine t = m_patternTransform;
        if (m_positionReference == PositionReference::layer && m_referenceRect) {
            t.setOffset({t.offset().dx + m_referenceRect->origin.x, t.offset().dy + m_referenceRect->origin.y});
        }
        // Scaled about the centre of the origin's pixel, as layered files draw it: the first
        // texel's centre lands there, not half a texel beyond it. Rotation and skew keep
        // turning about the origin itself.
        PixelBufferTransformAffine turn;
        // Only rotation and skew are taken over: the shift below already accounts for the scale
        // and must just be turned into the pattern's direction.
        turn.setRotationAngle(t.rotationAngle());
        turn.setSkew(t.skew());
        // At scale 3 without rotation the shift is (1 - 3) / 2 = -1. With the origin at 10, the
        // first texel covers 9 to 12 and its centre, 10.5, is the centre of pixel 10. At scale 1
        // the shift is zero.
        const cg::Point shift =
            cg::apply(turn.transform(), cg::Point{(1 - t.scale().width) / 2, (1 - t.scale().height) / 2});
        t.setOffset({t.offset().dx + shift.x, t.offset().dy + shift.y});
        return qic::Image::image(t.transform(m_pattern->image()));
    }
    }
    return qic::Image::empty();
}

// A pattern that is set but not shown, because the content is a colour or gradient, is left out.
PatternTable FillGenerator::usedPatterns() const {
    PatternTable table;
    if (m_contentType == ContentType::pattern) {
        table.emplace(m_pattern->identifier(), m_pattern);
    }
    return table;
}

// Copies the stored values as they are. setPositionReference converts nothing, so the order of
// these calls does not alter the points. The pattern object is shared, not duplicated, and the
// page, the reference rectangle and the undo manager are not carried over; the copy's owner has to
// supply them.
std::shared_ptr<FillGenerator> FillGenerator::copy() const {
    auto g = make();
    g->setContentType(m_contentType);
    g->setColor(m_color);
    g->setPattern(m_pattern);
    g->setPatternTransform(m_patternTransform);
    g->setGradient(m_gradient);
    g->setGradientType(m_gradientType);
    g->setDitheringGradient(m_isDitheringGradient);
    g->setPositionReference(m_positionReference);
    g->setGradientFromPoint(m_gradientFromPoint);
    g->setGradientToPoint(m_gradientToPoint);
    g->setPSDLayerBounds(m_psdLayerBounds);
    return g;
}

} // namespace qik
