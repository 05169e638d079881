// The codec of channels: prediction, byte order and byte compression.
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/PixelModel/ChannelData.hpp"
#include "QuorvinImageCore/PixelModel/ChannelRows_p.hpp"
#include "QuorvinImageCore/PixelModel/ChannelSamples_p.hpp"
#include "QuorvinImageCore/PixelModel/LargeBytes.hpp"
#include "QuorvinImageCore/PixelModel/Prediction.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

#include "Platform/compression/PackBits.hpp"
#include "Platform/compression/Zip.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>

namespace qic {

namespace {

// W × H × S in 64 bits; nothing for a negative side or a product past 64 bits.
[[nodiscard]] std::optional<std::uint64_t> planeByteCount(std::int64_t width, std::int64_t height,
                                                          std::size_t sampleSize) {
    // Checked before the casts, since -1 as an unsigned 64-bit number would become a huge side
    // instead of an error.
    if (width < 0 || height < 0) {
        return std::nullopt;
    }
    std::uint64_t samples = 0;
    std::uint64_t bytes = 0;
    // The built-ins return true on overflow, so the product grows one checked step at a time: 300
    // × 200 samples of 2 bytes give 60000, then 120000. The last test lets callers cast the result
    // to std::size_t without losing bits.
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), &samples) ||
        __builtin_mul_overflow(samples, static_cast<std::uint64_t>(sampleSize), &bytes) ||
        bytes > std::numeric_limits<std::size_t>::max()) {
        return std::nullopt;
    }
    return bytes;
}

// Since this never returns, the code below a check such as `if (!planeBytes)` may dereference the
// optional.
[[noreturn]] void corrupted() { throw ImageCoreError(ImageCoreErrorCode::fileReadCorruptedDataError); }

// The plane's data must match W × H × S exactly: a programming error of the caller otherwise.
void requirePlane(const std::vector<std::uint8_t>& data, std::int64_t width, std::int64_t height,
                  std::size_t sampleSize) {
    const auto expected = planeByteCount(width, height, sampleSize);
    if (!expected || *expected != data.size()) {
        QTK_FATAL("The channel's data does not hold width × height samples.");
    }
}

// A claimed plane larger than the input can decode to is refused before it is reserved.
void requireReachable(std::uint64_t planeBytes, std::size_t inputBytes, std::uint64_t maximumExpansion) {
    // Tests planeBytes > inputBytes × maximumExpansion by division, because the product could
    // overflow. With an expansion of 10 and 3 input bytes, 30 passes (quotient 3, remainder 0) and
    // 31 is refused (quotient 3, remainder 1).
    if (planeBytes / maximumExpansion > inputBytes ||
        (planeBytes / maximumExpansion == inputBytes && planeBytes % maximumExpansion != 0)) {
        corrupted();
    }
}

// A plane too large for the memory at hand reaches the caller as memoryError instead of
// std::bad_alloc.
std::vector<std::uint8_t> allocatePlane(std::uint64_t size) {
    try {
        return zeroedLargeBytes(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        throw ImageCoreError(ImageCoreErrorCode::memoryError);
    }
}

// Float rows ↔ byte planes: byte k (0 = most significant) of sample x of a row goes to
// k × W + x of that row. Regrouping stays within a row, so one row of scratch does it in
// place; the swap to and from big-endian happens on the way.
void regroupFloatRows(std::uint8_t* plane, std::size_t w, std::size_t h) {
    if (w == 0 || h == 0) {
        return; // no scratch for the claimed width of an empty plane
    }
    std::vector<std::uint32_t> row(w);
    for (std::size_t y = 0; y < h; ++y) {
        std::uint8_t* b0 = plane + y * w * 4;
        // The row is copied out first because its four byte planes are written over the memory it
        // came from.
        std::memcpy(row.data(), b0, w * 4);
        std::uint8_t* b1 = b0 + w;
        std::uint8_t* b2 = b1 + w;
        std::uint8_t* b3 = b2 + w;
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint32_t v = row[x];
            // Shifting the host value down gives the most significant byte first on any host, so
            // no separate swap may follow. With W = 2, the sample 1.0f (0x3F800000) at x = 1 puts
            // 3F at byte 1, 80 at byte 3 and 00 at bytes 5 and 7.
            b0[x] = static_cast<std::uint8_t>(v >> 24);
            b1[x] = static_cast<std::uint8_t>(v >> 16);
            b2[x] = static_cast<std::uint8_t>(v >> 8);
            b3[x] = static_cast<std::uint8_t>(v);
        }
    }
}

