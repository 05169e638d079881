#include "Platform/ci/Kernel.hpp"
#include "Platform/ci/Parallel_p.hpp"
#include "Platform/ci/Surface.hpp"
#include "ReferenceSupport.hpp"
#include "TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <mutex>
#include <numeric>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

using cg::Rect;
using ci::Image;
using ci::KernelLibrary;
using citest::Px;
using citest::renderFloat;

KernelLibrary& testLibrary() { return KernelLibrary::named("com.quorvin-it.Tests"); }

TEST(Kernels, ColourKernelOverImagesAndValues) {
    // out = a·k + b, per component.
    testLibrary().registerColorKernel("scaleAdd", [](const ci::ColorKernelRow& row) {
        const auto k = static_cast<float>(row.values.number(0));
        for (std::int64_t i = 0; i < 4 * row.count; ++i) {
            row.output[i] = row.inputs[0][i] * k + row.inputs[1][i];
        }
    });
    const auto kernel = testLibrary().colorKernel("scaleAdd");
    EXPECT_EQ(kernel, testLibrary().colorKernel("scaleAdd"));
    const Image out =
        kernel->apply({0, 0, 4, 4}, {Image::constant({0.25, 0.5, 0, 1}), 2.0, Image::constant({0.1, 0, 0, 1})});
    EXPECT_EQ(out.extent(), Rect(0, 0, 4, 4));
    const Px p = citest::renderPixel(out, 1, 1);
    EXPECT_FLOAT_EQ(p[0], 0.6f);
    EXPECT_FLOAT_EQ(p[1], 1.0f);
    EXPECT_FLOAT_EQ(p[3], 3.0f);
    EXPECT_EQ(citest::renderPixel(out, 5, 1), (Px{0, 0, 0, 0}));
}

TEST(Kernels, ColourKernelWithVectorColourAndDataArguments) {
    // out = colour + vector · data[x mod 2] / 255, from no input image.
    testLibrary().registerColorKernel("generated", [](const ci::ColorKernelRow& row) {
        const ci::Color c = row.values.color(0);
        const ci::Vector v = row.values.vector(1);
        const auto bytes = row.values.data(2);
        for (std::int64_t i = 0; i < row.count; ++i) {
            const float d = static_cast<float>(bytes[static_cast<std::size_t>((row.x + i) % 2)]) / 255.0f;
            float* o = row.output + 4 * i;
            o[0] = static_cast<float>(c.red + v.x() * d);
            o[1] = static_cast<float>(c.green + v.y() * d);
            o[2] = static_cast<float>(c.blue);
            o[3] = static_cast<float>(c.alpha);
        }
    });
    const Image out = testLibrary()
                          .colorKernel("generated")
                          ->apply(Rect::infinite(), {ci::Color{1, 0.5, 0, 0.5}, ci::Vector{1, 2},
                                                     std::vector<std::byte>{std::byte{0}, std::byte{51}}});
    EXPECT_EQ(citest::renderPixel(out, 4, 0), (Px{0.5f, 0.25f, 0, 0.5f}));
    const Px odd = citest::renderPixel(out, 5, 9);
    EXPECT_FLOAT_EQ(odd[0], 0.7f);
    EXPECT_FLOAT_EQ(odd[1], 0.65f);
}

// A colour argument, a constant image and the shared rule premultiply alike: in double, then
// single precision, an opaque colour as it is (an infinity survives) and a clear one all zero.
TEST(Kernels, ColourArgumentsAndConstantImagesArePremultipliedAlike) {
    testLibrary().registerColorKernel("colourArgument", [](const ci::ColorKernelRow& row) {
        const ci::Color c = row.values.color(0);
        for (std::int64_t i = 0; i < row.count; ++i) {
            float* o = row.output + 4 * i;
            o[0] = static_cast<float>(c.red), o[1] = static_cast<float>(c.green);
            o[2] = static_cast<float>(c.blue), o[3] = static_cast<float>(c.alpha);
        }
    });
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        ci::Color colour;
        Px expected;
    };
    const Case cases[] = {
        {{0.5, 0.25, 1, 0.5}, {0.25f, 0.125f, 0.5f, 0.5f}},
        {{1, inf, 0.2, 1}, {1, std::numeric_limits<float>::infinity(), 0.2f, 1}},
        {{inf, 0.5, 1, 0}, {0, 0, 0, 0}},
        {{0.1, 0.7, 0.9, 0.3},
         {static_cast<float>(0.1 * 0.3), static_cast<float>(0.7 * 0.3), static_cast<float>(0.9 * 0.3), 0.3f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.colour.red << ' ' << c.colour.green << ' ' << c.colour.blue << ' ' << c.colour.alpha);
        EXPECT_EQ(ci::premultipliedFloats(c.colour), c.expected);
        EXPECT_EQ(citest::renderPixel(Image::constant(c.colour), 2, 3), c.expected);
        const Image argument = testLibrary().colorKernel("colourArgument")->apply(Rect::infinite(), {c.colour});
        EXPECT_EQ(citest::renderPixel(argument, 2, 3), c.expected);
    }
}

TEST(Kernels, PointwiseChainsAreFused) {
    testLibrary().registerColorKernel("addTenth", [](const ci::ColorKernelRow& row) {
        for (std::int64_t i = 0; i < 4 * row.count; ++i) {
            row.output[i] = row.inputs[0][i] + 0.1f;
        }
    });
    Image image = Image::constant({0, 0, 0, 0}).cropped({0, 0, 300, 300});
    const auto kernel = testLibrary().colorKernel("addTenth");
    for (int i = 0; i < 10; ++i) {
        image = kernel->apply(image.extent(), {image});
    }
    ci::Context context;
    ci::RenderStatistics stats;
    const auto p = renderFloat(context, image, {0, 0, 300, 300}, &stats);
    EXPECT_NEAR(p.at(299, 299)[0], 1.0f, 1e-5);
    EXPECT_EQ(stats.pixelsOf("addTenth"), 10 * 300 * 300);
    EXPECT_EQ(stats.pixelsOf("constant"), 300 * 300);
}

