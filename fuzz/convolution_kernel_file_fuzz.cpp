// Reads arbitrary bytes as a convolution kernel file. Reading must end in the corrupt-file
// error (259) with the filter unchanged, or in a kernel within its bounds that writes back to
// the same bytes; never a crash.
#include "FuzzTarget.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageKit/EffectFilters/ConvolutionFilter.hpp"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

QV_FUZZ_TARGET(fuzz_convolution_kernel_file) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto filter = qik::ConvolutionFilter::make();
    const auto before = filter->kernelFileData();
    try {
        filter->loadKernelFile(bytes);
    } catch (const fnd::CocoaError& error) {
        if (error.code() != fnd::CocoaError::Code::fileReadCorruptFile || filter->kernelFileData() != before) {
            std::abort();
        }
        return 0;
    }
    using F = qik::ConvolutionFilter;
    if (size != F::kernelFileSize || filter->weights().size() != F::weightCount) {
        std::abort();
    }
    for (const double w : filter->weights()) {
        if (!(w >= F::weightMin && w <= F::weightMax)) {
            std::abort();
        }
    }
    if (filter->scale() < F::scaleMin || filter->scale() > F::scaleMax ||
        !(filter->offset() >= F::offsetMin && filter->offset() <= F::offsetMax)) {
        std::abort();
    }
    if (filter->kernelFileData() != std::vector<std::uint8_t>(bytes.begin(), bytes.end())) {
        std::abort();
    }
    return 0;
}
