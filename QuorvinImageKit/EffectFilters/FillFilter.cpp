/*
 * Produces an image that takes the place of its input: contentImage builds it from the fields of
 * the current content type, and fillImage crops it to the input's extent united with the page. The
 * content setters pass through change, whose undo action calls the same setter again, so moving,
 * rotating, flipping and presets get undo and refreshing by using those setters. Decoding instead
 * writes the fields of a filter fresh from make, so absent keys keep their defaults. A gradient
 * placement read from a layered file waits in m_readPSDInfo until setPage brings a page.
 */
#include "QuorvinImageKit/EffectFilters/FillFilter.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/UndoManager.hpp"
#include "QuorvinImageKit/Coding/CodingContext.hpp"
#include "QuorvinImageKit/Coding/CodingKeys.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"
#include "QuorvinImageKit/Patterns/PatternManager.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace qik {

namespace {

// In the order of ContentType: rawValue indexes this array with the enumerator and
// contentTypeWithRawValue casts the index back, so reordering either one alone would change what
// stored files mean.
constexpr std::array<std::string_view, 3> kFillContentTypeNames{"Color", "Pattern", "Gradient"};
constexpr std::string_view kFillVersionKey = "Version";
constexpr std::string_view kFillTypeKey = "Fill Type";
constexpr std::string_view kFillColorKey = "Color";
// Used at two levels: for the pattern's part in the filter's container and, inside that part, for
// the whole pattern. The gradient key is nested in the same way.
constexpr std::string_view kFillPatternKey = "Pattern";
constexpr std::string_view kFillTransformKey = "Transform";
constexpr std::string_view kFillGradientKey = "Gradient";
constexpr std::string_view kFillGradientTypeKey = "Type";
constexpr std::string_view kFillDitherKey = "Dither";
constexpr std::string_view kFillEndpointsKey = "Endpoints";
// The same text as kFillColorKey, but in presets it holds the colour's text form and not the
// encoded colour.
constexpr std::string_view kFillColorPresetKey = "Color";

// Gives a pattern held by reference the encode member that a keyed container calls. It does not
// own the pattern, so it must not outlive the encode call it is made for.
struct FillFilterPatternForm {
    const Pattern& pattern;
    void encode(fnd::Encoder& encoder) const { pattern.encode(encoder); }
};

[[noreturn]] void fillFilterCorruptFile(std::string description) {
    throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile, std::move(description));
}

// True only where the key holds a dictionary. A part stored as anything else is treated as absent
// by decodeFillKeys, and its fields keep their defaults.
bool fillFilterHoldsContainer(const fnd::KeyedDecodingContainer& c, std::string_view key) {
    return c.contains(key) && c.decoder(key).storedValue().is<fnd::plist::Dictionary>();
}

// NaN fails every comparison: it is taken as the smallest scale rather than stored.
double boundedPatternScale(double v) {
    // The lower bound is tested first so that NaN takes the second branch: 0, -2 and NaN all give
    // 0.001, while 5000 gives 1000.
    return v >= FillFilter::scaleMin ? std::min(v, FillFilter::scaleMax) : FillFilter::scaleMin;
}

} // namespace

std::string_view FillFilter::rawValue(ContentType type) {
    return kFillContentTypeNames[static_cast<std::size_t>(type)];
}

std::optional<FillFilter::ContentType> FillFilter::contentTypeWithRawValue(std::string_view raw) {
    const auto it = std::ranges::find(kFillContentTypeNames, raw);
    if (it == kFillContentTypeNames.end()) {
        return std::nullopt;
    }
    return static_cast<ContentType>(it - kFillContentTypeNames.begin());
}

std::string FillFilter::localizedName(ContentType type) { return localizedString(rawValue(type)); }

FillFilter::FillFilter(std::span<const FilterParameter> parameters)
    : Filter(parameters), m_pattern(PatternManager::shared().defaultPattern()) {}

