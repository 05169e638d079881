// Kernels: C++ functions registered by name in a kernel library per framework bundle (the
// stand-in for a compiled shader library). Looking up a name that the library lacks, or a
// kernel of another kind under that name, is a programming error (fatal).
//
// Kinds:
// - colour: pointwise over N input images (sampled at the same pixel) and value arguments;
//   called once per row; the output row may be the first input's row (read before write);
// - blend: foreground over background, one row at a time; the domain is the union;
// - general: samplers that read anywhere within what an ROI callback asked for, called
//   once per output tile;
// - processor: whole-region CPU code on surfaces (see ProcessorKernel).
// Kernel functions run on render threads, many at once; they must not keep state.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/cg/Geometry.hpp"
#include "Platform/ci/Format.hpp"
#include "Platform/ci/Image.hpp"
#include "Platform/ci/Values.hpp"

#include <algorithm>
#include <any>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ci {

class Surface;

inline constexpr std::string_view kQuorvinImageCoreBundle = "com.quorvin-it.QuorvinImageCore";

// Non-image arguments of colour and general kernels, in the order given.
class KernelValues {
public:
    explicit KernelValues(std::vector<std::any> values) : m_values(std::move(values)) {}
    [[nodiscard]] std::size_t count() const { return m_values.size(); }
    [[nodiscard]] const std::any& at(std::size_t i) const { return m_values.at(i); }
    [[nodiscard]] double number(std::size_t i) const;
    [[nodiscard]] Vector vector(std::size_t i) const;
    // Premultiplied working values of a colour argument.
    [[nodiscard]] Color color(std::size_t i) const;
    // The bytes of a data argument (a std::vector<std::byte>).
    [[nodiscard]] std::span<const std::byte> data(std::size_t i) const;

private:
    std::vector<std::any> m_values;
};

struct ColorKernelRow {
    std::span<const float* const> inputs; // one row per image argument; inputs[0] may equal output (see ColorKernel)
    float* output;
    std::int64_t count; // pixels
    std::int64_t x, y;  // the first pixel
    const KernelValues& values;
};
using ColorKernelFunction = std::function<void(const ColorKernelRow&)>;

// How a colour kernel takes its first input's row: as its output row, written over, or (a
// kernel that reads every input pixel before writing that pixel's output) as a row that may
// lie apart, so a first input the render holds already is read where it lies, not copied.
enum class FirstInputRow { isOutput, mayLieApart };

class ColorKernel {
public:
    ColorKernel(std::string name, ColorKernelFunction f, FirstInputRow firstInput = FirstInputRow::isOutput)
        : m_name(std::move(name)), m_function(std::move(f)), m_firstInput(firstInput) {}
    [[nodiscard]] const std::string& name() const { return m_name; }
    // Arguments that hold an Image are the inputs, in order; the rest are values. With an
    // output colour space, the kernel's results are taken to be in that space and converted
    // into the working space.
    [[nodiscard]] Image apply(const cg::Rect& extent, const std::vector<std::any>& arguments,
                              const std::optional<cg::ColorSpace>& outputColorSpace = std::nullopt) const;

private:
    std::string m_name;
    ColorKernelFunction m_function;
    FirstInputRow m_firstInput;
};

// One row of premultiplied RGBA, four floats a pixel; the three rows are equally long and out
// may be bg.
using BlendKernelFunction =
    std::function<void(std::span<const float> fg, std::span<const float> bg, std::span<float> out)>;

class BlendKernel {
public:
    BlendKernel(std::string name, BlendKernelFunction f) : m_name(std::move(name)), m_function(std::move(f)) {}
    [[nodiscard]] const std::string& name() const { return m_name; }
    // The extent is the union of the two.
    [[nodiscard]] Image apply(const Image& foreground, const Image& background) const;

private:
    std::string m_name;
    BlendKernelFunction m_function;
};

