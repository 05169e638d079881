// The layered file's form of layer effects: the "lmfx" block of a layer record and the
// descriptor of every effect kind in it.
//
// Readers check each value they take: out of range is readCorruptFile, beyond what the
// model can hold readUnsupportedContentType, and a value of another kind or unit than the
// key's is passed over. Values are stored without the change protocol, except the radius,
// the light angle and the global-light switch, which go through their setters (a read
// effect has no page, so nothing is registered for undo). Numbers that are not finite are
// refused as corrupt: nothing downstream can draw them.
//
// Angles in the file run the other way and from another zero: a file angle a and ours
// relate by a = 90 − angle; files receive them in (−180, 180].
#include "QuorvinImageKit/Effects/LayerEffects.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/Log.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/BlendModeDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/ColorDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/GradientDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace qik {

namespace {

using qio::PSDDescriptor;
using qio::PSDEnumerated;
using qio::PSDErrorCode;
using qio::PSDUnitFloat;
using Key = qio::PSDUnifiedStringValue;
using DescriptorPointer = std::shared_ptr<PSDDescriptor>;

Key code(std::string_view text) { return Key::fourCharCode(text); }
Key layerText(std::string_view value) { return Key::string(std::string(value)); }

[[noreturn]] void layerCorrupt() { qio::throwPSDError(PSDErrorCode::readCorruptFile); }
[[noreturn]] void unsupported() { qio::throwPSDError(PSDErrorCode::readUnsupportedContentType); }

// The value of a unit float under the key when it has the unit; nothing for another kind
// or unit.
std::optional<double> unitValue(const PSDDescriptor& d, const Key& key, PSDUnitFloat::Unit unit) {
    const auto* value = d.get<PSDUnitFloat>(key);
    if (!value || value->unit != unit) {
        return std::nullopt;
    }
    if (!std::isfinite(value->value)) {
        layerCorrupt();
    }
    return value->value;
}

std::optional<double> pixels(const PSDDescriptor& d, std::string_view key) {
    return unitValue(d, code(key), PSDUnitFloat::Unit::pixels);
}
std::optional<double> layerPercent(const PSDDescriptor& d, std::string_view key) {
    return unitValue(d, code(key), PSDUnitFloat::Unit::percent);
}
std::optional<double> layerDegrees(const PSDDescriptor& d, std::string_view key) {
    return unitValue(d, code(key), PSDUnitFloat::Unit::angle);
}

// A percentage within 0 … 100 as a fraction.
std::optional<double> layerFraction(const PSDDescriptor& d, std::string_view key) {
    const auto value = layerPercent(d, key);
    if (value && (*value < 0 || *value > 100)) {
        layerCorrupt();
    }
    return value ? std::optional<double>(*value / 100) : std::nullopt;
}

// A size in pixels: below 0 corrupt, beyond 250 more than the model holds.
std::optional<double> effectSize(const PSDDescriptor& d, std::string_view key) {
    const auto value = pixels(d, key);
    if (value && *value < 0) {
        layerCorrupt();
    }
    if (value && *value > LayerEffect::maximumRadius) {
        unsupported();
    }
    return value;
}

const DescriptorPointer* object(const PSDDescriptor& d, const Key& key) {
    const auto* value = d.get<DescriptorPointer>(key);
    return value && *value ? value : nullptr;
}

// An enumeration of the type `type` (a code); another type is corrupt. The value's
// position in `codes`, a value that is no code of them unsupported.
template <std::size_t N>
std::optional<std::size_t> enumeratedCode(const PSDDescriptor& d, std::string_view key, std::string_view type,
                                          const std::array<std::string_view, N>& codes) {
    const auto* value = d.get<PSDEnumerated>(code(key));
    if (!value) {
        return std::nullopt;
    }
    if (value->type != code(type)) {
        layerCorrupt();
    }
    if (!value->value.isFourCharCode()) {
        unsupported();
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (value->value == code(codes[i])) {
            return i;
        }
    }
    unsupported();
}

// A known blend mode of type "BlnM"; a known mode under another type is corrupt when
// `strict`, ignored otherwise.
std::optional<qic::BlendMode> readBlendMode(const PSDDescriptor& d, std::string_view key, bool strict) {
    const auto* value = d.get<PSDEnumerated>(code(key));
    if (!value) {
        return std::nullopt;
    }
    const auto mode = qio::blendModeForPSDEnum({code("BlnM"), value->value});
    if (mode && value->type != code("BlnM")) {
        if (strict) {
            layerCorrupt();
        }
        return std::nullopt;
    }
    return mode;
}

PSDEnumerated psdBlendMode(qic::BlendMode mode) {
    // Neither has a form in effect descriptors; no pane offers them for an effect.
    if (mode == qic::BlendMode::passThrough || mode == qic::BlendMode::replace) {
        mode = qic::BlendMode::normal;
    }
    return qio::psdEnum(mode);
}

qic::PixelRGBA32 readColor(const PSDDescriptor& d) { return qio::pixelFromPSDDescriptor<qic::PixelRGBA32>(d); }

// Into −180 < a ≤ 180.
double halfTurn(double degrees) {
    double r = std::fmod(degrees, 360.0);
    if (r < 0) {
        r += 360;
    }
    if (r > 180) {
        r -= 360;
    }
    return r;
}

double fileAngle(double angle) { return halfTurn(90 - angle); }
double modelAngle(double fileAngle) { return wrappedDegrees(90 - fileAngle); }

// A contour object ("ShpC" with "CrPt" points); the curve's own setter keeps the old
// points when the read ones make no curve. Glows and the satin round the coordinates to
// whole levels, the bevel takes them as they are.
CurvesData readContour(const PSDDescriptor& shape, const CurvesData& previous, bool wholeLevels) {
    if (shape.classID != code("ShpC")) {
        layerCorrupt();
    }
    const auto* list = shape.get<qio::PSDDescriptorList>(code("Crv "));
    if (!list || list->size() < 2) {
        layerCorrupt();
    }
    CurvesData::Points points;
    points.reserve(list->size());
    for (const auto& item : *list) {
        const auto* point = item.as<DescriptorPointer>();
        if (!point || !*point || (*point)->classID != code("CrPt")) {
            layerCorrupt();
        }
        const auto coordinate = [&](std::string_view key) {
            const double* v = (*point)->get<double>(code(key));
            if (!v) {
                return 0.0;
            }
            if (!std::isfinite(*v)) {
                layerCorrupt();
            }
            return (wholeLevels ? std::round(*v) : *v) / 255;
        };
        const bool* smooth = (*point)->get<bool>(code("Cnty"));
        points.push_back({coordinate("Hrzn"), coordinate("Vrtc"), smooth && !*smooth});
    }
    CurvesData contour = previous;
    contour.setPoints(CurvesData::Curve::gray, std::move(points));
    return contour;
}

DescriptorPointer contourDescriptor(const CurvesData& contour) {
    auto shape = std::make_shared<PSDDescriptor>(code("ShpC"));
    shape->set(code("Nm  "), std::string("Contour"));
    qio::PSDDescriptorList points;
    for (const auto& p : contour.grayControlPoints()) {
        auto point = std::make_shared<PSDDescriptor>(code("CrPt"));
        point->set(code("Hrzn"), p.x * 255);
        point->set(code("Vrtc"), p.y * 255);
        point->set(code("Cnty"), !p.isCorner);
        points.emplace_back(point);
    }
    shape->set(code("Crv "), std::move(points));
    return shape;
}

PSDUnitFloat unitFloat(PSDUnitFloat::Unit unit, double value) { return PSDUnitFloat{unit, value}; }

// The file places a layer-aligned pattern at its phase from the layer's reference point,
// itself measured from the page's origin; the model from the shape's corner. A shape not
// known yet is a fill's, which fills its page: the origin is then the page's.
void placePattern(FillGenerator& generator, const PSDEffectPlacement& placement) {
    if (generator.contentType() != FillGenerator::ContentType::pattern ||
        generator.positionReference() != FillGenerator::PositionReference::layer) {
        return;
    }
    const cg::Vector phase = generator.patternTransform().offset();
    if (!placement.shapeExtent.isNull()) {
        generator.setReferenceRect(placement.shapeExtent);
    }
    generator.setPatternOrigin({placement.referencePoint.dx + phase.dx, placement.referencePoint.dy + phase.dy});
}

// What a layer-aligned gradient spans: the layer's bounds in the file, else its shape, in
// page pixels either way; reading and writing agree on it, so a saved file reads back alike.
cg::Rect gradientBounds(const PSDEffectPlacement& placement) {
    return placement.layerBounds.isNull() ? placement.shapeExtent : placement.layerBounds;
}

// `read(bounds)` reads the content, a layer-aligned gradient over the bounds.
template <typename Read>
void readAlongTheLayer(FillGenerator& generator, const PSDEffectPlacement& placement, Read read) {
    if (!placement.shapeExtent.isNull()) {
        generator.setReferenceRect(placement.shapeExtent);
    }
    read(gradientBounds(placement));
    if (placement.layerBounds.isNull()) {
        generator.setPSDLayerBounds(std::nullopt);
    }
}

cg::Rect writtenGradientBounds(const FillGenerator& generator) {
    return generator.psdLayerBounds().value_or(generator.referenceRect().value_or(cg::Rect::null()));
}

constexpr std::array<std::string_view, 4> kGlowClasses{"IrGl", "OrGl", "IrSh", "DrSh"};
constexpr std::array<std::string_view, 2> kGlowTechniques{"SfBL", "PrBL"};
constexpr std::array<std::string_view, 2> kGlowSources{"SrcE", "SrcC"};
constexpr std::array<std::string_view, 3> kStrokePositions{"OutF", "CtrF", "InsF"};
constexpr std::array<std::string_view, 3> kStrokeContents{"SClr", "GrFl", "Ptrn"};
constexpr std::array<std::string_view, 4> kEmbossTypes{"InrB", "OtrB", "Embs", "PlEb"};
constexpr std::string_view kStrokeEmboss = "strokeEmboss";
constexpr std::array<std::string_view, 3> kEmbossTechniques{"SfBL", "PrBL", "Slmt"};
constexpr std::array<std::string_view, 2> kEmbossDirections{"In  ", "Out "};

} // namespace

