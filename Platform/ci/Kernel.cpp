/*
 * Turns kernels, which are functions over pixels, into nodes of an image's recipe, and keeps them
 * by name in libraries. Applying a kernel separates images from plain values and builds a node;
 * nothing is computed until a render asks that node for a rectangle. The node then works out which
 * part of each input the kernel needs, fetches it and calls the function. Processor kernels work
 * on surfaces instead of float rows, so their node also converts both ways, serialises calls where
 * needed and shares whole-region results between tiles.
 */
#include "Platform/ci/Kernel.hpp"

#include "Platform/ci/ColorConversion_p.hpp"
#include "Platform/ci/Fatal.hpp"
#include "Platform/ci/Filter.hpp"
#include "Platform/ci/Node_p.hpp"
#include "Platform/ci/Parallel_p.hpp"
#include "Platform/ci/Surface.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace ci {

using namespace detail;

namespace {

// Also the length of the array of row pointers on the stack in ColorKernel::apply; the check in
// split() is what keeps that array from overflowing.
constexpr std::size_t kMaxKernelInputs = 16;

// Images and values keep their order but are numbered apart: the arguments (image, 0.5, image,
// colour) give images 0 and 1 and values 0 and 1, so the colour is value 1, not argument 3.
struct SplitArguments {
    std::vector<NodePtr> images;
    std::vector<std::any> values;
};

SplitArguments split(const std::vector<std::any>& arguments) {
    SplitArguments s;
    for (const std::any& a : arguments) {
        // The pointer form of any_cast gives null for another type instead of throwing, so
        // whatever is not exactly an Image is passed on as a value.
        if (const Image* image = std::any_cast<Image>(&a)) {
            s.images.push_back(image->node());
        } else {
            s.values.push_back(a);
        }
    }
    if (s.images.size() > kMaxKernelInputs) {
        CI_FATAL("A kernel takes at most 16 images.");
    }
    return s;
}

// Runs a general kernel by one of three routes: bytes in and out (computeBytes, computeBytesInto),
// 8-bit levels in and floats out (the first part of compute), or floats throughout. The members
// are set once and the methods are const, so the node itself keeps no state between tiles.
class GeneralKernelNode final : public Node {
public:
    GeneralKernelNode(std::string name, const cg::Rect& extent, std::vector<NodePtr> inputs, RoiCallback roi,
                      GeneralKernelFunction f, GeneralKernelByteFunction bytes, KernelValues values, bool inPlace,
                      bool levelsInPlace)
        : Node(std::move(name), extent, std::move(inputs)), m_roi(std::move(roi)), m_function(std::move(f)),
          m_bytes(std::move(bytes)), m_values(std::move(values)), m_inPlace(inPlace), m_levelsInPlace(levelsInPlace) {}
    // The byte route needs a byte function and a single input that has levels itself. runBytes
    // relies on this and takes input 0 without checking.
    [[nodiscard]] bool hasLevels() const override {
        return m_bytes && inputs().size() == 1 && inputs()[0]->hasLevels();
    }

protected:
    // The 8-bit form over the input's levels; the output keeps their component order.
    void computeBytes(const IRect& rect, RenderState& state, const ByteReader& read) const override {
        // Four bytes a pixel in scratch memory of a quarter as many floats.
        const Scratch memory(IRect{0, 0, (rect.w + 3) / 4, rect.h});
        // A scratch pixel is four floats, 16 bytes, and holds four pixels of 4 bytes. For a width
        // of 10, (10 + 3) / 4 = 3 scratch pixels give 48 bytes for the 40 needed. The stride
        // counts floats, hence its conversion to bytes.
        auto* out = reinterpret_cast<std::uint8_t*>(memory.buffer().data);
        const auto stride = static_cast<std::int64_t>(memory.buffer().stride * sizeof(float));
        runBytes(rect, state, [&](const ByteSampler& sampler, Format order) {
            m_bytes({sampler, out, stride, rect.x, rect.y, rect.w, rect.h, m_values});
            read({out, stride, rect, order});
        });
    }
    // Straight into the memory where the orders agree.
    void computeBytesInto(const IRect& rect, RenderState& state, std::uint8_t* data, std::int64_t stride,
                          Format order) const override {
        runBytes(rect, state, [&](const ByteSampler& sampler, Format from) {
            if (from == order) {
                m_bytes({sampler, data, stride, rect.x, rect.y, rect.w, rect.h, m_values});
                return;
            }
            // The kernel writes in the component order of its input, so where the caller wants the
            // other order it goes through scratch memory and copyLevels rearranges it.
            const Scratch memory(IRect{0, 0, (rect.w + 3) / 4, rect.h});
            auto* out = reinterpret_cast<std::uint8_t*>(memory.buffer().data);
            const auto outStride = static_cast<std::int64_t>(memory.buffer().stride * sizeof(float));
            m_bytes({sampler, out, outStride, rect.x, rect.y, rect.w, rect.h, m_values});
            copyLevels({out, outStride, rect, from}, data, stride, order);
        });
    }
    // run(sampler, order) over the input's levels that rect needs.
    template <typename Run>
    void runBytes(const IRect& rect, RenderState& state, const Run& run) const {
        // Without a region callback the kernel reads just the rectangle it writes. The clip means
        // the sampler may cover less than the callback asked for; it carries its own origin and
        // size so that the kernel can tell.
        IRect need = m_roi ? pixelsOf(m_roi(0, rect.toRect())) : rect;
        need = need.intersect(inputs()[0]->pixels());
        if (need.empty()) {
            // The kernel still runs when no input pixel is needed, since its output must be
            // written all the same. It gets a sampler of size 0 × 0 with null data, and RGBA8
            // serves as the order because there is no source to take one from.
            run(ByteSampler{nullptr, 0, need.x, need.y, 0, 0}, Format::RGBA8);
            return;
        }
        inputs()[0]->readBytes(need, state, [&](const ByteRows& source) {
            run(ByteSampler{source.data, source.stride, need.x, need.y, need.w, need.h, source.order}, source.order);
        });
    }

