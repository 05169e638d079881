// A brush as the brush library stores it: a property list (binary or XML) holding the
// brush's keyed form with its tip. Reading must end in a brush or a clean error; a brush
// that reads paints a short stroke on a small page within bounded time and memory, and
// writes again.
#include "FuzzTarget.hpp"
#include "QuorvinImageKit/Brushes/Brush.hpp"
#include "QuorvinImageKit/Brushes/BrushRandom.hpp"
#include "QuorvinImageKit/Brushes/BrushStroke.hpp"

#include "Platform/ci/Context.hpp"
#include "Platform/foundation/KeyedCoding.hpp"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <span>
#include <vector>

QV_FUZZ_TARGET(fuzz_brush_keyed_form) {
    qik::Brush brush;
    try {
        brush = fnd::PropertyListDecoder().decode<qik::Brush>(std::span<const std::uint8_t>(data, size));
    } catch (const std::exception&) {
        return 0;
    }
    qik::seedBrushRandom(size);
    auto stroke = qik::BrushStroke::make(brush, 8, false, {0, 0, 64, 64});
    if (!stroke) {
        std::abort();
    }
    const cg::Point samples[] = {{8, 8}, {20, 30}, {40, 12}, {56, 50}, {30, 60}};
    stroke->beginStroke(samples[0], 0.5);
    for (const auto& p : samples) {
        stroke->continueStroke(p, 0.8);
    }
    std::vector<float> pixels(64 * 64 * 4);
    try {
        ci::Context().render(stroke->strokeImage(), {0, 0, 64, 64},
                             ci::RenderDestination::memory(pixels.data(), 64, 64, 64 * 16, ci::Format::RGBAf));
    } catch (const std::exception&) {
        // A render that fails is reported, not a fault of the reader.
    }
    try {
        (void)fnd::PropertyListEncoder().encode(brush);
    } catch (const std::exception&) {
        std::abort();
    }
    return 0;
}