// The inverse of regroupFloatRows: a row's byte planes go to scratch and are reassembled as
// host-order words in the row's own memory.
void ungroupFloatRows(std::uint8_t* plane, std::size_t w, std::size_t h) {
    if (w == 0 || h == 0) {
        return;
    }
    std::vector<std::uint8_t> bytes(w * 4);
    for (std::size_t y = 0; y < h; ++y) {
        std::uint8_t* rowBytes = plane + y * w * 4;
        std::memcpy(bytes.data(), rowBytes, w * 4);
        const std::uint8_t* b0 = bytes.data();
        const std::uint8_t* b1 = b0 + w;
        const std::uint8_t* b2 = b1 + w;
        const std::uint8_t* b3 = b2 + w;
        // Rows start at multiples of 4 bytes from `plane`, so they are aligned for 32-bit words
        // exactly when `plane` is; callers must pass such memory.
        auto* row = reinterpret_cast<std::uint32_t*>(rowBytes);
        for (std::size_t x = 0; x < w; ++x) {
            row[x] = (std::uint32_t{b0[x]} << 24) | (std::uint32_t{b1[x]} << 16) | (std::uint32_t{b2[x]} << 8) |
                     std::uint32_t{b3[x]};
        }
    }
}

} // namespace

// Takes a plane in host order to a filtered, big-endian one. The order of steps depends on the
// component: integers are filtered as sample values and then swapped, while floats are split into
// byte planes and then filtered as bytes. removePrediction and State::undo mirror these steps, so
// a change here needs the same change there.
template <ChannelComponentType Component>
void ChannelData<Component>::applyPrediction(PredictionType prediction, std::int64_t width, std::int64_t height) {
    if (compressionType != ChannelDataCompressionType::none || predictionType != PredictionType::none) {
        QTK_FATAL("A prediction is applied to an uncompressed, unfiltered channel only.");
    }
    requirePlane(data, width, height, sampleSize);
    if (dataIsBigEndian) {
        QTK_FATAL("A prediction is applied in host byte order only.");
    }
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    if constexpr (std::same_as<Component, float>) {
        if (prediction != PredictionType::none) {
            regroupFloatRows(data.data(), w, h);
            // Regrouping has already put the bytes in big-endian order, so just the flag is set;
            // convertToBigEndian would swap them a second time.
            dataIsBigEndian = true;
            // The filter sees a row of 4 × W one-byte samples: 400 of them for a row of 100
            // floats.
            applyFilter<std::uint8_t>(prediction, data, w * sampleSize, h);
        } else {
            // Unfiltered floats are not regrouped but swapped as whole samples, which is why the
            // decoding side tests the prediction type before it ungroups.
            convertToBigEndian();
        }
    } else {
        applyFilter<Component>(prediction, detail::samples<Component>(data), w, h);
        convertToBigEndian();
    }
    predictionType = prediction;
}

// Leaves the plane unfiltered and in host order. The compression type is not checked here, so the
// bytes must already be unpacked; decompress therefore calls this last.
template <ChannelComponentType Component>
void ChannelData<Component>::removePrediction(std::int64_t width, std::int64_t height) {
    requirePlane(data, width, height, sampleSize);
    if (!dataIsBigEndian) {
        QTK_FATAL("A prediction is removed from a big-endian channel only.");
    }
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    if constexpr (std::same_as<Component, float>) {
        if (predictionType != PredictionType::none) {
            removeFilter<std::uint8_t>(predictionType, data, w * sampleSize, h);
            ungroupFloatRows(data.data(), w, h);
            dataIsBigEndian = false;
        } else {
            convertFromBigEndian();
        }
    } else {
        // Integers return to host order first, because the filter's arithmetic was done on
        // host-order values; on swapped 16-bit samples the carries would run between the wrong
        // bytes.
        convertFromBigEndian();
        removeFilter<Component>(predictionType, detail::samples<Component>(data), w, h);
    }
    predictionType = PredictionType::none;
}

