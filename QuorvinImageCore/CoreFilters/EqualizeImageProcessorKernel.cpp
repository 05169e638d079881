#include "Platform/ci/BlendRows.hpp"
#include "Platform/ci/Format.hpp"
#include "Platform/ci/Histogram.hpp"
#include "Platform/ci/LevelRows.hpp"
#include "Platform/ci/Surface.hpp"
#include "Platform/dispatch/ParallelWorkers.hpp"
#include "QuorvinImageCore/CoreFilters/ImageProcessorKernels.hpp"
#include "QuorvinImageCore/CoreFilters/ProcessorKernelArguments.hpp"
#include "QuorvinImageCore/Kernels/BlendKernels.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <oneapi/tbb/parallel_for.h>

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

template <ci::Format Order, typename F>
void withComponentBytesOf(F f) {
    constexpr std::array<std::size_t, 4> at = ci::levelPositions(Order);
    f(std::integral_constant<std::size_t, at[0]>{}, std::integral_constant<std::size_t, at[1]>{},
      std::integral_constant<std::size_t, at[2]>{});
}

// f(std::integral_constant<std::size_t, red's byte>, green's, blue's) for the order's bytes,
// so that the loops over a row index bytes they know.
template <typename F>
void withComponentBytes(ci::Format order, F f) {
    if (order == ci::Format::BGRA8) {
        withComponentBytesOf<ci::Format::BGRA8>(f);
    } else if (order == ci::Format::ARGB8) {
        withComponentBytesOf<ci::Format::ARGB8>(f);
    } else {
        withComponentBytesOf<ci::Format::RGBA8>(f);
    }
}

// Whether every alpha level of the row's pixels is 255 (its float 1), without an early exit.
bool opaqueLevels(const std::uint8_t* levels, std::size_t pixels, std::size_t alphaAt) {
    unsigned all = 1;
    for (std::size_t x = 0; x < pixels; ++x) {
        all &= static_cast<unsigned>(levels[4 * x + alphaAt] == 255);
    }
    return all != 0;
}

// The planes of `pixels` pixels of 8-bit levels (red, green and blue at bytes R, G and B):
// red, green and blue through `maps`, then through `unit`. Each pixel's levels are read before
// anything is written, as the float stores could otherwise alias the bytes for the compiler.
template <std::size_t R, std::size_t G, std::size_t B>
void fillLevelPlanes(const std::uint8_t* levels, std::size_t pixels, const std::array<std::array<float, 256>, 3>& maps,
                     const std::array<float, 256>& unit, std::array<float*, 6> planes) {
    float* __restrict fr = planes[0];
    float* __restrict fg = planes[1];
    float* __restrict fb = planes[2];
    float* __restrict br = planes[3];
    float* __restrict bg = planes[4];
    float* __restrict bb = planes[5];
    const float* __restrict mr = maps[0].data();
    const float* __restrict mg = maps[1].data();
    const float* __restrict mb = maps[2].data();
    const float* __restrict u = unit.data();
    for (std::size_t x = 0; x < pixels; ++x) {
        const std::uint8_t* p = levels + 4 * x;
        const std::uint8_t lr = p[R], lg = p[G], lb = p[B];
        fr[x] = mr[lr], fg[x] = mg[lg], fb[x] = mb[lb];
        br[x] = u[lr], bg[x] = u[lg], bb[x] = u[lb];
    }
}

