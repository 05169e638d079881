// Writing one layer record and its channel image data.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "Platform/compression/PackBits.hpp"
#include "Platform/dispatch/ParallelWorkers.hpp"
#include "QuorvinImageCore/PixelModel/SurfacePixelBuffer.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDLayerWrapper.hpp"
#include "QuorvinImageIOKit/PSD/PSDLimits_p.hpp"
#include "QuorvinImageIOKit/PSD/PSDLongKeys_p.hpp"
#include "QuorvinImageIOKit/PSD/PSDPixelBuffers_p.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

namespace qio {

namespace {

// Transparency first, as other editors write it.
constexpr std::int64_t recordChannelOrder[] = {psdChannelTransparency, psdChannelRed, psdChannelGreen, psdChannelBlue,
                                               psdChannelUserMask};

// Blend keys that 32-bit documents cannot hold; such layers are written as "norm".
bool isUnavailableAt32Bits(std::string_view key) {
    // Keys are four characters long, so "div " keeps its trailing space; the comparison is exact
    // and case-sensitive, and "Over" would not match "over".
    static constexpr std::string_view keys[] = {"idiv", "lbrn", "scrn", "div ", "over", "sLit",
                                                "hLit", "vLit", "lLit", "pLit", "hMix", "smud"};
    for (const std::string_view k : keys) {
        if (k == key) {
            return true;
        }
    }
    return false;
}

// A level of 0...1 as a byte, rounded toward zero.
std::int64_t levelByte(double level) {
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused along with values outside 0...1.
    if (!(level >= 0.0 && level <= 1.0)) {
        throwPSDError(PSDErrorCode::writeUnknownError);
    }
    // The cast drops the fraction: 0.5 gives 127.5 and is written as 127, while 1.0 gives exactly
    // 255.
    return static_cast<std::int64_t>(level * 255.0);
}

// Both sides must be 8 or less, so 8 x 8 is small and 8 x 9 is not; an empty size counts as small
// too. Content this small is kept plain, without trying to pack it.
bool isSmall(const qic::IntegralSize& size) { return size.width <= 8 && size.height <= 8; }

// Width of one entry in the row count table before packed data. It has to agree with the
// appendInt32 and appendInt16 calls in writeChannelImageData, or the lengths in the layer record
// are wrong.
std::int64_t rowCountBytes(bool bigFile) { return bigFile ? 4 : 2; }

// Writes signature, key and a length-prefixed body padded to a multiple of 4, with the padding
// counted in the length. The body callback appends only the payload.
void writeTaggedBlock(PSDWriter& writer, std::string_view key, bool bigFile,
                      const std::function<void(PSDWriter&)>& body) {
    // The signature and the width of the length field must change together, since "8B64" announces
    // the longer field. Both therefore follow from this one flag.
    const bool longLength = bigFile && detail::isWrittenWithLongLength(key);
    writer.appendFourCharCode(PSDFourCharCode::literal(longLength ? "8B64" : "8BIM"));
    writer.appendFourCharCode(PSDFourCharCode(key));
    writer.writePSDDataBlock(psdLengthWidth(longLength), 4, PSDPaddingInLength::included, body);
}

// Four uncompressed, unfiltered big-endian planes of the rectangle's size and the depth.
bool planesMatch(const std::vector<qic::AnyChannelData>& planes, const PSDMacRect& rect, std::int64_t bitDepth) {
    // Negative sizes are turned away here, before the casts below would turn them into huge
    // unsigned numbers.
    const qic::IntegralSize size = rect.size();
    if (planes.size() != 4 || size.width < 0 || size.height < 0) {
        return false;
    }
    const auto bytes = static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height) *
                       static_cast<std::uint64_t>(detail::bytesPerSample(bitDepth));
    return std::all_of(planes.begin(), planes.end(), [&](const qic::AnyChannelData& plane) {
        return std::visit(
            [&](const auto& c) {
                // The size must be exact, not merely large enough: with two bytes per sample a 10
                // x 4 rectangle needs 80 bytes in each plane. The sample type is checked as well,
                // because a byte plane of the right total length would otherwise pass.
                return static_cast<std::int64_t>(c.sampleSize) == detail::bytesPerSample(bitDepth) &&
                       c.compressionType == qic::ChannelDataCompressionType::none &&
                       c.predictionType == qic::PredictionType::none && c.dataIsBigEndian && c.data.size() == bytes;
            },
            plane.storage());
    });
}

// Content is checked as RGB and masks as monochrome; size, depth and colour model all have to
// agree, since the record describes the channels from the rectangle and the layer's depth alone.
bool imageMatches(const qic::AnyPixelBuffer& image, const PSDMacRect& rect, bool monochrome, std::int64_t bitDepth) {
    return image->size() == rect.size() && image->isMonochrome() == monochrome && image->bitDepth() == bitDepth &&
           image->model() == (monochrome ? cg::ColorSpaceModel::monochrome : cg::ColorSpaceModel::rgb);
}

using RowSurface = qic::SurfacePixelBuffer<qic::PixelARGB8>;

// Rows split and packed per task of a layer packed straight from its rows.
constexpr std::int64_t kRowBand = 32;
// Index c here is the same c as in RowSplitter::split's output, so red, green, blue and
// transparency must stay in this order. The order in the file is a separate matter, set by
// recordChannelOrder.
constexpr std::int64_t kRowChannelIDs[] = {psdChannelRed, psdChannelGreen, psdChannelBlue, psdChannelTransparency};

// Straight 8-bit colour by alpha and premultiplied level, computed as the render does it
// (levels as floats of level / 255, colour / alpha in float, rounded half up), so that the
// bytes are the render's.
const std::array<std::array<std::uint8_t, 256>, 256>& straightLevels() {
    // Built once on first use; initialization of a function-local static is thread-safe, and the
    // table is only read afterwards.
    static const auto table = [] {
        std::array<std::array<std::uint8_t, 256>, 256> levels{};
        // Starts at 1 because alpha 0 would divide by zero; that row keeps its zeros, so fully
        // transparent pixels come out black.
        for (int a = 1; a < 256; ++a) {
            const float alpha = static_cast<float>(a) / 255.0f;
            for (int p = 0; p < 256; ++p) {
                const float level = static_cast<float>(p) / 255.0f;
                // For alpha 128 and level 64 the quotient is 0.5, which scales to 127.5 and is
                // stored as 128. Opaque pixels skip the division and keep their level.
                const float c = a == 255 ? level : level / alpha;
                double x = static_cast<double>(c) * 255;
                // A level above its alpha is not valid premultiplied colour but can still be
                // looked up: level 200 at alpha 100 scales to about 510 and is held at 255, so the
                // cast to a byte cannot overflow.
                x = x > 0 ? (x < 255 ? x : 255) : 0;
                levels[a][p] = static_cast<std::uint8_t>(x + 0.5);
            }
        }
        return levels;
    }();
    return table;
}

// The file's rows of a raster as its four channels: straight colour and transparency. A
// premultiplied raster is a canvas's own, its memory rows bottom first; any other is
// straight, top first. The caller holds the surface's read lock.
class RowSplitter {
public:
    // Asking for the table here means it is built on the constructing thread, before any parallel
    // rows need it. The reference stays valid because the table has static storage.
    RowSplitter(const RowSurface& buffer, bool premultiplied)
        : m_view(buffer.view()), m_premultiplied(premultiplied), m_levels(straightLevels()) {}

