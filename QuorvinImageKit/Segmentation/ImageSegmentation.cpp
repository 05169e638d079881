/*
 * Keeps one process-wide slot holding the segmentation back end, which the accessors read and the
 * setter swaps, with a back end that refuses everything standing in for null.
 */
#include "QuorvinImageKit/Segmentation/ImageSegmentation.hpp"

#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Segmentation/ModelSegmentation.hpp"

namespace qik {

std::vector<ci::Image> ImageSegmentation::instanceMasks() {
    throw ImageKitError(ImageKitErrorKind::internalInconsistency);
}

namespace {

// What a system without segmentation back ends offers: nothing.
class NoSegmentationServices final : public SegmentationServices {
public:
    [[nodiscard]] bool isAvailable(SelectableFeature) const override { return false; }
    [[nodiscard]] std::unique_ptr<ImageSegmentation> makeSegmentation(const ci::Image&) override {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
    [[nodiscard]] std::optional<ci::Image> personMatte(const ci::Image&) override {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
};

// Built on the first call, even when that call comes from the setter, which then gives back the
// default it has just made.
std::shared_ptr<SegmentationServices>& installed() {
    static std::shared_ptr<SegmentationServices> services = makeModelSegmentationServices();
    return services;
}

} // namespace

// The reference does not keep the services alive: after a replacement it holds only while someone
// still shares them.
SegmentationServices& segmentationServices() { return *installed(); }

std::shared_ptr<SegmentationServices> sharedSegmentationServices() { return installed(); }

std::shared_ptr<SegmentationServices> setSegmentationServices(std::shared_ptr<SegmentationServices> services) {
    auto previous = std::move(installed());
    installed() = services ? std::move(services) : std::make_shared<NoSegmentationServices>();
    return previous;
}

} // namespace qik
