// Rendering a gradient: the lazy image recipe of each form and drawing into a bitmap context.
#include "QuorvinImageCore/Gradients/ColorGradient.hpp"

#include "Platform/foundation/Log.hpp"

#include "Platform/cg/BitmapContext.hpp"
#include "QuorvinImageCore/CoreFilters/QICDitherFilter.hpp"
#include "QuorvinImageCore/CoreFilters/QICGradientFilters.hpp"
#include "QuorvinImageCore/Gradients/ColorMap.hpp"
#include "QuorvinImageCore/Gradients/GradientRamp_p.hpp"
#include "QuorvinImageCore/Kernels/CoreKernelLibrary.hpp"
#include "QuorvinImageCore/Kernels/FilterKernels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string_view>

namespace qic {

namespace {

constexpr std::string_view kNoColorSpaceMessage = "Failed to create color in colorSpace ";

constexpr fnd::LogCategory colorLog{"com.quorvin-it.QuorvinImageCore", "ColorConversion"};

ci::Vector vector(cg::Point p) { return ci::Vector::fromPoint(p); }

} // namespace

std::shared_ptr<ci::Filter> detail::gradientRampFilter(GradientType type, cg::Point from, cg::Point to) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    switch (type) {
    case GradientType::linear:
    case GradientType::shaped: {
        auto f = ci::Filter::named("CILinearGradient");
        f->setValue(ci::kInputPoint0Key, vector(from));
        f->setValue(ci::kInputPoint1Key, vector(to));
        f->setValue(ci::kInputColor0Key, ci::Color::black());
        f->setValue(ci::kInputColor1Key, ci::Color::white());
        return f;
    }
    case GradientType::radial: {
        auto f = ci::Filter::named("CIRadialGradient");
        f->setValue(ci::kInputCenterKey, vector(from));
        f->setValue(ci::kInputRadius0Key, 0.0);
        f->setValue(ci::kInputRadius1Key, static_cast<double>(static_cast<float>(std::sqrt(dx * dx + dy * dy))));
        f->setValue(ci::kInputColor0Key, ci::Color::black());
        f->setValue(ci::kInputColor1Key, ci::Color::white());
        return f;
    }
    case GradientType::reflected: {
        auto f = std::make_shared<QICReflectedGradientFilter>();
        f->setInputPoint0(vector(from));
        f->setInputPoint1(vector(to));
        return f;
    }
    case GradientType::diamond: {
        // The vector from `from` to `to` turned by 45° and shortened by 1/√2: the midpoint of
        // the edge that runs from the corner `to` to the next corner.
        auto f = std::make_shared<QICDiamondGradientFilter>();
        f->setInputPoint0(vector(from));
        f->setInputPoint1(ci::Vector{from.x + (dx - dy) / 2, from.y + (dx + dy) / 2});
        return f;
    }
    case GradientType::angle:
        return std::make_shared<QICAngleGradientFilter>();
    }
    return nullptr;
}

ci::Image ColorGradient::image(GradientType type, cg::Point from, cg::Point to, YAxis yAxis,
                               std::optional<std::int64_t> ditherLevels) const {
    ci::Image result = ci::Image::empty();
    if (type == GradientType::angle) {
        // The ramp starts toward `to`. In a flipped space it runs counter-clockwise in the
        // image's numbers; with y up it is the mirror image of that about the line toward
        // `to`, so it starts there too and runs the other way. Drawn in place, as turning a
        // ramp made at the origin would blend the two sides of its seam.
        static const std::shared_ptr<const ci::ColorKernel> kernel = coreColorKernel(turnedAngleGradientKernel);
        const double start = std::atan2(to.y - from.y, to.x - from.x);
        result = kernel->apply(cg::Rect::infinite(), {vector(from), start, yAxis == YAxis::down ? 1.0 : -1.0});
    } else {
        result = detail::gradientRampFilter(type, from, to)->outputImage().value_or(ci::Image::empty());
    }
    result = mapped(result, *this).value_or(result);
    if (ditherLevels) {
        QICDitherFilter dither;
        dither.setInputImage(result);
        dither.setInputLevels(static_cast<double>(*ditherLevels));
        if (auto dithered = dither.outputImage()) {
            result = std::move(*dithered);
        }
    }
    return result;
}

std::vector<double> ColorGradient::drawingLocations() const {
    std::vector<double> locations{0.0, 1.0};
    for (const ColorStop& stop : expandedColorStops()) {
        locations.push_back(stop.location());
    }
    for (const OpacityStop& stop : expandedOpacityStops()) {
        locations.push_back(stop.location());
    }
    // A location that is not a number cannot be placed; it is left out.
    std::erase_if(locations, [](double x) { return std::isnan(x); });
    std::sort(locations.begin(), locations.end());
    locations.erase(std::unique(locations.begin(), locations.end()), locations.end());
    if (m_smoothness > 0) {
        std::vector<double> divided;
        divided.reserve(locations.size() * kSmoothDrawingSteps);
        for (std::size_t i = 0; i + 1 < locations.size(); ++i) {
            const double from = locations[i], span = locations[i + 1] - locations[i];
            for (int step = 0; step < kSmoothDrawingSteps; ++step) {
                divided.push_back(from + span * step / kSmoothDrawingSteps);
            }
        }
        divided.push_back(locations.back());
        return divided;
    }
    return locations;
}

std::optional<cg::Gradient> ColorGradient::drawingGradient(const cg::ColorSpace& colorSpace) const {
    const std::vector<double> locations = drawingLocations();
    const bool wrappable = colorSpace.canBeWrapped();
    if (!wrappable) {
        colorLog.log([&] { return std::string(kNoColorSpaceMessage) + colorSpace.description(); });
    }
    const bool inSpace = wrappable && colorSpace.model() == cg::ColorSpaceModel::rgb;
    const cg::ColorSpace deviceRGB = cg::ColorSpace::deviceRGB();
    std::vector<cg::Color> colors;
    colors.reserve(locations.size());
    for (const double x : locations) {
        const PixelRGBA32 c = colorAtLocation(x);
        const double components[4] = {c.redComponent, c.greenComponent, c.blueComponent, opacityAtLocation(x)};
        auto color = cg::Color::make(inSpace ? colorSpace : deviceRGB, components);
        if (!color) {
            return std::nullopt;
        }
        colors.push_back(std::move(*color));
    }
    return cg::Gradient::make(wrappable ? colorSpace : cg::ColorSpace::sRGB(), colors, locations);
}

void ColorGradient::draw(cg::BitmapContext& context, const cg::Rect& rect, double angle,
                         const cg::ColorSpace& colorSpace) const {
    const auto gradient = drawingGradient(colorSpace);
    if (!gradient || rect.isEmpty()) {
        return;
    }
    // The ends lie where the rectangle's extreme corners project onto the direction, so the
    // gradient spans the whole rectangle at any angle.
    const double radians = angle * std::numbers::pi / 180.0;
    const double cx = std::cos(radians), sy = std::sin(radians);
    const double half = (std::fabs(cx) * rect.width() + std::fabs(sy) * rect.height()) / 2;
    const cg::Point centre{rect.midX(), rect.midY()};
    context.saveGState();
    context.clip(rect);
    context.drawLinearGradient(*gradient, {centre.x - cx * half, centre.y - sy * half},
                               {centre.x + cx * half, centre.y + sy * half}, {true, true});
    context.restoreGState();
}

} // namespace qic
