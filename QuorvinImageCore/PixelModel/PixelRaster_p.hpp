// Pixel loops shared by the byte-backed and the surface-backed raster: channel fill and
// split, the extent scans, pixel equality and the persisted record. Each runs over a typed
// view of rows (memory row 0 is the top row) and is instantiated per pixel type, so the inner
// loops see plain component arrays.
#pragma once

#include "Platform/cg/ColorTransform.hpp"
#include "Platform/compression/PackBits.hpp"
#include "Platform/compression/Zip.hpp"
#include "Platform/dispatch/ParallelWorkers.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/PixelModel/ChannelData.hpp"
#include "QuorvinImageCore/PixelModel/ChannelRows_p.hpp"
#include "QuorvinImageCore/PixelModel/ColorSpaces.hpp"
#include "QuorvinImageCore/PixelModel/LargeBytes.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"
#include "QuorvinImageCore/PixelModel/Prediction.hpp"
#include "QuorvinImageCore/PixelModel/ReusedPlanes.hpp"
#include "QuorvinToolKit/Numeric/BigEndian.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>

namespace qic::detail {

// The smallest rectangle (bottom-left origin) holding every pixel for which `present` holds;
// (0, 0, w, 0) when there is none. Rows are read from the top and the bottom until one holds
// such a pixel; of the rows between, only what lies outside the sides found so far.
template <Pixel Element, typename Present>
[[nodiscard]] cg::Rect scanExtent(const RasterView<Element>& view, Present present) {
    const std::int64_t w = view.width;
    const std::int64_t h = view.height;
    if (w < 1 || h < 1 || view.base == nullptr) {
        return cg::Rect::null();
    }
    const auto rowHasPixel = [&](std::int64_t memoryRow, std::int64_t x0, std::int64_t x1) {
        const Element* r = view.row(memoryRow);
        for (std::int64_t x = x0; x < x1; ++x) {
            if (present(r[x])) {
                return true;
            }
        }
        return false;
    };
    std::int64_t minX = 0, maxX = w, minY = 0, maxY = h;
    while (maxY > minY && !rowHasPixel(h - maxY, 0, w)) {
        --maxY;
    }
    if (maxY == minY) {
        return cg::Rect(0, 0, static_cast<double>(w), 0);
    }
    while (!rowHasPixel(h - minY - 1, 0, w)) {
        ++minY;
    }
    // The sides by bands of rows on the workers, each row read in memory order and only outside
    // what its band has found so far: a walk down a column reads a pixel a row, and a cleared
    // side (an erased band of a layer) is thousands of columns.
    struct Sides {
        std::int64_t minX, maxX;
    };
    dispatch::retainParallelWorkers();
    const Sides sides = tbb::parallel_reduce(
        tbb::blocked_range<std::int64_t>(h - maxY, h - minY, 16), Sides{w, 0},
        [&](const tbb::blocked_range<std::int64_t>& rows, Sides found) {
            for (std::int64_t y = rows.begin(); y < rows.end() && (found.minX > 0 || found.maxX < w); ++y) {
                const Element* r = view.row(y);
                for (std::int64_t x = 0; x < found.minX; ++x) {
                    if (present(r[x])) {
                        found.minX = x;
                        break;
                    }
                }
                for (std::int64_t x = w - 1; x >= found.maxX; --x) {
                    if (present(r[x])) {
                        found.maxX = x + 1;
                        break;
                    }
                }
            }
            return found;
        },
        [](const Sides& a, const Sides& b) {
            return Sides{std::min(a.minX, b.minX), std::max(a.maxX, b.maxX)};
        });
    minX = sides.minX;
    maxX = sides.maxX;
    return cg::Rect(static_cast<double>(minX), static_cast<double>(minY), static_cast<double>(maxX - minX),
                    static_cast<double>(maxY - minY));
}

template <Pixel Element>
[[nodiscard]] bool isVisible(const Element& p) {
    // A negative or NaN float level counts as absent.
    return p.trimComponent() > typename Element::ComponentType{0};
}

template <Pixel Element>
[[nodiscard]] cg::Rect visibleExtentOf(const RasterView<Element>& view) {
    return scanExtent(view, [](const Element& p) { return isVisible(p); });
}

template <Pixel Element>
[[nodiscard]] cg::Rect trimmedExtentOf(const RasterView<Element>& view, const Element& background) {
    return scanExtent(view, [&](const Element& p) { return !(p == background); });
}

template <Pixel Element>
[[nodiscard]] bool samePixels(const RasterView<Element>& a, const RasterView<Element>& b) {
    if (a.width != b.width || a.height != b.height || a.base == nullptr || b.base == nullptr) {
        return false;
    }
    for (std::int64_t y = 0; y < a.height; ++y) {
        const Element* ra = a.row(y);
        const Element* rb = b.row(y);
        for (std::int64_t x = 0; x < a.width; ++x) {
            if (!(ra[x] == rb[x])) {
                return false;
            }
        }
    }
    return true;
}

template <Pixel Element>
using ChannelOf = ChannelData<typename Element::ComponentType>;

// The view itself, or with `reversed` its last row first (a negative stride walks the rows
// bottom up).
template <Pixel Element>
[[nodiscard]] RasterView<Element> rowsInOrder(RasterView<Element> rows, bool reversed) {
    if (reversed && rows.height > 0) {
        rows.base += (rows.height - 1) * rows.pixelsPerRow;
        rows.pixelsPerRow = -rows.pixelsPerRow;
    }
    return rows;
}

// Runs f on every channel, the channels in parallel (each is one deflate stream, so a
// layer's compression and decompression use as many cores as it has channels). Every
// channel is tried; the failure of the last failing channel in list order is thrown.
template <typename Channels, typename F>
void forEachChannel(Channels& channels, F&& f) {
    std::vector<std::exception_ptr> failures(channels.size());
    dispatch::retainParallelWorkers();
    tbb::parallel_for(std::size_t(0), channels.size(), std::size_t(1), [&](std::size_t i) {
        try {
            f(channels[i]);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    });
    for (auto it = failures.rbegin(); it != failures.rend(); ++it) {
        if (*it) {
            std::rethrow_exception(*it);
        }
    }
}

// Rows of a zip stream inflated to check that it starts as a stream.
inline constexpr std::int64_t kChannelBandRows = 64;
// The bytes of one channel decoded at a time: a band of every channel and the pixels it
// fills stay in the processor's caches. Tests lower it to decode small planes in bands.
inline std::int64_t g_channelBandBytes = std::int64_t{1} << 20;
// The most that the planes of zip channels inflated whole at a time may take beside a
// raster: a large layer's decode stays within its pixels and this.
inline std::int64_t g_wholeInflateBytes = std::int64_t{128} << 20;

// Stored channels checked before the raster is reserved: the count and the size, then each
// channel's data against the plane it claims (plain data must fill it, compressed data must
// be able to expand to it), and the first band of every zip stream inflated, so that a
// stream damaged at its start, or a size the data cannot reach, costs no raster.
template <Pixel Element>
void checkStoredChannels(const IntegralSize& size, const std::vector<ChannelOf<Element>>& channels) {
    using C = typename Element::ComponentType;
    if (channels.size() != static_cast<std::size_t>(Element::componentCount)) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    if (size.width < 1 || size.height < 1) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    std::uint64_t plane = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(size.width), static_cast<std::uint64_t>(size.height),
                               &plane) ||
        __builtin_mul_overflow(plane, std::uint64_t{sizeof(C)}, &plane)) {
        throw ImageCoreError(ImageCoreErrorCode::fileReadCorruptedDataError);
    }
    // Every channel is checked, side by side (a zip stream's first band takes a millisecond or
    // two); the last failure in list order is thrown, as by the decode.
    forEachChannel(channels, [&](const auto& channel) {
        const auto stored = static_cast<std::uint64_t>(channel.data.size());
        switch (channel.compressionType) {
        case ChannelDataCompressionType::none:
            if (stored != plane) {
                throw ImageCoreError(ImageCoreErrorCode::fileReadCorruptedDataError);
            }
            break;
        case ChannelDataCompressionType::rle:
            if (plane / qck::kPackBitsMaximumExpansion > stored) {
                throw ImageCoreError(ImageCoreErrorCode::fileReadCorruptedDataError);
            }
            break;
        case ChannelDataCompressionType::zip: {
            if (plane / qck::kDeflateMaximumExpansion > stored) {
                throw ImageCoreError(ImageCoreErrorCode::fileReadCorruptedDataError);
            }
            const auto band = std::min<std::uint64_t>(
                plane, static_cast<std::uint64_t>(std::min(size.height, kChannelBandRows) * size.width) * sizeof(C));
            std::vector<std::uint8_t> first(static_cast<std::size_t>(band));
            qck::ZipInflater inflater(channel.data);
            if (inflater.read(first) != first.size()) {
                throw ImageCoreError(ImageCoreErrorCode::fileReadCorruptedDataError);
            }
            break;
        }
        }
    });
}