// Pixels of an input that a general kernel may read: those of `rect`; everything outside
// reads as transparent.
struct Sampler {
    std::span<const float> pixels; // rows bottom-up, `stride` apart
    std::int64_t stride;           // floats per row
    std::int64_t x, y, width, height;
    // Where row y starts in `pixels`. Rows read where they lie may run top-down: then the
    // stride is negative and row y is the last in memory. Only a kernel that asks for such
    // samplers (GeneralKernel::readInputsInPlace) gets one.
    std::int64_t first = 0;
    [[nodiscard]] std::span<const float, 4> pixel(std::int64_t px, std::int64_t py) const {
        static constexpr float kClear[4] = {0, 0, 0, 0};
        if (px < x || py < y || px >= x + width || py >= y + height) {
            return std::span<const float, 4>(kClear);
        }
        return pixels.subspan(offset(px, py)).first<4>();
    }
    // The bilinear sample at (x, y), pixel centres at half coordinates, into out[0..3]: the
    // differences in float, the rest in double. Outside the rectangle reads transparent, and so
    // does a position not finite or beyond ±1e15 (no pixel index would hold it).
    void bilinear(double x, double y, float* out) const {
        const double fx = x - 0.5, fy = y - 0.5;
        if (!(std::abs(fx) < 1e15 && std::abs(fy) < 1e15)) {
            std::fill(out, out + 4, 0.0f);
            return;
        }
        const double x0 = std::floor(fx), y0 = std::floor(fy);
        const double wx = fx - x0, wy = fy - y0;
        const auto ix = static_cast<std::int64_t>(x0), iy = static_cast<std::int64_t>(y0);
        const auto p00 = pixel(ix, iy), p10 = pixel(ix + 1, iy);
        const auto p01 = pixel(ix, iy + 1), p11 = pixel(ix + 1, iy + 1);
        for (std::size_t c = 0; c < 4; ++c) {
            const double bottom = p00[c] + (p10[c] - p00[c]) * wx;
            const double top = p01[c] + (p11[c] - p01[c]) * wx;
            out[c] = static_cast<float>(bottom + (top - bottom) * wy);
        }
    }
    // Row py from pixel px to the right edge of the rectangle; (px, py) must lie inside it.
    [[nodiscard]] std::span<const float> row(std::int64_t px, std::int64_t py) const {
        return pixels.subspan(offset(px, py), static_cast<std::size_t>(4 * (x + width - px)));
    }

private:
    [[nodiscard]] std::size_t offset(std::int64_t px, std::int64_t py) const {
        return static_cast<std::size_t>(first + (py - y) * stride + 4 * (px - x));
    }
};

// The 8-bit levels a one-input general kernel may read instead of floats: image row py
// starts at data + (py − y) · stride bytes (the stride may be negative), four bytes a
// pixel, the components in the order of `order` (RGBA8, BGRA8 or ARGB8). Everything outside
// the rectangle reads as level 0; a level stands for level / 255.0f, as loads give it.
struct ByteSampler {
    const std::uint8_t* data;
    std::int64_t stride;
    std::int64_t x, y, width, height;
    Format order = Format::RGBA8;
    // Row py from pixel px to the right edge of the rectangle; (px, py) must lie inside it.
    [[nodiscard]] const std::uint8_t* row(std::int64_t px, std::int64_t py) const {
        return data + (py - y) * stride + 4 * (px - x);
    }
};

struct GeneralKernelTile {
    std::span<const Sampler> samplers;
    float* output; // rows bottom-up, `stride` floats apart
    std::int64_t stride;
    std::int64_t x, y, width, height;
    const KernelValues& values;
    // With GeneralKernel::readLevelsInPlace, where the one input holds 8-bit levels: those
    // levels where they lie, and samplers[0] holds no pixels. Null otherwise.
    const ByteSampler* levels = nullptr;
    [[nodiscard]] float* pixel(std::int64_t px, std::int64_t py) const {
        return output + (py - y) * stride + 4 * (px - x);
    }
};
using GeneralKernelFunction = std::function<void(const GeneralKernelTile&)>;