// Inputs the render holds as cached tiles are read in those tiles, and a kernel that takes its
// first row apart from its output reads a cached first input there too: neither may change a
// bit of what an uncached render gives, wherever the render's tiles and the cache's cells cut.
TEST(Kernels, ColourKernelsReadCachedInputsWhereTheyLie) {
    const auto weighted = [](const ci::ColorKernelRow& row) {
        for (std::int64_t i = 0; i < row.count; ++i) {
            for (std::int64_t c = 0; c < 4; ++c) {
                const std::int64_t k = 4 * i + c;
                row.output[k] = row.inputs[0][k] * 0.5f + row.inputs[1][k] * 0.25f - row.inputs[2][k] * 0.125f +
                                static_cast<float>((row.x + i) % 7) * 0.01f + static_cast<float>(row.y % 5) * 0.001f;
            }
        }
    };
    // Three inputs of their own extents, none on the cache's grid, with pixels that differ.
    const auto input = [](std::int64_t w, std::int64_t h, double dx, double dy, float seed) {
        std::vector<Px> px(static_cast<std::size_t>(w * h));
        for (std::int64_t i = 0; i < w * h; ++i) {
            const float v = static_cast<float>((i * 37 + static_cast<std::int64_t>(seed * 11)) % 101) / 100;
            px[static_cast<std::size_t>(i)] = {v, seed * v, 1 - v, 0.5f + v / 2};
        }
        return citest::floatImage(w, h, px).offset(dx, dy);
    };
    const Image a = input(600, 530, -30, -20, 0.3f), b = input(300, 700, 200, 100, 0.6f),
                c = input(520, 280, 40, 230, 0.9f);
    const ci::ColorKernel inPlace("weightedInPlace", weighted);
    const ci::ColorKernel apart("weightedApart", weighted, ci::FirstInputRow::mayLieApart);
    const Rect extent = a.extent().unionWith(b.extent()).unionWith(c.extent());
    ci::ContextOptions uncachedOptions;
    uncachedOptions.cacheIntermediates = false;
    const ci::Context uncached(uncachedOptions);
    struct Case {
        bool cachedA, cachedB, cachedC;
    };
    for (const ci::ColorKernel* kernel : {&inPlace, &apart}) {
        for (const Case& k : {Case{true, true, true}, Case{true, false, false}, Case{false, true, true}}) {
            const auto held = [](const Image& image, bool cached) {
                return cached ? image.insertingIntermediate() : image;
            };
            const Image reference = inPlace.apply(extent, {a, b, c});
            const Image image = kernel->apply(extent, {held(a, k.cachedA), held(b, k.cachedB), held(c, k.cachedC)});
            for (const std::int64_t tile : {256, 100, 37}) {
                ci::ContextOptions options;
                options.tileSize = tile;
                const ci::Context context(options);
                for (const Rect& rect : {extent, Rect{10, 5, 400, 600}, Rect{-50, 250, 700, 300}}) {
                    SCOPED_TRACE(testing::Message()
                                 << kernel->name() << ", cached " << k.cachedA << k.cachedB << k.cachedC << ", tile "
                                 << tile << ", rect at " << rect.minX() << ", " << rect.minY());
                    const auto expected = renderFloat(uncached, reference, rect).data;
                    EXPECT_EQ(renderFloat(context, image, rect).data, expected); // a fresh cache
                    EXPECT_EQ(renderFloat(context, image, rect).data, expected); // the tiles found
                }
            }
        }
    }
}

// A cached image moved by fractional offsets (the two sides of a satin's difference) samples
// the cached tiles in place, cut where its taps cross the cache's grid; whole-pixel and
// sub-pixel shifts, near the grid and across it, give the bits of an uncached render.
TEST(Kernels, ShiftsOfCachedInputsSampleTheTilesWhereTheyLie) {
    std::vector<Px> px(600 * 530);
    for (std::size_t i = 0; i < px.size(); ++i) {
        const float v = static_cast<float>((i * 37) % 101) / 100;
        px[i] = {v, v * 0.5f, 1 - v, 0.25f + v / 2};
    }
    const Image shape = citest::floatImage(600, 530, px).offset(-30, -20);
    const ci::BlendKernel difference("differenceOfShifts",
                                     [](std::span<const float> fg, std::span<const float> bg, std::span<float> out) {
                                         for (std::size_t i = 0; i < out.size(); ++i) {
                                             out[i] = std::abs(fg[i] - bg[i]);
                                         }
                                     });
    ci::ContextOptions uncachedOptions;
    uncachedOptions.cacheIntermediates = false;
    const ci::Context uncached(uncachedOptions);
    const Image cached = shape.insertingIntermediate();
    for (const cg::Vector d : {cg::Vector{3.3, -7.6}, cg::Vector{-0.5, 0.25}, cg::Vector{130.7, 41.2},
                               cg::Vector{12, -5}, cg::Vector{0.001, 255.999}}) {
        const Image reference = difference.apply(shape.offset(d.dx, d.dy), shape.offset(-d.dx, -d.dy));
        const Image image = difference.apply(cached.offset(d.dx, d.dy), cached.offset(-d.dx, -d.dy));
        for (const std::int64_t tile : {256, 100, 37}) {
            ci::ContextOptions options;
            options.tileSize = tile;
            const ci::Context context(options);
            for (const Rect& rect : {image.extent().integral(), Rect{10, 5, 400, 600}, Rect{-50, 250, 700, 300}}) {
                SCOPED_TRACE(testing::Message() << "offset " << d.dx << ", " << d.dy << ", tile " << tile
                                                << ", rect at " << rect.minX() << ", " << rect.minY());
                const auto expected = renderFloat(uncached, reference, rect).data;
                EXPECT_EQ(renderFloat(context, image, rect).data, expected); // a fresh cache
                EXPECT_EQ(renderFloat(context, image, rect).data, expected); // the tiles found
            }
        }
    }
}

// A cached opaque grey image marked as such (a satin's blurred shape) samples one channel in
// its shifts: the bits of the same pixels unmarked and uncached, on tiles of every size.
TEST(Kernels, ShiftsOfMarkedOpaqueGreySampleOneChannelWithTheSameBits) {
    std::vector<Px> px(600 * 530);
    for (std::size_t i = 0; i < px.size(); ++i) {
        const float v = static_cast<float>((i * 37) % 101) / 100;
        px[i] = {v, v, v, 1};
    }
    const Image shape = citest::floatImage(600, 530, px).offset(-30, -20);
    const ci::BlendKernel difference("differenceOfGreyShifts",
                                     [](std::span<const float> fg, std::span<const float> bg, std::span<float> out) {
                                         for (std::size_t i = 0; i < out.size(); ++i) {
                                             out[i] = std::abs(fg[i] - bg[i]);
                                         }
                                     });
    ci::ContextOptions uncachedOptions;
    uncachedOptions.cacheIntermediates = false;
    const ci::Context uncached(uncachedOptions);
    const Image marked = shape.markedOpaqueGrey().insertingIntermediate();
    for (const cg::Vector d :
         {cg::Vector{3.3, -7.6}, cg::Vector{-0.5, 0.25}, cg::Vector{130.7, 41.2}, cg::Vector{0.001, 255.999}}) {
        const Image reference = difference.apply(shape.offset(d.dx, d.dy), shape.offset(-d.dx, -d.dy));
        const Image image = difference.apply(marked.offset(d.dx, d.dy), marked.offset(-d.dx, -d.dy));
        for (const std::int64_t tile : {256, 100, 37}) {
            ci::ContextOptions options;
            options.tileSize = tile;
            const ci::Context context(options);
            for (const Rect& rect : {image.extent().integral(), Rect{-50, 250, 700, 300}}) {
                SCOPED_TRACE(testing::Message() << "offset " << d.dx << ", " << d.dy << ", tile " << tile
                                                << ", rect at " << rect.minX() << ", " << rect.minY());
                const auto expected = renderFloat(uncached, reference, rect).data;
                EXPECT_EQ(renderFloat(context, image, rect).data, expected);
                EXPECT_EQ(renderFloat(uncached, image, rect).data, expected);
            }
        }
    }
    // The cache keeps the grey alone, one float a pixel; readers of all four channels (the
    // image itself, a rotation, a nearest-sampled shift) get the pixels it stands for.
    const Rect all = marked.extent().integral();
    const ci::Context context;
    EXPECT_EQ(renderFloat(context, marked, all).data, renderFloat(uncached, shape, all).data);
    EXPECT_EQ(context.cachedBytes(), static_cast<std::size_t>(600 * 530) * sizeof(float));
    const cg::AffineTransform turn = cg::AffineTransform::rotation(0.3);
    for (const auto& [image, reference] :
         {std::pair{marked.transformed(turn), shape.transformed(turn)},
          std::pair{marked.samplingNearest().offset(0.5, -2.25), shape.samplingNearest().offset(0.5, -2.25)}}) {
        const Rect rect = reference.extent().integral();
        EXPECT_EQ(renderFloat(context, image, rect).data, renderFloat(uncached, reference, rect).data);
    }
}