// ---- common part

std::shared_ptr<PSDDescriptor> LayerEffect::psdDescriptor() const {
    auto d = std::make_shared<PSDDescriptor>();
    d->set(layerText("present"), true);
    d->set(layerText("showInDialog"), true);
    d->set(code("enab"), m_isTurnedOn);
    if (kind() != Kind::emboss) {
        d->set(code("Md  "), psdBlendMode(m_blendMode));
        d->set(code("Opct"), unitFloat(PSDUnitFloat::Unit::percent, m_opacity * 100));
    }
    return d;
}

void LayerEffect::readCommonPSDKeys(const PSDDescriptor& d) {
    if (const bool* on = d.get<bool>(code("enab"))) {
        m_isTurnedOn = *on;
    }
    if (const auto mode = readBlendMode(d, "Md  ", true)) {
        m_blendMode = *mode;
    }
    if (const auto opacity = layerFraction(d, "Opct")) {
        m_opacity = *opacity;
    }
}

// ---- glows and shadows

std::shared_ptr<GlowEffect> GlowEffect::fromPSDDescriptor(const PSDDescriptor& d, const PageContainerCodingContext*) {
    std::optional<GlowType> type;
    for (std::size_t i = 0; i < kGlowClasses.size(); ++i) {
        if (d.classID == code(kGlowClasses[i])) {
            type = static_cast<GlowType>(i);
        }
    }
    if (!type) {
        unsupported();
    }
    auto glow = std::shared_ptr<GlowEffect>(new GlowEffect(*type));
    glow->readCommonPSDKeys(d);
    if (const auto size = effectSize(d, "blur")) {
        glow->setRadius(std::max(*size, minimumRadius));
    }
    if (const auto noise = layerFraction(d, "Nose")) {
        glow->m_noise = *noise;
    }
    if (const auto spread = pixels(d, "Ckmt")) {
        if (*spread < 0 || *spread > 100) {
            layerCorrupt();
        }
        glow->m_spread = *spread / 100;
    }
    if (!glow->isShadow()) {
        if (const auto* gradient = object(d, code("Grad"))) {
            glow->m_contentType = ContentType::gradient;
            glow->m_gradient = qio::colorGradientFromPSDDescriptor(**gradient);
            qio::readGradientInterpolation(d, glow->m_gradient);
        }
        if (const auto range = layerFraction(d, "Inpr")) {
            glow->m_range = std::max(*range, GlowEffect::minimumRange);
        }
        if (const auto technique = enumeratedCode(d, "GlwT", "BETE", kGlowTechniques)) {
            glow->m_technique = static_cast<Technique>(*technique);
        }
        if (*type == GlowType::innerGlow) {
            if (const auto source = enumeratedCode(d, "glwS", "IGSr", kGlowSources)) {
                glow->m_glowSource = static_cast<GlowSource>(*source);
            }
        }
    } else {
        if (const auto angle = layerDegrees(d, "lagl")) {
            glow->setLightAngle(modelAngle(*angle));
        }
        if (const bool* global = d.get<bool>(code("uglg"))) {
            glow->setUsingGlobalLight(*global);
        }
        if (const auto distance = pixels(d, "Dstn")) {
            if (*distance < 0 || *distance > maximumShadowDistance) {
                layerCorrupt();
            }
            glow->m_shadowDistance = *distance;
        }
        if (const bool* conceals = d.get<bool>(layerText("layerConceals"))) {
            glow->m_layerKnocksOutEffect = *conceals;
        }
    }
    // After "Grad": a descriptor with both is a colour glow.
    if (const auto* colour = object(d, code("Clr "))) {
        glow->m_contentType = ContentType::color;
        glow->m_color = readColor(**colour);
    }
    if (const auto* shape = object(d, code("TrnS"))) {
        glow->m_effectShape = readContour(**shape, glow->m_effectShape, true);
    }
    return glow;
}