// Filters the plane, then packs it into a separate buffer that replaces `data` only if it is kept.
// A normal return leaves the channel big-endian, also when `compression` is none, where the
// filtered plane stays as it is.
template <ChannelComponentType Component>
void ChannelData<Component>::compress(ChannelDataCompressionType compression, PredictionType prediction,
                                      std::int64_t width, std::int64_t height, IneffectiveCompression ineffective) {
    if (compressionType != ChannelDataCompressionType::none) {
        QTK_FATAL("The channel is already compressed.");
    }
    applyPrediction(prediction, width, height);
    if (compression == ChannelDataCompressionType::none) {
        return;
    }
    std::vector<std::uint8_t> output;
    std::vector<std::int64_t> counts;
    if (compression == ChannelDataCompressionType::rle) {
        if (sampleSize != 1) {
            QTK_FATAL("RLE compression is for 8-bit channels only.");
        }
        const auto rowSize = static_cast<std::size_t>(width) * sampleSize;
        const auto rows = static_cast<std::size_t>(height);
        // A plane of width 0 with rows has nothing to pack and is refused; one of height 0 passes
        // and gives no counts.
        if (rows > 0 && rowSize == 0) {
            throw ImageCoreError(ImageCoreErrorCode::unknownError);
        }
        // Reserves the bound for every row at once, so that the appends need not reallocate;
        // shrink_to_fit below gives back the surplus.
        output.reserve(rows * qck::packBitsBound(rowSize));
        counts.reserve(rows);
        const qck::ByteView bytes(data);
        // Each row is packed on its own and its packed length noted, which lets ChannelRows unpack
        // one row without those before it.
        for (std::size_t y = 0; y < rows; ++y) {
            const std::size_t before = output.size();
            qck::packBits(bytes.subspan(y * rowSize, rowSize), output);
            counts.push_back(static_cast<std::int64_t>(output.size() - before));
        }
        output.shrink_to_fit();
        scanlineByteCounts.clear();
    } else {
        output = qck::zipCompressed(data);
    }
    compressionType = compression;
    // An equal size counts as ineffective: 1000 bytes packed into 1000 are discarded, into 999
    // they are kept. `data` still holds the filtered plane here, because `output` has not been
    // moved in.
    if (output.size() >= data.size() && ineffective == IneffectiveCompression::discard) {
        compressionType = ChannelDataCompressionType::none;
        scanlineByteCounts.clear();
        // A channel that falls back to no compression also loses its filter. removePrediction ends
        // in host order, so the swap is needed to return big-endian like the other paths; an
        // unfiltered plane is in that state already.
        if (predictionType != PredictionType::none) {
            removePrediction(width, height);
            convertToBigEndian();
        }
        return;
    }
    data = std::move(output);
    if (compression == ChannelDataCompressionType::rle) {
        scanlineByteCounts = std::move(counts);
    }
}