TEST(Kernels, BlendKernelDomainIsTheUnion) {
    testLibrary().registerBlendKernel("maxBlend",
                                      [](std::span<const float> fg, std::span<const float> bg, std::span<float> out) {
                                          for (std::size_t i = 0; i < out.size(); ++i) {
                                              out[i] = std::max(fg[i], bg[i]);
                                          }
                                      });
    const Image out = testLibrary()
                          .blendKernel("maxBlend")
                          ->apply(Image::constant({1, 0, 0, 1}).cropped({0, 0, 2, 2}),
                                  Image::constant({0, 1, 0, 1}).cropped({5, 5, 1, 1}));
    EXPECT_EQ(out.extent(), Rect(0, 0, 6, 6));
    EXPECT_EQ(citest::renderPixel(out, 5, 5), (Px{0, 1, 0, 1}));
    EXPECT_EQ(citest::renderPixel(out, 1, 1), (Px{1, 0, 0, 1}));
}

TEST(Kernels, GeneralKernelReadsWhatItsRoiAsks) {
    // out(x, y) = in(x + 3, y): the ROI is the output moved right by 3.
    testLibrary().registerGeneralKernel("shiftLeft3", [](const ci::GeneralKernelTile& t) {
        for (std::int64_t y = t.y; y < t.y + t.height; ++y) {
            for (std::int64_t x = t.x; x < t.x + t.width; ++x) {
                const auto s = t.samplers[0].pixel(x + 3, y);
                std::copy(s.begin(), s.end(), t.pixel(x, y));
            }
        }
    });
    std::vector<Px> px;
    for (int x = 0; x < 10; ++x) {
        px.push_back({x / 10.0f, 0, 0, 1});
    }
    const Image row = citest::floatImage(10, 1, px);
    const Image out = testLibrary()
                          .generalKernel("shiftLeft3")
                          ->apply({-3, 0, 10, 1}, [](int, const Rect& r) { return r.offsetBy(3, 0); }, {row});
    ci::Context context;
    ci::RenderStatistics stats;
    const auto p = renderFloat(context, out, {0, 0, 2, 1}, &stats);
    EXPECT_FLOAT_EQ(p.at(0, 0)[0], 0.3f);
    EXPECT_FLOAT_EQ(p.at(1, 0)[0], 0.4f);
    EXPECT_EQ(stats.pixelsOf("bitmap"), 2);
}

// A general kernel that reads its inputs in place sees a float bitmap's rows where they lie
// (top-down, a negative stride), a cached tile's where one tile holds what it reads, and a
// copy elsewhere; through row() and pixel(), inside the input and past its edges, every way
// gives the bits of the kernel that always reads a copy, in tiles of any size.
TEST(Kernels, GeneralKernelReadingInPlaceGivesTheBitsOfACopy) {
    std::atomic<std::int64_t> topDown{0};
    // out(x, y) = in(x + 5, y − 3): whole runs through row() where they lie inside the sampler.
    const auto shifted = [&topDown](const ci::GeneralKernelTile& t) {
        const ci::Sampler& s = t.samplers[0];
        topDown += s.stride < 0 ? 1 : 0;
        for (std::int64_t y = t.y; y < t.y + t.height; ++y) {
            const std::int64_t sy = y - 3;
            for (std::int64_t x = t.x; x < t.x + t.width; ++x) {
                const std::int64_t sx = x + 5;
                float* out = t.pixel(x, y);
                if (sy >= s.y && sy < s.y + s.height && sx >= s.x && sx < s.x + s.width) {
                    const std::int64_t run = std::min(t.x + t.width - x, s.x + s.width - sx);
                    const auto row = s.row(sx, sy);
                    std::copy_n(row.begin(), 4 * run, out);
                    x += run - 1;
                    continue;
                }
                const auto p = s.pixel(sx, sy);
                std::copy(p.begin(), p.end(), out);
            }
        }
    };
    constexpr std::int64_t w = 300, h = 200;
    std::vector<Px> px = citest::uniformNoise(w, h, 9);
    px[static_cast<std::size_t>(w * 7 + 11)][2] = std::numeric_limits<float>::infinity();
    const Image input = citest::floatImage(w, h, px);
    const ci::GeneralKernel copied("shiftedCopy", shifted);
    ci::GeneralKernel inPlace("shiftedInPlace", shifted);
    inPlace.readInputsInPlace();
    const Rect extent{-5, 3, w, h};
    const auto roi = [](int, const Rect& r) { return r.offsetBy(5, -3); };
    ci::ContextOptions uncachedOptions;
    uncachedOptions.cacheIntermediates = false;
    const ci::Context uncached(uncachedOptions);
    const Rect area{-40, -20, 380, 250};
    const auto expected = renderFloat(uncached, copied.apply(extent, roi, {input}), area).data;
    for (const bool cached : {false, true}) {
        const Image image = inPlace.apply(extent, roi, {cached ? input.insertingIntermediate() : input});
        for (const std::int64_t tile : {256, 100, 37}) {
            SCOPED_TRACE(testing::Message() << (cached ? "cached" : "bitmap") << ", tile " << tile);
            ci::ContextOptions options;
            options.tileSize = tile;
            options.cacheIntermediates = cached;
            topDown = 0;
            EXPECT_EQ(renderFloat(ci::Context(options), image, area).data, expected);
            // The bitmap is read where it lies; a cached input's tiles run bottom-up.
            EXPECT_EQ(topDown > 0, !cached);
        }
    }
}