std::shared_ptr<FillFilter> FillFilter::make() {
    // The constructor is protected, so std::make_shared cannot call it. The two set-up steps run
    // once the filter has its shared owner.
    auto filter = std::shared_ptr<FillFilter>(new FillFilter);
    filter->setUpDefaults();
    filter->finishCreation();
    return filter;
}

// The common body of the content setters. The apply argument has to call the public setter of the
// same field, so that an undo passes through here too and registers its own reverse step. Pass
// movesHandles for fields that decide which handles are drawn or where.
template <typename T, typename Apply>
void FillFilter::change(T& field, const T& value, Apply apply, bool movesHandles) {
    if (field == value) {
        return;
    }
    // The field takes its new value before anyone is told, so panes and observers that read it
    // back see the new state.
    T previous = std::exchange(field, value);
    // The action owns the old value. For a pattern this is a shared pointer, so a replaced pattern
    // stays alive as long as its undo step.
    registerSettingUndo(
        [previous = std::move(previous), apply](Filter& f) { apply(static_cast<FillFilter&>(f), previous); });
    ownSettingDidChange();
    if (const auto observer = changeObserver()) {
        observer->filterDidChange(*this);
    }
    if (movesHandles) {
        refreshEditingTools();
    }
}

void FillFilter::setContentType(ContentType type) {
    change(
        m_contentType, type, [](FillFilter& f, ContentType v) { f.setContentType(v); }, true);
}

void FillFilter::setColor(const qic::PixelRGBA32& color) {
    change(
        m_color, color, [](FillFilter& f, const qic::PixelRGBA32& v) { f.setColor(v); }, false);
}

void FillFilter::setPattern(const std::shared_ptr<Pattern>& pattern) {
    if (!pattern) {
        return;
    }
    change(
        m_pattern, pattern, [](FillFilter& f, const std::shared_ptr<Pattern>& v) { f.setPattern(v); }, false);
}

void FillFilter::setPatternTransform(const PixelBufferTransformAffine& transform) {
    PixelBufferTransformAffine bounded = transform;
    const cg::Size s = transform.scale();
    // Bounded before the comparison in change: with the scale already at 1000, asking for 5000
    // comes out as 1000 again and, if nothing else differs, registers no undo step.
    bounded.setScale({boundedPatternScale(s.width), boundedPatternScale(s.height)});
    change(
        m_patternTransform, bounded,
        [](FillFilter& f, const PixelBufferTransformAffine& v) { f.setPatternTransform(v); }, true);
}

void FillFilter::setGradient(const qic::ColorGradient& gradient) {
    change(
        m_gradient, gradient, [](FillFilter& f, const qic::ColorGradient& v) { f.setGradient(v); }, false);
}

void FillFilter::setGradientType(qic::GradientType type) {
    change(
        m_gradientType, type, [](FillFilter& f, qic::GradientType v) { f.setGradientType(v); }, false);
}

void FillFilter::setGradientDither(bool dither) {
    change(
        m_gradientDither, dither, [](FillFilter& f, bool v) { f.setGradientDither(v); }, false);
}

void FillFilter::setGradientFromPoint(cg::Point point) {
    change(
        m_gradientFromPoint, point, [](FillFilter& f, cg::Point v) { f.setGradientFromPoint(v); }, true);
}

void FillFilter::setGradientToPoint(cg::Point point) {
    change(
        m_gradientToPoint, point, [](FillFilter& f, cg::Point v) { f.setGradientToPoint(v); }, true);
}

void FillFilter::alignTo(const cg::Rect& rect) {
    // Page coordinates run downwards, so the gradient starts at the bottom edge: a rectangle from
    // (0, 0) to (200, 100) gives (100, 100) to (100, 0).
    setGradientFromPoint({rect.midX(), rect.maxY()});
    setGradientToPoint({rect.midX(), rect.minY()});
}