    [[nodiscard]] std::int64_t width() const { return m_view.width; }
    [[nodiscard]] std::int64_t height() const { return m_view.height; }

    // Splits file row y, counted from the top, into red, green, blue and alpha. Each output
    // pointer needs room for width bytes; it may point to scratch memory or straight into the
    // file. Nothing in the splitter changes, so workers can share one instance.
    void split(std::int64_t y, const std::array<std::uint8_t*, 4>& out) const {
        const std::int64_t width = m_view.width;
        if (m_premultiplied) {
            // Flips the row order: with a height of 10, file row 0 is read from memory row 9.
            const qic::PixelARGB8* row = m_view.row(m_view.height - 1 - y);
            for (std::int64_t x = 0; x < width; ++x) {
                const qic::PixelARGB8& pixel = row[x];
                const auto& straight = m_levels[pixel.alphaComponent];
                out[0][x] = straight[pixel.redComponent];
                out[1][x] = straight[pixel.greenComponent];
                out[2][x] = straight[pixel.blueComponent];
                out[3][x] = pixel.alphaComponent;
            }
            return;
        }
        const qic::PixelARGB8* row = m_view.row(y);
        for (std::int64_t x = 0; x < width; ++x) {
            const qic::PixelARGB8& pixel = row[x];
            out[0][x] = pixel.redComponent;
            out[1][x] = pixel.greenComponent;
            out[2][x] = pixel.blueComponent;
            out[3][x] = pixel.alphaComponent;
        }
    }

private:
    qic::detail::RasterView<qic::PixelARGB8> m_view;
    bool m_premultiplied;
    const std::array<std::array<std::uint8_t, 256>, 256>& m_levels;
};

// A row of each of the four channels, kept per worker.
std::array<std::uint8_t*, 4> rowScratch(std::int64_t width) {
    // Reused from row band to row band to avoid allocating each time. The returned pointers hold
    // only until the next call on the same thread, and the rows start with whatever the previous
    // use left there.
    thread_local std::vector<std::uint8_t> rows;
    rows.resize(4 * static_cast<std::size_t>(width));
    const auto w = static_cast<std::size_t>(width);
    return {rows.data(), rows.data() + w, rows.data() + 2 * w, rows.data() + 3 * w};
}

} // namespace