TEST(Kernels, UnboundedRegionOfInterestFailsTheRender) {
    testLibrary().registerGeneralKernel("readsEverywhere", [](const ci::GeneralKernelTile&) {});
    const Image out = testLibrary()
                          .generalKernel("readsEverywhere")
                          ->apply({0, 0, 4, 4}, [](int, const Rect&) { return Rect::infinite(); }, {Image::white()});
    ci::Context context;
    std::vector<float> pixels(16 * 4);
    EXPECT_THROW(
        context.render(out, {0, 0, 4, 4}, ci::RenderDestination::memory(pixels.data(), 4, 4, 64, ci::Format::RGBAf)),
        std::length_error);
}

TEST(Kernels, MissingKernelIsFatal) {
    EXPECT_DEATH((void)KernelLibrary::named(ci::kQuorvinImageCoreBundle).colorKernel("noSuchKernel"),
                 "No kernel named noSuchKernel");
    testLibrary().registerBlendKernel("onlyBlend",
                                      [](std::span<const float>, std::span<const float>, std::span<float>) {});
    EXPECT_DEATH((void)testLibrary().colorKernel("onlyBlend"), "is not a colour kernel");
}

// A whole-extent kernel: every tile sees one input surface over the whole extent, which the
// first process call doubles in place (as in-place transforms do) and later calls reuse.
struct InPlaceRecord {
    std::mutex mutex;
    std::set<std::uint32_t> ids;
    int transforms = 0;
    int calls = 0;
    std::set<std::pair<std::uint32_t, std::uint32_t>> done; // (id, seed) already transformed
};

std::shared_ptr<ci::ProcessorKernel> doublingKernel(InPlaceRecord& record) {
    auto k = std::make_shared<ci::ProcessorKernel>();
    k->name = "doubleInPlace";
    k->outputFormat = ci::Format::Rf;
    k->inputFormat = [](int) { return ci::Format::Rf; };
    k->outputIsOpaque = true;
    k->tileRegion = [](int, const ci::Parameters& args, const Rect&) { return std::any_cast<Rect>(args.at("extent")); };
    k->process = [&record](std::span<const ci::ProcessorInput> inputs, const ci::Parameters&,
                           const ci::ProcessorOutput& output) {
        std::lock_guard guard(record.mutex);
        ++record.calls;
        ci::Surface& s = *inputs[0].surface;
        record.ids.insert(s.id());
        if (!record.done.contains({s.id(), s.seed()})) {
            ci::SurfaceLock lock(s, ci::LockOptions::readWrite);
            for (std::int64_t y = 0; y < s.height(); ++y) {
                auto* row = reinterpret_cast<float*>(static_cast<std::byte*>(s.baseAddress()) + y * s.bytesPerRow());
                for (std::int64_t x = 0; x < s.width(); ++x) {
                    row[x] *= 2;
                }
            }
            ++record.transforms;
        }
        record.done.insert({s.id(), s.seed()});
        ci::SurfaceLock in(s, ci::LockOptions::readOnly);
        ci::SurfaceLock out(*output.surface, ci::LockOptions::readWrite);
        const auto ox = static_cast<std::int64_t>(output.region.minX() - inputs[0].region.minX());
        const auto oy = static_cast<std::int64_t>(inputs[0].region.maxY() - output.region.maxY());
        for (std::int64_t y = 0; y < output.surface->height(); ++y) {
            std::memcpy(static_cast<std::byte*>(output.surface->baseAddress()) + y * output.surface->bytesPerRow(),
                        static_cast<std::byte*>(s.baseAddress()) + (y + oy) * s.bytesPerRow() + ox * 4,
                        static_cast<std::size_t>(output.surface->width()) * 4);
        }
    };
    return k;
}

TEST(Kernels, WholeExtentProcessorSharesOneSurfaceAcrossTiles) {
    InPlaceRecord record;
    const Rect extent{0, 0, 600, 400};
    const Image out = ci::ProcessorKernel::apply(doublingKernel(record), extent, {Image::constant({0.25, 0, 0, 1})},
                                                 {{"extent", extent}});
    ci::ContextOptions options;
    options.tileSize = 100;
    // A render on many cores splits its tiles smaller so every thread gets work: four threads
    // keep the 24 tiles of 100 px that the call count is about.
    options.maximumThreads = 4;
    ci::Context context(options);
    const auto p = renderFloat(context, out, extent);
    EXPECT_EQ(record.ids.size(), 1u);
    EXPECT_EQ(record.transforms, 1);
    EXPECT_EQ(record.calls, 24);
    EXPECT_EQ(p.at(0, 0), (Px{0.5f, 0, 0, 1}));
    EXPECT_EQ(p.at(599, 399), (Px{0.5f, 0, 0, 1}));
    // A second render of the same image finds the same surface in the same state.
    (void)renderFloat(context, out, {0, 0, 10, 10});
    EXPECT_EQ(record.ids.size(), 1u);
    EXPECT_EQ(record.transforms, 1);
}

TEST(Kernels, WholeExtentInputFollowsItsSurface) {
    InPlaceRecord record;
    auto source = ci::Surface::make(4, 4, ci::kPixelFormatRGBAf);
    const Rect extent{0, 0, 4, 4};
    const Image out =
        ci::ProcessorKernel::apply(doublingKernel(record), extent, {Image::fromSurface(source)}, {{"extent", extent}});
    ci::Context context;
    EXPECT_EQ(renderFloat(context, out, extent).at(1, 1)[0], 0);
    {
        ci::SurfaceLock lock(*source, ci::LockOptions::readWrite);
        for (int i = 0; i < 16; ++i) {
            static_cast<float*>(source->baseAddress())[4 * i] = 1;
        }
    }
    EXPECT_EQ(renderFloat(context, out, extent).at(1, 1)[0], 2);
    EXPECT_EQ(record.ids.size(), 2u);
}

TEST(Kernels, SingleTileProcessorDoesNotDependOnTheRequest) {
    // Each output pixel is the number of pixels the call saw before it (a running count), so
    // any split into tiles would show.
    auto k = std::make_shared<ci::ProcessorKernel>();
    k->name = "runningCount";
    k->outputFormat = ci::Format::Rf;
    k->inputFormat = [](int) { return ci::Format::Rf; };
    k->singleTile = true;
    k->process = [](std::span<const ci::ProcessorInput>, const ci::Parameters&, const ci::ProcessorOutput& output) {
        ci::SurfaceLock lock(*output.surface, ci::LockOptions::readWrite);
        float n = 0;
        for (std::int64_t y = 0; y < output.surface->height(); ++y) {
            auto* row = reinterpret_cast<float*>(static_cast<std::byte*>(output.surface->baseAddress()) +
                                                 y * output.surface->bytesPerRow());
            for (std::int64_t x = 0; x < output.surface->width(); ++x) {
                row[x] = n++;
            }
        }
    };
    const Rect extent{0, 0, 300, 300};
    const Image out = ci::ProcessorKernel::apply(k, extent, {Image::black()}, {});
    ci::ContextOptions small;
    small.tileSize = 32;
    ci::Context tiled(small), plain;
    const auto whole = renderFloat(plain, out, extent);
    const auto part = renderFloat(tiled, out, {100, 100, 50, 50});
    EXPECT_EQ(part.at(120, 130), whole.at(120, 130));
    EXPECT_EQ(whole.at(0, 299)[0], 0);
}

