#include "Platform/ci/Histogram.hpp"
#include "Platform/ci/Surface.hpp"
#include "QuorvinImageCore/CoreFilters/ImageProcessorKernels.hpp"
#include "QuorvinImageCore/CoreFilters/ProcessorKernelArguments.hpp"

#include <cmath>
#include <limits>
#include <optional>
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

void equalizeProcess(std::span<const ci::ProcessorInput> inputs, const ci::Parameters& arguments,
                     const ci::ProcessorOutput& output) {
    if (inputs.empty()) {
        detail::parameterError();
    }
    const std::int64_t buckets = bucketCountOf(arguments);
    ci::Surface& in = *inputs[0].surface;
    ci::Surface& out = *output.surface;
    // In place, the one surface is locked once; each row is read before it is written.
    const bool inPlace = &in == &out;
    std::optional<ci::SurfaceLock> inLock;
    if (!inPlace) {
        inLock.emplace(in, ci::LockOptions::readOnly);
    }
    ci::SurfaceLock outLock(out, ci::LockOptions::readWrite);
    if (!ci::equalizeRGBAf(in.baseAddress(), in.bytesPerRow(), out.baseAddress(), out.bytesPerRow(),
                           std::min(in.width(), out.width()), std::min(in.height(), out.height()), buckets)) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
}

class EqualizationTable final : public ci::PixelTable {
public:
    explicit EqualizationTable(ci::EqualizationMaps maps) : m_maps(std::move(maps)) {}
    void mapRow(std::span<const float> in, std::span<float> out) const override { m_maps.map(in, out); }

private:
    ci::EqualizationMaps m_maps;
};

// The process step's maps, counted over the input's tiles as they are read.
std::shared_ptr<const ci::PixelTable> equalizeLearn(const ci::RegionReader& input, const ci::Parameters& arguments) {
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
        own->add(rgba);
    });
    std::vector<ci::EqualizationCounts> filled;
    for (auto& c : counts) {
        if (c) {
            filled.push_back(std::move(*c));
        }
    }
    return std::make_shared<const EqualizationTable>(ci::EqualizationMaps(filled));
}

} // namespace

const std::shared_ptr<const ci::ProcessorKernel>& equalizeImageProcessorKernelF() {
    static const std::shared_ptr<const ci::ProcessorKernel> kernel = [] {
        ci::ProcessorKernel k;
        k.name = "EqualizeImageProcessorKernelF";
        k.outputFormat = ci::Format::RGBAf;
        k.inputFormat = [](int) { return ci::Format::RGBAf; };
        k.singleTile = true;
        k.inPlace = true;
        k.roi = [](int, const ci::Parameters& arguments, const cg::Rect&) { return detail::extentOf(arguments); };
        k.process = equalizeProcess;
        k.learn = equalizeLearn;
        return std::make_shared<const ci::ProcessorKernel>(std::move(k));
    }();
    return kernel;
}

ci::Image equalized(const ci::Image& image, std::int64_t bucketCount) {
    const cg::Rect rect = image.extent().integral();
    if (!detail::isUsableRect(rect)) {
        detail::parameterError();
    }
    return ci::ProcessorKernel::apply(
        equalizeImageProcessorKernelF(), rect, {image},
        {{std::string(extentArgument), rect}, {std::string(bucketCountArgument), bucketCount}});
}

} // namespace qic
