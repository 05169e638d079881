/*
 * Fills the bundle's ci kernel library with the blend, dissolve, filter, colour-map and distance
 * kernels, then answers lookups by name from it. Each lookup goes through coreKernelLibrary(), so
 * whichever comes first triggers the registration and none searches a half-filled library.
 */
#include "QuorvinImageCore/Kernels/CoreKernelLibrary.hpp"

#include "QuorvinImageCore/Kernels/BlendKernels.hpp"
#include "QuorvinImageCore/Kernels/ColorMapKernels.hpp"
#include "QuorvinImageCore/Kernels/DistanceKernels.hpp"
#include "QuorvinImageCore/Kernels/FilterKernels.hpp"

#include "Platform/ci/BlendRows.hpp"

#include <atomic>
#include <mutex>

namespace qic {

namespace {

// Atomic because coreKernelLibraryLoadCount() reads it without passing the once flag, possibly
// while another thread is registering.
std::atomic<int> g_loads{0};

void registerKernels(ci::KernelLibrary& library) {
    for (const BlendMode mode : allBlendModes) {
        const auto functionName = blendKernelName(mode);
        // A mode without a kernel name is skipped; the name is dereferenced below.
        if (!functionName) {
            continue;
        }
        // Every kernel composites by the separable alpha rule (BlendKernels.hpp).
        library.registerBlendKernel(
            std::string(*functionName),
            ci::BackdropKeepingBlend([mode](std::span<const float> fg, std::span<const float> bg,
                                            std::span<float> out) { blendRow(mode, fg, bg, out); }));
    }
    // Inputs: top, background, noise; value: the opacity.
    library.registerColorKernel(std::string(blendModeDissolveKernel), [](const ci::ColorKernelRow& row) {
        // Four floats per pixel: a row of 100 pixels gives spans of 400.
        const auto floats = static_cast<std::size_t>(4 * row.count);
        dissolveRow({row.inputs[0], floats}, {row.inputs[1], floats}, {row.inputs[2], floats},
                    static_cast<float>(row.values.number(0)), {row.output, floats});
    });
    registerFilterKernels(library);
    registerColorMapKernels(library);
    registerDistanceKernels(library);
    // Counted last, so a registration that throws is not counted; std::call_once would then run it
    // again on the next call.
    g_loads.fetch_add(1);
}

} // namespace

ci::KernelLibrary& coreKernelLibrary() {
    static std::once_flag once;
    ci::KernelLibrary& library = ci::KernelLibrary::named(ci::kQuorvinImageCoreBundle);
    // Concurrent first callers wait here until registration ends. Registration must not call
    // coreKernelLibrary() itself, as re-entering the flag would deadlock.
    std::call_once(once, [&] { registerKernels(library); });
    return library;
}

// Asking for the count does not trigger registration.
int coreKernelLibraryLoadCount() { return g_loads.load(); }

std::shared_ptr<const ci::BlendKernel> coreBlendKernel(std::string_view functionName) {
    return coreKernelLibrary().blendKernel(functionName);
}

std::shared_ptr<const ci::ColorKernel> coreColorKernel(std::string_view functionName) {
    return coreKernelLibrary().colorKernel(functionName);
}

std::shared_ptr<const ci::GeneralKernel> coreGeneralKernel(std::string_view functionName) {
    return coreKernelLibrary().generalKernel(functionName);
}

} // namespace qic