// A concurrent kernel's calls for different tiles run at once (each call here waits, ten
// seconds at most, until two have been in flight together); any other kernel's never do.
TEST(Kernels, ConcurrentProcessorCallsOverlapOthersDoNot) {
    for (const bool concurrent : {true, false}) {
        std::atomic<int> inFlight{0}, most{0}, calls{0};
        auto k = std::make_shared<ci::ProcessorKernel>();
        k->name = concurrent ? "overlapping" : "oneAtATime";
        k->concurrent = concurrent;
        k->process = [&, concurrent](std::span<const ci::ProcessorInput>, const ci::Parameters&,
                                     const ci::ProcessorOutput&) {
            const int now = ++inFlight;
            for (int seen = most.load(); seen < now && !most.compare_exchange_weak(seen, now);) {
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (concurrent && most.load() < 2 && std::chrono::steady_clock::now() < until) {
                std::this_thread::yield();
            }
            ++calls;
            --inFlight;
        };
        const Image out = ci::ProcessorKernel::apply(k, {0, 0, 256, 256}, {Image::black()}, {});
        ci::ContextOptions options;
        options.tileSize = 64;
        options.maximumThreads = 2;
        (void)renderFloat(ci::Context(options), out, {0, 0, 256, 256});
        EXPECT_EQ(calls.load(), 16) << concurrent;
        if (concurrent) {
            EXPECT_GE(most.load(), 2);
        } else {
            EXPECT_EQ(most.load(), 1);
        }
    }
}

// Every tile of a four-thread render needs the one whole-region call of a single-tile kernel.
// The threads waiting for it run the items of the loop it runs: each item waits (three seconds
// at most for a call) until items of its call have run on two threads, which a call left to
// one thread never sees. The call writes how many items ran and on how many threads. When the first
// call throws, the render fails, and what a later render shows is a call's whole result
// (the loops of the cancelled render may have stopped early), made by at most one more call:
// a tile of the failed render may have made it again alone (on two cores the thread that
// failed has left by then), so only its completeness is asked there.
TEST(Kernels, SingleTileProcessorIsCalledOnceAndItsWaitingTilesHelpWithItsLoops) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "plain threads stand in for the loops' scheduler here, and waiting tiles only wait";
#endif
    for (const bool failFirst : {false, true}) {
        SCOPED_TRACE(failFirst);
        std::atomic<int> calls{0};
        auto k = std::make_shared<ci::ProcessorKernel>();
        k->name = "helpedWhole";
        k->singleTile = true;
        k->process = [&, failFirst](std::span<const ci::ProcessorInput>, const ci::Parameters&,
                                    const ci::ProcessorOutput& output) {
            if (calls++ == 0 && failFirst) {
                throw std::runtime_error("first call refused");
            }
            std::mutex mutex;
            std::set<std::thread::id> threads;
            std::atomic<int> items{0};
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            ci::detail::parallelFor(64, [&](std::int64_t) {
                for (;;) {
                    {
                        std::lock_guard guard(mutex);
                        threads.insert(std::this_thread::get_id());
                        if (threads.size() >= 2 || std::chrono::steady_clock::now() >= until) {
                            break;
                        }
                    }
                    std::this_thread::yield();
                }
                ++items;
            });
            ci::SurfaceLock lock(*output.surface, ci::LockOptions::readWrite);
            auto* first = static_cast<float*>(output.surface->baseAddress());
            first[0] = static_cast<float>(items.load());
            first[1] = static_cast<float>(threads.size());
        };
        const Image out = ci::ProcessorKernel::apply(k, {0, 0, 256, 256}, {Image::black()}, {});
        ci::ContextOptions options;
        options.tileSize = 64;
        options.maximumThreads = 4;
        const ci::Context context(options);
        if (failFirst) {
            std::vector<float> pixels(256 * 256 * 4);
            EXPECT_THROW(
                context.render(out, {0, 0, 256, 256},
                               ci::RenderDestination::memory(pixels.data(), 256, 256, 256 * 16, ci::Format::RGBAf)),
                std::runtime_error);
        }
        const int before = calls.load();
        const auto p = renderFloat(context, out, {0, 0, 256, 256});
        EXPECT_LE(calls.load() - before, 1);
        if (!failFirst) {
            EXPECT_EQ(calls.load(), 1);
        }
        EXPECT_EQ(p.at(0, 255)[0], 64);
        if (!failFirst) {
            EXPECT_GE(p.at(0, 255)[1], 2);
        }
        EXPECT_EQ(p.at(1, 255)[0], 0);
    }
}

TEST(Kernels, ProcessorErrorsFailTheRender) {
    auto k = std::make_shared<ci::ProcessorKernel>();
    k->name = "failing";
    k->process = [](std::span<const ci::ProcessorInput>, const ci::Parameters&, const ci::ProcessorOutput&) {
        throw std::runtime_error("kernel refused");
    };
    const Image out = ci::ProcessorKernel::apply(k, {0, 0, 512, 512}, {}, {});
    ci::Context context;
    std::vector<float> pixels(512 * 512 * 4);
    EXPECT_THROW(context.render(out, {0, 0, 512, 512},
                                ci::RenderDestination::memory(pixels.data(), 512, 512, 512 * 16, ci::Format::RGBAf)),
                 std::runtime_error);
    auto surface = ci::Surface::make(64, 64, ci::kPixelFormatRGBAf);
    const auto task = context.startTaskToRender(out, {0, 0, 64, 64}, ci::RenderDestination::forSurface(surface));
    EXPECT_THROW(task.waitUntilCompleted(), std::runtime_error);
    // The surface's lock was released after the failure.
    ci::SurfaceLock lock(*surface, ci::LockOptions::readWrite);
}