// Stored channels (checked by checkStoredChannels) → pixels of a `width` × `height` raster
// at `base` whose memory is not yet written (as calloc gives it), with the optional 16-bit
// range expansion. Every channel is decoded a band of rows at a time straight into the
// pixels, so a layer costs its pixels and no plane beside them, and a damaged stream stops
// the decode where it is damaged. Plain and RLE rows are decoded by bands in parallel; zip
// streams are inflated in order, the channels of one band in parallel, then laid into the
// band's pixels. The caller's list is left as stored. Float samples that are infinite or
// NaN, and 16-bit samples beyond the expansion's range, are corrupt data. Row y is laid at
// base + y × pixelsPerRow, so a negative stride from the last row lays the rows upside down.
template <Pixel Element>
void decodeChannels(Element* base, std::int64_t width, std::int64_t height, std::int64_t pixelsPerRow,
                    const std::vector<ChannelOf<Element>>& channels, bool expand16BitColorRange) {
    using C = typename Element::ComponentType;
    constexpr int n = Element::componentCount;
    // Stored order is colour then alpha; alpha-first pixels hold the last channel first.
    const auto componentOf = [](std::size_t stored) {
        return Element::alphaInfo == PixelAlphaInfo::first ? static_cast<int>((stored + 1) % n)
                                                           : static_cast<int>(stored);
    };
    const auto rethrowLast = [](const std::vector<std::exception_ptr>& failures) {
        for (auto it = failures.rbegin(); it != failures.rend(); ++it) {
            if (*it) {
                std::rethrow_exception(*it);
            }
        }
    };
    // Every channel's sizes are checked; the last failure in list order is thrown.
    std::vector<std::unique_ptr<ChannelRows<C>>> readers(channels.size());
    std::vector<std::exception_ptr> failures(channels.size());
    bool anyOrder = true;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        try {
            readers[i] = std::make_unique<ChannelRows<C>>(channels[i], width, height);
            anyOrder &= readers[i]->rowsInAnyOrder();
        } catch (...) {
            failures[i] = std::current_exception();
        }
    }
    rethrowLast(failures);

    const auto w = static_cast<std::size_t>(width);
    const std::int64_t bandRows =
        std::clamp<std::int64_t>(g_channelBandBytes / (width * static_cast<std::int64_t>(sizeof(C))), 1, height);
    auto* components = reinterpret_cast<C*>(base);
    // Rows [y0, y1) of stored channels [first, first + count), whose samples of row y are at
    // samples[i] + (y − bandTop) × w.
    const auto layChannels = [&](const C* const* samples, std::size_t first, std::size_t count, std::int64_t bandTop,
                                 std::int64_t y0, std::int64_t y1) {
        for (std::int64_t y = y0; y < y1; ++y) {
            C* row = components + y * pixelsPerRow * n;
            bool valid = true;
            for (std::size_t i = 0; i < count; ++i) {
                const C* in = samples[i] + static_cast<std::size_t>(y - bandTop) * w;
                C* out = row + componentOf(first + i);
                for (std::size_t x = 0; x < w; ++x) {
                    C v = in[x];
                    if constexpr (std::is_same_v<C, float>) {
                        valid &= std::isfinite(v);
                    } else if constexpr (std::is_same_v<C, std::uint16_t>) {
                        if (expand16BitColorRange) {
                            valid &= v <= 32768;
                            v = v == 0 ? std::uint16_t{0} : static_cast<std::uint16_t>(2 * v - 1);
                        }
                    }
                    out[x * n] = v;
                }
            }
            if (!valid) {
                throw ImageCoreError(ImageCoreErrorCode::fileReadCorruptedDataError);
            }
        }
    };
    const auto layRows = [&](const std::vector<std::vector<C>>& samples, std::int64_t bandTop, std::int64_t y0,
                             std::int64_t y1) {
        std::vector<const C*> pointers;
        for (const auto& channel : samples) {
            pointers.push_back(channel.data());
        }
        layChannels(pointers.data(), 0, pointers.size(), bandTop, y0, y1);
    };
    const auto bandSamples = [&](std::int64_t rows) {
        return std::vector<std::vector<C>>(channels.size(), std::vector<C>(static_cast<std::size_t>(rows) * w));
    };
    // Zip streams inflate whole, a group of channels at a time whose planes take at most half
    // the raster and g_wholeInflateBytes, and are then undone and laid by bands on every
    // worker: several times the speed of inflating band by band. A one-channel raster, and a
    // raster whose planes are larger than that, keep the band by band form.
    const std::size_t plane = w * static_cast<std::size_t>(height);
    const std::size_t group = std::min(channels.size() / 2, static_cast<std::size_t>(g_wholeInflateBytes) /
                                                                (std::max<std::size_t>(1, plane) * sizeof(C)));
    const bool inflateWhole = !anyOrder && group > 0 && std::ranges::all_of(readers, [](const auto& reader) {
        return reader->rowsInAnyOrder() || reader->inflatesWhole();
    });
    if (inflateWhole) {
        // Every stream is tried; the last failure in list order is thrown. The planes pass on
        // to the next layer of an open (ReusedPlanes), which otherwise takes fresh memory the
        // system zeroes page by page for every layer as the stream is inflated into it.
        struct Planes {
            std::size_t bytes;
            std::vector<std::unique_ptr<std::uint8_t[]>> taken;
            ~Planes() {
                for (auto& p : taken) {
                    ReusedPlanes::give(std::move(p), bytes);
                }
            }
            C* operator[](std::size_t j) const { return reinterpret_cast<C*>(taken[j].get()); }
        } planes{plane * sizeof(C), {}};
        for (std::size_t j = 0; j < group; ++j) {
            planes.taken.push_back(ReusedPlanes::take(planes.bytes));
        }
        tbb::enumerable_thread_specific<std::vector<std::vector<C>>> workerSamples(
            [&] { return std::vector<std::vector<C>>(group, std::vector<C>(static_cast<std::size_t>(bandRows) * w)); });
        dispatch::retainParallelWorkers();
        for (std::size_t first = 0; first < channels.size(); first += group) {
            const std::size_t count = std::min(group, channels.size() - first);
            bool failed = false;
            tbb::parallel_for(std::size_t(0), count, std::size_t(1), [&](std::size_t j) {
                if (readers[first + j]->rowsInAnyOrder()) {
                    return;
                }
                try {
                    readers[first + j]->inflateWhole(planes[j]);
                } catch (...) {
                    failures[first + j] = std::current_exception();
                }
            });
            for (std::size_t j = 0; j < count; ++j) {
                failed |= failures[first + j] != nullptr;
            }
            if (failed) {
                continue;
            }
            // Two 16-bit Sub-filtered channels of neighbouring components, each pair of two
            // (the common case) are restored and laid in one pass over each row.
            bool pairLaid = false;
            if constexpr (std::is_same_v<C, std::uint16_t> && n == 4) {
                const int component = componentOf(first);
                pairLaid = count == 2 && component % 2 == 0 && componentOf(first + 1) == component + 1 &&
                           std::ranges::all_of(std::span(readers).subspan(first, 2),
                                               [](const auto& reader) { return !reader->rowsInAnyOrder(); }) &&
                           std::ranges::all_of(std::span(channels).subspan(first, 2), [](const auto& channel) {
                               return channel.predictionType == PredictionType::sub;
                           });
                if (pairLaid) {
                    tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, height, bandRows),
                                      [&](const tbb::blocked_range<std::int64_t>& rows) {
                                          for (std::int64_t y = rows.begin(); y < rows.end(); ++y) {
                                              const std::size_t at = static_cast<std::size_t>(y) * w;
                                              if (!laySubFilteredPairBigEndian(planes[0] + at, planes[1] + at, w,
                                                                               component, expand16BitColorRange,
                                                                               components + y * pixelsPerRow * n)) {
                                                  throw ImageCoreError(ImageCoreErrorCode::fileReadCorruptedDataError);
                                              }
                                          }
                                      });
                }
            }
            if (pairLaid) {
                continue;
            }
            tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, height, bandRows),
                              [&](const tbb::blocked_range<std::int64_t>& rows) {
                                  auto& samples = workerSamples.local();
                                  std::vector<const C*> pointers(count);
                                  std::int64_t bandTop = rows.begin();
                                  for (std::size_t j = 0; j < count; ++j) {
                                      auto& reader = *readers[first + j];
                                      if (reader.rowsInAnyOrder()) {
                                          reader.read(rows.begin(), static_cast<std::int64_t>(rows.size()),
                                                      samples[j].data());
                                          pointers[j] = samples[j].data();
                                      } else {
                                          C* inPlane = planes[j] + static_cast<std::size_t>(rows.begin()) * w;
                                          reader.undoRows(inPlane, static_cast<std::int64_t>(rows.size()));
                                          pointers[j] = inPlane;
                                      }
                                  }
                                  layChannels(pointers.data(), first, count, bandTop, rows.begin(), rows.end());
                              });
        }
        rethrowLast(failures);
        return;
    }
    dispatch::retainParallelWorkers();
    if (anyOrder) {
        // Each worker keeps its band's sample lists: every sample is written by the readers
        // before it is read, so a band reuses them instead of allocating and zeroing its own.
        tbb::enumerable_thread_specific<std::vector<std::vector<C>>> workerSamples(
            [&] { return bandSamples(bandRows); });
        tbb::parallel_for(
            tbb::blocked_range<std::int64_t>(0, height, bandRows), [&](const tbb::blocked_range<std::int64_t>& rows) {
                auto& samples = workerSamples.local();
                for (std::size_t i = 0; i < readers.size(); ++i) {
                    readers[i]->read(rows.begin(), static_cast<std::int64_t>(rows.size()), samples[i].data());
                }
                layRows(samples, rows.begin(), rows.begin(), rows.end());
            });
        return;
    }
    auto samples = bandSamples(bandRows);
    for (std::int64_t y = 0; y < height; y += bandRows) {
        const std::int64_t rows = std::min(bandRows, height - y);
        tbb::parallel_for(std::size_t(0), readers.size(), std::size_t(1), [&](std::size_t i) {
            try {
                readers[i]->read(y, rows, samples[i].data());
            } catch (...) {
                failures[i] = std::current_exception();
            }
        });
        rethrowLast(failures);
        tbb::parallel_for(
            tbb::blocked_range<std::int64_t>(y, y + rows, 4),
            [&](const tbb::blocked_range<std::int64_t>& part) { layRows(samples, y, part.begin(), part.end()); });
    }
    for (std::size_t i = 0; i < readers.size(); ++i) {
        try {
            readers[i]->finish();
        } catch (...) {
            failures[i] = std::current_exception();
        }
    }
    rethrowLast(failures);
}

