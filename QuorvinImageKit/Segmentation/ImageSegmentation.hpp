// The segmentation services that feature selection asks for masks of what a page shows:
// foreground and background instance masks and the main subject of one image (an
// ImageSegmentation made for that image), and the person matte. Which features a system
// can deliver depends on its back ends, so each feature is asked for first; feature
// selection refuses an unavailable one before any segmentation runs.
//
// Every mask is a grey image, white for the feature, at the input image's size and place
// (the person matte at the back end's own resolution), rendered into 8-bit grey pixels.
// Back ends are installed process-wide on the main thread; the default serves by the user's
// models where they load (ModelSegmentation.hpp), else by the classical back end
// (ClassicalSegmentation.hpp); with none installed, no feature is available.
#pragma once

#include "Platform/ci/Image.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    // One mask per foreground object, largest first. Throws code 702 before
    // performSegmentation() succeeded and where the back end finds no objects apart.
    [[nodiscard]] virtual std::vector<ci::Image> instanceMasks();
    // How strongly each place draws the eye, 0...1 at the image's extent; nothing before
    // performSegmentation() or without a saliency estimate.
    [[nodiscard]] virtual std::optional<ci::Image> heatMap() { return std::nullopt; }
};

class SegmentationServices {
public:
    virtual ~SegmentationServices() = default;
    [[nodiscard]] virtual bool isAvailable(SelectableFeature feature) const = 0;
    // Whether its segmentations give instanceMasks() (the objects under the pointer).
    [[nodiscard]] virtual bool givesInstances() const { return false; }
    // The back end's name for people to read; empty without one.
    [[nodiscard]] virtual std::string backEndName() const { return {}; }
    // May throw (for example when a model cannot be loaded).
    [[nodiscard]] virtual std::unique_ptr<ImageSegmentation> makeSegmentation(const ci::Image& image) = 0;
    // The person matte of the image; nothing when the back end gives no output.
    [[nodiscard]] virtual std::optional<ci::Image> personMatte(const ci::Image& image) = 0;
};

// The installed services; never null (without back ends every feature is unavailable).
[[nodiscard]] SegmentationServices& segmentationServices();
// The installed services, shared, for work that outlives a replacement.
[[nodiscard]] std::shared_ptr<SegmentationServices> sharedSegmentationServices();
// Installs `services` (null installs the one without back ends); gives back the previous.
std::shared_ptr<SegmentationServices> setSegmentationServices(std::shared_ptr<SegmentationServices> services);

} // namespace qik