    void compute(const Buffer& out, RenderState& state) const override {
        // Here the kernel reads the input's levels itself and no float copy of the input is made.
        // When the needed region is empty, control falls through to the float route, which passes
        // no levels.
        if (m_levelsInPlace && inputs().size() == 1 && inputs()[0]->hasLevels()) {
            const IRect need =
                (m_roi ? pixelsOf(m_roi(0, out.rect.toRect())) : out.rect).intersect(inputs()[0]->pixels());
            if (!need.empty()) {
                inputs()[0]->readBytes(need, state, [&](const ByteRows& source) {
                    const ByteSampler levels{source.data, source.stride, need.x, need.y, need.w, need.h, source.order};
                    // Index 0 still has a sampler, but one without pixels: a kernel with
                    // m_levelsInPlace set has to look at the levels pointer first.
                    const Sampler none{{}, 0, need.x, need.y, 0, 0};
                    m_function({std::span(&none, 1), out.data, out.stride, out.rect.x, out.rect.y, out.rect.w,
                                out.rect.h, m_values, &levels});
                });
                return;
            }
        }
        // These own the memory the samplers point into and must live until m_function returns.
        // Each turn of the loop adds exactly one sampler, by view or by scratch, so sampler i
        // belongs to input i.
        std::vector<std::unique_ptr<Scratch>> scratch;
        std::vector<View> views;
        std::vector<Sampler> samplers;
        for (std::size_t i = 0; i < inputs().size(); ++i) {
            IRect need = out.rect;
            if (m_roi) {
                need = pixelsOf(m_roi(static_cast<int>(i), out.rect.toRect()));
            }
            need = need.intersect(inputs()[i]->pixels());
            if (m_inPlace && !need.empty()) {
                if (auto view = inputs()[i]->view(need, state)) {
                    // The sampler is taken before the view is moved into the list; the other way
                    // round it would be built from a moved-from view.
                    samplers.push_back(inPlaceSampler(*view));
                    views.push_back(std::move(*view));
                    continue;
                }
            }
            // An empty region gets a sampler too, with a span of length 0, so that the inputs
            // after it keep their index; only the pull is left out.
            scratch.push_back(std::make_unique<Scratch>(need));
            const Buffer& b = scratch.back()->buffer();
            if (!need.empty()) {
                inputs()[i]->pull(b, state);
            }
            samplers.push_back({std::span<const float>(b.data, static_cast<std::size_t>(need.area()) * 4), b.stride,
                                need.x, need.y, need.w, need.h});
        }
        m_function({samplers, out.data, out.stride, out.rect.x, out.rect.y, out.rect.w, out.rect.h, m_values});
    }

private:
    // The span runs from the lowest address of the view's rows, whichever way they run.
    static Sampler inPlaceSampler(const View& v) {
        // The last row counts with its width alone, as the memory may end there. With 3 rows of 2
        // pixels and a stride of -12, the length is 2 · 12 + 8 = 32 floats, the lowest address is
        // data - 24, and the last field, 24, is where the first row starts within the span.
        const std::int64_t rows = v.rect.h - 1, length = rows * std::abs(v.stride) + 4 * v.rect.w;
        const float* lowest = v.stride < 0 ? v.data + rows * v.stride : v.data;
        return {std::span<const float>(lowest, static_cast<std::size_t>(length)),
                v.stride,
                v.rect.x,
                v.rect.y,
                v.rect.w,
                v.rect.h,
                v.stride < 0 ? -rows * v.stride : 0};
    }