struct GeneralKernelByteTile {
    const ByteSampler& sampler;
    std::uint8_t* output; // image row py at output + (py − y) · stride
    std::int64_t stride;  // bytes
    std::int64_t x, y, width, height;
    const KernelValues& values;
    [[nodiscard]] std::uint8_t* pixel(std::int64_t px, std::int64_t py) const {
        return output + (py - y) * stride + 4 * (px - x);
    }
};
// The 8-bit form of a one-input kernel that treats the four components alike and whose
// output levels / 255 are, to the bit, what its float form gives for levels / 255 (a
// minimum or maximum): used where the input is 8-bit levels with no other step, so a
// render into 8-bit memory need not widen them to floats and back.
using GeneralKernelByteFunction = std::function<void(const GeneralKernelByteTile&)>;
// The rectangle of input `index` needed for the output rectangle.
using RoiCallback = std::function<cg::Rect(int index, const cg::Rect& destination)>;

class GeneralKernel {
public:
    GeneralKernel(std::string name, GeneralKernelFunction f, GeneralKernelByteFunction bytes = {})
        : m_name(std::move(name)), m_function(std::move(f)), m_bytes(std::move(bytes)) {}
    [[nodiscard]] const std::string& name() const { return m_name; }
    // The extent is the domain of definition; arguments and output colour space as for
    // colour kernels.
    [[nodiscard]] Image apply(const cg::Rect& extent, RoiCallback roi, const std::vector<std::any>& arguments,
                              const std::optional<cg::ColorSpace>& outputColorSpace = std::nullopt) const;
    // The samplers then read an input's float pixels where it holds them (a float bitmap, a
    // cached tile) rather than a copy, their rows possibly top-down (Sampler::first): for a
    // kernel that reads them only through pixel(), row() and `first`.
    void readInputsInPlace() { m_inPlace = true; }
    // A one-input kernel over 8-bit levels then reads them where they lie (GeneralKernelTile::
    // levels) rather than a tile of floats made from them: for a kernel that reads either, and
    // gives the same bits from both.
    void readLevelsInPlace() { m_levelsInPlace = true; }

private:
    std::string m_name;
    GeneralKernelFunction m_function;
    GeneralKernelByteFunction m_bytes;
    bool m_inPlace = false;
    bool m_levelsInPlace = false;
};

// What a processor kernel's process step receives. Surfaces are not locked: the step locks
// what it touches. Rows run from the top of the region down.
struct ProcessorInput {
    std::shared_ptr<Surface> surface;
    cg::Rect region;
    Format format;
    // Names the recipe and region the surface was rendered from, and the states of the
    // surfaces read under it.
    std::uint64_t digest;
};
struct ProcessorOutput {
    std::shared_ptr<Surface> surface;
    cg::Rect region;
    Format format;
};

// What a single-tile kernel learns from its whole input when each output pixel is its input
// pixel there put through it (a histogram's cumulative maps). Immutable once made: the tiles
// of a render map their rows through it at once.
class PixelTable {
public:
    virtual ~PixelTable() = default;
    // Maps float RGBA pixels; `in` is `out` or pixels of its own of the same length.
    virtual void mapRow(std::span<const float> in, std::span<float> out) const = 0;
};

// The input region of a `learn` step, read through the render's own tiles.
class RegionReader {
public:
    virtual ~RegionReader() = default;
    [[nodiscard]] virtual cg::Rect region() const = 0;
    // Calls row(part, rgba) once for every row of every tile of the region, each tile in one
    // of `parts` parts (0 … parts − 1). Parts run at once on the render's threads, the rows of
    // one part one after another, in no stated order.
    virtual void forEachRow(std::int64_t parts,
                            const std::function<void(std::int64_t part, std::span<const float> rgba)>& row) const = 0;
};

