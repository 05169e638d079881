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

const KernelUnit& minimumUnit() {
    using rank_detail::MinimumOp;
    static const KernelUnit unit("QuorvinImageKit/QIKMinimumFilter",
                                 {{"horizontalMinimum", rank_detail::horizontalRankTile<MinimumOp>},
                                  {"verticalMinimum", rank_detail::verticalRankTile<MinimumOp>},
                                  {"circularMinimum", rank_detail::circularRankTile<MinimumOp>}});
    return unit;
}

std::optional<ci::Image> minimumOutput(const ci::Filter& f) {
    return rank_detail::rankOutput(f, minimumUnit(), {"horizontalMinimum", "verticalMinimum", "circularMinimum"});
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
    return qik_premultiplied(input->unpremultiplied(), shrunk);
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

cg::Rect rankRegionOf(double radius, int index, const cg::Rect& destination) {
    return index == 0 ? rank_detail::grownRect(destination, radius) : destination;
}

bool rankRadiusIsUsable(double radius) {
    return std::isfinite(radius) && radius >= 0 &&
           std::ceil(radius) <= static_cast<double>(std::numeric_limits<std::int32_t>::max());
}

} // namespace qik