    RoiCallback m_roi;
    GeneralKernelFunction m_function;
    GeneralKernelByteFunction m_bytes;
    KernelValues m_values;
    bool m_inPlace;
    bool m_levelsInPlace;
};

// The input region of a learning kernel, read in tiles through each thread's scratch memory.
class InputTiles final : public RegionReader {
public:
    InputTiles(const Node& input, const IRect& region, RenderState& state)
        : m_input(input), m_region(region), m_state(state) {}

    [[nodiscard]] cg::Rect region() const override { return m_region.toRect(); }

    void forEachRow(std::int64_t parts,
                    const std::function<void(std::int64_t part, std::span<const float> rgba)>& row) const override {
        // Tiles on the grid of the intermediate cache's, so that a cached input is read in place.
        constexpr std::int64_t kTile = 256;
        // Division rounding down, which C++ does not do for negative numbers: -1 and -256 give
        // cell -1 and -257 gives -2, where plain division would put -1 into cell 0 and shift the
        // tiles left of the origin off the grid.
        const auto cell = [](std::int64_t v) { return v >= 0 ? v / kTile : -((-v + kTile - 1) / kTile); };
        const std::int64_t left = cell(m_region.x), bottom = cell(m_region.y);
        // The last cell is that of the last pixel inside, hence maxX() - 1: a region from 200 to
        // 300 touches cells 0 and 1, two columns, while one from 0 to 256 stays in a single
        // column.
        const std::int64_t columns = cell(m_region.maxX() - 1) - left + 1,
                           rows = cell(m_region.maxY() - 1) - bottom + 1;
        const std::int64_t tiles = columns * rows;
        parts = std::max<std::int64_t>(parts, 1);
        parallelFor(parts, [&](std::int64_t part) {
            // Consecutive ranges that cover each tile once: 10 tiles in 4 parts give 0–2, 2–5, 5–7
            // and 7–10, the end excluded. With more parts than tiles some ranges are empty. The
            // split depends on the number of parts, not of threads, and the rows of one part
            // arrive one after another, so a callback can keep its totals per part.
            const std::int64_t first = tiles * part / parts, last = tiles * (part + 1) / parts;
            if (first == last) {
                return;
            }
            std::optional<Scratch> scratch;
            for (std::int64_t t = first; t < last; ++t) {
                m_state.enterTile();
                // Tiles at the border are cut to the region, so the callback sees no pixel outside
                // it, and its rows may be shorter than 256 pixels.
                const IRect rect =
                    IRect{(left + t % columns) * kTile, (bottom + t / columns) * kTile, kTile, kTile}.intersect(
                        m_region);
                if (const auto view = m_input.view(rect, m_state)) {
                    for (std::int64_t y = rect.y; y < rect.maxY(); ++y) {
                        row(part, view->row(y));
                    }
                    continue;
                }
                // Made at the first tile that cannot be read in place and reused for the rest of
                // this part, so a fully cached input needs none.
                if (!scratch) {
                    scratch.emplace(IRect{0, 0, kTile, kTile});
                }
                // Rows are packed at the width of the cut tile, not at 256 pixels. That fits,
                // since the cut tile is never larger than the scratch memory.
                const Buffer tile{scratch->buffer().data, 4 * rect.w, rect};
                m_input.pull(tile, m_state);
                for (std::int64_t y = rect.y; y < rect.maxY(); ++y) {
                    row(part, tile.row(y));
                }
            }
        });
    }

private:
    // Node and state are held by reference: ProcessorNode::compute makes the reader on its stack
    // for the length of one learn call and both outlive it. A kernel must not keep the reader.
    const Node& m_input;
    IRect m_region;
    RenderState& m_state;
};

// Runs a kernel that reads and writes surfaces. compute() takes one of three ways: tiles side by
// side for concurrent kernels, tiles one at a time under m_mutex, or one call for the whole region
// whose result, a surface or a learnt table, serves the tiles of that state.
class ProcessorNode final : public Node {
public:
    // The base class is built first, so the kernel's name is read before the pointer is moved
    // away. The parameter inputs is moved from by then as well, which is why m_shared takes its
    // size through this->inputs().
    ProcessorNode(std::shared_ptr<const ProcessorKernel> kernel, const cg::Rect& extent, std::vector<NodePtr> inputs,
                  Parameters arguments)
        : Node(kernel->name, extent, std::move(inputs)), m_kernel(std::move(kernel)), m_arguments(std::move(arguments)),
          m_shared(this->inputs().size()) {}

protected:
    void compute(const Buffer& out, RenderState& state) const override {
        // A concurrent kernel's tiles share nothing here: each call renders its own input.
        if (m_kernel->concurrent && !m_kernel->singleTile && !m_kernel->tileRegion) {
            // The output tile serves twice: first as scratch memory for rendering the inputs, then
            // as the place the result is delivered to. That works because run() has finished with
            // it before deliver() writes.
            deliver(*run(out.rect, state, out), out.rect, out);
            return;
        }
        if (!m_kernel->singleTile) {
            // Process calls of one image never overlap: kernels that write their input surface
            // in place, and their caches, rely on it. Nested loops inside run in isolation (see
            // parallelFor), so a thread waiting here never picks up another tile of this node.
            std::lock_guard guard(m_mutex);
            deliver(*run(out.rect, state, out), out.rect, out);
            return;
        }
        // Every tile of a state waits for one whole-region call, and helps with its loops.
        const std::uint64_t digest = state.digest(*this);
        std::shared_ptr<Whole> whole;
        {
            // Held just for the exchange, not while rendering. Tiles still working on the older
            // state keep it alive through their own pointer. Only the latest state is current, so
            // rendering states A, B and A again computes A twice.
            std::lock_guard guard(m_wholeMutex);
            if (!m_whole || m_whole->digest != digest) {
                m_previous = std::exchange(m_whole, std::make_shared<Whole>(digest));
            }
            whole = m_whole;
        }
        if (learnsATable()) {
            // The input is read twice, once whole to learn and once per tile to map, rather than
            // held in a whole-region surface and copied out of it.
            whole->once.run([&] {
                // `once` keeps apart the tiles of one state, but another state has a Whole of its
                // own and could run at the same moment; the mutex stops the kernel from being
                // entered twice.
                std::lock_guard guard(m_mutex);
                const InputTiles input(*inputs()[0], pixels(), state);
                whole->table = m_kernel->learn(input, m_arguments);
                if (!whole->table) {
                    CI_FATAL("The kernel " + m_kernel->name + " learnt no table.");
                }
            });
            // Where the input can be viewed, rows are mapped from it straight into the output.
            // Otherwise the input is pulled into the output tile and mapped there in place, so
            // mapRow must cope with source and destination being the same row.
            const auto view = inputs()[0]->view(out.rect, state);
            if (!view) {
                inputs()[0]->pull(out, state);
            }
            for (std::int64_t y = out.rect.y; y < out.rect.maxY(); ++y) {
                const std::span<float> row = out.row(y);
                whole->table->mapRow(view ? view->row(y) : row, row);
                if (m_kernel->outputIsOpaque) {
                    // Alpha is the fourth float of each pixel, at 3, 7, 11 and so on.
                    for (std::size_t i = 3; i < row.size(); i += 4) {
                        row[i] = 1;
                    }
                }
            }
            return;
        }
        whole->once.run([&] {
            // takeReusable locks m_wholeMutex while m_mutex is held. Keep that order: taking
            // m_mutex under m_wholeMutex anywhere would allow a deadlock.
            std::lock_guard guard(m_mutex);
            whole->surface = run(pixels(), state, {}, takeReusable());
        });
        deliver(*whole->surface, pixels(), out);
    }

private:
    // An input rendered over the fixed region that the kernel's tileRegion names. It is kept
    // between calls, so tiles that name the same region of the same state render it once.
    struct Shared {
        std::uint64_t digest;
        IRect region;
        std::shared_ptr<Surface> surface;
    };
    // The output of a single-tile kernel for one state, made once by `once`.
    struct Whole {
        explicit Whole(std::uint64_t d) : digest(d) {}
        std::uint64_t digest;
        SharedOnce once;
        std::shared_ptr<Surface> surface;
        std::shared_ptr<const PixelTable> table; // instead of the surface, for a learning kernel
    };

