// The layered file's fill blocks of a fill filter: "SoCo" (a colour), "GdFl" (a gradient laid
// out by angle, scale and offset within the page or the layer) and "PtFl" (a pattern by
// identifier, with its phase, scale and angle; the "fxrp" reference point shifts it further).
// A layer-aligned gradient is laid out across the layer's bounds when the reader gives them.
// Angles in the file run the other way round, hence the negations.
//
// Every value read is assigned through the setters, so a read on an attached filter is
// undoable like an edit; a read error keeps what was assigned before it. A gradient's
// placement waits in readPSDInfo until the filter has a page, the rectangle it refers to.
//
// The written scale is the one the reader reads back: |to − from| over 2L for a linear
// gradient (it runs from C − v to C + v), over L for the others (from C to C + v), L the
// distance from the page's centre to its edge along the angle.
#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/ColorDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/GradientDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"
#include "QuorvinImageKit/Coding/CodingContext.hpp"
#include "QuorvinImageKit/EffectFilters/FillFilter.hpp"
#include "QuorvinImageKit/Fills/FillBlocksPSD.hpp"

#include <cmath>
#include <numbers>

namespace qik {

namespace {

using qio::PSDDescriptor;
using qio::PSDErrorCode;
using qio::PSDUnitFloat;
using FillBlockKey = qio::PSDUnifiedStringValue;

std::optional<double> fillBlockUnitValue(const PSDDescriptor& d, std::string_view key, PSDUnitFloat::Unit unit) {
    const auto* value = d.get<PSDUnitFloat>(fillBlockCode(key));
    if (!value || value->unit != unit) {
        return std::nullopt;
    }
    // A placement that is no number has nowhere to put the fill.
    if (!std::isfinite(value->value)) {
        fillBlockCorrupt();
    }
    return value->value;
}

} // namespace

void FillFilter::readTaggedPSDData(const TaggedPSDBlocks& blocks, const PageContainerCodingContext* context) {
    readTaggedPSDData(blocks, context, cg::Rect::null());
}

void FillFilter::readTaggedPSDData(const TaggedPSDBlocks& blocks, const PageContainerCodingContext* context,
                                   const cg::Rect& layerBounds) {
    if (const auto it = blocks.find(qio::PSDFourCharCode(kFillBlockSolidColor)); it != blocks.end()) {
        setContentType(ContentType::color);
        const PSDDescriptor d = fillBlockDescriptor(it->second);
        setColor(qio::pixelFromPSDDescriptor<qic::PixelRGBA32>(*fillBlockRequiredDescriptor(d, "Clr ")));
        return;
    }
    if (const auto it = blocks.find(qio::PSDFourCharCode(kFillBlockGradient)); it != blocks.end()) {
        setContentType(ContentType::gradient);
        const PSDDescriptor d = fillBlockDescriptor(it->second);
        qic::ColorGradient gradient = qio::colorGradientFromPSDDescriptor(*fillBlockRequiredDescriptor(d, "Grad"));
        setGradient(gradient);
        if (const bool* reversed = d.get<bool>(fillBlockCode("Rvrs")); reversed && *reversed) {
            gradient.reverse();
            setGradient(gradient);
        }
        const bool* dither = d.get<bool>(fillBlockCode("Dthr"));
        setGradientDither(dither && *dither);
        if (const auto* type = d.get<qio::PSDEnumerated>(fillBlockCode("Type"))) {
            const auto* entry = std::ranges::find_if(kFillBlockGradientCodes, [&](const FillBlockGradientCode& e) {
                return type->value == fillBlockCode(e.code);
            });
            // The shaped gradient's text value included: only strokes hold shaped gradients.
            if (entry == kFillBlockGradientCodes.end()) {
                qio::throwPSDError(PSDErrorCode::readUnsupportedContentType);
            }
            setGradientType(entry->type);
        }
        ReadPSDInfo info;
        const bool* align = d.get<bool>(fillBlockCode("Algn"));
        info.reference = !align || *align ? ReadPSDInfo::Reference::layer : ReadPSDInfo::Reference::page;
        if (const auto* offset = d.get<std::shared_ptr<PSDDescriptor>>(fillBlockCode("Ofst")); offset && *offset) {
            const auto component = [&](std::string_view key) {
                const auto* value = (*offset)->get<PSDUnitFloat>(fillBlockCode(key));
                if (!value) {
                    return 0.0;
                }
                if (value->unit != PSDUnitFloat::Unit::percent || !std::isfinite(value->value)) {
                    fillBlockCorrupt();
                }
                return value->value / 100;
            };
            info.offset = {component("Hrzn"), component("Vrtc")};
        }
        info.scale = fillBlockUnitValue(d, "Scl ", PSDUnitFloat::Unit::percent).value_or(100) / 100;
        info.angle = -fillBlockUnitValue(d, "Angl", PSDUnitFloat::Unit::angle).value_or(0);
        info.layerBounds = layerBounds;
        m_readPSDInfo = info;
        // Placed now where the page is known, so that no render has to change the points.
        applyReadPSDInfo();
        return;
    }
    if (const auto it = blocks.find(qio::PSDFourCharCode(kFillBlockPattern)); it != blocks.end()) {
        setContentType(ContentType::pattern);
        const PSDDescriptor d = fillBlockDescriptor(it->second);
        setPattern(fillBlockPattern(d, context));
        const auto shiftOrigin = [this](double dx, double dy) {
            PixelBufferTransformAffine t = patternTransform();
            t.setOffset({t.offset().dx + dx, t.offset().dy + dy});
            setPatternTransform(t);
        };
        if (const auto* phase = d.get<std::shared_ptr<PSDDescriptor>>(FillBlockKey::string("phase")); phase && *phase) {
            const auto component = [&](std::string_view key) {
                const auto* value = (*phase)->get<double>(fillBlockCode(key));
                return value ? fillBlockWholePixels(*value) : 0.0;
            };
            const double x = component("Hrzn");
            const double y = component("Vrtc");
            shiftOrigin(x, y);
        }
        if (const auto scale = fillBlockUnitValue(d, "Scl ", PSDUnitFloat::Unit::percent)) {
            PixelBufferTransformAffine t = patternTransform();
            t.setScale({*scale / 100, *scale / 100});
            setPatternTransform(t);
        }
        if (const auto angle = fillBlockUnitValue(d, "Angl", PSDUnitFloat::Unit::angle)) {
            // Tenths of a degree, halves away from zero.
            PixelBufferTransformAffine t = patternTransform();
            t.setRotationAngle(fillBlockWrappedDegrees(std::round(-10 * *angle) / 10));
            setPatternTransform(t);
        }
        if (const auto point = fillBlockReferencePoint(blocks)) {
            shiftOrigin(point->dx, point->dy);
        }
    }
}

void FillFilter::applyReadPSDInfo() {
    const auto page = this->page();
    if (!m_readPSDInfo || !page) {
        return;
    }
    const ReadPSDInfo info = *std::exchange(m_readPSDInfo, std::nullopt);
    // A layer-aligned gradient spans what the layer covers; one without such a rectangle (or
    // aligned to the page) spans the page.
    const cg::Rect& bounds = info.layerBounds;
    const bool overLayer = info.reference == ReadPSDInfo::Reference::layer && !bounds.isEmpty() &&
                           !bounds.isInfinite() && std::isfinite(bounds.size.width) &&
                           std::isfinite(bounds.size.height);
    const cg::Rect r = overLayer ? bounds : page->extent();
    const cg::Point c{r.midX(), r.midY()};
    const double theta = info.angle * std::numbers::pi / 180;
    const double length = fillBlockEdgeDistance(r.size.width / 2, r.size.height / 2, theta);
    const cg::Vector v{std::cos(theta) * info.scale * length, std::sin(theta) * info.scale * length};
    const cg::Point start = m_gradientType == qic::GradientType::linear ? cg::Point{c.x - v.dx, c.y - v.dy} : c;
    const cg::Vector shift{info.offset.dx * r.size.width, info.offset.dy * r.size.height};
    setGradientFromPoint(start);
    setGradientFromPoint({start.x + shift.dx, start.y + shift.dy});
    setGradientToPoint({c.x + v.dx, c.y + v.dy});
    setGradientToPoint({c.x + v.dx + shift.dx, c.y + v.dy + shift.dy});
}

TaggedPSDBlocks FillFilter::taggedPSDData() const {
    PSDDescriptor d(fillBlockCode("null"));
    std::string_view key;
    switch (m_contentType) {
    case ContentType::color:
        key = kFillBlockSolidColor;
        d.set(fillBlockCode("Clr "), qio::psdDescriptor(m_color));
        break;
    case ContentType::pattern: {
        key = kFillBlockPattern;
        if (!m_pattern) {
            throw fnd::CocoaError(fnd::CocoaError::Code::fileWriteUnknown, "A pattern fill without a pattern.");
        }
        d.set(fillBlockCode("Ptrn"), fillBlockPatternRecord(*m_pattern));
        auto phase = std::make_shared<PSDDescriptor>(fillBlockCode("Pnt "));
        phase->set(fillBlockCode("Hrzn"), m_patternTransform.offset().dx);
        phase->set(fillBlockCode("Vrtc"), m_patternTransform.offset().dy);
        d.set(FillBlockKey::string("phase"), phase);
        d.set(fillBlockCode("Scl "), PSDUnitFloat{PSDUnitFloat::Unit::percent, m_patternTransform.scale().width * 100});
        d.set(fillBlockCode("Angl"), PSDUnitFloat{PSDUnitFloat::Unit::angle, -m_patternTransform.rotationAngle()});
        break;
    }
    case ContentType::gradient: {
        key = kFillBlockGradient;
        const auto page = this->page();
        if (!page) {
            throw fnd::CocoaError(fnd::CocoaError::Code::fileWriteUnknown,
                                  "A gradient fill cannot be written without its page.");
        }
        const double w = static_cast<double>(page->size().width);
        const double h = static_cast<double>(page->size().height);
        d.set(fillBlockCode("Grad"), qio::psdDescriptor(m_gradient));
        fillBlockSetGradientType(d, m_gradientType);
        d.set(fillBlockCode("Dthr"), m_gradientDither);
        d.set(fillBlockCode("Algn"), false);
        const double dx = m_gradientToPoint.x - m_gradientFromPoint.x;
        const double dy = m_gradientToPoint.y - m_gradientFromPoint.y;
        const double angle = std::atan2(dy, dx);
        const double length = fillBlockEdgeDistance(w / 2, h / 2, angle);
        const bool linear = m_gradientType == qic::GradientType::linear;
        const double reach = length == 0 ? 0 : std::hypot(dx, dy) / (linear ? 2 * length : length);
        d.set(fillBlockCode("Scl "), PSDUnitFloat{PSDUnitFloat::Unit::percent, 100 * reach});
        d.set(fillBlockCode("Angl"),
              PSDUnitFloat{PSDUnitFloat::Unit::angle, fillBlockWrappedDegrees(angle * 180 / -std::numbers::pi)});
        const cg::Point centre = linear ? cg::Point{(m_gradientFromPoint.x + m_gradientToPoint.x) / 2,
                                                    (m_gradientFromPoint.y + m_gradientToPoint.y) / 2}
                                        : m_gradientFromPoint;
        auto offset = std::make_shared<PSDDescriptor>(fillBlockCode("Pnt "));
        offset->set(fillBlockCode("Hrzn"),
                    PSDUnitFloat{PSDUnitFloat::Unit::percent, w == 0 ? 0 : 100 * (centre.x - w / 2) / w});
        offset->set(fillBlockCode("Vrtc"),
                    PSDUnitFloat{PSDUnitFloat::Unit::percent, h == 0 ? 0 : 100 * (centre.y - h / 2) / h});
        d.set(fillBlockCode("Ofst"), offset);
        break;
    }
    }
    TaggedPSDBlocks blocks;
    blocks.emplace(qio::PSDFourCharCode(key), d.data());
    return blocks;
}

} // namespace qik
