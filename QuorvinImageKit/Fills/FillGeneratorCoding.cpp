// Keyed form of a fill generator, written beside its owner's keys:
//   "Fill Type"  "Color" | "Pattern" | "Gradient"
//   "Color"      the colour (colour content)
//   "Pattern"    { "Pattern" (whole, self-contained contexts) or "Identifier", "Relative To"
//                  unless absolute, "Transform" unless identity }
//   "Gradient"   { "Gradient", "Type", "Dither", "Relative To" unless absolute, "Endpoints" }
// Reading takes every section present; fields are stored without the change protocol.
#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageKit/Coding/CodingKeys.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"

namespace qik {

namespace {

// Turns a generator into nested keyed containers and back. Encoding writes the one section that
// belongs to the current content type, while decoding starts from make() and overwrites just what
// it finds, so a left-out key keeps its initial value. Both directions look up the coding context
// in the user info: on writing it decides whether a pattern is embedded or named by identifier, on
// reading it supplies the pattern table and the permission for shaped gradients. A failure in
// decoding throws before the new generator is returned, so no half-read one gets out.
struct FillPatternForm {
    const Pattern& pattern;
    void encode(fnd::Encoder& encoder) const { pattern.encode(encoder); }
};

[[noreturn]] void fillThrowCorruptFile(std::string description) {
    throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile, std::move(description));
}

// A key holding something other than a dictionary counts as absent here, so decode passes over
// that section instead of opening it.
bool holdsKeyedContainer(const fnd::KeyedDecodingContainer& c, std::string_view key) {
    return c.contains(key) && c.decoder(key).storedValue().is<fnd::plist::Dictionary>();
}

// Mirrors encode, which leaves the key out for absolute: no key reads as absolute, but an unknown
// word is an error, since a guessed reference would misplace the fill.
FillGenerator::PositionReference decodeReference(const fnd::KeyedDecodingContainer& c) {
    const auto raw = c.decodeIfPresent<std::string>("Relative To");
    if (!raw) {
        return FillGenerator::PositionReference::absolute;
    }
    const auto reference = FillGenerator::positionReferenceWithRawValue(*raw);
    if (!reference) {
        throw c.dataCorruptedError("Relative To", "Unknown position reference \"" + *raw + "\".");
    }
    return *reference;
}

} // namespace

void FillGenerator::encode(fnd::Encoder& encoder) const {
    const auto context = PageContainerCodingContext::in(encoder.userInfo());
    auto c = encoder.container();
    c.encode("Fill Type", rawValue(m_contentType));
    switch (m_contentType) {
    case ContentType::color:
        c.encode("Color", m_color);
        break;
    case ContentType::pattern: {
        auto p = c.nestedContainer("Pattern");
        // Without a self-contained context only the identifier is written, so the reader must have
        // that pattern in its context's table. Both branches dereference m_pattern, so pattern
        // content needs its pattern set before encoding.
        if (context && context->encodeSelfContained) {
            p.encode("Pattern", FillPatternForm{*m_pattern});
        } else {
            p.encode(kIdentifierKey, m_pattern->identifier());
        }
        // A layer-relative offset read back as absolute would shift the pattern.
        if (m_positionReference != PositionReference::absolute) {
            p.encode("Relative To", rawValue(m_positionReference));
        }
        if (!m_patternTransform.isIdentiy()) {
            p.encode("Transform", m_patternTransform);
        }
        break;
    }
    case ContentType::gradient: {
        auto g = c.nestedContainer("Gradient");
        g.encode("Gradient", m_gradient);
        g.encode("Type", m_gradientType);
        g.encode("Dither", m_isDitheringGradient);
        if (m_positionReference != PositionReference::absolute) {
            g.encode("Relative To", rawValue(m_positionReference));
        }
        // The stored points go out unconverted, start first, and have meaning only together with
        // the reference above: 0.5 is half the page width under page but half a pixel under
        // absolute.
        const std::vector<std::vector<double>> endpoints{{m_gradientFromPoint.x, m_gradientFromPoint.y},
                                                         {m_gradientToPoint.x, m_gradientToPoint.y}};
        g.encode("Endpoints", endpoints);
        break;
    }
    }
}

std::shared_ptr<FillGenerator> FillGenerator::decode(const fnd::Decoder& decoder) {
    const auto context = PageContainerCodingContext::in(decoder.userInfo());
    auto g = make();
    const auto c = decoder.container();
    if (const auto raw = c.decodeIfPresent<std::string>("Fill Type")) {
        const auto type = contentTypeWithRawValue(*raw);
        if (!type) {
            throw c.dataCorruptedError("Fill Type", "Unknown fill type \"" + *raw + "\".");
        }
        g->m_contentType = *type;
    }
    if (auto color = c.decodeIfPresent<qic::PixelRGBA32>("Color")) {
        g->m_color = *color;
    }
    // Sections are read whatever the fill type says. Both carry a reference for the same field, so
    // with both present the gradient's, read last, is the one that stays.
    if (holdsKeyedContainer(c, "Pattern")) {
        const auto p = c.nestedContainer("Pattern");
        if (p.contains("Pattern")) {
            g->m_pattern = BitmapPattern::decode(p.decoder("Pattern"));
        } else {
            const auto identifier = p.decode<std::string>(kIdentifierKey);
            const auto it = context ? context->patterns.find(identifier) : PatternTable::const_iterator{};
            // The context is tested first so that, without one, the empty iterator is not compared
            // and the null pointer not followed.
            if (!context || it == context->patterns.end()) {
                fillThrowCorruptFile("The pattern \"" + identifier + "\" is missing from the document.");
            }
            g->m_pattern = it->second;
        }
        g->m_positionReference = decodeReference(p);
        if (auto transform = p.decodeIfPresent<PixelBufferTransformAffine>("Transform")) {
            g->m_patternTransform = *transform;
        }
    }
    if (holdsKeyedContainer(c, "Gradient")) {
        const auto s = c.nestedContainer("Gradient");
        g->m_gradient = s.decode<qic::ColorGradient>("Gradient");
        if (auto type = s.decodeIfPresent<qic::GradientType>("Type")) {
            g->m_gradientType = *type;
        }
        // No context counts as no permission for shaped gradients.
        if (g->m_gradientType == qic::GradientType::shaped && (!context || !context->allowDecodingShapedGradients)) {
            fillThrowCorruptFile("Shaped gradients cannot be read here.");
        }
        if (auto dither = s.decodeIfPresent<bool>("Dither")) {
            g->m_isDitheringGradient = *dither;
        }
        g->m_positionReference = decodeReference(s);
        const auto endpoints = s.decode<std::vector<std::vector<double>>>("Endpoints");
        // Checked before the indexing below, which would read past the end of a short list; a
        // third coordinate is refused too.
        if (endpoints.size() != 2 || endpoints[0].size() != 2 || endpoints[1].size() != 2) {
            fillThrowCorruptFile("A gradient needs exactly two end points of two coordinates.");
        }
        g->m_gradientFromPoint = {endpoints[0][0], endpoints[0][1]};
        g->m_gradientToPoint = {endpoints[1][0], endpoints[1][1]};
    }
    return g;
}

} // namespace qik