TEST(Kernels, ProcessorInputsComeInTheirFormatAndRegion) {
    auto k = std::make_shared<ci::ProcessorKernel>();
    k->name = "inspect";
    k->inputFormat = [](int) { return ci::Format::BGRA8; };
    k->outputFormat = ci::Format::BGRA8;
    k->roi = [](int, const ci::Parameters&, const Rect& r) { return r.insetBy(-1, -1); };
    k->process = [](std::span<const ci::ProcessorInput> inputs, const ci::Parameters&, const ci::ProcessorOutput& out) {
        EXPECT_EQ(inputs[0].format, ci::Format::BGRA8);
        EXPECT_EQ(inputs[0].region, out.region.insetBy(-1, -1));
        ci::SurfaceLock in(*inputs[0].surface, ci::LockOptions::readOnly);
        ci::SurfaceLock o(*out.surface, ci::LockOptions::readWrite);
        // Copy the inner part: input row 1, column 1 is output row 0, column 0.
        for (std::int64_t y = 0; y < out.surface->height(); ++y) {
            std::memcpy(static_cast<std::byte*>(out.surface->baseAddress()) + y * out.surface->bytesPerRow(),
                        static_cast<std::byte*>(inputs[0].surface->baseAddress()) +
                            (y + 1) * inputs[0].surface->bytesPerRow() + 4,
                        static_cast<std::size_t>(out.surface->width()) * 4);
        }
    };
    std::vector<Px> px;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            px.push_back({x / 255.0f, y / 255.0f, 0, 1});
        }
    }
    const Image out = ci::ProcessorKernel::apply(k, {0, 0, 4, 4}, {citest::floatImage(4, 4, px)}, {});
    ci::Context context;
    const auto p = renderFloat(context, out, {1, 1, 2, 2});
    EXPECT_EQ(p.at(2, 1), (Px{2 / 255.0f, 1 / 255.0f, 0, 1}));
}

// An in-place kernel gets input 0's surface as its output where that input has the output's
// format and region, and a surface of its own otherwise; either way the result is the same.
// The image lies inside a larger render, so the tiles it fills are parts of wider buffers.
TEST(Kernels, InPlaceProcessorWritesOverItsInputWhereItCan) {
    struct Case {
        const char* name;
        ci::Format input;
        bool widerRoi;
        bool concurrent;
        bool expectShared;
    };
    const Case cases[] = {
        {"same format and region", ci::Format::RGBAf, false, false, true},
        {"same, concurrent", ci::Format::RGBAf, false, true, true},
        {"wider input", ci::Format::RGBAf, true, false, false},
        {"other input format", ci::Format::RGBA8, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> shared{0}, own{0};
        auto k = std::make_shared<ci::ProcessorKernel>();
        k->name = "doubleRed";
        k->inPlace = true;
        k->concurrent = c.concurrent;
        k->inputFormat = [f = c.input](int) { return f; };
        if (c.widerRoi) {
            k->roi = [](int, const ci::Parameters&, const Rect& r) { return r.insetBy(-2, -2); };
        }
        k->process = [&, c](std::span<const ci::ProcessorInput> inputs, const ci::Parameters&,
                            const ci::ProcessorOutput& output) {
            ci::Surface& in = *inputs[0].surface;
            ci::Surface& out = *output.surface;
            const bool same = &in == &out;
            ++(same ? shared : own);
            std::optional<ci::SurfaceLock> inLock;
            if (!same) {
                inLock.emplace(in, ci::LockOptions::readOnly);
            }
            ci::SurfaceLock outLock(out, ci::LockOptions::readWrite);
            const std::int64_t margin = c.widerRoi ? 2 : 0;
            for (std::int64_t y = 0; y < out.height(); ++y) {
                const auto* src = static_cast<const std::byte*>(in.baseAddress()) + (y + margin) * in.bytesPerRow();
                auto* dst =
                    reinterpret_cast<float*>(static_cast<std::byte*>(out.baseAddress()) + y * out.bytesPerRow());
                for (std::int64_t x = 0; x < out.width(); ++x) {
                    float px[4];
                    if (c.input == ci::Format::RGBA8) {
                        for (int i = 0; i < 4; ++i) {
                            px[i] = static_cast<float>(std::to_integer<int>(src[4 * (x + margin) + i])) / 255.0f;
                        }
                    } else {
                        std::memcpy(px, src + 16 * (x + margin), sizeof px);
                    }
                    px[0] *= 2;
                    std::memcpy(dst + 4 * x, px, sizeof px);
                }
            }
        };
        std::vector<Px> px;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 50; ++x) {
                px.push_back({static_cast<float>((x + 3 * y) % 100) / 255.0f, static_cast<float>(y) / 255.0f, 0, 1});
            }
        }
        const Image source = citest::floatImage(50, 40, px);
        const Image out = ci::ProcessorKernel::apply(k, {5, 7, 37, 29}, {source}, {});
        ci::ContextOptions options;
        options.tileSize = 16;
        options.maximumThreads = 2;
        const auto p = renderFloat(ci::Context(options), out, {0, 0, 50, 40});
        for (std::int64_t y = 0; y < 40; ++y) {
            for (std::int64_t x = 0; x < 50; ++x) {
                const bool inside = x >= 5 && x < 42 && y >= 7 && y < 36;
                const Px& s = px[static_cast<std::size_t>(y * 50 + x)];
                const Px expected = inside ? Px{2 * s[0], s[1], 0, 1} : Px{0, 0, 0, 0};
                ASSERT_EQ(p.at(x, y), expected) << x << ", " << y;
            }
        }
        EXPECT_GT((c.expectShared ? shared : own).load(), 0);
        EXPECT_EQ((c.expectShared ? own : shared).load(), 0);
    }
}

// A single-tile in-place kernel renders the next state over the surface of the last one only
// when nothing else holds it: a surface the kernel kept keeps its pixels.
TEST(Kernels, SingleTileInPlaceReusesOnlyASurfaceNobodyHolds) {
    auto source = ci::Surface::make(30, 20, ci::kPixelFormatRGBAf);
    const auto fill = [&](float red) {
        ci::SurfaceLock lock(*source, ci::LockOptions::readWrite);
        for (std::int64_t y = 0; y < 20; ++y) {
            auto* row =
                reinterpret_cast<float*>(static_cast<std::byte*>(source->baseAddress()) + y * source->bytesPerRow());
            for (std::int64_t x = 0; x < 30; ++x) {
                row[4 * x] = red;
                row[4 * x + 3] = 1;
            }
        }
    };
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        std::vector<std::shared_ptr<ci::Surface>> seen;
        std::vector<std::uint32_t> ids;
        auto k = std::make_shared<ci::ProcessorKernel>();
        k->name = "addOne";
        k->singleTile = true;
        k->inPlace = true;
        k->process = [&](std::span<const ci::ProcessorInput> inputs, const ci::Parameters&,
                         const ci::ProcessorOutput& output) {
            EXPECT_EQ(inputs[0].surface, output.surface);
            ci::SurfaceLock lock(*output.surface, ci::LockOptions::readWrite);
            for (std::int64_t y = 0; y < output.surface->height(); ++y) {
                auto* row = reinterpret_cast<float*>(static_cast<std::byte*>(output.surface->baseAddress()) +
                                                     y * output.surface->bytesPerRow());
                for (std::int64_t x = 0; x < output.surface->width(); ++x) {
                    row[4 * x] += 1;
                }
            }
            seen.push_back(keep ? output.surface : nullptr);
            ids.push_back(output.surface->id());
        };
        const Image out = ci::ProcessorKernel::apply(k, {0, 0, 30, 20}, {Image::fromSurface(source)}, {});
        ci::ContextOptions options;
        options.tileSize = 16;
        const ci::Context context(options);
        fill(0.25f);
        EXPECT_EQ(renderFloat(context, out, {0, 0, 30, 20}).at(29, 19), (Px{1.25f, 0, 0, 1}));
        fill(0.5f);
        EXPECT_EQ(renderFloat(context, out, {0, 0, 30, 20}).at(3, 4), (Px{1.5f, 0, 0, 1}));
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_EQ(ids[0] == ids[1], !keep);
        if (keep) {
            ci::SurfaceLock lock(*seen[0], ci::LockOptions::readOnly);
            EXPECT_EQ(static_cast<const float*>(seen[0]->baseAddress())[0], 1.25f);
        }
    }
}