    // Whether the kernel's table form holds here: one float input over the output's own region.
    [[nodiscard]] bool learnsATable() const {
        // Tiles map float rows directly, without a surface in between, so both formats must be
        // RGBAf. Each row is mapped onto itself, so the kernel's region for the whole output must
        // be that same region.
        if (!m_kernel->learn || inputs().size() != 1 || m_kernel->tileRegion || inputFormat(0) != Format::RGBAf ||
            m_kernel->outputFormat != Format::RGBAf) {
            return false;
        }
        const cg::Rect output = pixels().toRect();
        return pixelsOf(m_kernel->roi ? m_kernel->roi(0, m_arguments, output) : output) == pixels();
    }

    // The output of the state before, when nothing holds it any more: it is rendered over, as
    // its pages are already the process's and a fresh whole-region buffer costs a fault per page.
    [[nodiscard]] std::shared_ptr<Surface> takeReusable() const {
        std::lock_guard guard(m_wholeMutex);
        std::shared_ptr<Whole> previous = std::move(m_previous);
        // Two counts have to be 1: that of the Whole, since a tile may still be delivering from
        // it, and that of the surface, since the kernel may have kept it. Having been moved out of
        // m_previous under the lock, it can go to one caller only.
        if (previous && previous.use_count() == 1 && previous->surface && previous->surface.use_count() == 1) {
            return std::move(previous->surface);
        }
        return nullptr;
    }

