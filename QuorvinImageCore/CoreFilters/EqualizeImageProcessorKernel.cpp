#include "Platform/ci/BlendRows.hpp"
#include "Platform/ci/Histogram.hpp"
#include "Platform/ci/Surface.hpp"
#include "QuorvinImageCore/CoreFilters/ImageProcessorKernels.hpp"
#include "QuorvinImageCore/CoreFilters/ProcessorKernelArguments.hpp"
#include "QuorvinImageCore/Kernels/BlendKernels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace qic {

namespace {

std::optional<std::int64_t> integerArgument(const ci::Parameters& arguments, std::string_view key) {
    auto it = arguments.find(key);
    if (it == arguments.end()) {
        return std::nullopt;
    }
    const std::any& v = it->second;
    if (const auto* i = std::any_cast<std::int64_t>(&v)) {
        return *i;
    }
    if (const auto* i = std::any_cast<int>(&v)) {
        return *i;
    }
    if (const auto* i = std::any_cast<long long>(&v)) {
        return *i;
    }
    return std::nullopt;
}

// The bucket count of the arguments: missing or of another type is a parameter error.
std::int64_t bucketCountOf(const ci::Parameters& arguments) {
    const auto buckets = integerArgument(arguments, bucketCountArgument);
    if (!buckets) {
        detail::parameterError();
    }
    if (*buckets < 0 || *buckets > std::numeric_limits<std::uint32_t>::max()) {
        CI_FATAL("The bucket count does not fit 32 bits.");
    }
    return *buckets;
}

// f(in, out, buckets) with the input's and the output's surfaces locked. In place, the one
// surface is locked once; each row is read before it is written.
template <typename F>
void processLocked(std::span<const ci::ProcessorInput> inputs, const ci::Parameters& arguments,
                   const ci::ProcessorOutput& output, F f) {
    if (inputs.empty()) {
        detail::parameterError();
    }
    const std::int64_t buckets = bucketCountOf(arguments);
    ci::Surface& in = *inputs[0].surface;
    ci::Surface& out = *output.surface;
    std::optional<ci::SurfaceLock> inLock;
    if (&in != &out) {
        inLock.emplace(in, ci::LockOptions::readOnly);
    }
    ci::SurfaceLock outLock(out, ci::LockOptions::readWrite);
    f(in, out, buckets);
}

void equalizeProcess(std::span<const ci::ProcessorInput> inputs, const ci::Parameters& arguments,
                     const ci::ProcessorOutput& output) {
    processLocked(inputs, arguments, output, [](ci::Surface& in, ci::Surface& out, std::int64_t buckets) {
        if (!ci::equalizeRGBAf(in.baseAddress(), in.bytesPerRow(), out.baseAddress(), out.bytesPerRow(),
                               std::min(in.width(), out.width()), std::min(in.height(), out.height()), buckets)) {
            throw ImageCoreError(ImageCoreErrorCode::unknownError);
        }
    });
}

class EqualizationTable final : public ci::PixelTable {
public:
    explicit EqualizationTable(ci::EqualizationMaps maps) : m_maps(std::move(maps)) {}
    void mapRow(std::span<const float> in, std::span<float> out) const override { m_maps.map(in, out); }

private:
    ci::EqualizationMaps m_maps;
};

// The process step's maps, counted over the input's tiles as they are read, each row through
// add(counts, rgba).
template <typename Add>
ci::EqualizationMaps learntMaps(const ci::RegionReader& input, const ci::Parameters& arguments, Add add) {
    const std::int64_t buckets = bucketCountOf(arguments);
    const cg::Rect region = input.region();
    if (!ci::isEqualizationBucketCount(buckets) || region.isEmpty()) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
    constexpr double kPixelsPerPart = 256 * 256;
    const std::int64_t parts = ci::equalizationParts(
        static_cast<std::int64_t>(std::ceil(region.size.width * region.size.height / kPixelsPerPart)), buckets);
    std::vector<std::optional<ci::EqualizationCounts>> counts(static_cast<std::size_t>(parts));
    input.forEachRow(parts, [&](std::int64_t part, std::span<const float> rgba) {
        auto& own = counts[static_cast<std::size_t>(part)];
        if (!own) {
            own.emplace(buckets);
        }
        add(*own, rgba);
    });
    std::vector<ci::EqualizationCounts> filled;
    for (auto& c : counts) {
        if (c) {
            filled.push_back(std::move(*c));
        }
    }
    return ci::EqualizationMaps(filled);
}

std::shared_ptr<const ci::PixelTable> equalizeLearn(const ci::RegionReader& input, const ci::Parameters& arguments) {
    return std::make_shared<const EqualizationTable>(learntMaps(
        input, arguments, [](ci::EqualizationCounts& counts, std::span<const float> rgba) { counts.add(rgba); }));
}

// A single-tile kernel over the extent argument that writes over its input, learning its table
// where it can.
std::shared_ptr<const ci::ProcessorKernel> equalizingKernel(std::string name,
                                                            decltype(ci::ProcessorKernel::process) process,
                                                            decltype(ci::ProcessorKernel::learn) learn) {
    ci::ProcessorKernel k;
    k.name = std::move(name);
    k.outputFormat = ci::Format::RGBAf;
    k.inputFormat = [](int) { return ci::Format::RGBAf; };
    k.singleTile = true;
    k.inPlace = true;
    k.roi = [](int, const ci::Parameters& arguments, const cg::Rect&) { return detail::extentOf(arguments); };
    k.process = std::move(process);
    k.learn = std::move(learn);
    return std::make_shared<const ci::ProcessorKernel>(std::move(k));
}

ci::Image appliedOverExtent(const std::shared_ptr<const ci::ProcessorKernel>& kernel, const ci::Image& image,
                            std::int64_t bucketCount) {
    const cg::Rect rect = image.extent().integral();
    if (!detail::isUsableRect(rect)) {
        detail::parameterError();
    }
    return ci::ProcessorKernel::apply(
        kernel, rect, {image}, {{std::string(extentArgument), rect}, {std::string(bucketCountArgument), bucketCount}});
}

// ---- Equalized, blended by luminosity over the input and put atop it, a row at a time

// Whether every pixel's alpha is 1: unpremultiplying such pixels changes nothing.
bool opaque(std::span<const float> rgba) {
    // Without an early exit, so that the loop runs in lanes.
    unsigned all = 1;
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        all &= static_cast<unsigned>(rgba[i] == 1);
    }
    return all != 0;
}