// Pixels → uncompressed host-order channels in stored order (red, green, blue, alpha or
// grey), optionally range-reduced.
template <Pixel Element>
[[nodiscard]] std::vector<ChannelOf<Element>> splitChannels(const RasterView<Element>& view,
                                                            bool reduced16BitColorRange) {
    using C = typename Element::ComponentType;
    constexpr int n = Element::componentCount;
    if (view.base == nullptr) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
    const auto* components = reinterpret_cast<const C*>(view.base);
    const auto plane = static_cast<std::size_t>(view.width * view.height) * sizeof(C);
    // One channel per task: the planes are independent.
    std::vector<std::optional<ChannelOf<Element>>> split(static_cast<std::size_t>(n));
    dispatch::retainParallelWorkers();
    tbb::parallel_for(0, n, 1, [&](int c) {
        std::vector<std::uint8_t> bytes = zeroedLargeBytes(plane);
        for (std::int64_t y = 0; y < view.height; ++y) {
            const C* in = components + y * view.pixelsPerRow * n + c;
            std::uint8_t* out = bytes.data() + static_cast<std::size_t>(y * view.width) * sizeof(C);
            for (std::int64_t x = 0; x < view.width; ++x) {
                const C v = in[x * n];
                std::memcpy(out + static_cast<std::size_t>(x) * sizeof(C), &v, sizeof(C));
            }
        }
        ChannelOf<Element> channel(std::move(bytes), ChannelByteOrder::host, ChannelDataCompressionType::none,
                                   PredictionType::none);
        if (reduced16BitColorRange) {
            channel.reduce16BitColorRange();
        }
        split[static_cast<std::size_t>(c)].emplace(std::move(channel));
    });
    std::vector<ChannelOf<Element>> channels;
    channels.reserve(n);
    for (auto& channel : split) {
        channels.push_back(std::move(*channel));
    }
    if constexpr (Element::alphaInfo == PixelAlphaInfo::first) {
        std::rotate(channels.begin(), channels.begin() + 1, channels.end());
    }
    return channels;
}