void FillFilter::convertColorSpace(const cg::ColorSpace& from, const cg::ColorSpace& to, cg::RenderingIntent intent) {
    // Through setColor, so a conversion can be undone, and one that leaves the colour equal
    // registers nothing.
    setColor(m_color.converted(from, to, intent));
}

std::optional<std::int64_t> FillFilter::ditherLevels() const {
    if (!m_gradientDither) {
        return std::nullopt;
    }
    const auto page = this->page();
    // The condition covers the page as well as its depth: without a page the result is 65535, as
    // for a page that is not 8-bit.
    return page && page->bitDepth() == 8 ? 255 : 65535;
}

ci::Image FillFilter::contentImage() const {
    switch (m_contentType) {
    case ContentType::color:
        return ci::Image::constant(m_color.ciColor());
    case ContentType::pattern:
        // The default pattern can be null, so this is tested before the image is asked for.
        if (!m_pattern) {
            return ci::Image::empty();
        }
        return m_patternTransform.transform(m_pattern->image());
    case ContentType::gradient:
        // The end points are kept in page coordinates, hence the downward axis.
        return m_gradient.image(m_gradientType, m_gradientFromPoint, m_gradientToPoint, qic::YAxis::down,
                                ditherLevels());
    }
    return ci::Image::empty();
}

void FillFilter::setPage(const std::shared_ptr<CanvasPage>& page) {
    Filter::setPage(page);
    if (page && m_readPSDInfo) {
        // applyReadPSDInfo works through the end-point setters, which would register undo steps;
        // the guard holds registration off until the block ends. The base call above has to come
        // first, since without a page the placement would stay pending.
        const fnd::UndoRegistrationOff off(page->undoManager());
        applyReadPSDInfo();
    }
}

// The input's pixels are not used, only its extent, except that without a page the input itself is
// returned.
ci::Image FillFilter::fillImage(const ci::Image& input) const {
    const auto page = this->page();
    if (!page) {
        return input;
    }
    const cg::Rect inputExtent = input.extent();
    const cg::Rect pageRect = page->extent();
    // An empty input is no rectangle to unite with: the page alone is filled.
    const cg::Rect crop = inputExtent.isNull() || inputExtent.isEmpty() ? pageRect : inputExtent.unionWith(pageRect);
    // The crop also makes the infinite colour and pattern content finite. With a page of (0, 0,
    // 100, 80), an input of (-20, 0, 50, 50) gives a fill from x -20 to 100 and y 0 to 80.
    return contentImage().cropped(crop);
}

ci::Image FillFilter::filteredImage(const ci::Image& input) const { return fillImage(input); }

// ---- geometry

void FillFilter::move(std::int64_t deltaX, std::int64_t deltaY) {
    const double dx = static_cast<double>(deltaX);
    const double dy = static_cast<double>(deltaY);
    // Changed in a copy and handed to the setter, which needs the old value still in the field to
    // compare with and to keep for undo. The placement and the two end points are separate steps.
    PixelBufferTransformAffine t = m_patternTransform;
    t.setOffset({t.offset().dx + dx, t.offset().dy + dy});
    setPatternTransform(t);
    setGradientFromPoint({m_gradientFromPoint.x + dx, m_gradientFromPoint.y + dy});
    setGradientToPoint({m_gradientToPoint.x + dx, m_gradientToPoint.y + dy});
}

void FillFilter::rotate(double degrees, cg::Point anchorPoint) {
    PixelBufferTransformAffine t = m_patternTransform;
    t.rotate(degrees, anchorPoint);
    setPatternTransform(t);
    // A transform holding the turn alone. The pattern's own transform also carries its offset and
    // scale, which must not be applied to the gradient's end points.
    PixelBufferTransformAffine turn = PixelBufferTransformAffine::identity();
    turn.rotate(degrees, anchorPoint);
    setGradientFromPoint(cg::apply(turn.transform(), m_gradientFromPoint));
    setGradientToPoint(cg::apply(turn.transform(), m_gradientToPoint));
}

