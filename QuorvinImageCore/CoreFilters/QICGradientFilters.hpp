// The grey ramps of the angle, diamond and reflected gradient types: generator filters
// without an input image whose level at a point is the gradient location there (0 at the
// start, 1 at the end, more beyond it). Their output covers the whole plane (infinite
// extent); the gradient renderer crops, transforms and colours it.
//
// - QICAngleGradientFilter: the angle about the origin, counter-clockwise from the positive
//   x axis, one turn spanning 0 … 1 (the seam on the positive x axis). No inputs.
// - QICDiamondGradientFilter: 0 at "inputPoint0", 1 on the square centred there of which
//   "inputPoint1" is an edge midpoint.
// - QICReflectedGradientFilter: 0 at "inputPoint0", 1 at "inputPoint1" and at its mirror
//   image through "inputPoint0".
// The two points are vectors (x, y), settable by key; both start absent, and the output is
// absent until both are set. Filters are used by one thread at a time.
#pragma once

#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Kernel.hpp"

#include <optional>

namespace qic {

class QICAngleGradientFilter final : public ci::Filter {
public:
    QICAngleGradientFilter();
    [[nodiscard]] std::optional<ci::Image> outputImage() const override;
};

// The diamond and reflected ramps share their two inputs.
class QICTwoPointGradientFilter : public ci::Filter {
public:
    [[nodiscard]] std::optional<ci::Vector> inputPoint0() const;
    void setInputPoint0(const std::optional<ci::Vector>& point);
    [[nodiscard]] std::optional<ci::Vector> inputPoint1() const;
    void setInputPoint1(const std::optional<ci::Vector>& point);

protected:
    explicit QICTwoPointGradientFilter(std::string name);
    [[nodiscard]] std::optional<ci::Image> apply(const ci::ColorKernel& kernel) const;
};

class QICDiamondGradientFilter final : public QICTwoPointGradientFilter {
public:
    QICDiamondGradientFilter();
    [[nodiscard]] std::optional<ci::Image> outputImage() const override;
};

class QICReflectedGradientFilter final : public QICTwoPointGradientFilter {
public:
    QICReflectedGradientFilter();
    [[nodiscard]] std::optional<ci::Image> outputImage() const override;
};

} // namespace qic
