/*
 * Writes gradient presets to their keyed form, reads them back, and hands out the one shared
 * library. A new preset draws a fresh identifier, while a decoded one keeps the identifier it was
 * stored with.
 */
#include "QuorvinImageKit/ResourceLibraries/GradientRessourcesManager.hpp"

namespace qik {

namespace {

// These strings are the stored format: encode and decode must use the same ones, and changing one
// makes existing item files unreadable.
constexpr std::string_view kGradientRessourceIdentifierKey = "Identifier";
constexpr std::string_view kGradientRessourceNameKey = "Name";
constexpr std::string_view kGradientRessourceGradientKey = "Gradient";

} // namespace

ColorGradientRessource::ColorGradientRessource(qic::ColorGradient gradient, std::string name)
    : m_identifier(makeUniqueIdentifier()), m_name(std::move(name)), m_gradient(std::move(gradient)) {}

void ColorGradientRessource::encode(fnd::Encoder& encoder) const {
    auto c = encoder.container();
    c.encode(kGradientRessourceIdentifierKey, m_identifier);
    c.encode(kGradientRessourceNameKey, m_name);
    c.encode(kGradientRessourceGradientKey, m_gradient);
}

ColorGradientRessource ColorGradientRessource::decode(const fnd::Decoder& decoder) {
    const auto c = decoder.container();
    std::string identifier = c.decode<std::string>(kGradientRessourceIdentifierKey);
    std::string name = c.decode<std::string>(kGradientRessourceNameKey);
    qic::ColorGradient gradient = c.decode<qic::ColorGradient>(kGradientRessourceGradientKey);
    // The private constructor takes the identifier first; the public one would give the preset a
    // new identity on each load.
    return ColorGradientRessource(std::move(identifier), std::move(name), std::move(gradient));
}

GradientRessourcesManager& GradientRessourcesManager::shared() {
    // Made on first use (guarded by the language) and kept for the whole run.
    static GradientRessourcesManager* const library = new GradientRessourcesManager();
    // The object is never deleted, so the reference stays valid even during static destruction.
    return *library;
}

} // namespace qik