// Whole-region CPU code. With `tileRegion`, input `index` is rendered once per render of
// the image over that fixed region into one surface that every output tile shares, with a
// stable identity and seed while the recipe under it is unchanged; the step may write it
// in place. Process calls of one image never overlap, unless the kernel is `concurrent`:
// then the calls for the tiles of a render run at once, so the step keeps no state and
// touches only its own surfaces (without `tileRegion` and `singleTile`, which need the
// calls one at a time, it is the only form). With `singleTile`, the output is computed in
// one call over the whole extent, so the result does not depend on the requested
// rectangle or on threads. With `inPlace`, the step writes its output over input 0: the
// output's surface is input 0's (lock it once, for writing), so no second buffer is made and
// nothing is copied between the two; it holds where input 0 has the output's format and
// region and no `tileRegion`, and otherwise the output is a surface of its own, so the step
// handles both. With `learn` as well (a single-tile kernel of one float input whose output
// pixel is its input pixel put through a table learnt from the input region, that region
// being the output's): no whole-region surface is made; `learn` reads the input through the
// render's tiles, once, and each output tile is its input tile mapped through the table
// (read in place where the input holds those pixels already, else pulled into the tile). It must give what `process`
// gives. Errors thrown by `process` or `learn` fail the render.
struct ProcessorKernel {
    std::string name;
    Format outputFormat = Format::RGBAf;
    std::function<Format(int index)> inputFormat; // default: RGBAf
    bool outputIsOpaque = false;
    bool singleTile = false;
    bool concurrent = false; // ignored with `tileRegion` or `singleTile`
    bool inPlace = false;
    std::function<cg::Rect(int index, const Parameters& arguments, const cg::Rect& output)> roi; // default: output
    std::function<std::optional<cg::Rect>(int index, const Parameters& arguments, const cg::Rect& output)> tileRegion;
    std::function<void(std::span<const ProcessorInput> inputs, const Parameters& arguments,
                       const ProcessorOutput& output)>
        process;
    std::function<std::shared_ptr<const PixelTable>(const RegionReader& input, const Parameters& arguments)> learn;

    [[nodiscard]] static Image apply(std::shared_ptr<const ProcessorKernel> kernel, const cg::Rect& extent,
                                     std::vector<Image> inputs, Parameters arguments);
};

class KernelLibrary {
public:
    // The process-wide library of a framework bundle, made on first use.
    [[nodiscard]] static KernelLibrary& named(std::string_view bundleIdentifier);

    void registerColorKernel(const std::string& name, ColorKernelFunction f);
    void registerBlendKernel(const std::string& name, BlendKernelFunction f);
    // With `bytes`, the kernel's 8-bit form (see GeneralKernelByteFunction).
    void registerGeneralKernel(const std::string& name, GeneralKernelFunction f, GeneralKernelByteFunction bytes = {});
    void registerProcessorKernel(ProcessorKernel kernel);

    // Fatal when missing or of another kind.
    [[nodiscard]] std::shared_ptr<const ColorKernel> colorKernel(std::string_view name) const;
    [[nodiscard]] std::shared_ptr<const BlendKernel> blendKernel(std::string_view name) const;
    [[nodiscard]] std::shared_ptr<const GeneralKernel> generalKernel(std::string_view name) const;
    [[nodiscard]] std::shared_ptr<const ProcessorKernel> processorKernel(std::string_view name) const;
    [[nodiscard]] bool contains(std::string_view name) const;

    explicit KernelLibrary(std::string identifier) : m_identifier(std::move(identifier)) {}

private:
    struct Entry;
    enum class Kind { color, blend, general, processor };
    [[nodiscard]] const Entry& find(std::string_view name, Kind kind) const;

    std::string m_identifier;
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Entry>, std::less<>> m_entries;
};

} // namespace ci