// Checks the layer's content and mask against their rectangles and throws writeParameterError on a
// mismatch. It prepares and changes nothing.
void PSDLayerWrapper::validateForExport() const {
    (void)detail::bytesPerSample(m_bitDepth);
    const auto refuse = [] { throwPSDError(PSDErrorCode::writeParameterError); };
    // The sources are tried in a fixed order: premultiplied raster, channel planes, image. Only
    // the first one present is checked. With none of them, a makeContentImage callback is accepted
    // unseen and its result is checked in prepareChannelDataForExport; without a callback the
    // rectangle must be empty.
    if (premultipliedContent ? m_bitDepth != 8 || !premultipliedContent->as<RowSurface>() ||
                                   (*premultipliedContent)->size() != contentsRect.size()
        : contentChannels ? !planesMatch(*contentChannels, contentsRect, m_bitDepth)
        : contentImage    ? !imageMatches(*contentImage, contentsRect, false, m_bitDepth)
                          : !makeContentImage && !contentsRect.isEmpty()) {
        refuse();
    }
    // A mask without an image is allowed only if its rectangle is empty; the mask data is then
    // written, but no mask channel.
    if (hasLayerMask && (maskImage ? !imageMatches(*maskImage, maskRect, true, m_bitDepth) : !maskRect.isEmpty())) {
        refuse();
    }
}

// Picks the raster whose rows can be packed straight into the file, or null when the general path
// has to be taken. Preparing and writing both call this, so the content must not change between
// the two.
const qic::AnyPixelBuffer* PSDLayerWrapper::rowSource() const {
    const qic::AnyPixelBuffer* source = premultipliedContent ? &*premultipliedContent
                                        : contentChannels    ? nullptr
                                        : contentImage       ? &*contentImage
                                                             : nullptr;
    // Only a non-empty 8-bit ARGB surface of exactly the layer's size qualifies. Channel planes
    // yield null even if an image is set too, because they take precedence over it.
    if (!source || m_bitDepth != 8 || !source->as<RowSurface>() || (*source)->size() != contentsRect.size() ||
        contentsRect.isEmpty()) {
        return nullptr;
    }
    return source;
}

// Every row is packed once here only to count it: the file's form of each channel (packed
// where that is shorter than plain, as ChannelData::compress decides it) is known before
// any room is made, and the rows are split and packed again straight into the file.
bool PSDLayerWrapper::prepareRowChannels() {
    // A false return leaves the channel map untouched, and the caller goes on to another way of
    // preparing.
    const qic::AnyPixelBuffer* source = rowSource();
    if (!source) {
        return false;
    }
    const auto& buffer = *source->as<RowSurface>();
    const qic::IntegralSize size = buffer.size();
    // Bytes of one plain channel, at one byte per pixel; this is the figure a packed channel has
    // to beat.
    const auto plain = static_cast<std::int64_t>(size.width * size.height);
    std::array<std::vector<std::int64_t>, 4> counts;
    const bool small = isSmall(size);
    // For a small layer the counts stay empty, and all four channels are recorded as plain below
    // without the surface being read.
    if (!small) {
        for (auto& rows : counts) {
            rows.resize(static_cast<std::size_t>(size.height));
        }
        const ci::SurfaceLock lock(*buffer.surface(), ci::LockOptions::readOnly);
        const RowSplitter splitter(buffer, premultipliedContent.has_value());
        dispatch::retainParallelWorkers();
        // No locking is needed for the counts: the vectors already have their full size, and each
        // task writes only the entries of its own rows.
        tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, size.height, kRowBand), [&](const auto& band) {
            const auto rows = rowScratch(size.width);
            for (std::int64_t y = band.begin(); y != band.end(); ++y) {
                splitter.split(y, rows);
                for (std::size_t c = 0; c < 4; ++c) {
                    counts[c][static_cast<std::size_t>(y)] =
                        static_cast<std::int64_t>(qck::packedSize({rows[c], static_cast<std::size_t>(size.width)}));
                }
            }
        });
    }
    for (std::size_t c = 0; c < 4; ++c) {
        std::int64_t total = 0;
        for (const std::int64_t n : counts[c]) {
            total += n;
        }
        // Decided for each channel separately, and a tie stays plain. In a 100 x 10 layer a flat
        // channel packs each row to 2 bytes, 20 in total against 1000 plain, while a noisy channel
        // of the same layer may remain plain.
        const bool packed = !small && total < plain;
        qic::ChannelData<std::uint8_t> channel({}, qic::ChannelByteOrder::bigEndian,
                                               packed ? qic::ChannelDataCompressionType::rle
                                                      : qic::ChannelDataCompressionType::none,
                                               qic::PredictionType::none);
        // Only packed channels keep their row counts. Later code relies on this: an empty list
        // means the channel is plain.
        if (packed) {
            channel.scanlineByteCounts = std::move(counts[c]);
        }
        // The entry carries the compression type and row counts but no pixel bytes. Its true data
        // size is in m_rowChannels, so channel.data().size() must not be used for these channels.
        channelDataPreparedForExport.insert_or_assign(kRowChannelIDs[c], qic::AnyChannelData(std::move(channel)));
        // The position stays at -1 until writeChannelImageData makes room for the channel;
        // writeDeferredRows refuses to write while it is negative.
        m_rowChannels[kRowChannelIDs[c]] = RowChannel{packed ? total : plain, -1};
    }
    return true;
}

