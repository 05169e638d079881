/*
 * Blends the colour of four-channel images against white by their alpha, undoes that blend, and
 * prepares the merged image's rows and channels for writing. The matting functions pick the sample
 * type from the first channel and run one formula over the three colour planes, with the fourth as
 * alpha. The merged image takes one of two routes: 8-bit ARGB surfaces with RLE are matted and
 * packed row by row from the locked surface, while other input is split into channels, matted,
 * then compressed. Both routes fill the same result, whose pieces are views into memory that the
 * result itself holds.
 */
#include "QuorvinImageIOKit/PSD/PSDCompositeMatte_p.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include "Platform/compression/PackBits.hpp"
#include "Platform/dispatch/ParallelWorkers.hpp"
#include "QuorvinImageCore/PixelModel/LargeBytes.hpp"
#include "QuorvinImageCore/PixelModel/SurfacePixelBuffer.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDLimits_p.hpp"
#include "QuorvinImageIOKit/PSD/PSDPixelBuffers_p.hpp"

namespace qio::detail {

namespace {

// The value that stands for full colour or full alpha: 255 for 8-bit, 65535 for 16-bit and 1.0 for
// float samples. The matte formulas are written in terms of it, so one formula serves every depth.
template <typename T>
constexpr double levelMax() {
    if constexpr (std::is_floating_point_v<T>) {
        return 1.0;
    } else {
        return static_cast<double>(std::numeric_limits<T>::max());
    }
}

// Reads sample i, not byte i, in the machine's byte order. The copy avoids reading a T through a
// byte pointer, which would break the aliasing rules and could be misaligned.
template <typename T>
T sampleAt(const std::uint8_t* bytes, std::size_t i) {
    T value;
    std::memcpy(&value, bytes + i * sizeof(T), sizeof(T));
    return value;
}

// Integer levels are clamped before rounding, so 255.4 gives 255 and -3 gives 0 instead of
// wrapping. Float samples pass through unclamped and may lie outside 0 ... 1.
template <typename T>
T level(double v) {
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(v);
    } else {
        return static_cast<T>(std::lround(std::clamp(v, 0.0, levelMax<T>())));
    }
}

// f(colour, alpha) of every pair of 8-bit levels, at alpha · 256 + colour.
template <typename F>
std::vector<std::uint8_t> levelTable(F&& f) {
    std::vector<std::uint8_t> table(256 * 256);
    for (std::size_t a = 0; a < 256; ++a) {
        for (std::size_t c = 0; c < 256; ++c) {
            table[a * 256 + c] = level<std::uint8_t>(f(static_cast<double>(c), static_cast<double>(a)));
        }
    }
    return table;
}

// C' = C·a + (1 − a), in levels: C·a / max + (max − a).
constexpr auto kWhiteMatte = [](double c, double a, double max) { return c * a / max + (max - a); };

// Calls f(colour, alpha) as doubles of 0 ... levelMax for every colour sample and stores
// what it returns, in place and in bands of rows at a time. 8-bit samples go through a table
// of f over every pair of levels, which gives the same bytes.
template <typename T, typename F>
void mapColour(std::vector<qic::AnyChannelData>& channels, F&& f) {
    // The checks all run before the first write, so a throw leaves the samples as they were. Equal
    // byte sizes matter because the loops index the colour planes with a count taken from alpha
    // alone.
    if (channels.size() != 4) {
        throwPSDError(PSDErrorCode::writeParameterError);
    }
    auto* alphaChannel = channels[3].as<T>();
    if (alphaChannel == nullptr) {
        throwPSDError(PSDErrorCode::writeParameterError);
    }
    std::array<std::uint8_t*, 3> colour{};
    for (std::size_t c = 0; c < 3; ++c) {
        auto* channel = channels[c].as<T>();
        if (channel == nullptr || channel->data.size() != alphaChannel->data.size()) {
            throwPSDError(PSDErrorCode::writeParameterError);
        }
        colour[c] = channel->data.data();
    }
    const std::uint8_t* alpha = alphaChannel->data.data();
    const std::size_t count = alphaChannel->data.size() / sizeof(T);
    constexpr std::size_t band = std::size_t{1} << 16;
    dispatch::retainParallelWorkers();
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        // Built before the loop and only read inside it, so the tasks share it without locking. It
        // costs 65,536 calls of f whatever the image size.
        const std::vector<std::uint8_t> table = levelTable(f);
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, band), [&](const auto& range) {
            for (std::uint8_t* plane : colour) {
                for (std::size_t i = range.begin(); i != range.end(); ++i) {
                    plane[i] = table[std::size_t{alpha[i]} * 256 + plane[i]];
                }
            }
        });
    } else {
        // Ranges don't overlap and alpha is only read, so no two tasks write the same sample.
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, band), [&](const auto& range) {
            for (std::uint8_t* plane : colour) {
                for (std::size_t i = range.begin(); i != range.end(); ++i) {
                    const T value = level<T>(
                        f(static_cast<double>(sampleAt<T>(plane, i)), static_cast<double>(sampleAt<T>(alpha, i))));
                    std::memcpy(plane + i * sizeof(T), &value, sizeof(T));
                }
            }
        });
    }
}