// A single-tile kernel in both forms: each pixel's green becomes how many pixels of the region
// have red above one half, counted by `process` over the whole surface or learnt by `learn`
// in parts. The table form reads every pixel of the region once to learn, learns once per
// state, keeps no table of a failed learn, and gives the process form's pixels at any thread
// count, for any rectangle and from a cached input. A kernel whose input region is not its output's keeps to
// `process`.
struct RedCounts {
    std::atomic<int> learns{0}, processes{0};
    std::atomic<std::int64_t> pixelsRead{0};
    bool failNext = false;
};

class GreenTable final : public ci::PixelTable {
public:
    explicit GreenTable(float count) : m_count(count) {}
    void mapRow(std::span<const float> in, std::span<float> out) const override {
        std::copy(in.begin(), in.end(), out.begin());
        for (std::size_t i = 1; i < out.size(); i += 4) {
            out[i] = m_count;
        }
    }

private:
    float m_count;
};

std::shared_ptr<ci::ProcessorKernel> redCountingKernel(RedCounts& record, bool learns, bool widerInput) {
    auto k = std::make_shared<ci::ProcessorKernel>();
    k->name = "redCount";
    k->singleTile = true;
    if (widerInput) {
        k->roi = [](int, const ci::Parameters&, const Rect& r) { return r.insetBy(-1, 0); };
    }
    k->process = [&record](std::span<const ci::ProcessorInput> inputs, const ci::Parameters&,
                           const ci::ProcessorOutput& output) {
        ++record.processes;
        ci::Surface& in = *inputs[0].surface;
        ci::SurfaceLock inLock(in, ci::LockOptions::readOnly);
        ci::SurfaceLock outLock(*output.surface, ci::LockOptions::readWrite);
        const auto row = [](ci::Surface& surface, std::int64_t y) {
            return reinterpret_cast<float*>(static_cast<std::byte*>(surface.baseAddress()) + y * surface.bytesPerRow());
        };
        int count = 0;
        for (std::int64_t y = 0; y < in.height(); ++y) {
            for (std::int64_t x = 0; x < in.width(); ++x) {
                count += row(in, y)[4 * x] > 0.5f ? 1 : 0;
            }
        }
        const std::int64_t dx = (in.width() - output.surface->width()) / 2;
        for (std::int64_t y = 0; y < output.surface->height(); ++y) {
            std::memcpy(row(*output.surface, y), row(in, y) + 4 * dx,
                        static_cast<std::size_t>(in.width() - 2 * dx) * 16);
            const std::span pixels(row(*output.surface, y), static_cast<std::size_t>(output.surface->width()) * 4);
            GreenTable(static_cast<float>(count)).mapRow(pixels, pixels);
        }
    };
    if (learns) {
        k->learn = [&record](const ci::RegionReader& input, const ci::Parameters&) {
            ++record.learns;
            if (std::exchange(record.failNext, false)) {
                throw std::runtime_error("learning refused");
            }
            constexpr std::int64_t kParts = 5;
            std::vector<int> counts(kParts, 0);
            input.forEachRow(kParts, [&](std::int64_t part, std::span<const float> rgba) {
                record.pixelsRead += static_cast<std::int64_t>(rgba.size() / 4);
                for (std::size_t i = 0; i < rgba.size(); i += 4) {
                    counts[static_cast<std::size_t>(part)] += rgba[i] > 0.5f ? 1 : 0;
                }
            });
            return std::make_shared<const GreenTable>(
                static_cast<float>(std::accumulate(counts.begin(), counts.end(), 0)));
        };
    }
    return k;
}

TEST(Kernels, LearningProcessorMapsTilesThroughOneTableOfTheWholeRegion) {
    constexpr std::int64_t w = 300, h = 270;
    auto source = ci::Surface::make(w, h, ci::kPixelFormatRGBAf);
    const auto fill = [&](std::int64_t every) {
        ci::SurfaceLock lock(*source, ci::LockOptions::readWrite);
        for (std::int64_t y = 0; y < h; ++y) {
            auto* row =
                reinterpret_cast<float*>(static_cast<std::byte*>(source->baseAddress()) + y * source->bytesPerRow());
            for (std::int64_t x = 0; x < w; ++x) {
                const std::int64_t i = y * w + x;
                row[4 * x] = i % every == 0 ? 0.75f : 0.25f;
                row[4 * x + 1] = 0;
                row[4 * x + 2] = static_cast<float>(x) / w;
                row[4 * x + 3] = 1;
            }
        }
    };
    const Rect extent{0, 0, w, h};
    const Image input = Image::fromSurface(source);
    RedCounts reference;
    const Image processed = ci::ProcessorKernel::apply(redCountingKernel(reference, false, false), extent, {input}, {});
    ci::Context plain;
    // A cached input is read in place where a tile lies in one cached tile.
    struct Case {
        int threads;
        Rect part;
        bool cached;
    };
    for (const Case& c :
         {Case{1, extent, false}, Case{2, extent, false}, Case{4, extent, false}, Case{0, {40, 260, 200, 10}, false},
          Case{4, extent, true}, Case{1, {40, 3, 250, 200}, true}}) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, part at " << c.part.minX() << ", " << c.part.minY()
                                        << ", cached " << c.cached);
        RedCounts record;
        const Image learnt = ci::ProcessorKernel::apply(redCountingKernel(record, true, false), extent,
                                                        {c.cached ? input.insertingIntermediate() : input}, {});
        ci::ContextOptions options;
        options.tileSize = 64;
        options.maximumThreads = c.threads;
        const ci::Context context(options);
        for (const std::int64_t every : {3, 7}) {
            fill(every);
            const auto p = renderFloat(context, learnt, c.part);
            EXPECT_EQ(p.data, renderFloat(plain, processed, c.part).data);
            EXPECT_EQ(p.at(static_cast<std::int64_t>(c.part.minX()), static_cast<std::int64_t>(c.part.minY()))[1],
                      static_cast<float>((w * h + every - 1) / every));
        }
        EXPECT_EQ(record.learns.load(), 2);
        EXPECT_EQ(record.pixelsRead.load(), 2 * w * h);
        EXPECT_EQ(record.processes.load(), 0);
    }
    // A failed learn fails its render and is not kept: the next render learns again.
    RedCounts failing;
    failing.failNext = true;
    const Image learnt = ci::ProcessorKernel::apply(redCountingKernel(failing, true, false), extent, {input}, {});
    EXPECT_THROW((void)renderFloat(plain, learnt, extent), std::runtime_error);
    EXPECT_EQ(renderFloat(plain, learnt, extent).data, renderFloat(plain, processed, extent).data);
    EXPECT_EQ(failing.learns.load(), 2);
    // An input region wider than the output's: the process form, whole.
    RedCounts wider, widerReference;
    const Image widerLearnt = ci::ProcessorKernel::apply(redCountingKernel(wider, true, true), extent, {input}, {});
    const Image widerProcessed =
        ci::ProcessorKernel::apply(redCountingKernel(widerReference, false, true), extent, {input}, {});
    EXPECT_EQ(renderFloat(plain, widerLearnt, extent).data, renderFloat(plain, widerProcessed, extent).data);
    EXPECT_EQ(wider.learns.load(), 0);
    EXPECT_EQ(wider.processes.load(), 1);
}

