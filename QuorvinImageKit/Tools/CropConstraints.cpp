#include "QuorvinImageKit/Tools/CropConstraints.hpp"

#include <algorithm>
#include <cmath>

namespace qik {
namespace {

cg::Size cropClamped(cg::Size size, qic::IntegralSize maxSize) {
    const auto side = [](double value, std::int64_t max) {
        return std::min(std::max(value, 1.0), static_cast<double>(max));
    };
    return {side(size.width, maxSize.width), side(size.height, maxSize.height)};
}

// Width over height; none for the constraints that keep no ratio.
std::optional<double> ratio(const CropSizingContext& context) {
    switch (context.constraint) {
    case CropConstraint::free:
    case CropConstraint::fixedSize:
        return std::nullopt;
    case CropConstraint::pageRatio:
        return static_cast<double>(context.pageSize.width) / static_cast<double>(context.pageSize.height);
    case CropConstraint::square:
        return 1.0;
    case CropConstraint::ratio10x7:
        return 10.0 / 7.0;
    case CropConstraint::ratio3x2:
        return 1.5;
    case CropConstraint::ratio7x5:
        return 1.4;
    case CropConstraint::ratio4x3:
        return 4.0 / 3.0;
    case CropConstraint::ratio5x4:
        return 1.25;
    case CropConstraint::customRatio:
        return context.customSize.width / context.customSize.height;
    }
    return std::nullopt;
}

} // namespace

std::optional<CropConstraint> cropConstraint(int value) {
    if (value < rawValue(CropConstraint::free) || value > rawValue(CropConstraint::fixedSize)) {
        return std::nullopt;
    }
    return static_cast<CropConstraint>(value);
}

cg::Size constrainedSize(cg::Size proposal, CropSizing sizing, const CropSizingContext& context) {
    cg::Size size = cropClamped(proposal, context.maxSize);
    if (context.constraint == CropConstraint::fixedSize) {
        size = context.customSize;
    } else if (const auto r = ratio(context)) {
        const double q = size.width / size.height;
        // std::round takes halves away from zero.
        if (sizing == CropSizing::expand) {
            if (q > *r) {
                size.height = std::round(size.width / *r);
            } else {
                size.width = std::round(size.height * *r);
            }
        } else if (q >= *r) {
            size.width = std::round(size.height * *r);
        } else {
            size.height = std::round(size.width / *r);
        }
    }
    return cropClamped(size, context.maxSize);
}

} // namespace qik
