// A colour gradient: colours at locations 0…1 in one colour space, interpolated in that
// space. Immutable; any thread.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "Platform/cg/Color.hpp"
#include "Platform/cg/ColorSpace.hpp"

namespace cg {

class Gradient {
public:
    // `components` holds numberOfComponents() + 1 values (alpha last) per stop; `locations`
    // one value per stop, or none for stops spread evenly from 0 to 1. Locations are clamped
    // to 0…1 and sorted. No result without a stop, for a count that does not match, or for
    // a value that is not finite.
    [[nodiscard]] static std::optional<Gradient> make(const ColorSpace& space, std::span<const double> components,
                                                      std::span<const double> locations);
    // Colours in any space, matched to `space`; no result when one cannot be.
    [[nodiscard]] static std::optional<Gradient> make(const ColorSpace& space, std::span<const Color> colors,
                                                      std::span<const double> locations);

    [[nodiscard]] const ColorSpace& colorSpace() const { return m_space; }
    [[nodiscard]] std::size_t stopCount() const { return m_locations.size(); }
    [[nodiscard]] std::span<const double> locations() const { return m_locations; }
    // The colour at a location: the first stop's before it, the last stop's after it, and
    // linear interpolation of components and alpha between neighbouring stops.
    [[nodiscard]] Color colorAt(double location) const;

private:
    Gradient(ColorSpace space, std::vector<double> locations, std::vector<double> components)
        : m_space(std::move(space)), m_locations(std::move(locations)), m_components(std::move(components)) {}
    ColorSpace m_space;
    std::vector<double> m_locations;
    std::vector<double> m_components;
};

} // namespace cg