    [[nodiscard]] Format inputFormat(int i) const {
        return m_kernel->inputFormat ? m_kernel->inputFormat(i) : Format::RGBAf;
    }

    // Renders the region of the input in the format into `reusable` when it fits, else into
    // a new surface. Every pixel of the region is written, so a reused surface needs no
    // clearing. A region no larger than `scratch` (the tile this call fills afterwards) is
    // rendered through it, without a buffer of its own.
    std::shared_ptr<Surface> renderInput(const Node& input, const IRect& region, Format format, RenderState& state,
                                         const Buffer& scratch, std::shared_ptr<Surface> reusable) const {
        std::shared_ptr<Surface> surface = std::move(reusable);
        if (!surface || surface->width() != region.w || surface->height() != region.h || surface->format() != format) {
            surface = Surface::make(region.w, region.h, format);
        }
        if (!surface) {
            throw std::bad_alloc();
        }
        SurfaceLock lock(*surface, LockOptions::readWrite);
        auto* base = static_cast<std::byte*>(surface->baseAddress());
        if (scratch.data && scratch.rect.w >= region.w && scratch.rect.h >= region.h) {
            // Takes the tile's memory and stride but the input's own rectangle, so the input is
            // rendered at its true coordinates whatever tile the memory belongs to.
            const Buffer tile{scratch.data, scratch.stride, region};
            input.pull(tile, state);
            for (std::int64_t y = region.y; y < region.maxY(); ++y) {
                // Surface rows run from the top down, coordinates from the bottom up: for a region
                // with y from 10 to 13, maxY() is 14, so y = 13 goes to row 0 and y = 10 to row 3.
                storeRow(format, tile.row(y).data(),
                         base + static_cast<std::size_t>(region.maxY() - 1 - y) * surface->bytesPerRow(),
                         static_cast<std::size_t>(region.w));
            }
        } else {
            renderInto(input, region, base, surface->bytesPerRow(), format, state);
        }
        return surface;
    }

