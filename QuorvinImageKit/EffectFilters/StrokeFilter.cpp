/*
 * Draws a band of fill along the outline of a shape taken from a mask, the page's selection or the
 * input itself. For each render, filteredImage asks shape() what to outline, has masks() turn it
 * into a distance-based coverage and a region mask, then cuts the fill down with both according to
 * the position. The two masks are kept with the image, background and radius they were made from,
 * all guarded by one mutex. The rest saves, restores and copies the settings, with the position
 * stored as text and held as a number.
 */
#include "QuorvinImageKit/EffectFilters/StrokeFilter.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageCore/CoreFilters/QICSobelFilter.hpp"
#include "QuorvinImageCore/CoreFilters/QICThresholdFilter.hpp"
#include "QuorvinImageCore/DistanceMaps/DistanceTransforms.hpp"
#include "QuorvinImageCore/ImageGraph/TiledImageAccumulator.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include <array>
#include <cmath>

namespace qik {

namespace {

// The order must match the Position enumerators: rawValue indexes with the enumerator and
// positionWithRawValue casts the index back, so "Center" at 1 is Position::center. The texts are
// also what encode and the presets store, so changing one makes decode throw on documents saved
// with it.
constexpr std::array<std::string_view, 3> kStrokePositionNames{"Outside", "Center", "Inside"};
constexpr std::string_view kStrokePositionKey = "Position";

// The entries are reached by positionIndex (0) and radiusIndex (1), so their order is fixed.
// Position has no coding or preset key here because the methods below store it as text themselves.
constexpr std::array<FilterParameter, 2> kStrokeParameters{{
    {.key = StrokeFilter::positionSetting,
     .type = FilterParameter::Type::integer,
     .minimum = 0,
     .maximum = 2,
     .defaultValue = 0,
     .title = "Position"},
    {.key = StrokeFilter::radiusSetting,
     .minimum = 0.1,
     .maximum = 250,
     .defaultValue = 4,
     .codingKey = "Radius",
     .presetKey = "Radius",
     .sliderMinimum = 0.1,
     .sliderMaximum = 250,
     .movesReach = true,
     .title = "Size"},
}};

cg::Rect strokeGrown(const cg::Rect& rect, double by) { return rect.insetBy(-by, -by); }

ci::Image strokeRequired(const std::optional<ci::Image>& image, std::string_view what) {
    if (!image) {
        QTK_FATAL(std::string("The stroke's ") + std::string(what) + " gave no image for a complete input.");
    }
    return *image;
}

} // namespace

std::string_view StrokeFilter::rawValue(Position position) {
    return kStrokePositionNames[static_cast<std::size_t>(position)];
}

// The match is exact, case included: "center" gives nullopt, which decode turns into an error and
// setPresetProperties passes over.
std::optional<StrokeFilter::Position> StrokeFilter::positionWithRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < kStrokePositionNames.size(); ++i) {
        if (kStrokePositionNames[i] == raw) {
            return static_cast<Position>(i);
        }
    }
    return std::nullopt;
}

StrokeFilter::StrokeFilter() : FillFilter(kStrokeParameters) {}

// decode and copy start here too, so whatever they do not set keeps these defaults.
std::shared_ptr<StrokeFilter> StrokeFilter::make() {
    auto filter = std::shared_ptr<StrokeFilter>(new StrokeFilter);
    filter->setUpDefaults();
    filter->setColor({0, 0, 0, 1});
    filter->setMaskTurnedOn(false);
    filter->finishCreation();
    return filter;
}

double StrokeFilter::radiusSliderMin() const { return *kStrokeParameters[radiusIndex].sliderMinimum; }
double StrokeFilter::radiusSliderMax() const { return *kStrokeParameters[radiusIndex].sliderMaximum; }

// Distances are measured to both sides of the edge. A centred radius of 10 therefore gives 5, for
// 5 pixels each side; outside or inside keeps 10 and filteredImage cuts one side away.
double StrokeFilter::effectiveRadius() const { return position() == Position::center ? radius() / 2 : radius(); }

int StrokeFilter::strokeMaskBuildCount() const {
    const std::scoped_lock lock(m_cacheMutex);
    return m_maskBuildCount;
}