// Every channel compressed; a failure does not stop the loop, the last one is thrown.
template <Pixel Element>
[[nodiscard]] std::vector<AnyChannelData>
compressChannels(std::vector<ChannelOf<Element>> channels, const IntegralSize& size,
                 ChannelDataCompressionType compression, PredictionType prediction,
                 IneffectiveCompression ineffective) {
    forEachChannel(channels, [&](ChannelOf<Element>& channel) {
        channel.compress(compression, prediction, size.width, size.height, ineffective);
    });
    std::vector<AnyChannelData> result;
    result.reserve(channels.size());
    for (auto& channel : channels) {
        result.emplace_back(std::move(channel));
    }
    return result;
}

// Drawing between two spaces of the pixel type's model needs a transform; drawing would
// otherwise copy the pixels unconverted and pass that off as a conversion. A target of another
// model is ignored by the drawing and copied unconverted on purpose.
// Whether converting from one space to the other changes pixels: not for the same space, and
// not between two spaces that cannot be wrapped (nothing links them), so both rasters return
// themselves then.
inline bool conversionChangesPixels(const cg::ColorSpace& from, const cg::ColorSpace& to) {
    if (from.sameObject(to)) {
        return false;
    }
    const bool fromWraps = from.canBeWrapped();
    const bool toWraps = to.canBeWrapped();
    return !((fromWraps && toWraps && from == to) || (!fromWraps && !toWraps));
}