std::shared_ptr<PSDDescriptor> GlowEffect::psdDescriptor() const {
    auto d = LayerEffect::psdDescriptor();
    d->classID = code(kGlowClasses[static_cast<std::size_t>(m_glowType)]);
    d->set(code("blur"), unitFloat(PSDUnitFloat::Unit::pixels, m_radius));
    d->set(code("Nose"), unitFloat(PSDUnitFloat::Unit::percent, m_noise * 100));
    d->set(code("Ckmt"), unitFloat(PSDUnitFloat::Unit::pixels, m_spread * 100));
    const bool gradient = !isShadow() && m_contentType == ContentType::gradient;
    if (gradient) {
        d->set(code("Grad"), qio::psdDescriptor(m_gradient));
        qio::setGradientInterpolation(*d, m_gradient);
    } else {
        d->set(code("Clr "), qio::psdDescriptor(m_color));
    }
    if (!isShadow()) {
        d->set(code("Inpr"), unitFloat(PSDUnitFloat::Unit::percent, m_range * 100));
        d->set(code("GlwT"), PSDEnumerated{code("BETE"), code(kGlowTechniques[static_cast<std::size_t>(m_technique)])});
    }
    if (m_glowType == GlowType::innerGlow) {
        d->set(code("glwS"), PSDEnumerated{code("IGSr"), code(kGlowSources[static_cast<std::size_t>(m_glowSource)])});
    }
    if (isShadow()) {
        d->set(code("lagl"), unitFloat(PSDUnitFloat::Unit::angle, fileAngle(m_lightAngle)));
        d->set(code("uglg"), m_isUsingGlobalLight);
        d->set(code("Dstn"), unitFloat(PSDUnitFloat::Unit::pixels, m_shadowDistance));
        d->set(layerText("layerConceals"), m_layerKnocksOutEffect);
    }
    d->set(code("TrnS"), contourDescriptor(m_effectShape));
    return d;
}