    // Runs the kernel over the region and answers the surface holding its output. `scratch`,
    // when given, is memory of the caller's that the inputs may be rendered through.
    std::shared_ptr<Surface> run(const IRect& region, RenderState& state, const Buffer& scratch,
                                 std::shared_ptr<Surface> reusable = nullptr) const {
        const cg::Rect outputRect = region.toRect();
        std::vector<ProcessorInput> processorInputs;
        bool firstIsOwn = false; // input 0 is a surface of this call's, not one shared by tiles
        for (std::size_t i = 0; i < inputs().size(); ++i) {
            const int index = static_cast<int>(i);
            const Node& input = *inputs()[i];
            const Format format = inputFormat(index);
            std::optional<cg::Rect> fixed;
            if (m_kernel->tileRegion) {
                fixed = m_kernel->tileRegion(index, m_arguments, outputRect);
            }
            IRect inputRegion =
                fixed ? pixelsOf(*fixed)
                      : pixelsOf(m_kernel->roi ? m_kernel->roi(index, m_arguments, outputRect) : outputRect);
            if (inputRegion.empty()) {
                // A kernel that needs nothing of an input still gets a surface for it, one pixel
                // at the output's corner.
                inputRegion = {region.x, region.y, 1, 1};
            }
            // Names the input's content together with the region rendered, so the same image over
            // another region counts as different. The factor keeps sizes apart when the sides are
            // swapped: 2 × 3 gives 131077, 3 × 2 gives 196613. It is the key of m_shared and is
            // passed to the kernel too.
            const std::uint64_t digest =
                mixHash(mixHash(mixHash(state.digest(input), static_cast<std::uint64_t>(inputRegion.x)),
                                static_cast<std::uint64_t>(inputRegion.y)),
                        static_cast<std::uint64_t>(inputRegion.w * 65537 + inputRegion.h));
            std::shared_ptr<Surface> surface;
            if (fixed) {
                auto& shared = m_shared[i];
                if (!shared || shared->digest != digest) {
                    // The render comes before the assignment, so if it throws, the old entry stays
                    // as it was under its old digest.
                    shared = Shared{digest, inputRegion, renderInput(input, inputRegion, format, state, {}, nullptr)};
                }
                surface = shared->surface;
            } else {
                // The reusable surface goes to input 0 of an in-place kernel, because that surface
                // is the one that can become the output. The scratch memory may serve several
                // inputs in turn, as each is stored in its surface before the next is rendered.
                surface = renderInput(input, inputRegion, format, state, scratch,
                                      i == 0 && m_kernel->inPlace ? std::move(reusable) : nullptr);
                if (i == 0) {
                    firstIsOwn = true;
                }
            }
            processorInputs.push_back({surface, inputRegion.toRect(), format, digest});
        }
        std::shared_ptr<Surface> outputSurface;
        // The kernel may write over input 0 only if that surface belongs to this call and matches
        // the output in format and region. A shared tile-region input fails the first test: later
        // tiles still read it.
        if (m_kernel->inPlace && firstIsOwn && processorInputs[0].format == m_kernel->outputFormat &&
            pixelsOf(processorInputs[0].region) == region) {
            outputSurface = processorInputs[0].surface;
        } else {
            outputSurface = Surface::make(region.w, region.h, m_kernel->outputFormat);
        }
        if (!outputSurface) {
            throw std::bad_alloc();
        }
        m_kernel->process(processorInputs, m_arguments, {outputSurface, outputRect, m_kernel->outputFormat});
        return outputSurface;
    }

    // The pixels of out from the kernel's output over the region.
    void deliver(Surface& output, const IRect& region, const Buffer& out) const {
        SurfaceLock lock(output, LockOptions::readOnly);
        const auto* base = static_cast<const std::byte*>(output.baseAddress());
        const std::size_t bpp = bytesPerPixel(m_kernel->outputFormat);
        for (std::int64_t y = out.rect.y; y < out.rect.maxY(); ++y) {
            // The tile must lie within the region. For a single-tile kernel the region is the
            // whole node and this picks out the tile's part: in a region of 100 rows from y = 0,
            // row y = 30 is at 100 - 1 - 30 = 69 from the top.
            const std::byte* src = base + static_cast<std::size_t>(region.maxY() - 1 - y) * output.bytesPerRow() +
                                   static_cast<std::size_t>(out.rect.x - region.x) * bpp;
            const std::span<float> row = out.row(y);
            loadRow(m_kernel->outputFormat, src, row.data(), static_cast<std::size_t>(out.rect.w));
            if (m_kernel->outputIsOpaque) {
                for (std::size_t i = 3; i < row.size(); i += 4) {
                    row[i] = 1;
                }
            }
        }
    }

    std::shared_ptr<const ProcessorKernel> m_kernel;
    Parameters m_arguments;
    mutable std::mutex m_mutex; // held by process calls
    // One slot per input, filled and read under m_mutex.
    mutable std::vector<std::optional<Shared>> m_shared;
    mutable std::mutex m_wholeMutex;
    // The current state and the one before it, kept for its surface. m_wholeMutex guards these two
    // pointers, not what they point to.
    mutable std::shared_ptr<Whole> m_whole, m_previous;
};

} // namespace

// The index counts the plain values alone, images left out, as split() numbers them. A value of
// the wrong type is fatal here, when the kernel runs, not when it is applied.
double KernelValues::number(std::size_t i) const {
    if (auto v = anyNumber(at(i))) {
        return *v;
    }
    CI_FATAL("Kernel argument " + std::to_string(i) + " is not a number.");
}

Vector KernelValues::vector(std::size_t i) const {
    if (const Vector* v = std::any_cast<Vector>(&at(i))) {
        return *v;
    }
    CI_FATAL("Kernel argument " + std::to_string(i) + " is not a vector.");
}