template <Pixel Element>
void checkConversion(const cg::ColorSpace& from, const cg::ColorSpace& to, cg::RenderingIntent intent) {
    if (to.model() != Element::model) {
        return;
    }
    if (!cg::ColorTransform::make(from, Element::pixelFormat, to, Element::pixelFormat, intent)) {
        throw ImageCoreError(ImageCoreErrorCode::unknownError);
    }
}

// Calls band(first, end) for bands of rows [0, rows), each `grain` rows at least, on the workers.
template <typename Band>
void inRowBands(std::int64_t rows, std::int64_t grain, Band&& band) {
    dispatch::retainParallelWorkers();
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, rows, grain),
                      [&](const tbb::blocked_range<std::int64_t>& r) { band(r.begin(), r.end()); });
}

// `height` rows of `width` pixels from memory row `top`, column `left` of the view into
// `target` (rows `targetPixelsPerRow` apart), in bands on the workers: a fresh raster then takes
// its first-touch page faults there rather than on one thread.
template <Pixel Element>
void copyRowsOnWorkers(const RasterView<Element>& source, std::int64_t left, std::int64_t top, std::int64_t width,
                       std::int64_t height, Element* target, std::int64_t targetPixelsPerRow) {
    inRowBands(height, 16, [&](std::int64_t first, std::int64_t end) {
        for (std::int64_t y = first; y < end; ++y) {
            std::memcpy(target + y * targetPixelsPerRow, source.row(top + y) + left,
                        static_cast<std::size_t>(width) * sizeof(Element));
        }
    });
}

