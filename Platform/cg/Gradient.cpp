/*
 * Builds a gradient's sorted stop table once and interpolates between neighbouring stops on
 * lookup. The colour overload of make converts its colours to the gradient's space, flattens them
 * and hands them to the component overload, which checks, clamps and sorts. Afterwards m_locations
 * ascends and stop i owns the perStop values of m_components from i × perStop, alpha last; colorAt
 * relies on that for its binary search and indexing.
 */
#include "Platform/cg/Gradient.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace cg {

std::optional<Gradient> Gradient::make(const ColorSpace& space, std::span<const double> components,
                                       std::span<const double> locations) {
    const std::size_t perStop = static_cast<std::size_t>(space.numberOfComponents()) + 1;
    if (perStop < 2 || components.empty() || components.size() % perStop != 0) {
        return std::nullopt;
    }
    const std::size_t count = components.size() / perStop;
    if (!locations.empty() && locations.size() != count) {
        return std::nullopt;
    }
    for (double c : components) {
        if (!std::isfinite(c)) {
            return std::nullopt;
        }
    }
    std::vector<double> at(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Five stops without locations land on 0, 0.25, 0.5, 0.75 and 1; a lone stop gets 0, as
        // the formula would divide 0 by 0.
        const double l = locations.empty() ? (count == 1 ? 0.0 : double(i) / double(count - 1)) : locations[i];
        if (!std::isfinite(l)) {
            return std::nullopt;
        }
        at[i] = std::clamp(l, 0.0, 1.0);
    }
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Indices are sorted so that components can follow their locations. Stability keeps stops at
    // one location in the given order, which decides the colour on each side of a hard edge.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return at[a] < at[b]; });
    std::vector<double> sortedLocations(count);
    std::vector<double> sortedComponents(components.size());
    for (std::size_t i = 0; i < count; ++i) {
        sortedLocations[i] = at[order[i]];
        std::copy_n(components.begin() + static_cast<std::ptrdiff_t>(order[i] * perStop), perStop,
                    sortedComponents.begin() + static_cast<std::ptrdiff_t>(i * perStop));
    }
    return Gradient(space, std::move(sortedLocations), std::move(sortedComponents));
}

std::optional<Gradient> Gradient::make(const ColorSpace& space, std::span<const Color> colors,
                                       std::span<const double> locations) {
    std::vector<double> components;
    for (const Color& color : colors) {
        const auto matched = color.converted(space);
        if (!matched) {
            return std::nullopt;
        }
        components.insert(components.end(), matched->components().begin(), matched->components().end());
    }
    return make(space, components, locations);
}

Color Gradient::colorAt(double location) const {
    const std::size_t perStop = static_cast<std::size_t>(m_space.numberOfComponents()) + 1;
    auto stop = [&](std::size_t i) { return std::span<const double>(m_components).subspan(i * perStop, perStop); };
    const std::size_t count = m_locations.size();
    // The first stop strictly past the location. With stops at 0, 0.5, 0.5 and 1, location 0.5
    // gives upper 3 and lower 2, so the later of the twin stops applies from 0.5 on.
    std::size_t upper = static_cast<std::size_t>(std::upper_bound(m_locations.begin(), m_locations.end(), location) -
                                                 m_locations.begin());
    // NaN compares false with everything, so the search would end at the last stop; this test
    // sends it to the first instead.
    if (upper == 0 || !(location == location)) {
        return *Color::make(m_space, stop(0));
    }
    if (upper >= count) {
        return *Color::make(m_space, stop(count - 1));
    }
    const std::size_t lower = upper - 1;
    const double span = m_locations[upper] - m_locations[lower];
    const double t = span > 0 ? (location - m_locations[lower]) / span : 1.0;
    std::vector<double> mixed(perStop);
    const auto a = stop(lower);
    const auto b = stop(upper);
    for (std::size_t i = 0; i < perStop; ++i) {
        mixed[i] = a[i] + (b[i] - a[i]) * t;
    }
    return *Color::make(m_space, mixed);
}

} // namespace cg