// Kernels get the colour premultiplied, like the pixels they work on: red at alpha 0.5 arrives as
// (0.5, 0, 0, 0.5).
Color KernelValues::color(std::size_t i) const {
    if (const Color* c = std::any_cast<Color>(&at(i))) {
        return premultiplied(*c);
    }
    CI_FATAL("Kernel argument " + std::to_string(i) + " is not a colour.");
}

// The span points into the stored argument and is valid no longer than these values are.
std::span<const std::byte> KernelValues::data(std::size_t i) const {
    if (const auto* bytes = std::any_cast<std::vector<std::byte>>(&at(i))) {
        return *bytes;
    }
    CI_FATAL("Kernel argument " + std::to_string(i) + " is not data.");
}

Image ColorKernel::apply(const cg::Rect& extent, const std::vector<std::any>& arguments,
                         const std::optional<cg::ColorSpace>& outputColorSpace) const {
    SplitArguments s = split(arguments);
    auto values = std::make_shared<const KernelValues>(std::move(s.values));
    // Counted now, since the images are moved into the node below. The values are held by shared
    // pointer, so copies of the row function share them and they live as long as the node does.
    const std::size_t inputCount = s.images.size();
    ApartRowFunction row = [f = m_function, values, inputCount](const float* first, float* out,
                                                                std::span<const float* const> others,
                                                                std::int64_t count, std::int64_t x, std::int64_t y) {
        // Puts the rows back into argument order: with three images, rows 0, 1 and 2 are first,
        // others[0] and others[1]. Without images the kernel gets an empty span and `first` is not
        // used.
        const float* rows[kMaxKernelInputs];
        if (inputCount > 0) {
            rows[0] = first;
        }
        for (std::size_t i = 0; i < others.size(); ++i) {
            rows[i + 1] = others[i];
        }
        f(ColorKernelRow{std::span<const float* const>(rows, inputCount), out, count, x, y, *values});
    };
    // Unless the kernel allows its first input to lie apart, that input's row is already in the
    // output memory, so out is passed as both: the kernel must read each pixel before it
    // overwrites it.
    NodePtr node = m_firstInput == FirstInputRow::mayLieApart && inputCount > 0
                       ? makePointwiseReadingApart(m_name, extent, std::move(s.images), std::move(row))
                       : makePointwise(m_name, extent, std::move(s.images),
                                       [row = std::move(row)](float* out, std::span<const float* const> others,
                                                              std::int64_t count, std::int64_t x,
                                                              std::int64_t y) { row(out, out, others, count, x, y); });
    if (outputColorSpace) {
        // The kernel's own output is taken to be in this space; the conversion is a node wrapped
        // around it.
        node = convertedToWorkingSpace(std::move(node), *outputColorSpace, false);
    }
    return Image(std::move(node));
}

// The extent is the union, so the blend function also has to handle places where just one of the
// two images has pixels.
Image BlendKernel::apply(const Image& foreground, const Image& background) const {
    return Image(makeBlend(m_name, foreground.extent().unionWith(background.extent()), foreground.node(),
                           background.node(), m_function));
}

Image GeneralKernel::apply(const cg::Rect& extent, RoiCallback roi, const std::vector<std::any>& arguments,
                           const std::optional<cg::ColorSpace>& outputColorSpace) const {
    SplitArguments s = split(arguments);
    NodePtr node =
        std::make_shared<GeneralKernelNode>(m_name, extent, std::move(s.images), std::move(roi), m_function, m_bytes,
                                            KernelValues(std::move(s.values)), m_inPlace, m_levelsInPlace);
    if (outputColorSpace) {
        node = convertedToWorkingSpace(std::move(node), *outputColorSpace, false);
    }
    return Image(std::move(node));
}

Image ProcessorKernel::apply(std::shared_ptr<const ProcessorKernel> kernel, const cg::Rect& extent,
                             std::vector<Image> inputs, Parameters arguments) {
    // Required even of a kernel that can learn a table, because compute() falls back to process
    // whenever learnsATable() does not hold.
    if (!kernel || !kernel->process) {
        CI_FATAL("A processor kernel needs a process step.");
    }
    std::vector<NodePtr> nodes;
    for (const Image& image : inputs) {
        nodes.push_back(image.node());
    }
    return Image(std::make_shared<ProcessorNode>(std::move(kernel), extent, std::move(nodes), std::move(arguments)));
}

// Each register function fills exactly one of the four pointers, and which one is set tells the
// kind.
struct KernelLibrary::Entry {
    std::shared_ptr<const ColorKernel> color;
    std::shared_ptr<const BlendKernel> blend;
    std::shared_ptr<const GeneralKernel> general;
    std::shared_ptr<const ProcessorKernel> processor;