// The crop of both rasters. Each gives `copiedRect`, a new raster of its kind holding the
// pixels of a rectangle inside it; the bounds, the empty and covering cases and the visible
// extent taken along are one body here.
struct RasterCrop {
    // None for an empty intersection, the raster itself for a covering rectangle;
    // parameterError for the infinite rectangle.
    template <typename Raster>
    [[nodiscard]] static std::optional<Raster> cropped(const Raster& raster, const cg::Rect& rect) {
        if (rect.isInfinite()) {
            throw ImageCoreError(ImageCoreErrorCode::parameterError);
        }
        const IntegralSize size = raster.size();
        const cg::Rect bounds(0, 0, static_cast<double>(size.width), static_cast<double>(size.height));
        const cg::Rect kept = rect.intersection(bounds).integral();
        if (kept.isEmpty()) {
            return std::nullopt;
        }
        if (kept == bounds) {
            return raster;
        }
        Raster result = raster.copiedRect(IntegralRect(kept));
        // What is visible keeps its place within the crop (a trim's crop is its visible extent).
        if (const auto visible = raster.m_visibleExtent->value();
            visible && !visible->isEmpty() && kept.contains(*visible)) {
            result.m_visibleExtent->setValue(visible->offsetBy(-kept.minX(), -kept.minY()));
        }
        return result;
    }
};