// Length of a channel as the record states it: 2 bytes for the compression code, the row count
// table, then the data. Ten rows packed to 20 bytes give 2 + 20 + 20 = 42, or 2 + 20 + 40 = 62 in
// a big file.
std::int64_t PSDLayerWrapper::preparedLength(std::int64_t id, const qic::AnyChannelData& channel, bool bigFile) const {
    const auto room = m_rowChannels.find(id);
    const std::int64_t data =
        room != m_rowChannels.end() ? room->second.bytes : static_cast<std::int64_t>(channel.data().size());
    return 2 + data + static_cast<std::int64_t>(channel.scanlineByteCounts().size()) * rowCountBytes(bigFile);
}

// Sums what writeChannelImageData will append for this layer. The result is zero before the
// channels have been prepared.
std::int64_t PSDLayerWrapper::preparedChannelBytes(bool bigFile) const {
    std::int64_t bytes = 0;
    for (const auto& [id, channel] : channelDataPreparedForExport) {
        bytes += preparedLength(id, channel, bigFile);
    }
    return bytes;
}

// Fills the room left by writeChannelImageData. The span must begin where the writer's own data
// begins, because the stored positions are writer sizes counted from there.
void PSDLayerWrapper::writeDeferredRows(std::span<std::uint8_t> file) const {
    const qic::AnyPixelBuffer* source = rowSource();
    if (!source || m_rowChannels.size() != 4) {
        throwPSDError(PSDErrorCode::writeParameterError);
    }
    const auto& buffer = *source->as<RowSurface>();
    const qic::IntegralSize size = buffer.size();
    const auto width = static_cast<std::size_t>(size.width);
    // Where each channel's data starts, and where each of its rows does within it.
    std::array<std::uint8_t*, 4> data{};
    std::array<const std::vector<std::int64_t>*, 4> counts{};
    std::array<std::vector<std::int64_t>, 4> rowStarts;
    for (std::size_t c = 0; c < 4; ++c) {
        const RowChannel& room = m_rowChannels.at(kRowChannelIDs[c]);
        // A negative position means that no room was made yet; the upper bound keeps the channel
        // inside the span before any pointer into it is used.
        if (room.at < 0 || static_cast<std::uint64_t>(room.at + room.bytes) > file.size()) {
            throwPSDError(PSDErrorCode::writeParameterError);
        }
        data[c] = file.data() + room.at;
        const auto& rows = channelDataPreparedForExport.at(kRowChannelIDs[c]).scanlineByteCounts();
        // A channel without row counts leaves its counts pointer null, which marks it as plain in
        // the loop below.
        if (!rows.empty()) {
            counts[c] = &rows;
            rowStarts[c].resize(rows.size());
            std::int64_t at = 0;
            for (std::size_t y = 0; y < rows.size(); ++y) {
                // Running sum of the counts: rows of 2, 5 and 3 bytes start at 0, 2 and 7. Knowing
                // the starts in advance lets the bands be written in any order.
                rowStarts[c][y] = at;
                at += rows[y];
            }
        }
    }
    const ci::SurfaceLock lock(*buffer.surface(), ci::LockOptions::readOnly);
    const RowSplitter splitter(buffer, premultipliedContent.has_value());
    dispatch::retainParallelWorkers();
    // Tasks share the file buffer without locks, since each row of each channel has its own range
    // of bytes there.
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, size.height, kRowBand), [&](const auto& band) {
        const auto scratch = rowScratch(size.width);
        // Keeps its capacity between rows and bands; it must be cleared for each channel because
        // packBits appends to it.
        thread_local std::vector<std::uint8_t> packed;
        for (std::int64_t y = band.begin(); y != band.end(); ++y) {
            const auto row = static_cast<std::size_t>(y);
            // A plain channel's row is split where the file keeps it.
            std::array<std::uint8_t*, 4> rows{};
            for (std::size_t c = 0; c < 4; ++c) {
                // Packed channels go through scratch memory first. A plain row has a fixed place:
                // row 3 of a channel 100 wide starts 300 bytes into its data.
                rows[c] = counts[c] ? scratch[c] : data[c] + row * width;
            }
            splitter.split(y, rows);
            for (std::size_t c = 0; c < 4; ++c) {
                if (!counts[c]) {
                    continue;
                }
                packed.clear();
                qck::packBits({rows[c], width}, packed);
                // The row must pack to exactly the length counted earlier, which is already in the
                // file. A longer one would run into the next row, so a difference stops the export
                // before the copy.
                if (static_cast<std::int64_t>(packed.size()) != (*counts[c])[row]) {
                    throwPSDError(PSDErrorCode::writeUnknownError);
                }
                std::memcpy(data[c] + rowStarts[c][row], packed.data(), packed.size());
            }
        }
    });
}