namespace {

// Expects a transform that holds only the mirroring. Mirroring the points is enough to turn a
// linear gradient round: flipped horizontally about x = 50, a run from (20, 0) to (80, 0) becomes
// (80, 0) to (20, 0) with its stops untouched.
void mirrorFillGradient(FillFilter& filter, const cg::AffineTransform& mirror) {
    filter.setGradientFromPoint(cg::apply(mirror, filter.gradientFromPoint()));
    filter.setGradientToPoint(cg::apply(mirror, filter.gradientToPoint()));
    // Mirrored, an angle gradient turns the other way round.
    if (filter.gradientType() == qic::GradientType::angle) {
        qic::ColorGradient reversed = filter.gradient();
        reversed.reverse();
        // This setter is virtual, so a subclass's override receives the reversed gradient too.
        filter.setGradient(reversed);
    }
}

} // namespace

void FillFilter::flipHorizontally(cg::Point around) {
    mirrorFillGradient(*this, PixelBufferTransformAffine::identity().flippedHorizontally(around).transform());
}

void FillFilter::flipVertically(cg::Point around) {
    mirrorFillGradient(*this, PixelBufferTransformAffine::identity().flippedVertically(around).transform());
}

// ---- canvas editing

std::vector<std::string_view> FillFilter::draggablePointKeyPaths() const {
    return {gradientFromPointKeyPath, gradientToPointKeyPath, patternOriginKeyPath};
}

std::optional<cg::Point> FillFilter::pointValue(std::string_view keyPath) const {
    // The three points are answered whatever the content type is, so a caller can read one that is
    // not shown at present.
    if (keyPath == gradientFromPointKeyPath) {
        return m_gradientFromPoint;
    }
    if (keyPath == gradientToPointKeyPath) {
        return m_gradientToPoint;
    }
    if (keyPath == patternOriginKeyPath) {
        return cg::Point{m_patternTransform.offset().dx, m_patternTransform.offset().dy};
    }
    return Filter::pointValue(keyPath);
}

void FillFilter::setPointValue(std::string_view keyPath, cg::Point point) {
    if (keyPath == gradientFromPointKeyPath) {
        setGradientFromPoint(point);
    } else if (keyPath == gradientToPointKeyPath) {
        setGradientToPoint(point);
    } else if (keyPath == patternOriginKeyPath) {
        // Starts from the current placement so that only the offset is replaced.
        PixelBufferTransformAffine t = m_patternTransform;
        t.setOffset({point.x, point.y});
        setPatternTransform(t);
    } else {
        Filter::setPointValue(keyPath, point);
    }
}

FilterCursor FillFilter::cursor(const FilterCanvasEvent&) const {
    return m_contentType == ContentType::color ? FilterCursor::arrow : FilterCursor::move;
}