// The two conversions, one body for both rasters (`Raster<Element>` is PixelBuffer or
// SurfacePixelBuffer, each made from an image graph over an extent or drawn from a raster).

template <template <typename> class Raster, Pixel Element>
[[nodiscard]] Raster<Element> convertedRaster(const Raster<Element>& raster, const cg::ColorSpace& from,
                                              const cg::ColorSpace& to, cg::RenderingIntent intent) {
    if (!conversionChangesPixels(from, to)) {
        return raster;
    }
    const cg::Image source = raster.cgImage(from, intent);
    checkConversion<Element>(from, to, intent);
    return Raster<Element>(source, to, raster.title());
}

// The raster of the same model at 8, 16 or 32 bits (parameterError otherwise); the raster
// itself for its own depth.
template <template <typename> class Raster, Pixel Element>
[[nodiscard]] AnyPixelBuffer convertedDepth(const Raster<Element>& raster, int bitDepth) {
    if (bitDepth == Element::bitDepth) {
        return AnyPixelBuffer(raster);
    }
    std::optional<AnyPixelBuffer> result;
    const cg::Image source = raster.cgImage();
    visitPixelType(Element::model, bitDepth, [&]<typename P>(std::type_identity<P>) {
        result.emplace(Raster<P>(source, std::nullopt, std::string()));
    });
    if (!result) {
        throw ImageCoreError(ImageCoreErrorCode::parameterError);
    }
    return *result;
}

// The stored form of a raster's channels: split, Sub-filtered, big-endian. Integer samples
// reach it in one pass over the pixels by bands of rows, into planes that are never
// zero-filled, so a layer costs one pass and one plane per channel before its deflate.
template <Pixel Element>
struct FilteredPlanes {
    IntegralSize size;
    // Integer samples: one filtered plane per channel, in stored order.
    std::vector<std::unique_ptr<std::uint8_t[]>> planes;
    // Float samples: split channels, filtered when they are compressed.
    std::vector<ChannelOf<Element>> split;
};

