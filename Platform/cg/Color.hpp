// A colour: components in a colour space plus alpha, as the platform's colour objects hold
// them. An immutable value; any thread.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "Platform/cg/ColorSpace.hpp"

namespace cg {

class Color {
public:
    // `components` holds the space's colour components followed by alpha; no result when
    // the count is not numberOfComponents() + 1 or a value is not finite.
    [[nodiscard]] static std::optional<Color> make(const ColorSpace& space, std::span<const double> components);
    // Convenience for spaces of three components and of one; a space with another count is
    // a programming error (std::invalid_argument).
    [[nodiscard]] static Color rgb(const ColorSpace& space, double r, double g, double b, double a = 1.0);
    [[nodiscard]] static Color gray(const ColorSpace& space, double g, double a = 1.0);

    [[nodiscard]] const ColorSpace& colorSpace() const { return m_space; }
    // Colour components then alpha.
    [[nodiscard]] std::span<const double> components() const { return m_components; }
    [[nodiscard]] int numberOfComponents() const { return static_cast<int>(m_components.size()); }
    [[nodiscard]] double alpha() const { return m_components.back(); }

    // The colour matched to another space with the given intent (default: relative
    // colorimetric); alpha is kept. No result when Little CMS cannot link the spaces.
    [[nodiscard]] std::optional<Color> converted(const ColorSpace& to,
                                                 RenderingIntent intent = RenderingIntent::defaultIntent) const;

    // Same space (by the space equality rule) and identical components.
    friend bool operator==(const Color& a, const Color& b);

private:
    Color(ColorSpace space, std::vector<double> components)
        : m_space(std::move(space)), m_components(std::move(components)) {}
    ColorSpace m_space;
    std::vector<double> m_components;
};

} // namespace cg