// Builds channelDataPreparedForExport from whichever content source is set. Earlier results are
// dropped first, and the prepared flag is set only at the very end, so an exception on the way
// leaves the layer marked as unprepared.
void PSDLayerWrapper::prepareChannelDataForExport() {
    channelDataPreparedForExport.clear();
    m_rowChannels.clear();
    m_rowsDeferred = false;
    m_channelsPrepared = false;
    // The callback runs only if no other content is set, and its image is kept in contentImage.
    // Its size, depth and model are checked now because validateForExport could not see them.
    if (!contentImage && !contentChannels && !premultipliedContent && makeContentImage) {
        contentImage = makeContentImage();
        if (!imageMatches(*contentImage, contentsRect, false, m_bitDepth)) {
            throwPSDError(PSDErrorCode::writeParameterError);
        }
    }
    if (prepareRowChannels()) {
        // Split and packed when the file is written.
    } else if (!contentImage && !contentChannels) {
        // A layer without content still gets its four channels, each with no data, so each is
        // written as just its 2-byte compression code.
        for (const std::int64_t id : {psdChannelRed, psdChannelGreen, psdChannelBlue, psdChannelTransparency}) {
            channelDataPreparedForExport.insert_or_assign(
                id, qic::AnyChannelData(qic::ChannelData<std::uint8_t>({}, qic::ChannelByteOrder::bigEndian,
                                                                       qic::ChannelDataCompressionType::none,
                                                                       qic::PredictionType::none)));
        }
    } else {
        // Planes are taken to have the size of the layer's rectangle; an image brings its own
        // size.
        const qic::IntegralSize size = contentChannels ? contentsRect.size() : (*contentImage)->size();
        const bool small = isSmall(size);
        // Size is tested before depth, so an 8 x 8 layer is written plain at 16 or 32 bits as
        // well. Larger ones use packed rows at 8 bits and predicted zip at other depths.
        const auto compression = small             ? PSDCompressionType::uncompressed
                                 : m_bitDepth == 8 ? PSDCompressionType::rle
                                                   : PSDCompressionType::zipWithPrediction;
        // Split first, then each channel compressed on its own: the same bytes as compressing
        // them in one call, four at a time.
        std::vector<qic::AnyChannelData> channels;
        if (contentChannels) {
            // The planes are moved rather than copied, which saves memory but uses them up:
            // contentChannels is unset from here on, and the prepared channels are their only
            // remaining form.
            channels = std::move(*contentChannels);
            contentChannels.reset();
        } else {
            channels = (*contentImage)
                           ->compressedChannels(false, qic::ChannelDataCompressionType::none, qic::PredictionType::none,
                                                qic::IneffectiveCompression::keep);
        }
        dispatch::retainParallelWorkers();
        // Each task changes only its own element of the vector, so the channels can be converted
        // and compressed side by side.
        tbb::parallel_for(std::size_t{0}, channels.size(), [&](std::size_t i) {
            std::visit(
                [&]<typename Channel>(Channel& c) {
                    // The samples are put in native order before compression, since prediction
                    // works on sample values rather than on file bytes.
                    c.convertFromBigEndian();
                    // Resolved at compile time, so the row packer is only instantiated for byte
                    // channels. The return keeps a packed channel from being compressed a second
                    // time.
                    if constexpr (std::is_same_v<Channel, qic::ChannelData<std::uint8_t>>) {
                        if (compression == PSDCompressionType::rle) {
                            detail::packRows(c, size.width, size.height, qic::IneffectiveCompression::discard);
                            return;
                        }
                    }
                    c.compress(channelDataCompression(compression), channelDataPrediction(compression), size.width,
                               size.height, qic::IneffectiveCompression::discard);
                },
                channels[i].storage());
        });
        if (channels.size() != 4) {
            throwPSDError(PSDErrorCode::writeParameterError);
        }
        // The ids are assigned by position, so both planes and split images have to arrive as red,
        // green, blue, transparency.
        const std::int64_t ids[] = {psdChannelRed, psdChannelGreen, psdChannelBlue, psdChannelTransparency};
        for (std::size_t i = 0; i < 4; ++i) {
            channelDataPreparedForExport.insert_or_assign(ids[i], std::move(channels[i]));
        }
    }
    if (hasLayerMask && maskImage) {
        // Unlike for the content, depth is tested first here: an 8 x 8 mask at 16 bits is written
        // as predicted zip, and only 8-bit masks can be small enough to stay plain.
        const auto compression = m_bitDepth != 8                 ? PSDCompressionType::zipWithPrediction
                                 : isSmall((*maskImage)->size()) ? PSDCompressionType::uncompressed
                                                                 : PSDCompressionType::rle;
        auto channels =
            (*maskImage)
                ->compressedChannels(false, channelDataCompression(compression), channelDataPrediction(compression),
                                     qic::IneffectiveCompression::discard);
        if (channels.empty()) {
            throwPSDError(PSDErrorCode::writeParameterError);
        }
        // A mask is monochrome, so its first channel holds the levels; any further channel is
        // ignored.
        channelDataPreparedForExport.insert_or_assign(psdChannelUserMask, std::move(channels.front()));
    }
    m_channelsPrepared = true;
}

