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
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/ColorDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/GradientDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinToolKit/Text/StringHelpers.hpp"

#include <array>
#include <cmath>
#include <numbers>

namespace qik {

namespace {

using qio::PSDDescriptor;
using qio::PSDErrorCode;
using qio::PSDUnitFloat;
using Key = qio::PSDUnifiedStringValue;

Key fillCode(std::string_view text) { return Key::fourCharCode(text); }

constexpr std::string_view kSolidColor = "SoCo";
constexpr std::string_view kGradientFill = "GdFl";
constexpr std::string_view kPatternFill = "PtFl";
constexpr std::string_view kReferencePoint = "fxrp";

struct GradientTypeCode {
    qic::GradientType type;
    std::string_view code;
};
constexpr std::array<GradientTypeCode, 5> kGradientTypeCodes{{{qic::GradientType::linear, "Lnr "},
                                                              {qic::GradientType::radial, "Rdl "},
                                                              {qic::GradientType::angle, "Angl"},
                                                              {qic::GradientType::reflected, "Rflc"},
                                                              {qic::GradientType::diamond, "Dmnd"}}};
constexpr std::string_view kShapeburst = "shapeburst";

[[noreturn]] void fillCorrupt() { qio::throwPSDError(PSDErrorCode::readCorruptFile); }

// Positions and scales must be drawable and fit whole-pixel arithmetic.
double checkedValue(double value) {
    constexpr double limit = 9223372036854775807.0;
    if (!std::isfinite(value) || std::fabs(value) >= limit) {
        fillCorrupt();
    }
    return value;
}

std::optional<double> fillUnitValue(const PSDDescriptor& d, const Key& key, PSDUnitFloat::Unit unit) {
    const auto* value = d.get<PSDUnitFloat>(key);
    if (!value || value->unit != unit) {
        return std::nullopt;
    }
    return checkedValue(value->value);
}

std::shared_ptr<PSDDescriptor> requiredDescriptor(const PSDDescriptor& d, std::string_view key) {
    const auto* value = d.get<std::shared_ptr<PSDDescriptor>>(fillCode(key));
    if (!value || !*value) {
        fillCorrupt();
    }
    return *value;
}

FillGenerator::PositionReference alignment(const PSDDescriptor& d) {
    const bool* align = d.get<bool>(fillCode("Algn"));
    return !align || *align ? FillGenerator::PositionReference::layer : FillGenerator::PositionReference::absolute;
}

// Into −180 < angle ≤ 180.
double halfTurnRange(double degrees) {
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

// Distance from the centre of a frame of these half sides to its edge along the direction θ.
double edgeDistance(cg::Point centre, double theta) {
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const double alongX = c == 0 ? INFINITY : std::fabs(centre.x / c);
    const double alongY = s == 0 ? INFINITY : std::fabs(centre.y / s);
    return std::min(alongX, alongY);
}

cg::Rect frame(FillGenerator::PositionReference reference, const CanvasPage& page) {
    return reference == FillGenerator::PositionReference::absolute ? page.extent() : cg::Rect{0, 0, 1, 1};
}

// Truncated toward zero to whole pixels.
double wholePixels(double value) { return std::trunc(checkedValue(value)); }

} // namespace

TaggedPSDData FillGenerator::taggedPSDData() const {
    PSDDescriptor descriptor;
    psdDescriptor(descriptor);
    const std::string_view key = m_contentType == ContentType::color     ? kSolidColor
                                 : m_contentType == ContentType::pattern ? kPatternFill
                                                                         : kGradientFill;
    TaggedPSDData blocks;
    blocks.emplace(qio::PSDFourCharCode(key), descriptor.data());
    return blocks;
}

void FillGenerator::psdDescriptor(PSDDescriptor& target, const cg::Rect& layerBounds) const {
    switch (m_contentType) {
    case ContentType::color:
        target.set(fillCode("Clr "), qio::psdDescriptor(m_color));
        break;
    case ContentType::pattern: {
        auto pattern = std::make_shared<PSDDescriptor>(fillCode("Ptrn"));
        pattern->set(fillCode("Nm  "), m_pattern->localizedName());
        pattern->set(fillCode("Idnt"), m_pattern->identifier());
        target.set(fillCode("Ptrn"), pattern);
        // Without it a reader takes the fill as aligned with the layer and shifts it.
        target.set(fillCode("Algn"), m_positionReference == PositionReference::layer);
        // The file measures the phase from the document's origin, also for a pattern aligned
        // with its layer (the import reads it so).
        const cg::Point origin = patternOrigin();
        auto phase = std::make_shared<PSDDescriptor>(fillCode("Pnt "));
        phase->set(fillCode("Hrzn"), origin.x);
        phase->set(fillCode("Vrtc"), origin.y);
        target.set(Key::string("phase"), phase);
        target.set(fillCode("Scl "), PSDUnitFloat{PSDUnitFloat::Unit::percent, m_patternTransform.scale().width * 100});
        target.set(fillCode("Angl"),
                   PSDUnitFloat{PSDUnitFloat::Unit::angle, halfTurnRange(-m_patternTransform.rotationAngle())});
        break;
    }
    case ContentType::gradient: {
        const auto page = m_page.lock();
        if (!page) {
            throw fnd::CocoaError(fnd::CocoaError::Code::fileWriteUnknown,
                                  "A gradient fill cannot be written without its page.");
        }
        target.set(fillCode("Grad"), qio::psdDescriptor(m_gradient));
        qio::setGradientInterpolation(target, m_gradient);
        if (m_gradientType == qic::GradientType::shaped) {
            target.set(fillCode("Type"), qio::PSDEnumerated{fillCode("GrdT"), Key::string(std::string(kShapeburst))});
        } else {
            for (const auto& entry : kGradientTypeCodes) {
                if (entry.type == m_gradientType) {
                    target.set(fillCode("Type"), qio::PSDEnumerated{fillCode("GrdT"), fillCode(entry.code)});
                }
            }
        }
        target.set(fillCode("Dthr"), m_isDitheringGradient);
        target.set(fillCode("Algn"), m_positionReference == PositionReference::layer);
        // Over a layer's bounds the gradient is written from its page points.
        const bool overBounds =
            m_positionReference == PositionReference::layer && !layerBounds.isNull() && !layerBounds.isEmpty();
        const cg::Rect r = overBounds ? layerBounds : frame(m_positionReference, *page);
        const cg::Point from = overBounds ? absoluteGradientFromPoint() : m_gradientFromPoint;
        const cg::Point to = overBounds ? absoluteGradientToPoint() : m_gradientToPoint;
        const cg::Point c{r.midX(), r.midY()};
        const double dx = to.x - from.x;
        const double dy = to.y - from.y;
        const double a = std::atan2(dy, dx) * 180 / std::numbers::pi;
        const double length = edgeDistance({r.size.width / 2, r.size.height / 2}, radians(a));
        const bool linear = m_gradientType == qic::GradientType::linear;
        const double scale = std::hypot(dx, dy) / (linear ? 2 * length : length) * 100;
        const cg::Point o = linear ? cg::Point{(from.x + to.x) / 2, (from.y + to.y) / 2} : from;
        target.set(fillCode("Angl"), PSDUnitFloat{PSDUnitFloat::Unit::angle, halfTurnRange(-a)});
        target.set(fillCode("Scl "), PSDUnitFloat{PSDUnitFloat::Unit::percent, scale});
        auto offset = std::make_shared<PSDDescriptor>(fillCode("Pnt "));
        offset->set(fillCode("Hrzn"), PSDUnitFloat{PSDUnitFloat::Unit::percent, (o.x - c.x) / r.size.width * 100});
        offset->set(fillCode("Vrtc"), PSDUnitFloat{PSDUnitFloat::Unit::percent, (o.y - c.y) / r.size.height * 100});
        target.set(fillCode("Ofst"), offset);
        break;
    }
    }
}

void FillGenerator::readTaggedPSDData(const TaggedPSDData& blocks, const PageContainerCodingContext* context) {
    const auto parse = [](const std::vector<std::uint8_t>& bytes) {
        PSDDescriptor descriptor;
        qio::PSDScanner scanner(bytes);
        descriptor.read(scanner, false);
        return descriptor;
    };
    if (const auto it = blocks.find(qio::PSDFourCharCode(kSolidColor)); it != blocks.end()) {
        setContentType(ContentType::color);
        const PSDDescriptor d = parse(it->second);
        setColor(qio::pixelFromPSDDescriptor<qic::PixelRGBA32>(*requiredDescriptor(d, "Clr ")));
    } else if (const auto it = blocks.find(qio::PSDFourCharCode(kGradientFill)); it != blocks.end()) {
        setContentType(ContentType::gradient);
        readGradientDescriptor(parse(it->second), context);
    } else if (const auto it = blocks.find(qio::PSDFourCharCode(kPatternFill)); it != blocks.end()) {
        setContentType(ContentType::pattern);
        readPatternDescriptor(parse(it->second), context);
        if (const auto point = psdReferencePoint(blocks)) {
            addToPatternOffset(point->dx, point->dy);
        }
    }
}

std::optional<cg::Vector> FillGenerator::psdReferencePoint(const TaggedPSDData& blocks) {
    const auto point = blocks.find(qio::PSDFourCharCode(kReferencePoint));
    if (point == blocks.end()) {
        return std::nullopt;
    }
    qio::PSDScanner scanner(point->second);
    const double x = scanner.scanFloat64();
    const double y = scanner.scanFloat64();
    return cg::Vector{wholePixels(x), wholePixels(y)};
}

void FillGenerator::readEffectDescriptor(const PSDDescriptor& descriptor, const PageContainerCodingContext* context,
                                         const cg::Rect& layerBounds) {
    if (descriptor.classID == Key::string("patternFill")) {
        setContentType(ContentType::pattern);
        readPatternDescriptor(descriptor, context);
    } else if (descriptor.classID == fillCode("SoFi")) {
        setContentType(ContentType::color);
        setColor(qio::pixelFromPSDDescriptor<qic::PixelRGBA32>(*requiredDescriptor(descriptor, "Clr ")));
    } else if (descriptor.classID == fillCode("GrFl")) {
        setContentType(ContentType::gradient);
        readGradientDescriptor(descriptor, context, layerBounds);
    } else {
        qio::throwPSDError(PSDErrorCode::readUnsupportedContentType);
    }
}

void FillGenerator::readGradientDescriptor(const PSDDescriptor& d, const PageContainerCodingContext* context,
                                           const cg::Rect& layerBounds) {
    qic::ColorGradient gradient = qio::colorGradientFromPSDDescriptor(*requiredDescriptor(d, "Grad"));
    qio::readGradientInterpolation(d, gradient);
    setGradient(gradient);
    if (const auto* type = d.get<qio::PSDEnumerated>(fillCode("Type"))) {
        if (type->value == Key::string(std::string(kShapeburst))) {
            if (!context || !context->allowDecodingShapedGradients) {
                fillCorrupt();
            }
            setGradientType(qic::GradientType::shaped);
        } else {
            const auto* entry =
                std::find_if(kGradientTypeCodes.begin(), kGradientTypeCodes.end(),
                             [&](const GradientTypeCode& e) { return type->value == fillCode(e.code); });
            if (entry == kGradientTypeCodes.end()) {
                qio::throwPSDError(PSDErrorCode::readUnsupportedContentType);
            }
            setGradientType(entry->type);
        }
    }
    if (const bool* reversed = d.get<bool>(fillCode("Rvrs")); reversed && *reversed) {
        gradient.reverse();
        setGradient(gradient);
    }
    const bool* dither = d.get<bool>(fillCode("Dthr"));
    setDitheringGradient(dither && *dither);
    setPositionReference(alignment(d));
    const double s = fillUnitValue(d, fillCode("Scl "), PSDUnitFloat::Unit::percent).value_or(100) / 100;
    const double a = -fillUnitValue(d, fillCode("Angl"), PSDUnitFloat::Unit::angle).value_or(0);
    double h = 0;
    double v = 0;
    if (const auto* offset = d.get<std::shared_ptr<PSDDescriptor>>(fillCode("Ofst")); offset && *offset) {
        const auto component = [&](std::string_view key) {
            if (!(*offset)->find(fillCode(key))) {
                return 0.0;
            }
            const auto value = fillUnitValue(**offset, fillCode(key), PSDUnitFloat::Unit::percent);
            if (!value) {
                fillCorrupt();
            }
            return *value / 100;
        };
        h = component("Hrzn");
        v = component("Vrtc");
    }

    const auto page = context ? context->page : nullptr;
    if (!page) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    const bool overBounds =
        m_positionReference == PositionReference::layer && !layerBounds.isNull() && !layerBounds.isEmpty();
    const cg::Rect r = overBounds ? layerBounds : frame(m_positionReference, *page);
    const cg::Point c{r.midX(), r.midY()};
    const double theta = radians(a);
    const double length = edgeDistance({r.size.width / 2, r.size.height / 2}, theta) * s;
    const cg::Vector dv{std::cos(theta) * length, std::sin(theta) * length};
    const bool linear = m_gradientType == qic::GradientType::linear;
    const cg::Point start = linear ? cg::Point{c.x - dv.dx, c.y - dv.dy} : c;
    const cg::Point end{c.x + dv.dx, c.y + dv.dy};
    const cg::Vector shift{r.size.width * h, r.size.height * v};
    // Over the layer's bounds the points are the page's, kept as fractions of the reference.
    const cg::Rect reference = m_referenceRect && !m_referenceRect->isNull() ? *m_referenceRect : page->extent();
    const auto stored = [&](cg::Point p) {
        const auto side = [](double length) { return length == 0 ? 1.0 : length; };
        return overBounds ? cg::Point{(p.x - reference.origin.x) / side(reference.size.width),
                                      (p.y - reference.origin.y) / side(reference.size.height)}
                          : p;
    };
    setPSDLayerBounds(overBounds ? std::optional<cg::Rect>(layerBounds) : std::nullopt);
    setGradientFromPoint(stored(start));
    setGradientFromPoint(stored({start.x + shift.dx, start.y + shift.dy}));
    setGradientToPoint(stored(end));
    setGradientToPoint(stored({end.x + shift.dx, end.y + shift.dy}));
}

void FillGenerator::readPatternDescriptor(const PSDDescriptor& d, const PageContainerCodingContext* context) {
    const auto pattern = requiredDescriptor(d, "Ptrn");
    const auto* name = pattern->get<std::string>(fillCode("Nm  "));
    const auto* identifier = pattern->get<std::string>(fillCode("Idnt"));
    if (!name || !identifier) {
        fillCorrupt();
    }
    const std::string id = qtk::removingTerminatingZero(*identifier);
    const auto it = context ? context->patterns.find(id) : PatternTable::const_iterator{};
    if (!context || it == context->patterns.end()) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile,
                              "The pattern \"" + id + "\" is missing from the document.");
    }
    setPattern(it->second);
    setPositionReference(alignment(d));
    if (const auto* phase = d.get<std::shared_ptr<PSDDescriptor>>(Key::string("phase")); phase && *phase) {
        if ((*phase)->classID != fillCode("Pnt ")) {
            fillCorrupt();
        }
        const auto component = [&](std::string_view key) {
            const auto* value = (*phase)->find(fillCode(key));
            if (!value) {
                return 0.0;
            }
            const auto* number = value->as<double>();
            if (!number) {
                fillCorrupt();
            }
            return wholePixels(*number);
        };
        const double x = component("Hrzn");
        const double y = component("Vrtc");
        addToPatternOffset(x, y);
    }
    if (const auto scale = fillUnitValue(d, fillCode("Scl "), PSDUnitFloat::Unit::percent)) {
        PixelBufferTransformAffine t = m_patternTransform;
        t.setScale({*scale / 100, *scale / 100});
        setPatternTransform(t);
    }
    if (const auto angle = fillUnitValue(d, fillCode("Angl"), PSDUnitFloat::Unit::angle)) {
        double rotation = std::fmod(std::round(-10 * *angle) / 10, 360.0);
        if (rotation < 0) {
            rotation += 360;
        }
        PixelBufferTransformAffine t = m_patternTransform;
        t.setRotationAngle(rotation);
        setPatternTransform(t);
    }
}

} // namespace qik
