// One channel of a raster as stored bytes: a plane of width × height samples of one colour or
// alpha component, plain or compressed, possibly filtered by a prediction, with a flag that
// says whether its multi-byte samples are big-endian (as stored) or in host order (as in a
// raster). It is the exchange form between rasters and every place that stores pixels:
// native documents, PSD files, patterns, brush tips.
//
// A channel does not know its width and height; every operation that needs them takes them.
// Unfiltered, uncompressed data holds exactly width × height samples, rows top first with no
// padding. A channel is a plain value without locks: each thread works on its own copy.
//
// Errors: whatever can come from files (byte counts, sizes, sample ranges) throws
// `ImageCoreError` or, from the byte codecs, `qck::CompressionError`; misuse by the system's
// own callers (compressing a compressed channel, a wrong byte order) is a fatal error.
#pragma once

#include <any>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace fnd {
class Encoder;
class Decoder;
} // namespace fnd

namespace qic {

// How a channel's data is compressed.
enum class ChannelDataCompressionType {
    none,
    rle, // PackBits per row, with a byte count per row
    zip, // one zlib stream of the whole plane
};

// The filter applied before compression.
enum class PredictionType { none, sub, up, average, paeth };

inline constexpr std::string_view kCompressionNone = "None";
inline constexpr std::string_view kCompressionRLE = "RLE";
inline constexpr std::string_view kCompressionZip = "Zip";
inline constexpr std::string_view kPredictionNone = "None";
inline constexpr std::string_view kPredictionSub = "Sub";
inline constexpr std::string_view kPredictionUp = "Up";
inline constexpr std::string_view kPredictionAverage = "Average";
inline constexpr std::string_view kPredictionPaeth = "Paeth";

// Keys of the keyed record of a channel.
inline constexpr std::string_view kChannelCompressionKey = "Compression";
inline constexpr std::string_view kChannelPredictionKey = "Prediction";
inline constexpr std::string_view kChannelDataKey = "Data";

// The stored strings of the two enumerations; construction matches exactly, case included.
[[nodiscard]] std::string_view rawValue(ChannelDataCompressionType type);
[[nodiscard]] std::string_view rawValue(PredictionType type);
[[nodiscard]] std::optional<ChannelDataCompressionType> channelDataCompressionType(std::string_view raw);
[[nodiscard]] std::optional<PredictionType> predictionType(std::string_view raw);

// The component types a channel holds: unsigned 8-bit, unsigned 16-bit, 32-bit float.
template <typename T>
concept ChannelComponentType =
    std::same_as<T, std::uint8_t> || std::same_as<T, std::uint16_t> || std::same_as<T, float>;

// Free annotations carried along unchanged; never read or persisted by the core framework.
using ChannelUserInfo = std::map<std::string, std::any, std::less<>>;

enum class ChannelByteOrder { host, bigEndian };
enum class IneffectiveCompression { keep, discard };

template <ChannelComponentType Component>
struct ChannelData {
    using ComponentType = Component;
    static constexpr std::size_t sampleSize = sizeof(Component);

    ChannelDataCompressionType compressionType = ChannelDataCompressionType::none;
    PredictionType predictionType = PredictionType::none;
    std::vector<std::uint8_t> data;
    bool dataIsBigEndian = false;
    // For RLE data: the compressed length of each row, top row first. Readers of RLE data
    // fill it after construction.
    std::vector<std::int64_t> scanlineByteCounts;
    ChannelUserInfo userInfo;

    // Takes the bytes as they are; byte counts and annotations start empty.
    ChannelData(std::vector<std::uint8_t> bytes, ChannelByteOrder byteOrder, ChannelDataCompressionType compression,
                PredictionType prediction)
        : compressionType(compression), predictionType(prediction), data(std::move(bytes)),
          dataIsBigEndian(byteOrder == ChannelByteOrder::bigEndian) {}

    // 16-bit channels in host order only; other component types are left unchanged.
    // 0...65535 → 1...32768: v becomes (v >> 1) + 1.
    void reduce16BitColorRange();
    // 0...32768 → 0...65535: 0 stays 0, v becomes 2v − 1. A sample above 32768 throws
    // `fileReadCorruptedDataError` and leaves the channel unchanged.
    void expand16BitColorRange();