// A render whose checkpoint throws once a cancel is raised midway stops within the tiles under
// way, wherever its tiles are rendered: the render's own, the whole-region input of a
// single-tile kernel, the input tiles a learning kernel reads. The pixels a counting kernel
// computes tell how far each went; the cancel comes from that kernel once it has computed
// `cancelAfter` tiles, as a user's would arrive while the render runs.
struct CancelProbe {
    std::atomic<std::int64_t> pixels{0};
    std::atomic<bool> cancelled{false};
    std::int64_t cancelAtPixels = 0;
};
CancelProbe* g_cancelProbe = nullptr;

struct RenderStopped {};

TEST(Kernels, ACheckpointThatThrowsStopsTheRenderWithinTheTilesUnderWay) {
    testLibrary().registerColorKernel("countPixelsUntilCancel", [](const ci::ColorKernelRow& row) {
        for (std::int64_t i = 0; i < 4 * row.count; ++i) {
            row.output[i] = row.inputs[0][i] * 0.5f;
        }
        CancelProbe& probe = *g_cancelProbe;
        if ((probe.pixels += row.count) >= probe.cancelAtPixels) {
            probe.cancelled = true;
        }
    });
    const auto counting = testLibrary().colorKernel("countPixelsUntilCancel");
    constexpr int kThreads = 4;
    constexpr std::int64_t kCancelAfter = 6;
    struct Case {
        const char* where;
        std::int64_t side;     // of the counted image
        std::int64_t tileSide; // of the tiles the counted image is rendered in
        Rect asked;            // what the render asks for
        std::function<Image(const Image&)> over;
    };
    const auto wholeRegion = [](const Image& input) {
        auto k = std::make_shared<ci::ProcessorKernel>();
        k->name = "wholeRegionAfterCancel";
        k->singleTile = true;
        k->inputFormat = [](int) { return ci::Format::L8; };
        k->outputFormat = ci::Format::L8;
        k->process = [](std::span<const ci::ProcessorInput>, const ci::Parameters&, const ci::ProcessorOutput&) {
            ADD_FAILURE() << "the whole-region call ran after its input's render was cancelled";
        };
        return ci::ProcessorKernel::apply(k, input.extent(), {input}, {});
    };
    RedCounts learnt;
    const auto learning = [&learnt](const Image& input) {
        return ci::ProcessorKernel::apply(redCountingKernel(learnt, true, false), input.extent(), {input}, {});
    };
    const Case cases[] = {
        {"the render's tiles", 512, 32, {0, 0, 512, 512}, nullptr},
        {"a whole-region input", 2048, 256, {0, 0, 64, 64}, wholeRegion},
        {"a learning kernel's input tiles", 2048, 256, {0, 0, 64, 64}, learning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const Rect extent{0, 0, static_cast<double>(c.side), static_cast<double>(c.side)};
        const Image counted = counting->apply(extent, {Image::constant({0.5, 0.25, 1, 1}).cropped(extent)});
        const Image image = c.over ? c.over(counted) : counted;
        const std::int64_t tilePixels = c.tileSide * c.tileSide;
        ci::ContextOptions options;
        options.tileSize = 32;
        options.maximumThreads = kThreads;
        options.cacheIntermediates = false;
        const ci::Context context(options);
        const auto w = static_cast<std::int64_t>(c.asked.width()), h = static_cast<std::int64_t>(c.asked.height());
        std::vector<float> pixels(static_cast<std::size_t>(w * h * 4));
        const auto destination =
            ci::RenderDestination::memory(pixels.data(), w, h, static_cast<std::size_t>(w) * 16, ci::Format::RGBAf);
        CancelProbe probe;
        probe.cancelAtPixels = kCancelAfter * tilePixels;
        g_cancelProbe = &probe;
        std::atomic<std::int64_t> checks{0};
        const ci::RenderCheckpoint checkpoint = [&] {
            ++checks;
            if (probe.cancelled) {
                throw RenderStopped();
            }
        };
        EXPECT_THROW(context.render(image, c.asked, destination, {}, nullptr, checkpoint), RenderStopped);
        EXPECT_TRUE(probe.cancelled.load());
        // The tile that raised the cancel and those other threads had begun run to their end.
        EXPECT_LE(probe.pixels.load(), (kCancelAfter + kThreads) * tilePixels)
            << "of " << c.side * c.side << " pixels, after " << checks.load() << " checks";
    }
    g_cancelProbe = nullptr;

    // A checkpoint that never throws changes no pixel.
    CancelProbe never;
    never.cancelAtPixels = std::numeric_limits<std::int64_t>::max();
    g_cancelProbe = &never;
    const Rect extent{0, 0, 300, 200};
    const Image image = counting->apply(extent, {Image::constant({0.5, 0.25, 1, 1}).cropped(extent)});
    const ci::Context context;
    std::vector<float> checked(300 * 200 * 4, -1), plain(300 * 200 * 4, -2);
    int checks = 0;
    std::mutex mutex;
    context.render(image, extent, ci::RenderDestination::memory(checked.data(), 300, 200, 300 * 16, ci::Format::RGBAf),
                   {}, nullptr, [&] {
                       std::lock_guard guard(mutex);
                       ++checks;
                   });
    context.render(image, extent, ci::RenderDestination::memory(plain.data(), 300, 200, 300 * 16, ci::Format::RGBAf));
    EXPECT_EQ(checked, plain);
    EXPECT_GT(checks, 1);
    g_cancelProbe = nullptr;
}

} // namespace