// Unpacks first and unfilters second, ending uncompressed, unfiltered and in host order. For RLE
// and zip the new plane moves into `data` only after its size is confirmed, so a throw from those
// checks leaves the packed bytes and the compression type as they were.
template <ChannelComponentType Component>
void ChannelData<Component>::decompress(std::int64_t width, std::int64_t height) {
    if (!dataIsBigEndian) {
        QTK_FATAL("Only big-endian channels are decompressed.");
    }
    const std::optional<std::uint64_t> planeBytes = planeByteCount(width, height, sampleSize);
    switch (compressionType) {
    case ChannelDataCompressionType::none:
        // Reported as corrupted data here, before removePrediction would treat the same mismatch
        // as a programming error.
        if (!planeBytes || *planeBytes != data.size()) {
            corrupted();
        }
        break;
    case ChannelDataCompressionType::rle: {
        if (height < 0 || scanlineByteCounts.size() != static_cast<std::uint64_t>(height)) {
            throw ImageCoreError(ImageCoreErrorCode::unknownError);
        }
        if (!planeBytes) {
            corrupted();
        }
        requireReachable(*planeBytes, data.size(), qck::kPackBitsMaximumExpansion);
        std::vector<std::uint8_t> output = allocatePlane(*planeBytes);
        const auto rowSize = static_cast<std::size_t>(width) * sampleSize;
        const qck::ByteView input(data);
        std::size_t offset = 0;
        std::size_t written = 0;
        for (const std::int64_t count : scanlineByteCounts) {
            // Each count is tested before it is added, so `offset` never passes the input's size
            // and the subtraction cannot wrap. With 10 bytes and an offset of 7, a count of 3
            // passes and 4 is refused.
            if (count < 0 || static_cast<std::uint64_t>(count) > input.size() - offset) {
                corrupted();
            }
            const auto blockSize = static_cast<std::size_t>(count);
            // Rows are never longer than rowSize, so a row's room always lies inside the plane.
            written += qck::unpackBits(input.subspan(offset, blockSize),
                                       std::span<std::uint8_t>(output).subspan(written, rowSize));
            offset += blockSize;
        }
        // As no row yields more than rowSize bytes, the total matches only when every row was
        // filled; a single short row is enough to fail.
        if (written != *planeBytes) {
            corrupted();
        }
        data = std::move(output);
        compressionType = ChannelDataCompressionType::none;
        break;
    }
    case ChannelDataCompressionType::zip: {
        if (!planeBytes) {
            corrupted();
        }
        requireReachable(*planeBytes, data.size(), qck::kDeflateMaximumExpansion);
        std::vector<std::uint8_t> output = qck::zipUncompressed(data, static_cast<std::size_t>(*planeBytes));
        if (output.size() != *planeBytes) {
            corrupted();
        }
        data = std::move(output);
        compressionType = ChannelDataCompressionType::none;
        break;
    }
    }
    removePrediction(width, height);
}

namespace {

// Filters that read the row above cannot be undone one band at a time.
[[nodiscard]] bool filtersAcrossRows(PredictionType prediction) {
    return prediction == PredictionType::up || prediction == PredictionType::average ||
           prediction == PredictionType::paeth;
}

} // namespace

// The constructor settles once how rows are obtained, and the methods branch on it: `whole` for a
// filter that crosses rows, otherwise `rowOffsets` for RLE, `inflater` for zip, and neither for
// plain bytes.
template <ChannelComponentType Component>
struct ChannelRows<Component>::State {
    // A reference, not a copy: the channel must outlive the reader and keep its data unchanged
    // while rows are read.
    const ChannelData<Component>& channel;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t rowBytes = 0;
    std::uint64_t planeBytes = 0;
    // Zip: the stream, read in order.
    std::optional<qck::ZipInflater> inflater;
    // The row the stream delivers next. The inflater hands out bytes in sequence, so a row asked
    // for out of turn would receive another row's bytes.
    std::int64_t nextRow = 0;
    // RLE: where each row's packets start; row y ends where row y + 1 starts.
    std::vector<std::size_t> rowOffsets;
    // A channel filtered across rows, decoded whole.
    std::optional<ChannelData<Component>> whole;

    explicit State(const ChannelData<Component>& c) : channel(c) {}

    // Host order and prediction undone on `rows` rows of big-endian bytes at `bytes`.
    void undo(std::uint8_t* bytes, std::size_t rows) const {
        const std::size_t length = rowBytes * rows;
        // Follows removePrediction's branches, but on a band in the caller's memory. Bands can be
        // undone separately because channels filtered across rows take the `whole` route and do
        // not come through here.
        if constexpr (std::same_as<Component, float>) {
            if (channel.predictionType != PredictionType::none) {
                removeFilter<std::uint8_t>(channel.predictionType, std::span<std::uint8_t>(bytes, length), rowBytes,
                                           rows);
                ungroupFloatRows(bytes, width, rows);
                return;
            }
        }
        // The caller's memory holds Component samples, so it is aligned for their words.
        detail::swapSamples<Component>(std::span<std::uint8_t>(bytes, length));
        if constexpr (!std::same_as<Component, float>) {
            removeFilter<Component>(channel.predictionType,
                                    std::span<Component>(reinterpret_cast<Component*>(bytes), width * rows), width,
                                    rows);
        }
    }
};