// ---- satin

std::shared_ptr<SatinEffect> SatinEffect::fromPSDDescriptor(const PSDDescriptor& d, const PageContainerCodingContext*) {
    if (d.classID != code("ChFX")) {
        unsupported();
    }
    auto satin = std::shared_ptr<SatinEffect>(new SatinEffect);
    satin->readCommonPSDKeys(d);
    if (const auto size = effectSize(d, "blur")) {
        satin->setRadius(*size);
    }
    if (const bool* inverted = d.get<bool>(code("Invr"))) {
        satin->m_isInverted = *inverted;
    }
    if (const auto* colour = object(d, code("Clr "))) {
        satin->m_color = readColor(**colour);
    }
    if (const auto angle = layerDegrees(d, "lagl")) {
        satin->m_angle = modelAngle(*angle);
    }
    if (const auto distance = pixels(d, "Dstn")) {
        if (*distance < minimumDistance || *distance > maximumDistance) {
            layerCorrupt();
        }
        satin->m_distance = *distance;
    }
    if (const auto* shape = object(d, code("MpgS"))) {
        satin->m_effectShape = readContour(**shape, satin->m_effectShape, true);
    }
    return satin;
}

std::shared_ptr<PSDDescriptor> SatinEffect::psdDescriptor() const {
    auto d = LayerEffect::psdDescriptor();
    d->classID = code("ChFX");
    d->set(code("blur"), unitFloat(PSDUnitFloat::Unit::pixels, m_radius));
    d->set(code("Invr"), m_isInverted);
    d->set(code("Clr "), qio::psdDescriptor(m_color));
    d->set(code("lagl"), unitFloat(PSDUnitFloat::Unit::angle, fileAngle(m_angle)));
    d->set(code("Dstn"), unitFloat(PSDUnitFloat::Unit::pixels, m_distance));
    d->set(code("MpgS"), contourDescriptor(m_effectShape));
    return d;
}

// ---- stroke

cg::Rect StrokeEffect::gradientSpan(const cg::Rect& layerBounds) const {
    // Fitted to other editors' files: an outside stroke's gradient spans the layer's bounds
    // grown by the width less a pixel, half a pixel lower (file rows run down). No file shows
    // the other positions, which keep the layer's bounds.
    if (m_strokePosition != StrokePosition::outside || layerBounds.isNull()) {
        return layerBounds;
    }
    const double by = std::max(m_radius - 1, 0.0);
    return layerBounds.insetBy(-by, -by).offsetBy(0, 0.5);
}

std::shared_ptr<StrokeEffect> StrokeEffect::fromPSDDescriptor(const PSDDescriptor& d,
                                                              const PageContainerCodingContext* context,
                                                              const PSDEffectPlacement& placement) {
    if (d.classID != code("FrFX")) {
        layerCorrupt();
    }
    auto stroke = std::shared_ptr<StrokeEffect>(new StrokeEffect);
    auto generator = FillGenerator::make();
    // A new stroke's fill follows the layer; a gradient's "Algn" or a pattern's "Lnkd" read
    // below may place it on the page instead, and that choice is kept.
    generator->setPositionReference(FillGenerator::PositionReference::layer);
    stroke->readCommonPSDKeys(d);
    if (const auto size = pixels(d, "Sz  ")) {
        stroke->setRadius(std::clamp(*size, minimumRadius, maximumRadius));
    }
    if (const auto position = enumeratedCode(d, "Styl", "FStl", kStrokePositions)) {
        stroke->m_strokePosition = static_cast<StrokePosition>(*position);
    }
    if (const auto content = enumeratedCode(d, "PntT", "FrFl", kStrokeContents)) {
        switch (*content) {
        case 0:
            generator->setContentType(FillGenerator::ContentType::color);
            break;
        case 1: {
            generator->setContentType(FillGenerator::ContentType::gradient);
            // A stroke is the one owner of a fill that may follow the shape.
            PageContainerCodingContext shaped = context ? *context : PageContainerCodingContext{};
            shaped.allowDecodingShapedGradients = true;
            PSDEffectPlacement along = placement;
            along.layerBounds = stroke->gradientSpan(gradientBounds(placement));
            readAlongTheLayer(*generator, along,
                              [&](const cg::Rect& bounds) { generator->readGradientDescriptor(d, &shaped, bounds); });
            break;
        }
        default:
            generator->setContentType(FillGenerator::ContentType::pattern);
            // A pattern paint this reader cannot resolve or read is an effect it cannot make,
            // not a damaged file: the import leaves the stroke out and keeps its block as read.
            try {
                generator->readPatternDescriptor(d, context);
            } catch (const qio::PSDError& error) {
                if (error.code() == PSDErrorCode::readCorruptFile) {
                    unsupported();
                }
                throw;
            } catch (const fnd::CocoaError&) {
                unsupported();
            }
            if (const bool* linked = d.get<bool>(code("Lnkd"))) {
                generator->setPositionReference(*linked ? FillGenerator::PositionReference::layer
                                                        : FillGenerator::PositionReference::absolute);
            }
            break;
        }
    }
    if (const auto* colour = object(d, code("Clr "))) {
        generator->setColor(readColor(**colour));
    }
    if (const bool* overprint = d.get<bool>(layerText("overprint"))) {
        stroke->m_isKnockingOutContent = !*overprint;
    }
    placePattern(*generator, placement);
    stroke->bind(std::move(generator), true);
    return stroke;
}