    [[nodiscard]] bool holds(Kind kind) const {
        switch (kind) {
        case Kind::color:
            return color != nullptr;
        case Kind::blend:
            return blend != nullptr;
        case Kind::general:
            return general != nullptr;
        case Kind::processor:
            return processor != nullptr;
        }
        return false;
    }
    [[nodiscard]] static std::string_view nameOf(Kind kind) {
        switch (kind) {
        case Kind::color:
            return "colour";
        case Kind::blend:
            return "blend";
        case Kind::general:
            return "general";
        case Kind::processor:
            return "processor";
        }
        return "known";
    }
};

KernelLibrary& KernelLibrary::named(std::string_view bundleIdentifier) {
    // Never destroyed: renders on detached workers may still look kernels up during exit.
    static std::mutex& mutex = *new std::mutex();
    // The transparent std::less<> allows lookup by string_view without building a string.
    // Libraries are never removed, so the reference returned stays valid after the mutex is
    // released.
    static auto& libraries = *new std::map<std::string, std::unique_ptr<KernelLibrary>, std::less<>>();
    std::lock_guard guard(mutex);
    auto it = libraries.find(bundleIdentifier);
    if (it == libraries.end()) {
        it = libraries
                 .emplace(std::string(bundleIdentifier), std::make_unique<KernelLibrary>(std::string(bundleIdentifier)))
                 .first;
    }
    return *it->second;
}

void KernelLibrary::registerColorKernel(const std::string& name, ColorKernelFunction f) {
    std::lock_guard guard(m_mutex);
    // All kinds share one set of names: registering a name again replaces the earlier kernel, even
    // one of another kind.
    m_entries[name] = std::make_shared<Entry>(Entry{std::make_shared<ColorKernel>(name, std::move(f)), {}, {}, {}});
}

void KernelLibrary::registerBlendKernel(const std::string& name, BlendKernelFunction f) {
    std::lock_guard guard(m_mutex);
    m_entries[name] = std::make_shared<Entry>(Entry{{}, std::make_shared<BlendKernel>(name, std::move(f)), {}, {}});
}

void KernelLibrary::registerGeneralKernel(const std::string& name, GeneralKernelFunction f,
                                          GeneralKernelByteFunction bytes) {
    std::lock_guard guard(m_mutex);
    m_entries[name] = std::make_shared<Entry>(
        Entry{{}, {}, std::make_shared<GeneralKernel>(name, std::move(f), std::move(bytes)), {}});
}

void KernelLibrary::registerProcessorKernel(ProcessorKernel kernel) {
    std::lock_guard guard(m_mutex);
    // Copied out first, as the kernel is moved into its entry below.
    const std::string name = kernel.name;
    m_entries[name] = std::make_shared<Entry>(Entry{{}, {}, {}, std::make_shared<ProcessorKernel>(std::move(kernel))});
}

const KernelLibrary::Entry& KernelLibrary::find(std::string_view name, Kind kind) const {
    std::lock_guard guard(m_mutex);
    auto it = m_entries.find(name);
    if (it == m_entries.end()) {
        CI_FATAL("No kernel named " + std::string(name) + " in the library of " + m_identifier + ".");
    }
    const Entry& e = *it->second;
    // The name exists but under another kind. This is fatal like a missing name, since the caller
    // would otherwise receive a null pointer.
    if (!e.holds(kind)) {
        CI_FATAL("The kernel " + std::string(name) + " of " + m_identifier + " is not a " +
                 std::string(Entry::nameOf(kind)) + " kernel.");
    }
    return e;
}

// The pointer returned shares ownership, so a kernel already looked up, or held by an image's
// node, survives its name being registered anew.
std::shared_ptr<const ColorKernel> KernelLibrary::colorKernel(std::string_view name) const {
    return find(name, Kind::color).color;
}
std::shared_ptr<const BlendKernel> KernelLibrary::blendKernel(std::string_view name) const {
    return find(name, Kind::blend).blend;
}
std::shared_ptr<const GeneralKernel> KernelLibrary::generalKernel(std::string_view name) const {
    return find(name, Kind::general).general;
}
std::shared_ptr<const ProcessorKernel> KernelLibrary::processorKernel(std::string_view name) const {
    return find(name, Kind::processor).processor;
}

// True for a kernel of any kind, so a lookup by the wrong kind can still be fatal after this has
// said yes.
bool KernelLibrary::contains(std::string_view name) const {
    std::lock_guard guard(m_mutex);
    return m_entries.contains(name);
}

} // namespace ci
