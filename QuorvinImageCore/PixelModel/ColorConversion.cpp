/*
 * Each conversion builds a cg colour in the source space, has cg match it into the target and
 * copies the components out as plain numbers. The functions differ mainly in how they report
 * failure: convertedLevels throws, the optional results come back empty, and the two that make
 * platform colours log a line and fall back to a device space. They also treat alpha differently,
 * so look at whether a function passes it through, fixes it at 1 or divides by it before swapping
 * one for another. No call depends on an earlier one.
 */
#include "QuorvinImageCore/PixelModel/ColorConversion.hpp"

#include "Platform/foundation/Log.hpp"

#include "Platform/cg/Color.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"

#include <cstdio>

namespace qic {

std::array<float, 4> convertedLevels(const std::array<float, 4>& rgba, const cg::ColorSpace& from,
                                     const cg::ColorSpace& to, cg::RenderingIntent intent) {
    // The result is read by position as red, green, blue, alpha. A CMYK target would give five
    // components, pass the size test below and have its cyan returned as red, so the model is
    // tested first.
    if (to.model() != cg::ColorSpaceModel::rgb) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    const std::array<double, 4> components{rgba[0], rgba[1], rgba[2], rgba[3]};
    const auto colour = cg::Color::make(from, components);
    if (!colour) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
    const auto matched = colour->converted(to, intent);
    if (!matched || matched->components().size() < 4) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
    const auto c = matched->components();
    return {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), static_cast<float>(c[3])};
}

std::optional<std::array<double, 3>>
levelsFromSpace(const cg::ColorSpace& source, const std::array<double, 3>& components, const cg::ColorSpace& rgbSpace) {
    const std::array<double, 4> withAlpha{components[0], components[1], components[2], 1.0};
    const auto colour = cg::Color::make(source, withAlpha);
    if (!colour) {
        return std::nullopt;
    }
    const auto matched = colour->converted(rgbSpace, cg::RenderingIntent::absoluteColorimetric);
    // A target with fewer colour components than RGB (a grey space) has no answer.
    if (!matched || matched->colorSpace().numberOfComponents() < 3) {
        return std::nullopt;
    }
    const auto c = matched->components();
    return std::array<double, 3>{c[0], c[1], c[2]};
}

std::optional<std::vector<double>> componentsInSpace(const std::array<float, 4>& rgba, const cg::ColorSpace& rgbSpace,
                                                     const cg::ColorSpace& target) {
    const float alpha = rgba[3];
    // Written as a negation so that a NaN alpha also ends here, before the division. This list has
    // three entries and no alpha, unlike the converted one below, so callers must check the size
    // before reading past the third.
    if (!(alpha > 0)) {
        return std::vector<double>{0, 0, 0};
    }
    // The incoming levels are premultiplied: red 0.25 with alpha 0.5 becomes 0.5. The colour is
    // then matched as opaque, so the caller's alpha is not carried into the result.
    const std::array<double, 4> straight{rgba[0] / alpha, rgba[1] / alpha, rgba[2] / alpha, 1.0};
    const auto colour = cg::Color::make(rgbSpace, straight);
    if (!colour) {
        return std::nullopt;
    }
    const auto matched = colour->converted(target, cg::RenderingIntent::absoluteColorimetric);
    if (!matched) {
        return std::nullopt;
    }
    const auto c = matched->components();
    return std::vector<double>(c.begin(), c.end());
}

namespace {

constexpr fnd::LogCategory conversionColorLog{"com.quorvin-it.QuorvinImageCore", "ColorConversion"};

void reportUnwrappable(const cg::ColorSpace& space) {
    // The message is handed over as a function, so the description is built only if the log calls
    // it.
    conversionColorLog.log([&] { return "Failed to create color in colorSpace " + space.description(); });
}

} // namespace

cg::Color systemColor(const std::array<float, 4>& rgba, const cg::ColorSpace& space) {
    if (space.canBeWrapped() && space.numberOfComponents() == 3) {
        return cg::Color::rgb(space, rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    reportUnwrappable(space);
    // The same numbers are reused without conversion, so the colour may look different from what
    // it would in the requested space.
    return cg::Color::rgb(cg::ColorSpace::deviceRGB(), rgba[0], rgba[1], rgba[2], rgba[3]);
}

cg::Color systemGrayColor(float gray, const cg::ColorSpace& space) {
    if (space.canBeWrapped() && space.model() == cg::ColorSpaceModel::monochrome) {
        return cg::Color::gray(space, gray, 1.0);
    }
    reportUnwrappable(space);
    return cg::Color::gray(cg::ColorSpace::deviceGray(), gray, 1.0);
}

std::optional<std::array<float, 4>> levelsOfSystemColor(const cg::Color& color, const cg::ColorSpace& rgbSpace) {
    if (rgbSpace.model() != cg::ColorSpaceModel::rgb || !rgbSpace.canBeWrapped()) {
        return std::nullopt;
    }
    // No intent is passed, so the choice is left to cg, unlike the Lab and XYZ conversions above.
    const auto matched = color.converted(rgbSpace);
    if (!matched || matched->components().size() < 4) {
        return std::nullopt;
    }
    const auto c = matched->components();
    return std::array<float, 4>{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                                static_cast<float>(c[3])};
}

} // namespace qic