// The first channel alone decides T; the value passed to f is just a tag from which the generic
// lambda deduces it. Channels of mixed types are rejected later, by the null checks in mapColour.
template <typename F>
void visitComponent(std::vector<qic::AnyChannelData>& channels, F&& f) {
    if (channels.empty()) {
        throwPSDError(PSDErrorCode::writeParameterError);
    }
    if (channels[0].as<std::uint8_t>()) {
        f(std::uint8_t{});
    } else if (channels[0].as<std::uint16_t>()) {
        f(std::uint16_t{});
    } else {
        f(float{});
    }
}

} // namespace

// At 8 bits, colour 100 with alpha 128 becomes 100·128/255 + 127 = 177.2, stored as 177. Alpha 255
// leaves the colour unchanged and alpha 0 gives 255.
void matteAgainstWhite(std::vector<qic::AnyChannelData>& channels) {
    visitComponent(channels, [&]<typename T>(T) {
        constexpr double max = levelMax<T>();
        mapColour<T>(channels, [max](double c, double a) { return kWhiteMatte(c, a, max); });
    });
}

// Inverse of matteAgainstWhite up to rounding: 177 with alpha 128 gives 50·255/128 = 99.6, stored
// as 100. Low alpha loses more: 100 with alpha 1 mattes to 254, which comes back as 0. The clamp
// catches colours darker than the matte allows, such as 100 with alpha 128, where the difference
// is -27. At alpha 0 there is nothing to divide by, so the colour stays.
void removeWhiteMatte(std::vector<qic::AnyChannelData>& channels) {
    visitComponent(channels, [&]<typename T>(T) {
        constexpr double max = levelMax<T>();
        // C = (C' − (1 − a)) / a, in levels: (C' − (max − a))·max / a.
        mapColour<T>(channels,
                     [max](double c, double a) { return a > 0 ? std::clamp((c - (max - a)) * max / a, 0.0, max) : c; });
    });
}

// Stops at the first sample below full alpha. An empty channel counts as opaque.
bool isOpaque(const qic::AnyChannelData& transparency) {
    return std::visit(
        [](const auto& channel) {
            using T = typename std::decay_t<decltype(channel)>::ComponentType;
            const std::size_t count = channel.data.size() / sizeof(T);
            for (std::size_t i = 0; i < count; ++i) {
                // Negating >= instead of testing < makes a NaN alpha count as not opaque. Float
                // alpha above 1.0 passes.
                if (!(static_cast<double>(sampleAt<T>(channel.data.data(), i)) >= levelMax<T>())) {
                    return false;
                }
            }
            return true;
        },
        transparency.storage());
}

namespace {

// Rows packed per task of the merged image.
constexpr std::int64_t kMergedBandRows = 32;

// `size` bytes, not cleared: every byte is written before it is read. Large pages are asked
// for where the system has them, as fresh memory filled page by page costs more than the
// packing.
std::unique_ptr<std::uint8_t[]> mergedScratch(std::size_t size) {
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size]);
    qic::adviseLargePages(bytes.get(), size);
    return bytes;
}