// Tells whether each packed row's length fits its entry in the row count table, which is signed: 2
// bytes normally, 4 in a big file. A noisy row 40000 pixels wide packs to more than 32767 bytes
// and fits only the big form. Plain channels have no counts and pass.
bool PSDLayerWrapper::preparedRowCountsFit(bool bigFile) const {
    const std::int64_t limit = bigFile ? 2147483647 : 32767;
    for (const auto& [id, channel] : channelDataPreparedForExport) {
        for (const std::int64_t count : channel.scanlineByteCounts()) {
            if (count > limit) {
                return false;
            }
        }
    }
    return true;
}

// Writes the layer's description, which comes before the pixel data and states the length of each
// channel. The channels therefore have to be prepared by this point, and writeChannelImageData
// must later be called with the same bigFile.
void PSDLayerWrapper::writeLayerRecord(PSDWriter& writer, bool bigFile) {
    writer.appendMacRect(contentsRect);
    // Channels prepared beforehand are used as they are; content changed since then is not picked
    // up.
    if (!m_channelsPrepared) {
        prepareChannelDataForExport();
    }
    writer.appendInt16(static_cast<std::int64_t>(channelDataPreparedForExport.size()));
    // Channel data carries no ids in the file, so it is matched to this list by order alone.
    // writeChannelImageData walks the same array for that reason, and absent channels are skipped
    // in both places.
    for (const std::int64_t id : recordChannelOrder) {
        if (const auto found = channelDataPreparedForExport.find(id); found != channelDataPreparedForExport.end()) {
            writer.appendInt16(id);
            const std::int64_t length = preparedLength(id, found->second, bigFile);
            if (bigFile) {
                writer.appendInt64(length);
            } else {
                writer.appendInt32(length);
            }
        }
    }
    writer.appendFourCharCode(PSDFourCharCode::literal("8BIM"));
    PSDFourCharCode recordKey = blendMode;
    if (blendMode == "pass") {
        // A group's pass-through travels in its section divider block.
        recordKey = PSDFourCharCode::literal("norm");
    } else if (m_bitDepth == 32 && isUnavailableAt32Bits(blendMode.rawValue())) {
        recordKey = PSDFourCharCode::literal("norm");
        // The actual blend mode is kept as a layer property. The dictionary is copied, extended
        // and set as a whole, and this happens before the extra data at the end of the record is
        // written.
        PSDLayerProperties properties = m_propertiesDictionary;
        properties.insert_or_assign(std::string(psdBlendModePropertyKey), std::any(blendMode));
        setPropertiesDictionary(std::move(properties));
    }
    writer.appendFourCharCode(recordKey);
    writer.appendUInt8(levelByte(opacity));
    writer.appendUInt8(clipping ? 1 : 0);
    // Only the lowest lock bit has a place in this byte; the complete lockFlags value goes into
    // the "lspf" block. With that bit set, a hidden layer whose pixels are irrelevant gets 0x01 +
    // 0x02 + 0x18 = 0x1B.
    std::int64_t flags = lockFlags & 0x01;
    if (!visible) {
        flags |= 0x02;
    }
    if (pixelDataIrrelevantToAppearanceOfDocument) {
        flags |= 0x18;
    }
    writer.appendUInt8(flags);
    writer.appendUInt8(0);
    writer.writePSDDataBlock(PSDLengthWidth::fourBytes, 0, PSDPaddingInLength::included,
                             [&](PSDWriter& w) { writeExtraData(w, bigFile); });
}

