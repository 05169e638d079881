/*
 * Reduces a one-channel image to pure 0 and 1 by error diffusion and returns the result as grey.
 * dithered() applies the processor kernel over the image's extent, with the method as an argument.
 * The kernel's process step checks the surfaces, brings the pixels into the output surface if they
 * are not there already, and runs ditherInPlace on it. A colour matrix then spreads the single
 * channel over red, green and blue.
 */
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Surface.hpp"
#include "QuorvinImageCore/CoreFilters/ImageProcessorKernels.hpp"
#include "QuorvinImageCore/CoreFilters/ProcessorKernelArguments.hpp"

#include <cmath>
#include <cstring>
#include <optional>

namespace qic {

// Visits pixels row by row, left to right, and adds each one's rounding error only to pixels not
// yet visited, so one pass over one buffer is enough. The stride counts floats, not bytes. Shares
// that would fall outside the image are dropped, not given to other neighbours.
void ditherInPlace(float* values, std::int64_t width, std::int64_t height, std::int64_t stride,
                   DitheringMethod method) {
    const auto at = [&](std::int64_t x, std::int64_t y) -> float& { return values[y * stride + x]; };
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            // Holds the input plus the errors received so far, so it can lie outside 0 to 1. For
            // 0.7 the output is 1 and the error -0.3 becomes -5/16, of which Floyd-Steinberg sends
            // 7/16, about -0.137, to the right.
            const float v = at(x, y);
            const float n = v >= 0.5f ? 1.0f : 0.0f; // NaN gives 0
            at(x, y) = n;
            // The error in sixteenths, halves away from zero.
            const float e = std::round((v - n) * 16) * 0.0625f;
            const bool right = x<width - 1, left = x> 0, below = y < height - 1;
            // The weights 7, 3, 5 and 1 sixteenths add up to 1, so away from the edges the whole
            // rounded error is passed on.
            if (method == DitheringMethod::floydSteinberg) {
                if (right) {
                    at(x + 1, y) += e * 0.4375f;
                }
                if (below) {
                    if (left) {
                        at(x - 1, y + 1) += e * 0.1875f;
                    }
                    at(x, y + 1) += e * 0.3125f;
                    if (right) {
                        at(x + 1, y + 1) += e * 0.0625f;
                    }
                }
            } else {
                // Six neighbours take an eighth each, so at most three quarters of the error
                // travels on and the rest is discarded.
                const float f = e * 0.125f;
                if (right) {
                    at(x + 1, y) += f;
                }
                if (x < width - 2) {
                    at(x + 2, y) += f;
                }
                if (below) {
                    if (left) {
                        at(x - 1, y + 1) += f;
                    }
                    at(x, y + 1) += f;
                    if (right) {
                        at(x + 1, y + 1) += f;
                    }
                }
                if (y < height - 2) {
                    at(x, y + 2) += f;
                }
            }
        }
    }
}

namespace {

void ditherProcess(std::span<const ci::ProcessorInput> inputs, const ci::Parameters& arguments,
                   const ci::ProcessorOutput& output) {
    auto it = arguments.find(methodArgument);
    // The pointer form of any_cast gives null when the argument holds another type, so a wrong
    // type is handled like a missing one.
    const auto* method = it == arguments.end() ? nullptr : std::any_cast<DitheringMethod>(&it->second);
    if (inputs.empty() || !method) {
        detail::parameterError();
    }
    ci::Surface& in = *inputs[0].surface;
    ci::Surface& out = *output.surface;
    // Equal strides and allocation sizes let the copy below take the whole allocation at once, row
    // padding included.
    if (in.width() != out.width() || in.height() != out.height() || in.bytesPerRow() != out.bytesPerRow() ||
        in.allocationSize() != out.allocationSize() || in.format() != ci::Format::Rf ||
        out.format() != ci::Format::Rf) {
        detail::parameterError();
    }
    // In place the one surface is locked once and already holds the pixels.
    const bool inPlace = &in == &out;
    std::optional<ci::SurfaceLock> inLock;
    if (!inPlace) {
        inLock.emplace(in, ci::LockOptions::readOnly);
    }
    ci::SurfaceLock outLock(out, ci::LockOptions::readWrite);
    if (!inPlace) {
        std::memcpy(out.baseAddress(), in.baseAddress(), in.allocationSize());
    }
    ditherInPlace(static_cast<float*>(out.baseAddress()), out.width(), out.height(),
                  static_cast<std::int64_t>(out.bytesPerRow() / sizeof(float)), *method);
}

} // namespace

const std::shared_ptr<const ci::ProcessorKernel>& ditherImageProcesorKernel() {
    static const std::shared_ptr<const ci::ProcessorKernel> kernel = [] {
        ci::ProcessorKernel k;
        k.name = "DitherImageProcesorKernel";
        k.outputFormat = ci::Format::Rf;
        k.inputFormat = [](int) { return ci::Format::Rf; };
        k.outputIsOpaque = true;
        // Error diffusion depends on every pixel before it: one call over the whole extent.
        k.singleTile = true;
        k.inPlace = true;
        k.process = ditherProcess;
        return std::make_shared<const ci::ProcessorKernel>(std::move(k));
    }();
    return kernel;
}

ci::Image dithered(const ci::Image& image, DitheringMethod method) {
    const cg::Rect extent = image.extent();
    if (!detail::isUsableRect(extent)) {
        detail::parameterError();
    }
    const ci::Image two = ci::ProcessorKernel::apply(ditherImageProcesorKernel(), extent, {image},
                                                     {{std::string(methodArgument), method}});
    // Green and blue take their value from red, so a dithered 1 becomes white and a 0 black.
    return two.applyingFilter("CIColorMatrix", {{std::string(ci::kInputRVectorKey), ci::Vector{1, 0, 0, 0}},
                                                {std::string(ci::kInputGVectorKey), ci::Vector{1, 0, 0, 0}},
                                                {std::string(ci::kInputBVectorKey), ci::Vector{1, 0, 0, 0}},
                                                {std::string(ci::kInputAVectorKey), ci::Vector{0, 0, 0, 1}},
                                                {std::string(ci::kInputBiasVectorKey), ci::Vector{0, 0, 0, 0}}});
}

} // namespace qic
