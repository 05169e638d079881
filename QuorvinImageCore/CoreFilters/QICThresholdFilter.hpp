// Black and white at a level: a pixel whose value (its grey, or the luma of a coloured
// pixel, see thresholdValue) is at or above the level becomes white, below it black; alpha is
// kept. A value equal to the level is white, so a similarity of exactly 1 at level 1 stays
// selected.
//
// QICThresholdFilter: "inputImage" and "inputThreshold" (number, 0 … 1), settable by key,
// start absent; the output is absent until both are set. qic::threshold is the same step on
// an image directly. QICThresholdFilterGenerator makes new, empty threshold filters under
// any name (nothing registers it).
#pragma once

#include "Platform/ci/Filter.hpp"

#include <memory>
#include <optional>
#include <string_view>

namespace qic {

inline constexpr std::string_view inputThresholdKey = "inputThreshold";

class QICThresholdFilter final : public ci::Filter {
public:
    QICThresholdFilter();

    [[nodiscard]] std::optional<ci::Image> inputImage() const { return image(ci::kInputImageKey); }
    void setInputImage(const std::optional<ci::Image>& image);
    [[nodiscard]] std::optional<double> inputThreshold() const;
    void setInputThreshold(const std::optional<double>& level);

    [[nodiscard]] std::optional<ci::Image> outputImage() const override;
};

struct QICThresholdFilterGenerator {
    [[nodiscard]] std::shared_ptr<ci::Filter> filterWithName(std::string_view) const {
        return std::make_shared<QICThresholdFilter>();
    }
};

// The image thresholded at the level; its extent is the image's. Never fails.
[[nodiscard]] ci::Image threshold(const ci::Image& image, double level);

} // namespace qic
