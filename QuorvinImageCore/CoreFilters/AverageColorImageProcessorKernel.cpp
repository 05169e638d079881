#include "Platform/ci/Surface.hpp"
#include "QuorvinImageCore/CoreFilters/ImageProcessorKernels.hpp"
#include "QuorvinImageCore/CoreFilters/ProcessorKernelArguments.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinToolKit/Geometry/GeometryHelpers.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace qic {

namespace {

// The sums of red, green and blue over the pixels whose alpha is above 0 (a NaN alpha fails
// the test and does not count), and how many those are.
struct ColorSums {
    double sum[3] = {0, 0, 0};
    std::int64_t count = 0;

    void add(std::span<const float> rgba) {
        // Four pixels' sums apart, so that their additions overlap rather than wait on one another.
        double part[4][3] = {};
        std::int64_t counted[4] = {};
        const std::size_t n = rgba.size() / 4;
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            for (std::size_t j = 0; j < 4; ++j) {
                const float* p = rgba.data() + 4 * (i + j);
                const bool counts = p[3] > 0;
                for (std::size_t c = 0; c < 3; ++c) {
                    part[j][c] += counts ? static_cast<double>(p[c]) : 0.0;
                }
                counted[j] += counts ? 1 : 0;
            }
        }
        for (; i < n; ++i) {
            const float* p = rgba.data() + 4 * i;
            if (p[3] > 0) {
                for (std::size_t c = 0; c < 3; ++c) {
                    part[0][c] += p[c];
                }
                ++counted[0];
            }
        }
        for (std::size_t j = 0; j < 4; ++j) {
            for (std::size_t c = 0; c < 3; ++c) {
                sum[c] += part[j][c];
            }
            count += counted[j];
        }
    }
    void add(const ColorSums& other) {
        for (int c = 0; c < 3; ++c) {
            sum[c] += other.sum[c];
        }
        count += other.count;
    }
    [[nodiscard]] std::array<float, 4> mean() const {
        std::array<float, 4> average = {0, 0, 0, 1};
        if (count >= 1) {
            for (std::size_t c = 0; c < 3; ++c) {
                average[c] = static_cast<float>(sum[c] / static_cast<double>(count));
            }
        }
        return average;
    }
};

// Every output pixel is the average.
class AverageFill final : public ci::PixelTable {
public:
    explicit AverageFill(std::array<float, 4> average) : m_average(average) {}
    void mapRow(std::span<const float>, std::span<float> out) const override {
        for (std::size_t i = 0; i + 3 < out.size(); i += 4) {
            std::copy(m_average.begin(), m_average.end(), out.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

private:
    std::array<float, 4> m_average;
};

void process(std::span<const ci::ProcessorInput> inputs, const ci::Parameters&, const ci::ProcessorOutput& output) {
    if (inputs.empty()) {
        detail::parameterError();
    }
    ci::Surface& in = *inputs[0].surface;
    ci::SurfaceLock inLock(in, ci::LockOptions::readOnly);
    ci::Surface& out = *output.surface;
    ci::SurfaceLock outLock(out, ci::LockOptions::readWrite);
    ColorSums sums;
    const auto* base = static_cast<const std::byte*>(in.baseAddress());
    for (std::int64_t y = 0; y < in.height(); ++y) {
        const auto* row = reinterpret_cast<const float*>(base + static_cast<std::size_t>(y) * in.bytesPerRow());
        sums.add({row, static_cast<std::size_t>(4 * in.width())});
    }
    const AverageFill fill(sums.mean());
    auto* outBase = static_cast<std::byte*>(out.baseAddress());
    for (std::int64_t y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<float*>(outBase + static_cast<std::size_t>(y) * out.bytesPerRow());
        fill.mapRow({}, {row, static_cast<std::size_t>(4 * out.width())});
    }
}

// Where the output covers the averaged rectangle, the render reads the input through its own
// tiles on all its threads instead of into one whole-region surface. The tiles fall into a
// fixed number of parts, summed apart and then in order, so the threads do not change the result.
std::shared_ptr<const ci::PixelTable> learn(const ci::RegionReader& input, const ci::Parameters&) {
    constexpr std::int64_t kParts = 64;
    std::vector<ColorSums> parts(kParts);
    input.forEachRow(kParts, [&](std::int64_t part, std::span<const float> rgba) {
        parts[static_cast<std::size_t>(part)].add(rgba);
    });
    ColorSums total;
    for (const ColorSums& part : parts) {
        total.add(part);
    }
    return std::make_shared<AverageFill>(total.mean());
}

} // namespace

const std::shared_ptr<const ci::ProcessorKernel>& averageColorImageProcessorKernel() {
    static const std::shared_ptr<const ci::ProcessorKernel> kernel = [] {
        ci::ProcessorKernel k;
        k.name = "AverageColorImageProcessorKernel";
        k.outputFormat = ci::Format::RGBAf;
        k.inputFormat = [](int) { return ci::Format::RGBAf; };
        k.outputIsOpaque = true;
        k.singleTile = true;
        k.roi = [](int, const ci::Parameters& arguments, const cg::Rect&) { return detail::extentOf(arguments); };
        k.process = process;
        k.learn = learn;
        return std::make_shared<const ci::ProcessorKernel>(std::move(k));
    }();
    return kernel;
}

PixelRGBA32 averageColor(const ci::Image& image, const cg::Rect& rect) {
    if (!detail::isUsableRect(rect)) {
        detail::parameterError();
    }
    const ci::Image average = ci::ProcessorKernel::apply(
        averageColorImageProcessorKernel(), rect, {image.unpremultiplied()}, {{std::string(extentArgument), rect}});
    try {
        // One pixel of an output as large as the rectangle: the kernel then learns the average
        // from the input's tiles, and the pixel is its fill.
        const cg::Rect corner = rect.integral();
        const PixelBuffer<PixelRGBA32> buffer(average, {corner.minX(), corner.minY(), 1, 1}, "");
        return *buffer.subscript(0, 0);
    } catch (...) {
        return PixelRGBA32::fromComponents(0, 0, 0, 1);
    }
}

} // namespace qic
