// Reduces an image to "inputLevels" levels per colour channel, placing each component on
// one of the two nearest levels by the shared uniform noise (RandomNoiseGenerator), so
// smooth ramps lose their bands. The noise is fixed, so equal inputs give equal pixels.
// Alpha is kept; fewer than two levels leave the image as it is.
//
// Inputs "inputImage" (image) and "inputLevels" (number), settable by key, start absent; the
// output is absent until both are set and is defined where the input is. Used by one thread
// at a time.
#pragma once

#include "Platform/ci/Filter.hpp"

#include <optional>
#include <string_view>

namespace qic {

inline constexpr std::string_view inputLevelsKey = "inputLevels";

class QICDitherFilter final : public ci::Filter {
public:
    QICDitherFilter();

    [[nodiscard]] std::optional<ci::Image> inputImage() const { return image(ci::kInputImageKey); }
    void setInputImage(const std::optional<ci::Image>& image);
    [[nodiscard]] std::optional<double> inputLevels() const;
    void setInputLevels(const std::optional<double>& levels);

    [[nodiscard]] std::optional<ci::Image> outputImage() const override;
};

} // namespace qic