template <ChannelComponentType Component>
ChannelRows<Component>::ChannelRows(const ChannelData<Component>& channel, std::int64_t width, std::int64_t height)
    : m_state(std::make_unique<State>(channel)) {
    if (!channel.dataIsBigEndian) {
        QTK_FATAL("Only big-endian channels are decoded by rows.");
    }
    const std::optional<std::uint64_t> planeBytes = planeByteCount(width, height, sizeof(Component));
    if (!planeBytes) {
        corrupted();
    }
    State& s = *m_state;
    s.width = static_cast<std::size_t>(width);
    s.height = static_cast<std::size_t>(height);
    s.rowBytes = s.width * sizeof(Component);
    s.planeBytes = *planeBytes;
    // The channel is const, so a copy is decompressed. The row lengths are copied separately
    // because the constructor call does not pass them, and decompress refuses RLE data whose
    // counts do not match the height.
    if (filtersAcrossRows(channel.predictionType)) {
        ChannelData<Component> copy(channel.data, ChannelByteOrder::bigEndian, channel.compressionType,
                                    channel.predictionType);
        copy.scanlineByteCounts = channel.scanlineByteCounts;
        copy.decompress(width, height);
        s.whole.emplace(std::move(copy));
        return;
    }
    switch (channel.compressionType) {
    case ChannelDataCompressionType::none:
        if (*planeBytes != channel.data.size()) {
            corrupted();
        }
        break;
    case ChannelDataCompressionType::rle: {
        if (channel.scanlineByteCounts.size() != s.height) {
            throw ImageCoreError(ImageCoreErrorCode::unknownError);
        }
        requireReachable(*planeBytes, channel.data.size(), qck::kPackBitsMaximumExpansion);
        // One entry more than there are rows, so that the last row has an end too: counts 3 and 5
        // give offsets 0, 3, 8, and row 1 is bytes 3 up to 8.
        s.rowOffsets.reserve(s.height + 1);
        std::size_t offset = 0;
        s.rowOffsets.push_back(0);
        for (const std::int64_t count : channel.scanlineByteCounts) {
            if (count < 0 || static_cast<std::uint64_t>(count) > channel.data.size() - offset) {
                corrupted();
            }
            offset += static_cast<std::size_t>(count);
            s.rowOffsets.push_back(offset);
        }
        break;
    }
    case ChannelDataCompressionType::zip:
        requireReachable(*planeBytes, channel.data.size(), qck::kDeflateMaximumExpansion);
        s.inflater.emplace(channel.data);
        break;
    }
}

template <ChannelComponentType Component>
ChannelRows<Component>::~ChannelRows() = default;

// Also true for a zip channel that was decoded whole, since its rows then lie in memory.
template <ChannelComponentType Component>
bool ChannelRows<Component>::rowsInAnyOrder() const {
    return m_state->whole || m_state->channel.compressionType != ChannelDataCompressionType::zip;
}

// Stays true after read has begun, although inflateWhole then refuses to run; turns false once
// inflateWhole has succeeded.
template <ChannelComponentType Component>
bool ChannelRows<Component>::inflatesWhole() const {
    return !m_state->whole && m_state->inflater;
}

// `out` needs room for the whole plane and receives the bytes as they were stored, big-endian and
// still filtered. Its rows must go through undoRows before their samples are used.
template <ChannelComponentType Component>
void ChannelRows<Component>::inflateWhole(Component* out) {
    State& s = *m_state;
    if (!inflatesWhole() || s.nextRow != 0) {
        QTK_FATAL("Only an unread zip channel is inflated whole.");
    }
    const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(out), static_cast<std::size_t>(s.planeBytes));
    if (qck::zipInflatedInto(s.channel.data, bytes) != bytes.size()) {
        corrupted();
    }
    // Marks the stream as used up. With the inflater gone, finish has nothing to check and a
    // second call stops at the test above.
    s.nextRow = static_cast<std::int64_t>(s.height);
    s.inflater.reset();
}