std::shared_ptr<PSDDescriptor> StrokeEffect::psdDescriptor() const {
    auto d = LayerEffect::psdDescriptor();
    d->classID = code("FrFX");
    d->set(code("Sz  "), unitFloat(PSDUnitFloat::Unit::pixels, m_radius));
    d->set(code("Styl"),
           PSDEnumerated{code("FStl"), code(kStrokePositions[static_cast<std::size_t>(m_strokePosition)])});
    const auto type = fillGenerator()->contentType();
    const std::size_t content = type == FillGenerator::ContentType::color      ? 0
                                : type == FillGenerator::ContentType::gradient ? 1
                                                                               : 2;
    d->set(code("PntT"), PSDEnumerated{code("FrFl"), code(kStrokeContents[content])});
    const auto& generator = *fillGenerator();
    // A gradient made here spans its shape: written against the span a reader takes from the
    // layer's bounds, it reads back where it was.
    const auto read = generator.psdLayerBounds();
    generator.psdDescriptor(*d, read ? *read : gradientSpan(generator.referenceRect().value_or(cg::Rect::null())));
    d->set(layerText("overprint"), !m_isKnockingOutContent);
    return d;
}

// ---- fill overlays

std::shared_ptr<FillOverlayEffect> FillOverlayEffect::fromPSDDescriptor(const PSDDescriptor& d,
                                                                        const PageContainerCodingContext* context,
                                                                        const PSDEffectPlacement& placement) {
    auto overlay = std::shared_ptr<FillOverlayEffect>(new FillOverlayEffect);
    auto generator = FillGenerator::make();
    overlay->readCommonPSDKeys(d);
    readAlongTheLayer(*generator, placement,
                      [&](const cg::Rect& bounds) { generator->readEffectDescriptor(d, context, bounds); });
    placePattern(*generator, placement);
    overlay->bind(std::move(generator), true);
    return overlay;
}

std::shared_ptr<PSDDescriptor> FillOverlayEffect::psdDescriptor() const {
    auto d = LayerEffect::psdDescriptor();
    switch (fillGenerator()->contentType()) {
    case FillGenerator::ContentType::color:
        d->classID = code("SoFi");
        break;
    case FillGenerator::ContentType::gradient:
        d->classID = code("GrFl");
        break;
    case FillGenerator::ContentType::pattern:
        d->classID = layerText("patternFill");
        break;
    }
    fillGenerator()->psdDescriptor(*d, writtenGradientBounds(*fillGenerator()));
    return d;
}

// ---- bevel and emboss