// Mask data, blending ranges, name and tagged blocks follow one another in this fixed order. The
// first two are written even when there is nothing to put in them, because a reader finds the next
// part by their lengths.
void PSDLayerWrapper::writeExtraData(PSDWriter& writer, bool bigFile) const {
    writer.writePSDDataBlock(PSDLengthWidth::fourBytes, 4, PSDPaddingInLength::included,
                             [&](PSDWriter& w) { writeLayerMaskData(w); });
    writer.writePSDDataBlock(PSDLengthWidth::fourBytes, 0, PSDPaddingInLength::included, [&](PSDWriter& w) {
        if (layerBlendingRanges) {
            w.appendData(*layerBlendingRanges);
        }
    });
    // The short form of the name, padded to a multiple of 4; the "luni" block repeats it in
    // Unicode.
    writer.appendPascalString(name, 4);
    writeAdditionalLayerInformation(writer, bigFile);
}

// Appends nothing for a layer without a mask, which leaves the caller's block empty.
void PSDLayerWrapper::writeLayerMaskData(PSDWriter& writer) const {
    if (!hasLayerMask) {
        return;
    }
    const bool hasParameters =
        maskHasUserMaskDensity || maskHasUserMaskFeather || maskHasVectorMaskDensity || maskHasVectorMaskFeather;
    writer.appendMacRect(maskRect);
    writer.appendUInt8(levelByte(maskDefaultColor));
    // Bit 0x10 announces the parameter section at the end, so it is derived from the same
    // hasParameters that decides whether that section is written.
    writer.appendUInt8((maskIsPositionedRelativeToLayer ? 0x01 : 0) | (maskDisabled ? 0x02 : 0) |
                       (maskCameFromRenderingOtherData ? 0x08 : 0) | (hasParameters ? 0x10 : 0));
    if (hasRealFlags) {
        writer.appendUInt8((realMaskIsPositionedRelativeToLayer ? 0x01 : 0) | (realMaskDisabled ? 0x02 : 0) |
                           (realMaskCameFromRenderingOtherData ? 0x08 : 0));
        writer.appendUInt8(levelByte(realMaskDefaultColor));
        writer.appendMacRect(realMaskRect);
    }
    if (hasParameters) {
        // These bits tell a reader which values follow, and the values come in the order of the
        // bits. Density and vector feather, for example, give 0x01 + 0x08 = 0x09, followed by one
        // byte and one 64-bit float.
        writer.appendUInt8((maskHasUserMaskDensity ? 0x01 : 0) | (maskHasUserMaskFeather ? 0x02 : 0) |
                           (maskHasVectorMaskDensity ? 0x04 : 0) | (maskHasVectorMaskFeather ? 0x08 : 0));
        if (maskHasUserMaskDensity) {
            writer.appendUInt8(levelByte(userMaskDensity));
        }
        if (maskHasUserMaskFeather) {
            writer.appendFloat64(userMaskFeather);
        }
        if (maskHasVectorMaskDensity) {
            writer.appendUInt8(levelByte(vectorMaskDensity));
        }
        if (maskHasVectorMaskFeather) {
            writer.appendFloat64(vectorMaskFeather);
        }
    }
}