// Works in place on full rows as inflateWhole left them and changes no state of the reader, so a
// plane can be handled in bands and in any order. Rows from read are already undone and must not
// be passed.
template <ChannelComponentType Component>
void ChannelRows<Component>::undoRows(Component* rows, std::int64_t count) const {
    m_state->undo(reinterpret_cast<std::uint8_t*>(rows), static_cast<std::size_t>(count));
}

// Decodes into `out`, which needs room for `rows` full rows, and undoes byte order and prediction
// there, so the channel's own bytes stay as they are.
template <ChannelComponentType Component>
void ChannelRows<Component>::read(std::int64_t firstRow, std::int64_t rows, Component* out) {
    State& s = *m_state;
    if (firstRow < 0 || rows < 0 || static_cast<std::uint64_t>(firstRow + rows) > s.height) {
        QTK_FATAL("Rows outside the channel's plane were asked for.");
    }
    const auto y0 = static_cast<std::size_t>(firstRow);
    const auto h = static_cast<std::size_t>(rows);
    const std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(out), s.rowBytes * h);
    if (s.whole) {
        // These rows were put in host order and unfiltered by decompress, so the return must come
        // before undo, which would process them twice.
        std::memcpy(bytes.data(), s.whole->data.data() + y0 * s.rowBytes, bytes.size());
        return;
    }
    const qck::ByteView input(s.channel.data);
    switch (s.channel.compressionType) {
    case ChannelDataCompressionType::none:
        std::memcpy(bytes.data(), input.data() + y0 * s.rowBytes, bytes.size());
        break;
    case ChannelDataCompressionType::rle:
        for (std::size_t y = 0; y < h; ++y) {
            const std::size_t from = s.rowOffsets[y0 + y];
            const qck::ByteView packed = input.subspan(from, s.rowOffsets[y0 + y + 1] - from);
            if (qck::unpackBits(packed, bytes.subspan(y * s.rowBytes, s.rowBytes)) != s.rowBytes) {
                corrupted();
            }
        }
        break;
    case ChannelDataCompressionType::zip:
        if (firstRow != s.nextRow) {
            QTK_FATAL("Zip rows are read in order.");
        }
        // Fewer bytes than asked for means that the stream ended before the plane was full.
        if (s.inflater->read(bytes) != bytes.size()) {
            corrupted();
        }
        s.nextRow += rows;
        break;
    }
    s.undo(bytes.data(), h);
}

// Belongs after the last row: rows not yet read also count as further output and would raise this
// error. Without an inflater, as for RLE and plain data, it does nothing.
template <ChannelComponentType Component>
void ChannelRows<Component>::finish() {
    State& s = *m_state;
    if (s.inflater && s.inflater->hasMoreOutput()) {
        throw qck::CompressionError(qck::CompressionErrorCode::outputTooLarge,
                                    "zlib stream inflates to more than " + std::to_string(s.planeBytes) + " bytes");
    }
}

// The members are defined in this .cpp, so other sources can link only against the component types
// instantiated here.
template class ChannelRows<std::uint8_t>;
template class ChannelRows<std::uint16_t>;
template class ChannelRows<float>;

// Names the codec's members one by one, because ChannelData.cpp instantiates the struct as a whole
// but cannot see these bodies.
#define QIC_CHANNEL_CODEC(Component)                                                                                   \
    template void ChannelData<Component>::applyPrediction(PredictionType, std::int64_t, std::int64_t);                 \
    template void ChannelData<Component>::removePrediction(std::int64_t, std::int64_t);                                \
    template void ChannelData<Component>::compress(ChannelDataCompressionType, PredictionType, std::int64_t,           \
                                                   std::int64_t, IneffectiveCompression);                              \
    template void ChannelData<Component>::decompress(std::int64_t, std::int64_t);

QIC_CHANNEL_CODEC(std::uint8_t)
QIC_CHANNEL_CODEC(std::uint16_t)
QIC_CHANNEL_CODEC(float)

#undef QIC_CHANNEL_CODEC

} // namespace qic