std::shared_ptr<EmbossEffect> EmbossEffect::fromPSDDescriptor(const PSDDescriptor& d,
                                                              const PageContainerCodingContext* context,
                                                              const PSDEffectPlacement& placement) {
    if (d.classID != code("ebbl")) {
        unsupported();
    }
    auto bevel = std::shared_ptr<EmbossEffect>(new EmbossEffect);
    auto generator = FillGenerator::make();
    bevel->readCommonPSDKeys(d);
    if (const auto* type = d.get<PSDEnumerated>(code("bvlS"))) {
        if (type->type != code("BESl")) {
            layerCorrupt();
        }
        if (type->value == layerText(kStrokeEmboss)) {
            bevel->m_embossType = EmbossType::strokeEmboss;
        } else {
            bevel->m_embossType = static_cast<EmbossType>(*enumeratedCode(d, "bvlS", "BESl", kEmbossTypes));
        }
    }
    if (const auto technique = enumeratedCode(d, "bvlT", "bvlT", kEmbossTechniques)) {
        bevel->m_technique = static_cast<Technique>(*technique);
    }
    if (const auto size = effectSize(d, "blur")) {
        bevel->setRadius(*size);
    }
    if (const auto soften = pixels(d, "Sftn")) {
        if (*soften < 0) {
            layerCorrupt();
        }
        if (*soften > 16) {
            unsupported();
        }
        bevel->m_blurRadius = *soften;
    }
    if (const auto depth = layerPercent(d, "srgR")) {
        if (*depth < 0 || *depth > 1000) {
            layerCorrupt();
        }
        // The setter's range: a depth under 1 % would leave the pane and the render a
        // depth they never meet otherwise.
        bevel->m_depth = std::clamp(*depth / 100, 0.01, 10.0);
    }
    if (const auto direction = enumeratedCode(d, "bvlD", "BESs", kEmbossDirections)) {
        bevel->m_isReversed = *direction == 1;
    }
    if (const auto angle = layerDegrees(d, "lagl")) {
        bevel->setLightAngle(modelAngle(*angle));
    }
    if (const auto altitude = layerDegrees(d, "Lald")) {
        if (*altitude < 0 || *altitude > 90) {
            layerCorrupt();
        }
        bevel->m_lightAltitude = *altitude;
    }
    if (const bool* global = d.get<bool>(code("uglg"))) {
        bevel->setUsingGlobalLight(*global);
    }
    if (const auto mode = readBlendMode(d, "hglM", false)) {
        bevel->m_highlightBlendMode = *mode;
    }
    if (const auto mode = readBlendMode(d, "sdwM", false)) {
        bevel->m_shadowBlendMode = *mode;
    }
    if (const auto opacity = layerFraction(d, "hglO")) {
        bevel->m_highlightOpacity = *opacity;
    }
    if (const auto opacity = layerFraction(d, "sdwO")) {
        bevel->m_shadowOpacity = *opacity;
    }
    if (const auto* colour = object(d, code("hglC"))) {
        bevel->m_highlightColor = readColor(**colour);
    }
    if (const auto* colour = object(d, code("sdwC"))) {
        bevel->m_shadowColor = readColor(**colour);
    }
    const bool* useShape = d.get<bool>(layerText("useShape"));
    if (const auto* shape = object(d, code("MpgS")); shape && useShape && *useShape) {
        bevel->m_effectShape = readContour(**shape, bevel->m_effectShape, false);
    }
    if (const auto* shape = object(d, code("TrnS"))) {
        bevel->m_glossShape = readContour(**shape, bevel->m_glossShape, false);
    }
    if (object(d, code("Ptrn"))) {
        generator->setContentType(FillGenerator::ContentType::pattern);
        generator->readPatternDescriptor(d, context);
        // The texture always follows the layer.
        generator->setPositionReference(FillGenerator::PositionReference::layer);
        placePattern(*generator, placement);
    }
    if (const auto* depth = d.get<PSDUnitFloat>(layerText("textureDepth"));
        depth && depth->unit == PSDUnitFloat::Unit::percent) {
        // Kept within the setter's 0 … 1 (the panes and the render meet no other); a
        // negative depth, or none at all, is no texture.
        bevel->m_bumpPatternDepth = std::isnan(depth->value) ? 0 : std::clamp(depth->value / 1000, 0.0, 1.0);
    }
    if (const bool* inverted = d.get<bool>(code("InvT"))) {
        bevel->m_isBumpPatternInverted = *inverted;
    }
    if (const bool* useTexture = d.get<bool>(layerText("useTexture")); useTexture && !*useTexture) {
        bevel->m_bumpPatternDepth = 0;
    }
    bevel->bindBumpPatternGenerator(std::move(generator));
    return bevel;
}

std::shared_ptr<PSDDescriptor> EmbossEffect::psdDescriptor() const {
    auto d = LayerEffect::psdDescriptor();
    d->classID = code("ebbl");
    const Key type = m_embossType == EmbossType::strokeEmboss
                         ? layerText(kStrokeEmboss)
                         : code(kEmbossTypes[static_cast<std::size_t>(m_embossType)]);
    d->set(code("bvlS"), PSDEnumerated{code("BESl"), type});
    d->set(code("bvlT"), PSDEnumerated{code("bvlT"), code(kEmbossTechniques[static_cast<std::size_t>(m_technique)])});
    d->set(code("blur"), unitFloat(PSDUnitFloat::Unit::pixels, m_radius));
    d->set(code("Sftn"), unitFloat(PSDUnitFloat::Unit::pixels, m_blurRadius));
    d->set(code("srgR"), unitFloat(PSDUnitFloat::Unit::percent, m_depth * 100));
    d->set(code("bvlD"), PSDEnumerated{code("BESs"), code(kEmbossDirections[m_isReversed ? 1 : 0])});
    d->set(code("lagl"), unitFloat(PSDUnitFloat::Unit::angle, fileAngle(m_lightAngle)));
    d->set(code("Lald"), unitFloat(PSDUnitFloat::Unit::angle, m_lightAltitude));
    d->set(code("uglg"), m_isUsingGlobalLight);
    d->set(code("hglM"), psdBlendMode(m_highlightBlendMode));
    d->set(code("hglO"), unitFloat(PSDUnitFloat::Unit::percent, m_highlightOpacity * 100));
    d->set(code("hglC"), qio::psdDescriptor(m_highlightColor));
    d->set(code("sdwM"), psdBlendMode(m_shadowBlendMode));
    d->set(code("sdwO"), unitFloat(PSDUnitFloat::Unit::percent, m_shadowOpacity * 100));
    d->set(code("sdwC"), qio::psdDescriptor(m_shadowColor));
    d->set(code("TrnS"), contourDescriptor(m_glossShape));
    d->set(layerText("useShape"), !isIdentityContour(m_effectShape));
    d->set(code("MpgS"), contourDescriptor(m_effectShape));
    // The texture needs its pattern; a depth without one draws nothing to keep.
    const bool textured = m_bumpPatternDepth > 0 && fillGenerator()->pattern();
    d->set(layerText("useTexture"), textured);
    if (textured) {
        fillGenerator()->psdDescriptor(*d);
    }
    d->set(layerText("textureDepth"), unitFloat(PSDUnitFloat::Unit::percent, m_bumpPatternDepth * 1000));
    d->set(code("InvT"), m_isBumpPatternInverted);
    return d;
}

