// The segmentation services that feature selection asks for masks of what a page shows:
// foreground and background instance masks and the main subject of one image (an
// ImageSegmentation made for that image), and the person matte. Which features a system
// can deliver depends on its back ends, so each feature is asked for first; feature
// selection refuses an unavailable one before any segmentation runs.
//
// Every mask is a grey image, white for the feature, at the input image's size and place
// (the person matte at the back end's own resolution). Back ends are installed process-
// wide on the main thread; without one, no feature is available.
#pragma once

#include "Platform/ci/Image.hpp"

#include <memory>
#include <optional>

namespace qik {

enum class SelectableFeature { foreground, background, mainSubject, persons };

// One image's segmentation.
class ImageSegmentation {
public:
    virtual ~ImageSegmentation() = default;
    // Runs the costly part; no subject throws code 350, an unusable model output code 300.
    virtual void performSegmentation() = 0;
    // Nothing before performSegmentation() succeeded.
    [[nodiscard]] virtual std::optional<ci::Image> foregroundMask() = 0;
    [[nodiscard]] virtual std::optional<ci::Image> backgroundMask() = 0;
    // Throws code 350 when there is no instance or no saliency to choose by.
    [[nodiscard]] virtual std::optional<ci::Image> mainSubjectMask() = 0;
};

class SegmentationServices {
public:
    virtual ~SegmentationServices() = default;
    [[nodiscard]] virtual bool isAvailable(SelectableFeature feature) const = 0;
    // May throw (for example when a model cannot be loaded).
    [[nodiscard]] virtual std::unique_ptr<ImageSegmentation> makeSegmentation(const ci::Image& image) = 0;
    // The person matte of the image; nothing when the back end gives no output.
    [[nodiscard]] virtual std::optional<ci::Image> personMatte(const ci::Image& image) = 0;
};

// The installed services; never null (without back ends every feature is unavailable).
[[nodiscard]] SegmentationServices& segmentationServices();
// Installs `services` (null restores the one without back ends); gives back the previous.
std::shared_ptr<SegmentationServices> setSegmentationServices(std::shared_ptr<SegmentationServices> services);

} // namespace qik
