// CIVibrance: saturation raised (or lowered, for a negative "inputAmount") most where a
// colour is least saturated, so that colours already strong do not clip. On the straight
// colour, with sat = max − min of the channels and Y its Rec. 709 luma:
//   c' = Y + (c − Y) · (1 + amount · (1 − clamp01(sat)))
// Amount 0 leaves the image as it is; alpha is kept; the extent is the input's.
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Node_p.hpp"

#include <algorithm>

namespace ci::detail {

void registerVibranceFilter() {
    Filter::registerFilter(
        "CIVibrance", {{std::string(kInputAmountKey), 0.0}}, [](const Filter& f) -> std::optional<Image> {
            const auto input = f.image(kInputImageKey);
            if (!input) {
                return std::nullopt;
            }
            const auto amount = static_cast<float>(f.number(kInputAmountKey, 0));
            if (amount == 0) {
                return *input;
            }
            return Image(makePointwise(
                "CIVibrance", input->extent(), {input->node()},
                [amount](float* p, std::span<const float* const>, std::int64_t n, std::int64_t, std::int64_t) {
                    for (std::int64_t i = 0; i < n; ++i) {
                        float* q = p + 4 * i;
                        const float a = q[3];
                        if (!(a > 0)) {
                            continue;
                        }
                        const float r = q[0] / a, g = q[1] / a, b = q[2] / a;
                        const float sat = std::clamp(std::max({r, g, b}) - std::min({r, g, b}), 0.0f, 1.0f);
                        const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
                        const float gain = 1 + amount * (1 - sat);
                        q[0] = (y + (r - y) * gain) * a;
                        q[1] = (y + (g - y) * gain) * a;
                        q[2] = (y + (b - y) * gain) * a;
                    }
                }));
        });
}

} // namespace ci::detail