// ---- the block

namespace {

constexpr fnd::LogCategory effectsLog{"com.quorvin-it.QuorvinImageKit", "LayerEffects"};

bool isPresent(const PSDDescriptor& d) {
    const bool* present = d.get<bool>(layerText("present"));
    return !present || *present;
}

// The descriptors of a kind: the list key's when it is a list of descriptors, else the
// single key's one.
std::vector<DescriptorPointer> sources(const PSDDescriptor& d, const Key& listKey, const Key& singleKey) {
    std::vector<DescriptorPointer> result;
    if (const auto* list = d.get<qio::PSDDescriptorList>(listKey)) {
        const bool all = std::all_of(list->begin(), list->end(), [](const auto& item) {
            const auto* each = item.template as<DescriptorPointer>();
            return each && *each;
        });
        if (all) {
            for (const auto& item : *list) {
                result.push_back(*item.template as<DescriptorPointer>());
            }
            return result;
        }
    }
    if (const auto* single = object(d, singleKey)) {
        result.push_back(*single);
    }
    return result;
}

template <typename T>
void writeKind(PSDDescriptor& d, const Key& listKey, const Key& singleKey,
               const std::vector<std::shared_ptr<T>>& list) {
    if (list.size() == 1) {
        d.set(singleKey, list.front()->psdDescriptor());
    } else if (list.size() > 1) {
        // Highest first: the reader takes the file's first as the highest.
        qio::PSDDescriptorList items;
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            items.emplace_back((*it)->psdDescriptor());
        }
        d.set(listKey, std::move(items));
    }
}

} // namespace

