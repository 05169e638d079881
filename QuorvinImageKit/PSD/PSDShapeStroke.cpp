#include "QuorvinImageKit/PSD/PSDShapeStroke.hpp"

#include "Platform/cg/BitmapContext.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/ColorDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"
#include "QuorvinImageKit/PSD/PSDVectorMaskRaster.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

namespace qik {

namespace {

using StrokeKey = qio::PSDUnifiedStringValue;

StrokeKey strokeKey(const char* text) { return StrokeKey::string(text); }

// An enumerated item's value text, or empty.
std::string strokeEnumerated(const qio::PSDDescriptor& descriptor, const char* key) {
    const auto* value = descriptor.get<qio::PSDEnumerated>(strokeKey(key));
    return value ? value->value.text() : std::string();
}

// A number given as a plain double or a unit float.
std::optional<double> strokeNumber(const qio::PSDDescriptor& descriptor, const char* key) {
    if (const auto* plain = descriptor.get<double>(strokeKey(key))) {
        return *plain;
    }
    if (const auto* unit = descriptor.get<qio::PSDUnitFloat>(strokeKey(key))) {
        return unit->value;
    }
    return std::nullopt;
}

cg::Path strokedShapePath(const qio::PSDVectorMask& mask, const qic::IntegralSize& size) {
    return psdVectorMaskPath(mask, static_cast<double>(size.width), static_cast<double>(size.height));
}

} // namespace

std::optional<PSDShapeStroke> readPSDShapeStroke(std::span<const std::uint8_t> block) {
    qio::PSDDescriptor descriptor;
    try {
        qio::PSDScanner scanner(block);
        descriptor.read(scanner, false);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto* enabled = descriptor.get<bool>(strokeKey("strokeEnabled"));
    if (!enabled || !*enabled) {
        return std::nullopt;
    }
    PSDShapeStroke stroke;
    if (const auto* fill = descriptor.get<bool>(strokeKey("fillEnabled"))) {
        stroke.fillEnabled = *fill;
    }
    // The paint: a solid colour only.
    const auto* content = descriptor.get<std::shared_ptr<qio::PSDDescriptor>>(strokeKey("strokeStyleContent"));
    if (!content || !*content) {
        return std::nullopt;
    }
    const auto* color = (*content)->get<std::shared_ptr<qio::PSDDescriptor>>(StrokeKey::fourCharCode("Clr "));
    if (!color || !*color) {
        return std::nullopt;
    }
    try {
        const qio::PSDColorLevels levels = qio::colorLevelsFromPSDDescriptor(**color);
        stroke.color = {std::clamp(levels.red, 0.0f, 1.0f), std::clamp(levels.green, 0.0f, 1.0f),
                        std::clamp(levels.blue, 0.0f, 1.0f)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The width in pixels; a width in points is scaled by the stroke's resolution.
    if (const auto* width = descriptor.get<qio::PSDUnitFloat>(strokeKey("strokeStyleLineWidth"))) {
        stroke.width = width->value;
    } else if (const auto plain = strokeNumber(descriptor, "strokeStyleLineWidth")) {
        const double resolution = strokeNumber(descriptor, "strokeStyleResolution").value_or(72);
        stroke.width = *plain * (resolution > 0 ? resolution / 72 : 1);
    }
    if (!std::isfinite(stroke.width) || stroke.width <= 0) {
        return std::nullopt;
    }
    stroke.opacity = std::clamp(strokeNumber(descriptor, "strokeStyleOpacity").value_or(100) / 100, 0.0, 1.0);
    const std::string alignment = strokeEnumerated(descriptor, "strokeStyleLineAlignment");
    stroke.alignment = alignment == "strokeStyleAlignInside"    ? PSDShapeStroke::Alignment::inside
                       : alignment == "strokeStyleAlignOutside" ? PSDShapeStroke::Alignment::outside
                                                                : PSDShapeStroke::Alignment::center;
    const std::string cap = strokeEnumerated(descriptor, "strokeStyleLineCapType");
    stroke.cap = cap == "strokeStyleRoundCap"    ? cg::LineCap::round
                 : cap == "strokeStyleSquareCap" ? cg::LineCap::square
                                                 : cg::LineCap::butt;
    const std::string join = strokeEnumerated(descriptor, "strokeStyleLineJoinType");
    stroke.join = join == "strokeStyleRoundJoin"   ? cg::LineJoin::round
                  : join == "strokeStyleBevelJoin" ? cg::LineJoin::bevel
                                                   : cg::LineJoin::miter;
    if (const auto limit = strokeNumber(descriptor, "strokeStyleMiterLimit");
        limit && std::isfinite(*limit) && *limit > 0) {
        stroke.miterLimit = *limit;
    }
    if (const auto* dashes = descriptor.get<qio::PSDDescriptorList>(strokeKey("strokeStyleLineDashSet"))) {
        for (const auto& item : *dashes) {
            const double* plain = item.as<double>();
            const auto* unit = item.as<qio::PSDUnitFloat>();
            const double length = plain ? *plain : (unit ? unit->value : -1);
            if (!std::isfinite(length) || length < 0) {
                stroke.dashes.clear();
                break;
            }
            stroke.dashes.push_back(length);
        }
    }
    if (const auto offset = strokeNumber(descriptor, "strokeStyleLineDashOffset"); offset && std::isfinite(*offset)) {
        stroke.dashOffset = *offset;
    }
    return stroke;
}

cg::Rect psdShapeStrokeReach(const qio::PSDVectorMask& mask, const PSDShapeStroke& stroke,
                             const qic::IntegralSize& documentSize) {
    const cg::Path path = strokedShapePath(mask, documentSize);
    if (path.isEmpty()) {
        return cg::Rect::null();
    }
    // An inside or outside stroke is drawn as the centred band of twice the width.
    const double lineWidth = stroke.alignment != PSDShapeStroke::Alignment::center ? 2 * stroke.width : stroke.width;
    return path.pathBoundingBox().insetBy(-lineWidth - 2, -lineWidth - 2);
}

std::vector<float> psdShapeStrokeCoverage(const qio::PSDVectorMask& mask, const PSDShapeStroke& stroke,
                                          const qic::IntegralSize& documentSize, const qic::IntegralRect& rect) {
    std::vector<float> band(static_cast<std::size_t>(std::max<std::int64_t>(0, rect.width() * rect.height())), 0.0f);
    const cg::Path path = strokedShapePath(mask, documentSize);
    if (band.empty() || path.isEmpty()) {
        return band;
    }
    // An inside or outside stroke is the centred band of twice the width, cut by the shape.
    const bool halved = stroke.alignment != PSDShapeStroke::Alignment::center;
    const double lineWidth = halved ? 2 * stroke.width : stroke.width;
    // Only the pixels the band can reach are drawn.
    const cg::Rect reach = path.pathBoundingBox().insetBy(-lineWidth - 2, -lineWidth - 2);
    const auto x0 =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(reach.minX())), rect.minX(), rect.maxX());
    const auto y0 =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(reach.minY())), rect.minY(), rect.maxY());
    const auto x1 =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(reach.maxX())), rect.minX(), rect.maxX());
    const auto y1 =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(reach.maxY())), rect.minY(), rect.maxY());
    if (x1 <= x0 || y1 <= y0) {
        return band;
    }
    const auto w = static_cast<std::size_t>(x1 - x0), h = static_cast<std::size_t>(y1 - y0);
    std::vector<float> pixels(w * h, 0.0f);
    auto context = cg::BitmapContext::make(std::as_writable_bytes(std::span(pixels)), w, h, 32, w * sizeof(float),
                                           cg::ColorSpace::deviceGray(), 0x2100);
    if (!context) {
        return band;
    }
    // Document pixels, y down, onto the context's y-up space with its top row first.
    context->concatenate({1, 0, 0, -1, -static_cast<double>(x0), static_cast<double>(y1)});
    context->setStrokeColor(cg::Color::gray(cg::ColorSpace::deviceGray(), 1));
    context->setLineWidth(lineWidth);
    context->setLineCap(stroke.cap);
    context->setLineJoin(stroke.join);
    context->setMiterLimit(stroke.miterLimit);
    if (!stroke.dashes.empty()) {
        std::vector<double> lengths;
        for (const double d : stroke.dashes) {
            lengths.push_back(d * stroke.width);
        }
        context->setLineDash(stroke.dashOffset * stroke.width, lengths);
    }
    context->stroke(path);
    const auto stride = static_cast<std::size_t>(rect.width());
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y0 - rect.minY()) + y) * stride +
                                   static_cast<std::size_t>(x0 - rect.minX()) + x;
            band[at] = std::clamp(pixels[y * w + x], 0.0f, 1.0f);
        }
    }
    return band;
}

} // namespace qik
