// What a canvas asks of the filters it previews. Filters sit above the canvases (a filter
// owns a mask canvas of its own), so a canvas reaches them through these narrow interfaces,
// which `Filter` and `ImageFilter` implement. Main thread.
#pragma once

#include "Platform/ci/Image.hpp"
#include "QuorvinImageCore/ImageGraph/ImageProvider.hpp"
#include "QuorvinImageKit/Editing/CanvasPage.hpp"
#include "QuorvinImageKit/Editing/EditingMask.hpp"

#include <memory>

namespace qik {

class Filter;

// The one object a filter tells of its changes (an adjustment layer, the canvas that
// previews it); held weakly by the filter.
class FilterChangeObserver {
public:
    virtual ~FilterChangeObserver() = default;
    virtual void filterWillChange(Filter& filter) = 0;
    virtual void filterDidChange(Filter& filter) = 0;
};

class CanvasPreviewFilter {
public:
    virtual ~CanvasPreviewFilter() = default;
    // The filtered input under the global mask (null for none).
    [[nodiscard]] virtual ci::Image apply(const ci::Image& input, const EditingMask* globalMask) const = 0;
    // Only filters with settings are previewed.
    [[nodiscard]] virtual bool hasOptionsDialog() const = 0;
    virtual void setPreviewing(bool previewing) = 0;
    virtual void setChangeObserver(const std::shared_ptr<FilterChangeObserver>& observer) = 0;
    virtual void setPage(const std::shared_ptr<CanvasPage>& page) = 0;
};

class CanvasPreviewImageFilter : public qic::ImageNode {
public:
    virtual void setInputImageProvider(const std::shared_ptr<qic::ImageProvider>& provider) = 0;
};

} // namespace qik