    // Host-order, uncompressed, unfiltered channel → stored form: the prediction, big-endian
    // samples, then the byte compression. RLE is for 8-bit channels only. With `discard`, a
    // compression that does not make the data shorter is dropped together with the filter,
    // leaving plain big-endian samples. A failed zip compression leaves the channel filtered,
    // big-endian and uncompressed.
    void compress(ChannelDataCompressionType compression, PredictionType prediction, std::int64_t width,
                  std::int64_t height, IneffectiveCompression ineffective);
    // Stored form → host-order, uncompressed, unfiltered samples. The channel must be
    // big-endian. Sizes are checked before anything is reserved; on failure the channel is
    // unchanged.
    void decompress(std::int64_t width, std::int64_t height);
    // The two halves of the filter: filter and convert to big-endian; convert to host order
    // and undo the filter. The data must hold exactly width × height samples.
    void applyPrediction(PredictionType prediction, std::int64_t width, std::int64_t height);
    void removePrediction(std::int64_t width, std::int64_t height);

    void convertToBigEndian();
    void convertFromBigEndian();

    // The keyed record: "Compression" always, "Prediction" unless none, "Data". Only
    // big-endian channels that are not RLE-compressed are written; others are refused with
    // an invalid-value error and nothing is written. The byte-order flag, the byte counts and
    // the annotations are not stored.
    void encode(fnd::Encoder& encoder) const;
    // Absent "Compression" or "Prediction" mean none; an unknown string is corrupted data;
    // "Data" is required. The channel is big-endian, without byte counts or annotations.
    [[nodiscard]] static ChannelData decode(const fnd::Decoder& decoder);
};

extern template struct ChannelData<std::uint8_t>;
extern template struct ChannelData<std::uint16_t>;
extern template struct ChannelData<float>;

// Channels of any component type in one list. Exposes the fields every channel has except
// the byte-order flag; the concrete channel is reached through `as`.
class AnyChannelData {
public:
    using Storage = std::variant<ChannelData<std::uint8_t>, ChannelData<std::uint16_t>, ChannelData<float>>;

    // Implicit on purpose: a channel of any depth goes into a list of channels as it is.
    template <ChannelComponentType Component>
    AnyChannelData(ChannelData<Component> channel) : m_channel(std::move(channel)) {}

    [[nodiscard]] ChannelDataCompressionType compressionType() const {
        return std::visit([](const auto& c) { return c.compressionType; }, m_channel);
    }
    void setCompressionType(ChannelDataCompressionType type) {
        std::visit([type](auto& c) { c.compressionType = type; }, m_channel);
    }
    [[nodiscard]] PredictionType predictionType() const {
        return std::visit([](const auto& c) { return c.predictionType; }, m_channel);
    }
    void setPredictionType(PredictionType type) {
        std::visit([type](auto& c) { c.predictionType = type; }, m_channel);
    }
    [[nodiscard]] const std::vector<std::uint8_t>& data() const {
        return std::visit(
            [](const auto& c) -> const auto& { return c.data; }, m_channel);
    }
    [[nodiscard]] std::vector<std::uint8_t>& data() {
        return std::visit(
            [](auto& c) -> auto& { return c.data; }, m_channel);
    }
    [[nodiscard]] const std::vector<std::int64_t>& scanlineByteCounts() const {
        return std::visit(
            [](const auto& c) -> const auto& { return c.scanlineByteCounts; }, m_channel);
    }
    [[nodiscard]] std::vector<std::int64_t>& scanlineByteCounts() {
        return std::visit(
            [](auto& c) -> auto& { return c.scanlineByteCounts; }, m_channel);
    }
    [[nodiscard]] const ChannelUserInfo& userInfo() const {
        return std::visit(
            [](const auto& c) -> const auto& { return c.userInfo; }, m_channel);
    }
    [[nodiscard]] ChannelUserInfo& userInfo() {
        return std::visit(
            [](auto& c) -> auto& { return c.userInfo; }, m_channel);
    }

    // The channel when it is of that component type, else null.
    template <ChannelComponentType Component>
    [[nodiscard]] const ChannelData<Component>* as() const {
        return std::get_if<ChannelData<Component>>(&m_channel);
    }
    template <ChannelComponentType Component>
    [[nodiscard]] ChannelData<Component>* as() {
        return std::get_if<ChannelData<Component>>(&m_channel);
    }
    [[nodiscard]] const Storage& storage() const { return m_channel; }
    [[nodiscard]] Storage& storage() { return m_channel; }

private:
    Storage m_channel;
};

} // namespace qic