// atop(blended(equalized(in.unpremultiplied()).premultiplied(), in, luminosity), in) for one row,
// each step the row function its node runs, on rows that stay in the cache between steps. `in`
// may be `out`: the atop reads each pixel of it before writing that pixel.
class LuminosityEqualizationTable final : public ci::PixelTable {
public:
    explicit LuminosityEqualizationTable(ci::EqualizationMaps maps) : m_maps(std::move(maps)) {
        // What the maps give each level's float, for rows of 8-bit levels.
        std::vector<float> ramp(4 * 256);
        for (std::size_t l = 0; l < 256; ++l) {
            const float v = ci::levelFloats()[l];
            ramp[4 * l] = ramp[4 * l + 1] = ramp[4 * l + 2] = v;
            ramp[4 * l + 3] = 1;
        }
        m_maps.map(ramp, ramp);
        for (std::size_t l = 0; l < 256; ++l) {
            for (std::size_t c = 0; c < 3; ++c) {
                m_levelMaps[c][l] = ramp[4 * l + c];
            }
        }
    }
    // The row of `pixels` 8-bit levels in `order` into `out` as mapRow maps the floats a render
    // loads them as. An opaque row's levels pick their maps straight from the table of levels
    // (the floats the maps give their loaded values) and their own floats, into planes for the
    // blend; both opaque, the blend gives alpha 1 and no −0 (each colour is 0 + 0 + m), which the
    // atop keeps as it stands (c·1 + 0), so the blend's pixels are the atop's.
    void mapLevelsRow(const std::uint8_t* levels, ci::Format order, std::span<float> out) const {
        const std::size_t pixels = out.size() / 4;
        const std::array<std::size_t, 4> at = ci::levelPositions(order);
        if (!opaqueLevels(levels, pixels, at[3])) {
            ci::loadRow(order, levels, out.data(), pixels);
            mapRow(out, out);
            return;
        }
        thread_local std::vector<float> planes;
        planes.resize(6 * pixels);
        float* const fr = planes.data();
        float *const fg = fr + pixels, *const fb = fg + pixels;
        float *const br = fb + pixels, *const bg = br + pixels, *const bb = bg + pixels;
        withComponentBytes(order, [&](auto r, auto g, auto b) {
            fillLevelPlanes<r, g, b>(levels, pixels, m_levelMaps, ci::levelFloats(), {fr, fg, fb, br, bg, bb});
        });
        luminosityOfOpaquePlanes({fr, fg, fb}, {br, bg, bb}, pixels, out);
    }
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
    std::array<std::array<float, 256>, 3> m_levelMaps{};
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

// The maps of rows of 8-bit levels, counted as addUnpremultiplied counts the floats a load makes
// of them: an opaque row's levels straight into counts of levels, other rows through those
// floats. Bands of rows in parts on every core, as the render's tiles would be counted.
ci::EqualizationMaps levelCountedMaps(const ci::LevelRows& rows, std::int64_t buckets) {
    constexpr std::int64_t kBandRows = 64;
    const std::int64_t bands = (rows.height + kBandRows - 1) / kBandRows;
    const std::int64_t parts = ci::equalizationParts(bands, buckets);
    const auto width = static_cast<std::size_t>(rows.width);
    const std::array<std::size_t, 4> at = ci::levelPositions(rows.order);
    std::vector<std::optional<ci::EqualizationCounts>> counts(static_cast<std::size_t>(parts));
    dispatch::retainParallelWorkers();
    tbb::parallel_for(std::int64_t{0}, parts, [&](std::int64_t part) {
        ci::EqualizationCounts& own = counts[static_cast<std::size_t>(part)].emplace(buckets);
        std::array<std::array<std::uint64_t, 256>, 3> levels{};
        // Four counts of each component, for every fourth pixel each: a run of equal levels
        // does not wait on its own count. 32 bits, added into `levels` before they could wrap.
        std::array<std::array<std::uint32_t, 256>, 12> quarters{};
        std::uint64_t pending = 0;
        const auto flush = [&] {
            for (std::size_t k = 0; k < quarters.size(); ++k) {
                for (std::size_t l = 0; l < 256; ++l) {
                    levels[k % 3][l] += quarters[k][l];
                }
                quarters[k].fill(0);
            }
            pending = 0;
        };
        std::vector<float> floats;
        const std::int64_t first = rows.y0 + bands * part / parts * kBandRows;
        const std::int64_t last = std::min(rows.y0 + bands * (part + 1) / parts * kBandRows, rows.y0 + rows.height);
        for (std::int64_t y = first; y < last; ++y) {
            const std::uint8_t* row = rows.at(rows.x0, y);
            if (!opaqueLevels(row, width, at[3])) {
                floats.resize(4 * width);
                ci::loadRow(rows.order, row, floats.data(), width);
                addUnpremultiplied(own, floats);
                continue;
            }
            if (pending + width > std::numeric_limits<std::uint32_t>::max()) {
                flush();
            }
            pending += width;
            withComponentBytes(rows.order, [&](auto r, auto g, auto b) {
                std::size_t x = 0;
                for (; x + 4 <= width; x += 4) {
                    const std::uint8_t* p = row + 4 * x;
                    for (std::size_t k = 0; k < 4; ++k) {
                        ++quarters[3 * k][p[4 * k + r]];
                        ++quarters[3 * k + 1][p[4 * k + g]];
                        ++quarters[3 * k + 2][p[4 * k + b]];
                    }
                }
                for (; x < width; ++x) {
                    const std::uint8_t* p = row + 4 * x;
                    ++quarters[0][p[r]];
                    ++quarters[1][p[g]];
                    ++quarters[2][p[b]];
                }
            });
        }
        flush();
        own.addLevels(levels);
    });
    std::vector<ci::EqualizationCounts> filled;
    for (auto& c : counts) {
        filled.push_back(std::move(*c));
    }
    return ci::EqualizationMaps(filled);
}

// Each row of the tile through the table: from the levels where the tile has them, else from
// its floats (clear beyond what it was given).
void equalizeLevelsTile(const ci::GeneralKernelTile& t, const LuminosityEqualizationTable& table) {
    const auto width = static_cast<std::size_t>(t.width);
    const ci::ByteSampler* levels = t.levels;
    for (std::int64_t y = t.y; y < t.y + t.height; ++y) {
        const std::span<float> row(t.pixel(t.x, y), 4 * width);
        if (levels && y >= levels->y && y < levels->y + levels->height && t.x >= levels->x &&
            t.x + t.width <= levels->x + levels->width) {
            table.mapLevelsRow(levels->row(t.x, y), levels->order, row);
            continue;
        }
        for (std::int64_t x = t.x; x < t.x + t.width; ++x) {
            float* out = row.data() + 4 * (x - t.x);
            if (!levels) {
                const auto p = t.samplers[0].pixel(x, y);
                std::copy(p.begin(), p.end(), out);
            } else if (x >= levels->x && y >= levels->y && x < levels->x + levels->width &&
                       y < levels->y + levels->height) {
                ci::loadRow(levels->order, levels->row(x, y), out, 1);
            } else {
                std::fill(out, out + 4, 0.0f);
            }
        }
        table.mapRow(row, row);
    }
}

} // namespace

ci::Image equalizedByLuminosityNow(const ci::Image& image, std::int64_t bucketCount) {
    const cg::Rect rect = image.extent().integral();
    if (!detail::isUsableRect(rect) || !ci::isEqualizationBucketCount(bucketCount)) {
        return equalizedByLuminosity(image, bucketCount);
    }
    std::shared_ptr<const LuminosityEqualizationTable> table;
    const bool read = ci::readLevels(image, rect, [&](const ci::LevelRows& rows) {
        if (rows.order != ci::Format::RGBA16 && !rows.onlyWhereOpaque) {
            table = std::make_shared<const LuminosityEqualizationTable>(levelCountedMaps(rows, bucketCount));
        }
    });
    if (!read || !table) {
        return equalizedByLuminosity(image, bucketCount);
    }
    // The levels are read where they lie again, a tile at a time, for the table's rows.
    ci::GeneralKernel kernel("EqualizeByLuminosityLevels",
                             [table](const ci::GeneralKernelTile& t) { equalizeLevelsTile(t, *table); });
    kernel.readLevelsInPlace();
    return kernel.apply(rect, {}, {image, static_cast<double>(bucketCount)});
}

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
