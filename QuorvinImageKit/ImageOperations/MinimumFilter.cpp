#include "QuorvinImageKit/ImageOperations/MinimumFilter.hpp"

#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/ImageOperations/PremultiplyWithBackgroundFilter.hpp"
#include "QuorvinImageKit/ImageOperations/RankKernels_p.hpp"

#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

namespace qik {

namespace {

constexpr rank_detail::RankKernelNames kMinimumKernelNames{"horizontalMinimum", "verticalMinimum", "circularMinimum"};

const KernelUnit& minimumUnit() {
    static const KernelUnit unit("QuorvinImageKit/QIKMinimumFilter",
                                 rank_detail::rankKernels<rank_detail::MinimumOp>(kMinimumKernelNames));
    return unit;
}

std::optional<ci::Image> minimumOutput(const ci::Filter& f) {
    return rank_detail::rankOutput(f, minimumUnit(), kMinimumKernelNames);
}

std::optional<ci::Image> erodeOutput(const ci::Filter& f) {
    const auto input = f.image(ci::kInputImageKey);
    const auto* radius = f.value(ci::kInputRadiusKey);
    const auto* circular = f.value(kInputCircularKey);
    if (!input || !radius || !circular) {
        return std::nullopt;
    }
    auto minimum = minimumFilter();
    minimum->setValue(ci::kInputImageKey, *input);
    minimum->setValue(ci::kInputRadiusKey, *radius);
    minimum->setValue(kInputCircularKey, *circular);
    const ci::Image shrunk = minimum->outputImage().value_or(*input);
    // The straight colours made opaque, then given the minimum's alpha: unpremultiplying
    // alone would keep the input's alpha and multiply it in a second time, so a translucent
    // pixel would come out with its alpha squared and colours beyond it.
    return qik_premultiplied(qik_transparencyRemoved(*input, true), shrunk);
}

} // namespace

std::shared_ptr<ci::Filter> minimumFilter() {
    static std::once_flag once;
    std::call_once(once, [] { ci::Filter::registerFilter("QIKMinimumFilter", {}, minimumOutput); });
    return ci::Filter::named("QIKMinimumFilter");
}

std::shared_ptr<ci::Filter> erodeFilter() {
    static std::once_flag once;
    std::call_once(once, [] { ci::Filter::registerFilter("QIKErodeFilter", {}, erodeOutput); });
    return ci::Filter::named("QIKErodeFilter");
}

cg::Rect rankRegionOf(double radius, RankPass pass, const cg::Rect& destination, const cg::Rect& inputExtent) {
    if (destination.isEmpty() || destination.isInfinite()) {
        return destination;
    }
    const double dx = pass == RankPass::vertical ? 0 : radius;
    const double dy = pass == RankPass::horizontal ? 0 : radius;
    const cg::Rect wanted{destination.minX() - dx, destination.minY() - dy, destination.width() + 2 * dx,
                          destination.height() + 2 * dy};
    if (inputExtent.isInfinite()) {
        return wanted;
    }
    // The vertical pass reads the horizontal one, which is transparent only beyond the
    // input's rows: its columns are not cut.
    const cg::Rect grownInput = rank_detail::grownRect(inputExtent, 1);
    const cg::Rect reach = pass == RankPass::vertical
                               ? cg::Rect{wanted.minX(), grownInput.minY(), wanted.width(), grownInput.height()}
                               : grownInput;
    const cg::Rect cut = wanted.intersection(reach);
    return cut.isEmpty() ? cg::Rect{destination.minX(), destination.minY(), 0, 0} : cut;
}

bool rankRadiusIsUsable(double radius) {
    return std::isfinite(radius) && radius >= 0 &&
           std::ceil(radius) <= static_cast<double>(std::numeric_limits<std::int32_t>::max());
}

} // namespace qik