void LayerEffects::readTaggedPSDData(const PSDBlocks& blocks, const PageContainerCodingContext* context,
                                     bool skipsUnmadeEffects, const cg::Rect& layerBounds) {
    const std::vector<std::uint8_t>* bytes = nullptr;
    qio::PSDFourCharCode blockKey = qio::PSDFourCharCode::literal("lmfx");
    for (const auto* key : {"lmfx", "lfx2"}) {
        if (const auto found = blocks.find(qio::PSDFourCharCode::literal(key)); found != blocks.end()) {
            bytes = &found->second;
            blockKey = found->first;
            break;
        }
    }
    if (!bytes) {
        return;
    }
    qio::PSDScanner scanner(*bytes);
    if (scanner.scanInt32() != 0) {
        qio::throwPSDError(PSDErrorCode::readUnsupportedContentVersion);
    }
    PSDDescriptor d;
    d.read(scanner, false);

    if (const bool* on = d.get<bool>(layerText("masterFXSwitch"))) {
        setTurnedOn(*on);
    }
    // An effect whose content this model cannot make is left out when asked, and the next
    // one read; every other failure ends the reading.
    bool leftOut = false;
    const auto made = [&](auto make, const PSDDescriptor& e) -> decltype(make(e)) {
        try {
            return make(e);
        } catch (const qio::PSDError& error) {
            if (!skipsUnmadeEffects || error.code() != PSDErrorCode::readUnsupportedContentType) {
                throw;
            }
            leftOut = true;
            effectsLog.log([&] { return "Left out an effect this version cannot make: " + e.classID.description(); });
            return nullptr;
        }
    };
    // Each list from its last element, every effect appended through a whole new list.
    const auto readList = [&](const Key& listKey, const Key& singleKey, auto& list, auto store, auto make) {
        const auto found = sources(d, listKey, singleKey);
        for (auto it = found.rbegin(); it != found.rend(); ++it) {
            if (!isPresent(**it)) {
                continue;
            }
            if (auto effect = made(make, **it)) {
                auto value = list;
                value.push_back(std::move(effect));
                (this->*store)(std::move(value));
            }
        }
    };
    const auto readSingle = [&](const Key& key, auto make, auto store) {
        const auto* found = object(d, key);
        if (found && isPresent(**found)) {
            if (auto effect = made(make, **found)) {
                store(std::move(effect));
            }
        }
    };
    // A glow under another kind's key would enter a list or slot of that kind: refused.
    const auto glow = [&](Glow::GlowType type) {
        return [type, context](const PSDDescriptor& e) {
            auto effect = Glow::fromPSDDescriptor(e, context);
            if (effect->glowType() != type) {
                layerCorrupt();
            }
            return effect;
        };
    };
    // A damaged reference point is the fill reader's to refuse; effects then place their
    // patterns from the page's origin.
    PSDEffectPlacement placement{m_shapeExtent, {0, 0}, layerBounds};
    try {
        placement.referencePoint = FillGenerator::psdReferencePoint(blocks).value_or(placement.referencePoint);
    } catch (const qio::PSDError&) {
    }
    const auto overlay = [context, placement](const PSDDescriptor& e) {
        return FillOverlay::fromPSDDescriptor(e, context, placement);
    };
    const auto satin = [context](const PSDDescriptor& e) { return Satin::fromPSDDescriptor(e, context); };
    const auto emboss = [context, placement](const PSDDescriptor& e) {
        return Emboss::fromPSDDescriptor(e, context, placement);
    };
    const auto stroke = [context, placement](const PSDDescriptor& e) {
        return Stroke::fromPSDDescriptor(e, context, placement);
    };

    readList(layerText("dropShadowMulti"), code("DrSh"), m_dropShadows, &LayerEffects::setDropShadows,
             glow(Glow::GlowType::dropShadow));
    readSingle(code("IrGl"), glow(Glow::GlowType::innerGlow), [&](auto e) { setInnerGlow(std::move(e)); });
    readSingle(code("ChFX"), satin, [&](auto e) { setSatin(std::move(e)); });
    readSingle(layerText("patternFill"), overlay, [&](auto e) {
        auto value = m_fillOverlays;
        value.push_back(std::move(e));
        setFillOverlays(std::move(value));
    });
    readList(layerText("gradientFillMulti"), code("GrFl"), m_fillOverlays, &LayerEffects::setFillOverlays, overlay);
    readList(layerText("solidFillMulti"), code("SoFi"), m_fillOverlays, &LayerEffects::setFillOverlays, overlay);
    readList(layerText("innerShadowMulti"), code("IrSh"), m_innerShadows, &LayerEffects::setInnerShadows,
             glow(Glow::GlowType::innerShadow));
    readList(layerText("frameFXMulti"), code("FrFX"), m_strokes, &LayerEffects::setStrokes, stroke);
    readSingle(code("OrGl"), glow(Glow::GlowType::outerGlow), [&](auto e) { setOuterGlow(std::move(e)); });
    readSingle(code("ebbl"), emboss, [&](auto e) { setEmboss(std::move(e)); });
    m_psdBlockAsRead = nullptr;
    if (leftOut) {
        m_psdBlockAsRead = std::make_shared<const PSDBlockAsRead>(PSDBlockAsRead{blockKey, *bytes, ownPSDBlock()});
    }
}

LayerEffects::PSDBlocks LayerEffects::taggedPSDData() const {
    auto own = ownPSDBlock();
    if (m_psdBlockAsRead && own == m_psdBlockAsRead->written) {
        return {{m_psdBlockAsRead->key, m_psdBlockAsRead->bytes}};
    }
    return {{qio::PSDFourCharCode::literal("lmfx"), std::move(own)}};
}

std::vector<std::uint8_t> LayerEffects::ownPSDBlock() const {
    PSDDescriptor d;
    d.set(layerText("masterFXSwitch"), m_isTurnedOn);
    writeKind(d, layerText("dropShadowMulti"), code("DrSh"), m_dropShadows);
    if (m_innerGlow) {
        d.set(code("IrGl"), m_innerGlow->psdDescriptor());
    }
    if (m_satin) {
        d.set(code("ChFX"), m_satin->psdDescriptor());
    }
    const auto overlays = [&](FillGenerator::ContentType type) {
        std::vector<std::shared_ptr<FillOverlay>> result;
        std::copy_if(m_fillOverlays.begin(), m_fillOverlays.end(), std::back_inserter(result),
                     [type](const auto& overlay) { return overlay->fillGenerator()->contentType() == type; });
        return result;
    };
    writeKind(d, layerText("solidFillMulti"), code("SoFi"), overlays(FillGenerator::ContentType::color));
    writeKind(d, layerText("gradientFillMulti"), code("GrFl"), overlays(FillGenerator::ContentType::gradient));
    if (const auto patterns = overlays(FillGenerator::ContentType::pattern); !patterns.empty()) {
        d.set(layerText("patternFill"), patterns.front()->psdDescriptor());
    }
    writeKind(d, layerText("innerShadowMulti"), code("IrSh"), m_innerShadows);
    writeKind(d, layerText("frameFXMulti"), code("FrFX"), m_strokes);
    if (m_outerGlow) {
        d.set(code("OrGl"), m_outerGlow->psdDescriptor());
    }
    if (m_emboss) {
        d.set(code("ebbl"), m_emboss->psdDescriptor());
    }
    std::vector<std::uint8_t> bytes(4, 0); // the effects version
    const auto descriptor = d.data();
    bytes.insert(bytes.end(), descriptor.begin(), descriptor.end());
    return bytes;
}

} // namespace qik
