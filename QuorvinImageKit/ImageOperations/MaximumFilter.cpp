#include "QuorvinImageKit/ImageOperations/MaximumFilter.hpp"

#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/ImageOperations/MinimumFilter.hpp"
#include "QuorvinImageKit/ImageOperations/RankKernels_p.hpp"

#include <mutex>

namespace qik {

namespace {

constexpr rank_detail::RankKernelNames kMaximumKernelNames{"horizontalMaximum", "verticalMaximum", "circularMaximum"};

const KernelUnit& maximumUnit() {
    static const KernelUnit unit("QuorvinImageKit/QIKMaximumFilter",
                                 rank_detail::rankKernels<rank_detail::MaximumOp>(kMaximumKernelNames));
    return unit;
}

std::optional<ci::Image> maximumOutput(const ci::Filter& f) {
    return rank_detail::rankOutput(f, maximumUnit(), kMaximumKernelNames);
}

} // namespace

std::shared_ptr<ci::Filter> maximumFilter() {
    static std::once_flag once;
    std::call_once(once, [] { ci::Filter::registerFilter("QIKMaximumFilter", {}, maximumOutput); });
    return ci::Filter::named("QIKMaximumFilter");
}

std::optional<ci::Image> dilated(const ci::Image& image, double radius, bool circular) {
    auto f = maximumFilter();
    f->setValue(ci::kInputImageKey, image);
    f->setValue(ci::kInputRadiusKey, radius);
    f->setValue(kInputCircularKey, circular ? 1.0 : 0.0);
    return f->outputImage();
}

} // namespace qik