// The 8-bit merged image packed straight from its buffer: matted, split and packed row by
// row in one pass, in bands of rows at a time, without a plane of any channel. The same
// bytes as splitting, matting and packing one after the other.
PSDMergedChannels packedMergedChannels(const qic::SurfacePixelBuffer<qic::PixelARGB8>& buffer, bool keepTransparency) {
    PSDMergedChannels result;
    // Held until the function returns, since both the opacity scan and the packing tasks read rows
    // through the view.
    const ci::SurfaceLock lock(*buffer.surface(), ci::LockOptions::readOnly);
    const auto view = buffer.view();
    const std::int64_t width = view.width, height = view.height;
    dispatch::retainParallelWorkers();
    // The scan has to finish first because its answer sets the number of planes, and with it every
    // size below. True is the neutral value of the AND, so an image without rows is opaque.
    result.opaque = tbb::parallel_reduce(
        tbb::blocked_range<std::int64_t>(0, height, kMergedBandRows), true,
        [&](const tbb::blocked_range<std::int64_t>& rows, bool opaque) {
            for (std::int64_t y = rows.begin(); opaque && y != rows.end(); ++y) {
                const qic::PixelARGB8* row = view.row(y);
                for (std::int64_t x = 0; x < width; ++x) {
                    opaque = opaque && row[x].alphaComponent == 255;
                }
            }
            return opaque;
        },
        [](bool a, bool b) { return a && b; });
    const std::size_t planes = keepTransparency && !result.opaque ? 4 : 3;
    // Rounded up: 70 rows make 3 bands, the last holding rows 64 to 69.
    const std::int64_t bands = (height + kMergedBandRows - 1) / kMergedBandRows;
    // Worst-case packed size of a full band. With a fixed slot per task, a task knows its output
    // position without waiting for the sizes of earlier ones; the unused tail of a slot stays as a
    // gap.
    const std::size_t slot =
        static_cast<std::size_t>(kMergedBandRows) * qck::packBitsBound(static_cast<std::size_t>(width));
    result.packedRows = mergedScratch(std::max<std::size_t>(1, planes * static_cast<std::size_t>(bands) * slot));
    result.rowCounts.assign(planes, std::vector<std::int64_t>(static_cast<std::size_t>(height)));
    result.pieces.assign(planes, std::vector<std::span<const std::uint8_t>>(static_cast<std::size_t>(bands)));
    // Built once, on the first call, and then shared read-only by later calls and by all tasks.
    static const std::vector<std::uint8_t> matte =
        levelTable([](double c, double a) { return kWhiteMatte(c, a, 255.0); });
    // Tasks count through the bands of plane 0, then plane 1, and so on. With 3 bands, task 7 is
    // plane 2, band 1, rows 32 to 63. Each task writes its own slot, row counts and piece, so no
    // locking is needed. With no rows there are no tasks, and the division by bands is never
    // reached.
    tbb::parallel_for(std::int64_t{0}, static_cast<std::int64_t>(planes) * bands, [&](std::int64_t task) {
        const auto plane = static_cast<std::size_t>(task / bands);
        const std::int64_t band = task % bands;
        // Kept per thread to save an allocation per task. Contents and size may be left over from
        // another image, hence the resize here and the clear before each row.
        thread_local std::vector<std::uint8_t> samples, packed;
        samples.resize(static_cast<std::size_t>(width));
        std::uint8_t* const start = result.packedRows.get() + static_cast<std::size_t>(task) * slot;
        std::uint8_t* out = start;
        const std::int64_t end = std::min(height, (band + 1) * kMergedBandRows);
        for (std::int64_t y = band * kMergedBandRows; y < end; ++y) {
            const qic::PixelARGB8* row = view.row(y);
            for (std::int64_t x = 0; x < width; ++x) {
                const qic::PixelARGB8& pixel = row[x];
                const std::uint8_t colour = plane == 0   ? pixel.redComponent
                                            : plane == 1 ? pixel.greenComponent
                                                         : pixel.blueComponent;
                // Plane 3 is stored as it is; only colour goes through the matte table.
                samples[static_cast<std::size_t>(x)] =
                    plane == 3 ? pixel.alphaComponent : matte[std::size_t{pixel.alphaComponent} * 256 + colour];
            }
            packed.clear();
            qck::packBits(samples, packed);
            std::memcpy(out, packed.data(), packed.size());
            out += packed.size();
            result.rowCounts[plane][static_cast<std::size_t>(y)] = static_cast<std::int64_t>(packed.size());
        }
        // Covers just the bytes written, not the whole slot. Reading a plane's pieces in band
        // order skips the gaps and yields its rows top to bottom.
        result.pieces[plane][static_cast<std::size_t>(band)] = {start, static_cast<std::size_t>(out - start)};
    });
    return result;
}

} // namespace