// Picks the first usable source. isMask tells masks() that the image's grey already is the shape;
// when false, the shape is read from its transparency. The background is the grey taken to lie
// beyond the extent.
StrokeFilter::Shape StrokeFilter::shape(const ci::Image& input, const CanvasPage& page) const {
    const cg::Rect pageRect = page.extent();
    if (hasFilterMask() && filterMask() && !filterMask()->isEmpty()) {
        // A mask reaches over the whole plane (its background beyond its pixels), which no
        // distance map covers: it is taken over the page, as the selection is.
        ci::Image mask = filterMask()->maskImage();
        if (mask.extent().isInfinite()) {
            mask = mask.cropped(pageRect);
        }
        return {mask, mask.extent(), filterMask()->backgroundColor().grayComponent, true};
    }
    const EditingMask* selection = page.selectionEditingMask();
    if (!selection || selection->isEmpty()) {
        const cg::Rect e = input.extent();
        if (e.isEmpty() || e.isInfinite()) {
            return {ci::Image::white().cropped(pageRect), pageRect, 0, true};
        }
        return {input, e, 0, false};
    }
    const auto* canvas = dynamic_cast<const PaintableMaskCanvas*>(selection);
    const float background = canvas ? canvas->backgroundColor().grayComponent : 0;
    // Previewed on the selection itself, the selection's output holds this very preview: its
    // shape is what the preview is given, the selection's grey over its background. Reading
    // the output there would run this filter again, without end.
    if (canvas && canvas->previewFilter().get() == static_cast<const CanvasPreviewFilter*>(this)) {
        const ci::Color grey{background, background, background, 1};
        return {input.compositedOver(ci::Image::constant(grey)).cropped(pageRect), pageRect, background, true};
    }
    return {selection->maskImage().cropped(pageRect), pageRect, background, true};
}

// The band is found from a hard outline (threshold, then edges, then distances), while
// opaqueRegion keeps the unthresholded values so that the later cut follows soft edges.
StrokeFilter::Masks StrokeFilter::masks(const Shape& s, double r) const {
    Masks made;
    made.opaqueRegion = s.isMask ? s.image : qic::maskFromTransparency(s.image);
    // Distances beyond the band are never read: the search stops where it ends.
    const double reach = std::ceil(r) + 1;
    // Leaves room for the whole band: with r = 4 the reach is 5, so a shape 100 pixels wide gets a
    // map 110 wide.
    const cg::Rect mapExtent = strokeGrown(s.extent, reach);
    ci::Image outline = qic::bySettingExtent(s.image, strokeGrown(s.extent, 1));
    if (!s.isMask) {
        outline = qic::maskFromTransparency(outline);
    }
    // The background decides whether the shape's border counts as an edge: white reaching its
    // extent over grey 0 has one there, over grey 1 both sides pass the threshold alike and no
    // band follows it.
    const ci::Color grey{s.background, s.background, s.background, 1};
    outline = outline.compositedOver(ci::Image::constant(grey)).cropped(mapExtent);
    // Repeated beyond the map, so that its border is no edge: the search stops close to the
    // band, and a false edge there would widen it.
    outline = qic::threshold(outline, 0.5).clampedToExtent();
    auto sobel = std::make_shared<qic::QICSobelFilter>();
    sobel->setInputImage(outline);
    const ci::Image edges = strokeRequired(sobel->outputImage(), "edge filter").cropped(mapExtent);
    try {
        // All three rows read red, so the coverage is grey. With r = 4, distance 2 gives 2,
        // clamped to 1; 3.25 gives 0.75; 5 gives -1, clamped to 0.
        const ci::Image distances = qic::edtMap(edges, mapExtent, reach);
        // r − distance, clamped to 0 … 1: full up to r − 1 from the edge, nothing from r on.
        const ci::Image coverage = qic::saturated(distances.applyingFilter(
            "CIColorMatrix", {{std::string(ci::kInputRVectorKey), ci::Vector{-1, 0, 0, 0}},
                              {std::string(ci::kInputGVectorKey), ci::Vector{-1, 0, 0, 0}},
                              {std::string(ci::kInputBVectorKey), ci::Vector{-1, 0, 0, 0}},
                              {std::string(ci::kInputAVectorKey), ci::Vector{0, 0, 0, 1}},
                              {std::string(ci::kInputBiasVectorKey), ci::Vector{r, r, r, 0}}}));
        // Without an accumulator the unrendered coverage stays in place and serves the same
        // purpose.
        made.stroke = coverage;
        if (const auto accumulator = qic::makeImageAccumulator(mapExtent, 32, true)) {
            accumulator->setImage(coverage, mapExtent);
            made.stroke = accumulator->image();
        }
    } catch (const std::exception&) {
        // No distance map (an empty or infinite extent): no band.
        made.stroke = ci::Image::black();
    }
    return made;
}

