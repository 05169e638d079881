// The layered file's forms of a fill generator: the fill blocks "SoCo", "GdFl", "PtFl"
// (with the optional "fxrp" reference point) and the content items of fill effects.
//
// Gradient geometry is stored as an angle, a scale and an offset of the end points within a
// frame: the unit square for relative fills, the page rectangle for absolute ones. Angles
// in the file run clockwise, ours counter-clockwise, hence the negations.
//
// Every value read is assigned through the change protocol, so a read on a bound generator
// is undoable like an edit.
#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/ColorDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/GradientDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Fills/FillBlocksPSD.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"

#include <cmath>
#include <numbers>

namespace qik {

namespace {

using qio::PSDDescriptor;
using qio::PSDErrorCode;
using qio::PSDUnitFloat;
using Key = qio::PSDUnifiedStringValue;

// Converts a generator to the descriptor items of a layered file and back. On writing,
// psdDescriptor fills in the items and taggedPSDData wraps them in a single block keyed by content
// type. On reading, the block reader and the effect reader pick the content type, then hand
// gradients and patterns to the same two descriptor readers. Gradient reading depends on order:
// type and alignment are assigned first because the geometry is computed from both. Gradients need
// a page in each direction, the bound one for writing and the context's for reading.
std::optional<double> fillUnitValue(const PSDDescriptor& d, const Key& key, PSDUnitFloat::Unit unit) {
    const auto* value = d.get<PSDUnitFloat>(key);
    // A value in another unit looks the same as a missing one. The caller decides what that means:
    // a gradient's scale falls back to 100 percent, while an offset component is treated as
    // corrupt.
    if (!value || value->unit != unit) {
        return std::nullopt;
    }
    return fillBlockCheckedValue(value->value);
}

// A missing flag reads as aligned with the layer. The result is layer or absolute; page does not
// come out of a file.
FillGenerator::PositionReference alignment(const PSDDescriptor& d) {
    const bool* align = d.get<bool>(fillBlockCode("Algn"));
    return !align || *align ? FillGenerator::PositionReference::layer : FillGenerator::PositionReference::absolute;
}

// Into −180 < angle ≤ 180.
double halfTurnRange(double degrees) {
    // fmod keeps the sign of its input, so a negative remainder is lifted by a full turn before
    // the upper half is folded down: −270 becomes 90, 190 becomes −170, and −180 becomes 180.
    double r = std::fmod(degrees, 360.0);
    if (r < 0) {
        r += 360;
    }
    if (r > 180) {
        r -= 360;
    }
    return r;
}

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// Page and layer references share the unit square because their stored points are fractions;
// absolute points are pixels and need the page's own rectangle.
cg::Rect frame(FillGenerator::PositionReference reference, const CanvasPage& page) {
    return reference == FillGenerator::PositionReference::absolute ? page.extent() : cg::Rect{0, 0, 1, 1};
}

} // namespace

// Passes no layer bounds, so a layer-aligned gradient is written from its stored fractions in the
// unit square. A gradient without a page throws from psdDescriptor before a block is made.
TaggedPSDData FillGenerator::taggedPSDData() const {
    PSDDescriptor descriptor;
    psdDescriptor(descriptor);
    const std::string_view key = m_contentType == ContentType::color     ? kFillBlockSolidColor
                                 : m_contentType == ContentType::pattern ? kFillBlockPattern
                                                                         : kFillBlockGradient;
    TaggedPSDData blocks;
    blocks.emplace(qio::PSDFourCharCode(key), descriptor.data());
    return blocks;
}

void FillGenerator::psdDescriptor(PSDDescriptor& target, const cg::Rect& layerBounds) const {
    switch (m_contentType) {
    case ContentType::color:
        target.set(fillBlockCode("Clr "), qio::psdDescriptor(m_color));
        break;
    case ContentType::pattern: {
        target.set(fillBlockCode("Ptrn"), fillBlockPatternRecord(*m_pattern));
        // Without it a reader takes the fill as aligned with the layer and shifts it.
        target.set(fillBlockCode("Algn"), m_positionReference == PositionReference::layer);
        // The file measures the phase from the document's origin, also for a pattern aligned
        // with its layer (the import reads it so).
        const cg::Point origin = patternOrigin();
        auto phase = std::make_shared<PSDDescriptor>(fillBlockCode("Pnt "));
        // Plain numbers in page pixels, not unit values: readPatternDescriptor treats a component
        // of another type as corrupt.
        phase->set(fillBlockCode("Hrzn"), origin.x);
        phase->set(fillBlockCode("Vrtc"), origin.y);
        target.set(Key::string("phase"), phase);
        // The file item holds one factor, so the width's is written and the reader applies it to
        // both directions; 1.5 is written as 150 percent.
        target.set(fillBlockCode("Scl "),
                   PSDUnitFloat{PSDUnitFloat::Unit::percent, m_patternTransform.scale().width * 100});
        target.set(fillBlockCode("Angl"),
                   PSDUnitFloat{PSDUnitFloat::Unit::angle, halfTurnRange(-m_patternTransform.rotationAngle())});
        break;
    }
    case ContentType::gradient: {
        const auto page = m_page.lock();
        // Checked for each gradient, also one laid over layer bounds, so the failure does not
        // depend on the alignment.
        if (!page) {
            throw fnd::CocoaError(fnd::CocoaError::Code::fileWriteUnknown,
                                  "A gradient fill cannot be written without its page.");
        }
        target.set(fillBlockCode("Grad"), qio::psdDescriptor(m_gradient));
        qio::setGradientInterpolation(target, m_gradient);
        fillBlockSetGradientType(target, m_gradientType);
        target.set(fillBlockCode("Dthr"), m_isDitheringGradient);
        target.set(fillBlockCode("Algn"), m_positionReference == PositionReference::layer);
        // Over a layer's bounds the gradient is written from its page points.
        const bool overBounds =
            m_positionReference == PositionReference::layer && !layerBounds.isNull() && !layerBounds.isEmpty();
        // The frame and the points must be in the same units: layer bounds go with page points,
        // the other frames with the stored points. Mixing them would distort angle and scale.
        const cg::Rect r = overBounds ? layerBounds : frame(m_positionReference, *page);
        const cg::Point from = overBounds ? absoluteGradientFromPoint() : m_gradientFromPoint;
        const cg::Point to = overBounds ? absoluteGradientToPoint() : m_gradientToPoint;
        const cg::Point c{r.midX(), r.midY()};
        const double dx = to.x - from.x;
        const double dy = to.y - from.y;
        // Default points (0.5, 1) to (0.5, 0) in the unit square give dx 0, dy −1 and an angle of
        // −90, written as 90. With an edge distance of 0.5 the linear scale is 1 / (2 × 0.5), so
        // 100 percent, and the offset is zero. Coinciding points give angle 0 and scale 0.
        const double a = std::atan2(dy, dx) * 180 / std::numbers::pi;
        const double length = fillBlockEdgeDistance(r.size.width / 2, r.size.height / 2, radians(a));
        const bool linear = m_gradientType == qic::GradientType::linear;
        // A linear gradient runs through the centre to both sides, so its full length is twice the
        // edge distance. The other types start at the centre and cover it once.
        const double scale = std::hypot(dx, dy) / (linear ? 2 * length : length) * 100;
        // The point the file's offset moves: the middle of a linear gradient, the start of the
        // others. The reader builds its points around the same anchor.
        const cg::Point o = linear ? cg::Point{(from.x + to.x) / 2, (from.y + to.y) / 2} : from;
        target.set(fillBlockCode("Angl"), PSDUnitFloat{PSDUnitFloat::Unit::angle, halfTurnRange(-a)});
        target.set(fillBlockCode("Scl "), PSDUnitFloat{PSDUnitFloat::Unit::percent, scale});
        auto offset = std::make_shared<PSDDescriptor>(fillBlockCode("Pnt "));
        // Offsets are percentages of the frame's sides, measured from its centre: an anchor at
        // 0.75 in the unit square is written as 25.
        offset->set(fillBlockCode("Hrzn"), PSDUnitFloat{PSDUnitFloat::Unit::percent, (o.x - c.x) / r.size.width * 100});
        offset->set(fillBlockCode("Vrtc"),
                    PSDUnitFloat{PSDUnitFloat::Unit::percent, (o.y - c.y) / r.size.height * 100});
        target.set(fillBlockCode("Ofst"), offset);
        break;
    }
    }
}

// The first block found wins, in the order colour, gradient, pattern; with none of them the
// generator stays as it is.
void FillGenerator::readTaggedPSDData(const TaggedPSDData& blocks, const PageContainerCodingContext* context) {
    if (const auto it = blocks.find(qio::PSDFourCharCode(kFillBlockSolidColor)); it != blocks.end()) {
        setContentType(ContentType::color);
        const PSDDescriptor d = fillBlockDescriptor(it->second);
        setColor(qio::pixelFromPSDDescriptor<qic::PixelRGBA32>(*fillBlockRequiredDescriptor(d, "Clr ")));
    } else if (const auto it = blocks.find(qio::PSDFourCharCode(kFillBlockGradient)); it != blocks.end()) {
        setContentType(ContentType::gradient);
        readGradientDescriptor(fillBlockDescriptor(it->second), context);
    } else if (const auto it = blocks.find(qio::PSDFourCharCode(kFillBlockPattern)); it != blocks.end()) {
        setContentType(ContentType::pattern);
        readPatternDescriptor(fillBlockDescriptor(it->second), context);
        // Comes on top of the phase that readPatternDescriptor has just added. The effect reader
        // is given no blocks, so this step belongs to fill blocks alone.
        if (const auto point = psdReferencePoint(blocks)) {
            addToPatternOffset(point->dx, point->dy);
        }
    }
}

std::optional<cg::Vector> FillGenerator::psdReferencePoint(const TaggedPSDData& blocks) {
    return fillBlockReferencePoint(blocks);
}

// Dispatches on the descriptor's class; an unknown class throws before anything is changed. The
// bounds matter only to gradients.
void FillGenerator::readEffectDescriptor(const PSDDescriptor& descriptor, const PageContainerCodingContext* context,
                                         const cg::Rect& layerBounds) {
    if (descriptor.classID == Key::string("patternFill")) {
        setContentType(ContentType::pattern);
        readPatternDescriptor(descriptor, context);
    } else if (descriptor.classID == fillBlockCode("SoFi")) {
        setContentType(ContentType::color);
        setColor(qio::pixelFromPSDDescriptor<qic::PixelRGBA32>(*fillBlockRequiredDescriptor(descriptor, "Clr ")));
    } else if (descriptor.classID == fillBlockCode("GrFl")) {
        setContentType(ContentType::gradient);
        readGradientDescriptor(descriptor, context, layerBounds);
    } else {
        qio::throwPSDError(PSDErrorCode::readUnsupportedContentType);
    }
}

void FillGenerator::readGradientDescriptor(const PSDDescriptor& d, const PageContainerCodingContext* context,
                                           const cg::Rect& layerBounds) {
    qic::ColorGradient gradient = qio::colorGradientFromPSDDescriptor(*fillBlockRequiredDescriptor(d, "Grad"));
    // The interpolation is an item beside the stops, not inside them, so it is merged into the
    // gradient before that is assigned.
    qio::readGradientInterpolation(d, gradient);
    setGradient(gradient);
    // Without a type item the generator keeps the type it has.
    if (const auto* type = d.get<qio::PSDEnumerated>(fillBlockCode("Type"))) {
        // This type is matched by its string name, apart from the code table searched below, and
        // needs the context's permission; a null context refuses it.
        if (type->value == Key::string(std::string(kFillBlockShapeburst))) {
            if (!context || !context->allowDecodingShapedGradients) {
                fillBlockCorrupt();
            }
            setGradientType(qic::GradientType::shaped);
        } else {
            const auto* entry =
                std::find_if(kFillBlockGradientCodes.begin(), kFillBlockGradientCodes.end(),
                             [&](const FillBlockGradientCode& e) { return type->value == fillBlockCode(e.code); });
            if (entry == kFillBlockGradientCodes.end()) {
                qio::throwPSDError(PSDErrorCode::readUnsupportedContentType);
            }
            setGradientType(entry->type);
        }
    }
    // Reversal goes into the stops themselves, as the generator has no field for it.
    if (const bool* reversed = d.get<bool>(fillBlockCode("Rvrs")); reversed && *reversed) {
        gradient.reverse();
        setGradient(gradient);
    }
    // A missing flag turns dithering off, although a new generator starts with it on.
    const bool* dither = d.get<bool>(fillBlockCode("Dthr"));
    setDitheringGradient(dither && *dither);
    // Must precede the geometry: the frame is chosen from this reference, and the setter does not
    // convert points already stored.
    setPositionReference(alignment(d));
    const double s = fillUnitValue(d, fillBlockCode("Scl "), PSDUnitFloat::Unit::percent).value_or(100) / 100;
    const double a = -fillUnitValue(d, fillBlockCode("Angl"), PSDUnitFloat::Unit::angle).value_or(0);
    double h = 0;
    double v = 0;
    if (const auto* offset = d.get<std::shared_ptr<PSDDescriptor>>(fillBlockCode("Ofst")); offset && *offset) {
        const auto component = [&](std::string_view key) {
            // Looked up first because fillUnitValue returns nothing both for a missing component,
            // which means zero, and for one in the wrong unit, which is an error.
            if (!(*offset)->find(fillBlockCode(key))) {
                return 0.0;
            }
            const auto value = fillUnitValue(**offset, fillBlockCode(key), PSDUnitFloat::Unit::percent);
            if (!value) {
                fillBlockCorrupt();
            }
            return *value / 100;
        };
        h = component("Hrzn");
        v = component("Vrtc");
    }

    const auto page = context ? context->page : nullptr;
    // Required even over layer bounds, since the page also stands in when no reference rectangle
    // is set.
    if (!page) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    const bool overBounds =
        m_positionReference == PositionReference::layer && !layerBounds.isNull() && !layerBounds.isEmpty();
    const cg::Rect r = overBounds ? layerBounds : frame(m_positionReference, *page);
    const cg::Point c{r.midX(), r.midY()};
    const double theta = radians(a);
    // Undoes the writer's scale. On an absolute 200 × 100 page at the origin, angle 0, scale 50
    // percent and an edge distance of 100 give a length of 50: a linear gradient runs from (50,
    // 50) to (150, 50), another type from (100, 50). A horizontal offset of 25 percent then moves
    // both ends by 50.
    const double length = fillBlockEdgeDistance(r.size.width / 2, r.size.height / 2, theta) * s;
    const cg::Vector dv{std::cos(theta) * length, std::sin(theta) * length};
    const bool linear = m_gradientType == qic::GradientType::linear;
    const cg::Point start = linear ? cg::Point{c.x - dv.dx, c.y - dv.dy} : c;
    const cg::Point end{c.x + dv.dx, c.y + dv.dy};
    const cg::Vector shift{r.size.width * h, r.size.height * v};
    // Over the layer's bounds the points are the page's, kept as fractions of the reference.
    const cg::Rect reference = m_referenceRect && !m_referenceRect->isNull() ? *m_referenceRect : page->extent();
    // Page pixels become fractions of the reference: x 150 with an origin of 100 and a width of
    // 200 is stored as 0.25. A side of zero divides by 1, which keeps the result finite. Without
    // bounds the points are already in stored units.
    const auto stored = [&](cg::Point p) {
        const auto side = [](double length) { return length == 0 ? 1.0 : length; };
        return overBounds ? cg::Point{(p.x - reference.origin.x) / side(reference.size.width),
                                      (p.y - reference.origin.y) / side(reference.size.height)}
                          : p;
    };
    // Assigned in both cases, so that bounds from an earlier read do not outlive it.
    setPSDLayerBounds(overBounds ? std::optional<cg::Rect>(layerBounds) : std::nullopt);
    setGradientFromPoint(stored(start));
    // The shifted point is the one that stays. With no offset it equals the value just set, and
    // the setter does nothing.
    setGradientFromPoint(stored({start.x + shift.dx, start.y + shift.dy}));
    setGradientToPoint(stored(end));
    setGradientToPoint(stored({end.x + shift.dx, end.y + shift.dy}));
}

// The phase is added to the offset the generator already has, while scale and angle replace the
// old values; a missing item leaves its part of the transform as it was.
void FillGenerator::readPatternDescriptor(const PSDDescriptor& d, const PageContainerCodingContext* context) {
    setPattern(fillBlockPattern(d, context));
    setPositionReference(alignment(d));
    if (const auto* phase = d.get<std::shared_ptr<PSDDescriptor>>(Key::string("phase")); phase && *phase) {
        if ((*phase)->classID != fillBlockCode("Pnt ")) {
            fillBlockCorrupt();
        }
        const auto component = [&](std::string_view key) {
            const auto* value = (*phase)->find(fillBlockCode(key));
            if (!value) {
                return 0.0;
            }
            const auto* number = value->as<double>();
            if (!number) {
                fillBlockCorrupt();
            }
            return fillBlockWholePixels(*number);
        };
        const double x = component("Hrzn");
        const double y = component("Vrtc");
        addToPatternOffset(x, y);
    }
    if (const auto scale = fillUnitValue(d, fillBlockCode("Scl "), PSDUnitFloat::Unit::percent)) {
        PixelBufferTransformAffine t = m_patternTransform;
        // Goes through the setter and so through its clamp: 0.05 percent is a factor of 0.0005 and
        // ends as 0.001.
        t.setScale({*scale / 100, *scale / 100});
        setPatternTransform(t);
    }
    if (const auto angle = fillUnitValue(d, fillBlockCode("Angl"), PSDUnitFloat::Unit::angle)) {
        // Copied afresh from the field so that it includes the scale set just above.
        PixelBufferTransformAffine t = m_patternTransform;
        // Turns the file's clockwise angle round and rounds it to a tenth of a degree before
        // wrapping: 30.04 becomes −300.4, then −300, then −30.
        t.setRotationAngle(fillBlockWrappedDegrees(std::round(-10 * *angle) / 10));
        setPatternTransform(t);
    }
}

} // namespace qik
