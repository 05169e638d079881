// The gradient library: a resource library of ColorGradientRessource items in the folder
// "Gradients", shared by every gradient pane through `shared()`. An item file holds
// "Identifier", "Name" and "Gradient" (the gradient's keyed form), all three required.
// Main thread; the shared instance is made once, on first use, and kept.
#pragma once

#include "QuorvinImageCore/Gradients/ColorGradient.hpp"
#include "QuorvinImageKit/ResourceLibraries/RessourcesManager.hpp"

namespace qik {

inline constexpr std::string_view kGradientRessourcesFolderName = "Gradients";
inline constexpr std::string_view kGradientRessourceTypeNameKey = "RessourceTypeName.Gradient";

class ColorGradientRessource final : public RessourceItem {
public:
    // A new identifier from makeUniqueIdentifier.
    ColorGradientRessource(qic::ColorGradient gradient, std::string name);

    [[nodiscard]] const std::string& identifier() const override { return m_identifier; }
    void setIdentifier(std::string identifier) override { m_identifier = std::move(identifier); }
    [[nodiscard]] const std::string& name() const override { return m_name; }
    void setName(std::string name) override { m_name = std::move(name); }
    // The name looked up in "BuiltinRessourceNames", for custom items too.
    [[nodiscard]] std::string localizedName() const override { return builtinRessourceName(m_name); }
    [[nodiscard]] const qic::ColorGradient& gradient() const { return m_gradient; }

    [[nodiscard]] std::shared_ptr<RessourceItem> clone() const override {
        return std::make_shared<ColorGradientRessource>(*this);
    }
    void encode(fnd::Encoder& encoder) const override;
    [[nodiscard]] static ColorGradientRessource decode(const fnd::Decoder& decoder);

private:
    ColorGradientRessource(std::string identifier, std::string name, qic::ColorGradient gradient)
        : m_identifier(std::move(identifier)), m_name(std::move(name)), m_gradient(std::move(gradient)) {}

    std::string m_identifier;
    std::string m_name;
    qic::ColorGradient m_gradient;
};

class GradientRessourcesManager final : public TypedRessourcesManager<ColorGradientRessource> {
public:
    explicit GradientRessourcesManager(RessourceLibraryLocations locations = {})
        : TypedRessourcesManager(std::string(kGradientRessourcesFolderName), std::string(kGradientRessourceTypeNameKey),
                                 std::move(locations)) {}

    [[nodiscard]] static GradientRessourcesManager& shared();

    // A new preset of `gradient`, named by the library's type name, for the save sheet.
    [[nodiscard]] ColorGradientRessource makeNewPreset(const qic::ColorGradient& gradient) const {
        return ColorGradientRessource(gradient, localizedRessourceTypeName());
    }
};

} // namespace qik