// Offers the point to drag: the press location, the key path that setPointValue accepts and the
// value the point has now. No value means that the press grabs nothing.
std::optional<Filter::DraggingInfo> FillFilter::mouseDown(const FilterCanvasEvent& event) {
    switch (m_contentType) {
    case ContentType::color:
        return std::nullopt;
    case ContentType::pattern:
        // The origin follows a press anywhere: a tile has no one place to grab it by.
        return DraggingInfo{event.locationInPage(), std::string(patternOriginKeyPath),
                            *pointValue(patternOriginKeyPath)};
    case ContentType::gradient:
        // The start wins where both ends are within reach.
        if (event.isNearPointer(m_gradientFromPoint)) {
            // With both ends on one spot, as at their initial (0, 0), a press there always takes
            // the start, and the end can be grabbed only once they are apart.
            return DraggingInfo{event.locationInPage(), std::string(gradientFromPointKeyPath), m_gradientFromPoint};
        }
        if (event.isNearPointer(m_gradientToPoint)) {
            return DraggingInfo{event.locationInPage(), std::string(gradientToPointKeyPath), m_gradientToPoint};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

void FillFilter::drawOverlay(FilterOverlayDrawing& drawing) const {
    // Drawn before the handles, so that a handle lies over a guide it meets.
    drawing.drawAlignmentGuides(horizontalAlignmentGuide(), verticalAlignmentGuide());
    switch (m_contentType) {
    case ContentType::color:
        break;
    case ContentType::pattern:
        // Dereferenced without a test because pointValue has a value for this key path under any
        // content type.
        drawing.drawGrabHandle(*pointValue(patternOriginKeyPath));
        break;
    case ContentType::gradient:
        // The end on top, where both overlap.
        drawing.drawGrabHandle(m_gradientFromPoint);
        drawing.drawGrabHandle(m_gradientToPoint);
        break;
    }
}

// ---- copy, keyed form, presets

void FillFilter::copyFillSettings(FillFilter& copy) const {
    // Covers the fields of all three content types, not just the current one, so switching the
    // copy's type shows the same content as here. A null pattern is ignored by the setter, and the
    // copy then keeps its own default.
    copy.setContentType(m_contentType);
    copy.setColor(m_color);
    copy.setPattern(m_pattern);
    copy.setPatternTransform(m_patternTransform);
    copy.setGradient(m_gradient);
    copy.setGradientType(m_gradientType);
    copy.setGradientDither(m_gradientDither);
    copy.setGradientFromPoint(m_gradientFromPoint);
    copy.setGradientToPoint(m_gradientToPoint);
}

std::shared_ptr<Filter> FillFilter::copy() const {
    auto copy = make();
    copyBaseSettings(*copy);
    copyFillSettings(*copy);
    return copy;
}

void FillFilter::encode(fnd::Encoder& encoder) const {
    encodeBaseKeys(encoder);
    // May be null. The pattern is then written by identifier, as in a context that is not
    // self-contained.
    const auto context = PageContainerCodingContext::in(encoder.userInfo());
    auto c = encoder.container();
    c.encode(kFillVersionKey, std::int64_t{1});
    c.encode(kFillTypeKey, rawValue(m_contentType));
    switch (m_contentType) {
    case ContentType::color:
        c.encode(kFillColorKey, m_color);
        break;
    case ContentType::pattern: {
        // Without a pattern library there may be no pattern to name: the part is left out and
        // reads back as the default.
        if (!m_pattern) {
            break;
        }
        auto p = c.nestedContainer(kFillPatternKey);
        if (context && context->encodeSelfContained) {
            p.encode(kFillPatternKey, FillFilterPatternForm{*m_pattern});
        } else {
            p.encode(kIdentifierKey, m_pattern->identifier());
        }
        // Left out when identity, which decodeFillKeys reads back by leaving the fresh filter's
        // placement alone.
        if (!m_patternTransform.isIdentiy()) {
            p.encode(kFillTransformKey, m_patternTransform);
        }
        break;
    }
    case ContentType::gradient: {
        auto g = c.nestedContainer(kFillGradientKey);
        g.encode(kFillGradientKey, m_gradient);
        g.encode(kFillGradientTypeKey, m_gradientType);
        g.encode(kFillDitherKey, m_gradientDither);
        // Start first, then end, each as x and y: (10, 20) and (30, 40) are stored as [[10, 20],
        // [30, 40]]. Reading relies on this order.
        const std::vector<std::vector<double>> endpoints{{m_gradientFromPoint.x, m_gradientFromPoint.y},
                                                         {m_gradientToPoint.x, m_gradientToPoint.y}};
        g.encode(kFillEndpointsKey, endpoints);
        break;
    }
    }
}

void FillFilter::decodeFillKeys(const fnd::Decoder& decoder) {
    const auto context = PageContainerCodingContext::in(decoder.userInfo());
    const auto c = decoder.container();
    // Checked before anything else is read, so a newer form is reported as such and not as damaged
    // data. A missing version is accepted.
    if (const auto version = c.decodeIfPresent<std::int64_t>(kFillVersionKey); version && *version >= 2) {
        throw ImageKitError::makeError(ImageKitErrorKind::newerFilterVersion);
    }
    if (const auto raw = c.decodeIfPresent<std::string>(kFillTypeKey)) {
        const auto type = contentTypeWithRawValue(*raw);
        if (!type) {
            throw c.dataCorruptedError(kFillTypeKey, "Unknown fill type \"" + *raw + "\".");
        }
        m_contentType = *type;
    }
    if (auto color = c.decodeIfPresent<qic::PixelRGBA32>(kFillColorKey)) {
        m_color = *color;
    }
    if (fillFilterHoldsContainer(c, kFillPatternKey)) {
        const auto p = c.nestedContainer(kFillPatternKey);
        // An embedded pattern is taken first and needs no context. Otherwise the identifier is
        // required and must be found in the context's table.
        if (p.contains(kFillPatternKey)) {
            m_pattern = BitmapPattern::decode(p.decoder(kFillPatternKey));
        } else {
            const auto identifier = p.decode<std::string>(kIdentifierKey);
            // Without a context the default iterator only fills the variable: the test below
            // checks the context first and never compares it.
            const auto it = context ? context->patterns.find(identifier) : PatternTable::const_iterator{};
            if (!context || it == context->patterns.end()) {
                fillFilterCorruptFile("The pattern \"" + identifier + "\" is missing from the document.");
            }
            m_pattern = it->second;
        }
        if (auto transform = p.decodeIfPresent<PixelBufferTransformAffine>(kFillTransformKey)) {
            m_patternTransform = *transform;
        }
    }
    if (fillFilterHoldsContainer(c, kFillGradientKey)) {
        const auto g = c.nestedContainer(kFillGradientKey);
        m_gradient = g.decode<qic::ColorGradient>(kFillGradientKey);
        if (auto type = g.decodeIfPresent<qic::GradientType>(kFillGradientTypeKey)) {
            m_gradientType = *type;
        }
        if (auto dither = g.decodeIfPresent<bool>(kFillDitherKey)) {
            m_gradientDither = *dither;
        }
        const auto endpoints = g.decode<std::vector<std::vector<double>>>(kFillEndpointsKey);
        // The outer count is tested first, so that both elements exist when their sizes are read.
        // [[0, 0], [5]] is refused here and not indexed past its end.
        if (endpoints.size() != 2 || endpoints[0].size() != 2 || endpoints[1].size() != 2) {
            fillFilterCorruptFile("A gradient fill needs exactly two end points of two coordinates.");
        }
        m_gradientFromPoint = {endpoints[0][0], endpoints[0][1]};
        m_gradientToPoint = {endpoints[1][0], endpoints[1][1]};
    }
    decodeBaseKeys(decoder);
}

std::shared_ptr<FillFilter> FillFilter::decode(const fnd::Decoder& decoder) {
    // Starting from make gives absent keys their defaults. If decoding throws, the half-filled
    // filter is dropped and no caller sees it.
    auto filter = make();
    filter->decodeFillKeys(decoder);
    return filter;
}

fnd::plist::Dictionary FillFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = basePresetProperties(includingDefaults);
    addParameterPresets(properties);
    // Of the fill content only the colour is added here, whatever the content type is.
    properties.set(std::string(kFillColorPresetKey), m_color.stringRepresentation());
    return properties;
}

void FillFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    setBasePresetProperties(properties);
    applyParameterPresets(properties);
    // A missing entry, one that is not a string or text that does not parse leaves the colour as
    // it is, without an error. Unlike decoding, this uses the setter, so the change can be undone
    // and the panes follow.
    if (const auto* value = properties.find(kFillColorPresetKey)) {
        if (const auto* text = value->getIf<std::string>()) {
            if (const auto color = qic::PixelRGBA32::fromStringRepresentation(*text)) {
                setColor(*color);
            }
        }
    }
}

} // namespace qik