// Colour is matted even when the transparency is not kept. The result holds three channels if
// keepTransparency is false or the image is opaque, otherwise four, and its opaque flag is set
// either way.
PSDMergedChannels mergedChannels(const qic::AnyPixelBuffer& image, qic::ChannelDataCompressionType compression,
                                 bool keepTransparency) {
    if (compression == qic::ChannelDataCompressionType::rle) {
        if (const auto* buffer = image.as<qic::SurfacePixelBuffer<qic::PixelARGB8>>()) {
            return packedMergedChannels(*buffer, keepTransparency);
        }
    }
    PSDMergedChannels result;
    const qic::IntegralSize size = image->size();
    result.channels = image->compressedChannels(false, qic::ChannelDataCompressionType::none, qic::PredictionType::none,
                                                qic::IneffectiveCompression::keep);
    if (result.channels.size() != 4) {
        throwPSDError(PSDErrorCode::writeParameterError);
    }
    // The matte arithmetic reads samples as native numbers, so the byte order has to be settled
    // before it.
    for (auto& channel : result.channels) {
        std::visit([](auto& c) { c.convertFromBigEndian(); }, channel.storage());
    }
    matteAgainstWhite(result.channels);
    result.opaque = isOpaque(result.channels[3]);
    // Alpha can go only now, as the matting needed it. Matting leaves alpha itself untouched, so
    // the opacity test sees the image's own values.
    if (!keepTransparency || result.opaque) {
        result.channels.pop_back();
    }
    // The channels compress independently, each as a whole; the order they are stored in
    // stays the file's.
    dispatch::retainParallelWorkers();
    // Each task changes only its own channel. 8-bit RLE goes through packRows; every other
    // combination goes through the channel's own compress.
    tbb::parallel_for(std::size_t{0}, result.channels.size(), [&](std::size_t i) {
        std::visit(
            [&]<typename Channel>(Channel& c) {
                if constexpr (std::is_same_v<Channel, qic::ChannelData<std::uint8_t>>) {
                    if (compression == qic::ChannelDataCompressionType::rle) {
                        packRows(c, size.width, size.height, qic::IneffectiveCompression::keep);
                        return;
                    }
                }
                c.compress(compression, qic::PredictionType::none, size.width, size.height,
                           qic::IneffectiveCompression::keep);
            },
            result.channels[i].storage());
    });
    // Collected after compression, because the pieces are spans over the channels' final bytes.
    // Changing result.channels afterwards would leave them dangling. Here a channel is one piece,
    // not one per band.
    for (const auto& channel : result.channels) {
        result.rowCounts.push_back(channel.scanlineByteCounts());
        result.pieces.push_back({channel.data()});
    }
    return result;
}

// Counts four channels even where only three get written. With RLE, a row is taken at its worst
// packed size plus its byte count, 4 bytes wide for big files and 2 otherwise; other compressions
// are counted at raw size. Uncompressed 100 × 10 pixels at 8 bits come to 2 + 4·1000 = 4002.
std::int64_t mergedImageBound(std::int64_t width, std::int64_t height, std::int64_t bitDepth,
                              qic::ChannelDataCompressionType compression, bool bigFile) {
    // Negative sizes become 0 before the cast, which would otherwise turn them into huge unsigned
    // values.
    const auto w = static_cast<std::uint64_t>(std::max<std::int64_t>(width, 0));
    const auto h = static_cast<std::uint64_t>(std::max<std::int64_t>(height, 0));
    const std::uint64_t perChannel = compression == qic::ChannelDataCompressionType::rle
                                         ? h * (qck::packBitsBound(w) + (bigFile ? 4 : 2))
                                         : w * h * static_cast<std::uint64_t>(bytesPerSample(bitDepth));
    return static_cast<std::int64_t>(2 + 4 * perChannel);
}

} // namespace qio::detail
