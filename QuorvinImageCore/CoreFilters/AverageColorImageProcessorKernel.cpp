#include "Platform/ci/Surface.hpp"
#include "QuorvinImageCore/CoreFilters/ImageProcessorKernels.hpp"
#include "QuorvinImageCore/CoreFilters/ProcessorKernelArguments.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinToolKit/Geometry/GeometryHelpers.hpp"

#include <cmath>
#include <cstring>

namespace qic {

namespace {

void process(std::span<const ci::ProcessorInput> inputs, const ci::Parameters&, const ci::ProcessorOutput& output) {
    if (inputs.empty()) {
        detail::parameterError();
    }
    ci::Surface& in = *inputs[0].surface;
    ci::SurfaceLock inLock(in, ci::LockOptions::readOnly);
    ci::Surface& out = *output.surface;
    ci::SurfaceLock outLock(out, ci::LockOptions::readWrite);
    double sum[3] = {0, 0, 0};
    std::int64_t count = 0;
    const auto* base = static_cast<const std::byte*>(in.baseAddress());
    for (std::int64_t y = 0; y < in.height(); ++y) {
        const auto* row = reinterpret_cast<const float*>(base + static_cast<std::size_t>(y) * in.bytesPerRow());
        for (std::int64_t x = 0; x < in.width(); ++x) {
            const float* p = row + 4 * x;
            // A NaN alpha fails the test and does not count.
            if (!(p[3] > 0)) {
                continue;
            }
            sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
            ++count;
        }
    }
    float average[4] = {0, 0, 0, 1};
    if (count >= 1) {
        for (int c = 0; c < 3; ++c) {
            average[c] = static_cast<float>(sum[c] / static_cast<double>(count));
        }
    }
    std::memcpy(out.baseAddress(), average, sizeof average);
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
        return std::make_shared<const ci::ProcessorKernel>(std::move(k));
    }();
    return kernel;
}

PixelRGBA32 averageColor(const ci::Image& image, const cg::Rect& rect) {
    if (!detail::isUsableRect(rect)) {
        detail::parameterError();
    }
    const ci::Image average =
        ci::ProcessorKernel::apply(averageColorImageProcessorKernel(), qtk::unitSquare(), {image.unpremultiplied()},
                                   {{std::string(extentArgument), rect}});
    try {
        const PixelBuffer<PixelRGBA32> buffer(average, qtk::unitSquare(), "");
        return *buffer.subscript(0, 0);
    } catch (...) {
        return PixelRGBA32::fromComponents(0, 0, 0, 1);
    }
}

} // namespace qic