ci::Image StrokeFilter::filteredImage(const ci::Image& input) const {
    const auto page = this->page();
    if (!page) {
        return input;
    }
    const double r = effectiveRadius();
    const Shape s = shape(input, *page);
    Masks current;
    {
        // Held while the masks are built, so a second render of the same shape waits and reuses
        // them. The copy in current lets the compositing run unlocked.
        const std::scoped_lock lock(m_cacheMutex);
        // Position is not compared, but it counts through r: going from outside to inside reuses
        // the masks, going to centre halves r and rebuilds them.
        const bool cached = m_masks && m_lastImageToStroke && *m_lastImageToStroke == s.image &&
                            m_lastBackground == s.background && m_lastEffectiveRadius == r;
        if (!cached) {
            // Assigned before the keys, so if masks() throws, the old masks still match their old
            // keys.
            m_masks = masks(s, r);
            m_lastImageToStroke = s.image;
            m_lastBackground = s.background;
            m_lastEffectiveRadius = r;
            ++m_maskBuildCount;
        }
        current = *m_masks;
    }
    const Position p = position();
    const cg::Rect result = p == Position::inside ? s.extent : strokeGrown(s.extent, r);
    ci::Image band = qic::masked(fillImage(ci::Image::empty()), current.stroke);
    if (p == Position::outside) {
        // The black ground makes everything beyond the extent white once inverted, which keeps the
        // outer band there. A soft edge pixel of 0.3 lets 0.7 of the band through.
        const ci::Image outside =
            qic::inverted(current.opaqueRegion.cropped(s.extent).compositedOver(ci::Image::black()));
        band = qic::masked(band, outside);
    } else if (p == Position::inside) {
        band = qic::masked(band, current.opaqueRegion);
    }
    return band.cropped(result);
}

cg::Rect StrokeFilter::outputExtent(const cg::Rect& rect) const {
    return position() == Position::inside ? rect : strokeGrown(rect, effectiveRadius());
}

// The cached masks are not carried over; the copy builds its own at its first render.
std::shared_ptr<Filter> StrokeFilter::copy() const {
    auto copy = make();
    copyBaseSettings(*copy);
    copyFillSettings(*copy);
    copy->setPosition(position());
    copy->setRadius(radius());
    return copy;
}

void StrokeFilter::encode(fnd::Encoder& encoder) const {
    FillFilter::encode(encoder);
    auto c = encoder.container();
    c.encode(kStrokePositionKey, rawValue(position()));
    encodeParameter(c, radiusIndex);
}

std::shared_ptr<StrokeFilter> StrokeFilter::decode(const fnd::Decoder& decoder) {
    auto filter = make();
    const auto c = decoder.container();
    // A missing key leaves the default position, outside.
    if (const auto raw = c.decodeIfPresent<std::string>(kStrokePositionKey)) {
        const auto position = positionWithRawValue(*raw);
        if (!position) {
            throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile,
                                  "Unknown stroke position \"" + *raw + "\".");
        }
        filter->storeParameterValue(positionIndex, static_cast<double>(*position));
    }
    filter->decodeParameter(c, radiusIndex);
    filter->decodeFillKeys(decoder);
    return filter;
}

// The position is written whatever includingDefaults says.
fnd::plist::Dictionary StrokeFilter::presetProperties(bool includingDefaults) const {
    fnd::plist::Dictionary properties = FillFilter::presetProperties(includingDefaults);
    properties.set(std::string(kStrokePositionKey), std::string(rawValue(position())));
    return properties;
}

// A missing position, or one that is not text, leaves the current one unchanged.
void StrokeFilter::setPresetProperties(const fnd::plist::Dictionary& properties) {
    FillFilter::setPresetProperties(properties);
    if (const auto* value = properties.find(kStrokePositionKey)) {
        if (const auto* text = value->getIf<std::string>()) {
            if (const auto position = positionWithRawValue(*text)) {
                setPosition(*position);
            }
        }
    }
}

} // namespace qik