// The counts of the input's unpremultiplied colour, as equalized() counts them over
// unpremultiplied().
void addUnpremultiplied(ci::EqualizationCounts& counts, std::span<const float> rgba) {
    if (opaque(rgba)) {
        counts.add(rgba);
        return;
    }
    thread_local std::vector<float> straight;
    straight.assign(rgba.begin(), rgba.end());
    ci::unpremultiplyRow(straight);
    counts.add(straight);
}

// atop(blended(equalized(in.unpremultiplied()).premultiplied(), in, luminosity), in) for one row,
// each step the row function its node runs, on rows that stay in the cache between steps. `in`
// may be `out`: the atop reads each pixel of it before writing that pixel.
class LuminosityEqualizationTable final : public ci::PixelTable {
public:
    explicit LuminosityEqualizationTable(ci::EqualizationMaps maps) : m_maps(std::move(maps)) {}
    void mapRow(std::span<const float> in, std::span<float> out) const override {
        thread_local std::vector<float> mapped;
        mapped.assign(in.begin(), in.end());
        const bool straight = opaque(in);
        if (!straight) {
            ci::unpremultiplyRow(mapped);
        }
        m_maps.map(mapped, mapped);
        if (!straight) {
            ci::premultiplyRow(mapped);
        }
        blendRow(BlendMode::luminosity, mapped, in, mapped);
        ci::sourceAtopRow(mapped, in, out.first(in.size()));
    }

private:
    ci::EqualizationMaps m_maps;
};

std::shared_ptr<const ci::PixelTable> equalizeByLuminosityLearn(const ci::RegionReader& input,
                                                                const ci::Parameters& arguments) {
    return std::make_shared<const LuminosityEqualizationTable>(learntMaps(input, arguments, addUnpremultiplied));
}

// The whole region at once, where the table's form does not hold: counted, then mapped row by row.
void equalizeByLuminosityProcess(std::span<const ci::ProcessorInput> inputs, const ci::Parameters& arguments,
                                 const ci::ProcessorOutput& output) {
    processLocked(inputs, arguments, output, [](ci::Surface& in, ci::Surface& out, std::int64_t buckets) {
        const std::int64_t width = std::min(in.width(), out.width()), height = std::min(in.height(), out.height());
        if (!ci::isEqualizationBucketCount(buckets) || width < 1 || height < 1) {
            throw ImageCoreError(ImageCoreErrorCode::unknownError);
        }
        const auto rowOf = [width](ci::Surface& surface, std::int64_t y) {
            return std::span(reinterpret_cast<float*>(static_cast<std::byte*>(surface.baseAddress()) +
                                                      static_cast<std::size_t>(y) * surface.bytesPerRow()),
                             static_cast<std::size_t>(4 * width));
        };
        ci::EqualizationCounts counts(buckets);
        for (std::int64_t y = 0; y < height; ++y) {
            addUnpremultiplied(counts, rowOf(in, y));
        }
        const LuminosityEqualizationTable table{ci::EqualizationMaps(std::span(&counts, 1))};
        for (std::int64_t y = 0; y < height; ++y) {
            table.mapRow(rowOf(in, y), rowOf(out, y));
        }
    });
}

} // namespace

const std::shared_ptr<const ci::ProcessorKernel>& equalizeByLuminosityImageProcessorKernelF() {
    static const std::shared_ptr<const ci::ProcessorKernel> kernel = equalizingKernel(
        "EqualizeByLuminosityImageProcessorKernelF", equalizeByLuminosityProcess, equalizeByLuminosityLearn);
    return kernel;
}

ci::Image equalizedByLuminosity(const ci::Image& image, std::int64_t bucketCount) {
    return appliedOverExtent(equalizeByLuminosityImageProcessorKernelF(), image, bucketCount);
}

const std::shared_ptr<const ci::ProcessorKernel>& equalizeImageProcessorKernelF() {
    static const std::shared_ptr<const ci::ProcessorKernel> kernel =
        equalizingKernel("EqualizeImageProcessorKernelF", equalizeProcess, equalizeLearn);
    return kernel;
}

ci::Image equalized(const ci::Image& image, std::int64_t bucketCount) {
    return appliedOverExtent(equalizeImageProcessorKernelF(), image, bucketCount);
}

} // namespace qic