template <Pixel Element>
[[nodiscard]] FilteredPlanes<Element> filteredPlanes(const RasterView<Element>& view) {
    using C = typename Element::ComponentType;
    constexpr int n = Element::componentCount;
    FilteredPlanes<Element> result;
    result.size = {view.width, view.height};
    if constexpr (std::is_same_v<C, float>) {
        result.split = splitChannels(view, false);
    } else {
        if (view.base == nullptr) {
            throw ImageCoreError(ImageCoreErrorCode::unknownError);
        }
        const auto w = static_cast<std::size_t>(view.width);
        const std::size_t plane = w * static_cast<std::size_t>(view.height) * sizeof(C);
        for (int c = 0; c < n; ++c) {
            result.planes.push_back(ReusedPlanes::take(plane));
        }
        // Stored order is colour then alpha; alpha-first pixels hold the last channel first.
        const auto componentOf = [](int stored) {
            return Element::alphaInfo == PixelAlphaInfo::first ? (stored + 1) % n : stored;
        };
        const auto* components = reinterpret_cast<const C*>(view.base);
        dispatch::retainParallelWorkers();
        tbb::parallel_for(tbb::blocked_range<std::int64_t>(
                              0, view.height, std::max<std::int64_t>(1, 16384 / std::max<std::int64_t>(1, view.width))),
                          [&](const tbb::blocked_range<std::int64_t>& rows) {
                              for (std::int64_t y = rows.begin(); y < rows.end(); ++y) {
                                  const C* in = components + y * view.pixelsPerRow * n;
                                  if constexpr (std::is_same_v<C, std::uint16_t> && n == 4) {
                                      std::array<std::uint16_t*, 4> out{};
                                      for (int c = 0; c < n; ++c) {
                                          out[static_cast<std::size_t>(c)] =
                                              reinterpret_cast<C*>(result.planes[static_cast<std::size_t>(c)].get()) +
                                              static_cast<std::size_t>(y) * w;
                                      }
                                      splitSubFilteredBigEndian(
                                          in, w, {componentOf(0), componentOf(1), componentOf(2), componentOf(3)}, out);
                                      continue;
                                  }
                                  for (int c = 0; c < n; ++c) {
                                      C* out = reinterpret_cast<C*>(result.planes[static_cast<std::size_t>(c)].get()) +
                                               static_cast<std::size_t>(y) * w;
                                      const C* from = in + componentOf(c);
                                      C left = 0;
                                      for (std::size_t x = 0; x < w; ++x) {
                                          const C v = from[x * n];
                                          out[x] = qtk::toBigEndian(static_cast<C>(v - left));
                                          left = v;
                                      }
                                  }
                              }
                          });
    }
    return result;
}

// The planes deflated, as ChannelData::compress(zip, sub, discard) leaves them: a channel
// whose stream is no shorter than its plane is stored unfiltered and uncompressed. Every
// channel is tried; the last failure in list order is thrown.
template <Pixel Element>
[[nodiscard]] std::vector<ChannelOf<Element>> persistedChannels(FilteredPlanes<Element> filtered) {
    using C = typename Element::ComponentType;
    const IntegralSize size = filtered.size;
    if constexpr (std::is_same_v<C, float>) {
        forEachChannel(filtered.split, [&](ChannelOf<Element>& channel) {
            channel.compress(ChannelDataCompressionType::zip, PredictionType::sub, size.width, size.height,
                             IneffectiveCompression::discard);
        });
        return std::move(filtered.split);
    } else {
        const std::size_t plane = static_cast<std::size_t>(size.width * size.height) * sizeof(C);
        std::vector<std::optional<ChannelOf<Element>>> made(filtered.planes.size());
        std::vector<std::size_t> order(filtered.planes.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        forEachChannel(order, [&](std::size_t i) {
            auto& bytes = filtered.planes[i];
            std::vector<std::uint8_t> stream = qck::zipCompressed(qck::ByteView(bytes.get(), plane));
            if (stream.size() < plane) {
                made[i].emplace(std::move(stream), ChannelByteOrder::bigEndian, ChannelDataCompressionType::zip,
                                PredictionType::sub);
            } else {
                ChannelOf<Element> stored(std::vector<std::uint8_t>(bytes.get(), bytes.get() + plane),
                                          ChannelByteOrder::bigEndian, ChannelDataCompressionType::none,
                                          PredictionType::sub);
                stored.removePrediction(size.width, size.height);
                stored.convertToBigEndian();
                made[i].emplace(std::move(stored));
            }
            ReusedPlanes::give(std::move(bytes), plane);
        });
        std::vector<ChannelOf<Element>> channels;
        channels.reserve(made.size());
        for (auto& channel : made) {
            channels.push_back(std::move(*channel));
        }
        return channels;
    }
}

// The persisted record of channels in their stored form (persistedChannels).
template <Pixel Element>
void encodePersisted(fnd::Encoder& encoder, const IntegralSize& size, const std::vector<ChannelOf<Element>>& channels) {
    auto container = encoder.container();
    container.encode(kPixelBufferSizeKey, size);
    container.encode(kPixelBufferModelKey, Element::model);
    container.encode(kPixelBufferBitDepthKey, Element::bitDepth);
    if (Element::model != cg::ColorSpaceModel::monochrome) {
        container.encode(kPixelBufferIsPremultipliedKey, true);
    }
    container.encode(kPixelBufferChannelsKey, channels);
}

} // namespace qic::detail