void PSDLayerWrapper::writeAdditionalLayerInformation(PSDWriter& writer, bool bigFile) const {
    // Full fill opacity is expressed by leaving the block out. Otherwise one level byte and three
    // filler bytes make up the 4-byte payload.
    if (fillOpacity < 1.0) {
        writeTaggedBlock(writer, "iOpa", bigFile, [&](PSDWriter& w) {
            w.appendUInt8(levelByte(fillOpacity));
            w.appendPadding(3);
        });
    }
    writeTaggedBlock(writer, "luni", bigFile,
                     [&](PSDWriter& w) { w.appendUnicodeString(name, PSDZeroTerminator::none, 4); });
    writeTaggedBlock(writer, "lyid", bigFile, [&](PSDWriter& w) { w.appendInt32(layerID); });
    // Two bytes of label and six of filler, 8 in total.
    writeTaggedBlock(writer, "lclr", bigFile, [&](PSDWriter& w) {
        w.appendInt16(colorLabel);
        w.appendPadding(6);
    });
    writeTaggedBlock(writer, "lspf", bigFile, [&](PSDWriter& w) { w.appendUInt32(lockFlags); });
    if (m_type.kind() == PSDLayerType::Kind::sectionDivider) {
        writeTaggedBlock(writer, "lsct", bigFile, [&](PSDWriter& w) { w.appendInt32(3); });
    } else if (m_type.kind() == PSDLayerType::Kind::group) {
        // State 1 is an open group and 2 a closed one, while the divider above uses 3. The blend
        // mode is written unchanged here, so a group's "pass" survives although its record says
        // "norm".
        writeTaggedBlock(writer, "lsct", bigFile, [&](PSDWriter& w) {
            w.appendInt32(expanded ? 1 : 2);
            w.appendFourCharCode(PSDFourCharCode::literal("8BIM"));
            w.appendFourCharCode(blendMode);
            w.appendInt32(subtype == PSDLayerType::sceneGroup() ? 1 : 0);
        });
    }
    // Further blocks are copied as raw bytes under their own keys, after the blocks generated
    // above.
    for (const auto& entry : taggedData) {
        writeTaggedBlock(writer, entry.first.rawValue(), bigFile, [&](PSDWriter& w) { w.appendData(entry.second); });
    }
}

// Writes the channels in the order the record listed them, each as a compression code, an optional
// row count table and the data. Channels packed from rows first get only blank room, filled at the
// end of this call or, if deferred, by a later writeDeferredRows.
void PSDLayerWrapper::writeChannelImageData(PSDWriter& writer, bool bigFile, bool keepPrepared, bool deferRows) {
    for (const std::int64_t id : recordChannelOrder) {
        const auto found = channelDataPreparedForExport.find(id);
        if (found == channelDataPreparedForExport.end()) {
            continue;
        }
        const qic::AnyChannelData& channel = found->second;
        const auto code = psdCompressionType(channel.compressionType(), channel.predictionType());
        if (!code) {
            QTK_FATAL("Unsupported prediction type.");
        }
        writer.appendUInt16(static_cast<std::int64_t>(*code));
        // The table is written for packed rows only. For the record's lengths to hold, other
        // channels must carry no row counts, as preparedLength counts them whatever the type.
        if (*code == PSDCompressionType::rle) {
            for (const std::int64_t count : channel.scanlineByteCounts()) {
                if (bigFile) {
                    writer.appendInt32(count);
                } else {
                    writer.appendInt16(count);
                }
            }
        }
        if (const auto room = m_rowChannels.find(id); room != m_rowChannels.end()) {
            // Taken after the code and the row counts have been appended, so it is the offset of
            // the first data byte. The padding then claims exactly the number of bytes that
            // preparedLength reported.
            room->second.at = writer.size();
            writer.appendPadding(room->second.bytes);
        } else {
            writer.appendData(channel.data());
        }
    }
    if (!m_rowChannels.empty()) {
        // Deferring needs keepPrepared as well, because the later pass reads the positions and row
        // counts that a release would discard. Without it the rows are filled in at once.
        if (deferRows && keepPrepared) {
            m_rowsDeferred = true;
        } else {
            writeDeferredRows(writer.mutableData());
        }
    }
    if (!keepPrepared) {
        releasePreparedChannelData();
    }
}

// Drops the prepared channels and returns the layer to its unprepared state, so the next
// writeLayerRecord prepares them again from the content still set.
void PSDLayerWrapper::releasePreparedChannelData() {
    channelDataPreparedForExport.clear();
    m_rowChannels.clear();
    m_rowsDeferred = false;
    m_channelsPrepared = false;
}

} // namespace qio
