#include "QuorvinImageKit/Segmentation/ModelHeader.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

namespace qik {

namespace {

// Protobuf fields of the ONNX messages read here.
constexpr std::uint64_t kOnnxModelGraph = 7;
constexpr std::uint64_t kOnnxModelMetadata = 14;
constexpr std::uint64_t kOnnxGraphInitializer = 5;
constexpr std::uint64_t kOnnxGraphInput = 11;
constexpr std::uint64_t kOnnxTensorName = 8;
constexpr std::uint64_t kOnnxValueInfoName = 1;
constexpr std::uint64_t kOnnxValueInfoType = 2;
constexpr std::uint64_t kOnnxTypeTensor = 1;
constexpr std::uint64_t kOnnxTensorTypeShape = 2;
constexpr std::uint64_t kOnnxShapeDimension = 1;
constexpr std::uint64_t kOnnxDimensionValue = 1;
constexpr std::uint64_t kOnnxEntryKey = 1;
constexpr std::uint64_t kOnnxEntryValue = 2;
// More dimensions than this is no picture's tensor.
constexpr std::size_t kMaximumHeaderDimensions = 8;

enum class HeaderWireType : std::uint8_t { varint = 0, fixed64 = 1, bytes = 2, fixed32 = 5 };

struct HeaderField {
    std::uint64_t number = 0;
    HeaderWireType type = HeaderWireType::varint;
    std::uint64_t value = 0;       // a varint's value
    std::span<const char> payload; // a length-delimited field's bytes
};

// Walks the fields of one message; a field that runs past the end stops the walk as damaged.
class HeaderReader {
public:
    explicit HeaderReader(std::span<const char> bytes) : m_bytes(bytes) {}

    [[nodiscard]] bool damaged() const { return m_damaged; }

    bool next(HeaderField& field) {
        if (m_damaged || m_at >= m_bytes.size()) {
            return false;
        }
        std::uint64_t key = 0;
        if (!varint(key)) {
            return fail();
        }
        field.number = key >> 3;
        field.payload = {};
        switch (key & 7) {
        case 0:
            field.type = HeaderWireType::varint;
            return varint(field.value) || fail();
        case 1:
            field.type = HeaderWireType::fixed64;
            return skip(8) || fail();
        case 2: {
            field.type = HeaderWireType::bytes;
            std::uint64_t length = 0;
            if (!varint(length) || length > m_bytes.size() - m_at) {
                return fail();
            }
            field.payload = m_bytes.subspan(m_at, static_cast<std::size_t>(length));
            m_at += static_cast<std::size_t>(length);
            return true;
        }
        case 5:
            field.type = HeaderWireType::fixed32;
            return skip(4) || fail();
        default:
            return fail(); // groups and unknown wire types: not a file this program writes or reads
        }
    }

private:
    bool varint(std::uint64_t& value) {
        value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_at >= m_bytes.size()) {
                return false;
            }
            const auto byte = static_cast<std::uint8_t>(m_bytes[m_at++]);
            value |= std::uint64_t{byte & 0x7FU} << shift;
            if ((byte & 0x80U) == 0) {
                return true;
            }
        }
        return false;
    }
    bool skip(std::size_t count) {
        if (count > m_bytes.size() - m_at) {
            return false;
        }
        m_at += count;
        return true;
    }
    bool fail() {
        m_damaged = true;
        return false;
    }

    std::span<const char> m_bytes;
    std::size_t m_at = 0;
    bool m_damaged = false;
};

std::string_view headerText(std::span<const char> bytes) { return {bytes.data(), bytes.size()}; }

// The payload of the first length-delimited field `number`; nothing when absent or damaged.
std::optional<std::span<const char>> headerFirstMessage(std::span<const char> bytes, std::uint64_t number) {
    HeaderReader reader(bytes);
    HeaderField field;
    while (reader.next(field)) {
        if (field.number == number && field.type == HeaderWireType::bytes) {
            return field.payload;
        }
    }
    return std::nullopt;
}

// The dimensions of a ValueInfoProto's tensor type; nothing when it is no tensor.
std::optional<std::vector<std::int64_t>> headerTensorShape(std::span<const char> valueInfo) {
    const auto type = headerFirstMessage(valueInfo, kOnnxValueInfoType);
    const auto tensor = type ? headerFirstMessage(*type, kOnnxTypeTensor) : std::nullopt;
    const auto shape = tensor ? headerFirstMessage(*tensor, kOnnxTensorTypeShape) : std::nullopt;
    if (!shape) {
        return std::nullopt;
    }
    std::vector<std::int64_t> dimensions;
    HeaderReader reader(*shape);
    HeaderField field;
    while (reader.next(field)) {
        if (field.number != kOnnxShapeDimension || field.type != HeaderWireType::bytes) {
            continue;
        }
        if (dimensions.size() == kMaximumHeaderDimensions) {
            return std::nullopt;
        }
        std::int64_t value = 0;
        HeaderReader dimension(field.payload);
        HeaderField part;
        while (dimension.next(part)) {
            if (part.number == kOnnxDimensionValue && part.type == HeaderWireType::varint) {
                value = static_cast<std::int64_t>(part.value);
            }
        }
        if (dimension.damaged()) {
            return std::nullopt;
        }
        dimensions.push_back(value);
    }
    if (reader.damaged()) {
        return std::nullopt;
    }
    return dimensions;
}

// "0.5" or "0.485,0.456,0.406": one value for every channel or one for each.
std::optional<std::array<float, 3>> headerChannelValues(std::string_view value) {
    std::vector<float> values;
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        std::string_view part = value.substr(0, comma);
        while (!part.empty() && part.front() == ' ') {
            part.remove_prefix(1);
        }
        float number = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
        if (error != std::errc() || end != part.data() + part.size() || !std::isfinite(number) || values.size() == 3) {
            return std::nullopt;
        }
        values.push_back(number);
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    }
    if (values.size() == 1) {
        return std::array<float, 3>{values[0], values[0], values[0]};
    }
    if (values.size() == 3) {
        return std::array<float, 3>{values[0], values[1], values[2]};
    }
    return std::nullopt;
}

} // namespace

std::optional<SegmentationModelHeader> readSegmentationModelHeader(std::span<const char> bytes) {
    SegmentationModelHeader header;
    std::optional<std::span<const char>> graph;
    HeaderReader model(bytes);
    HeaderField field;
    while (model.next(field)) {
        if (field.type != HeaderWireType::bytes) {
            continue;
        }
        if (field.number == kOnnxModelGraph && !graph) {
            graph = field.payload;
        } else if (field.number == kOnnxModelMetadata) {
            std::string_view key;
            std::string_view value;
            HeaderReader entry(field.payload);
            HeaderField part;
            while (entry.next(part)) {
                if (part.type == HeaderWireType::bytes && part.number == kOnnxEntryKey) {
                    key = headerText(part.payload);
                } else if (part.type == HeaderWireType::bytes && part.number == kOnnxEntryValue) {
                    value = headerText(part.payload);
                }
            }
            if (entry.damaged()) {
                return std::nullopt;
            }
            if (key == "input_mean" || key == "input_std") {
                const auto values = headerChannelValues(value);
                if (!values) {
                    return std::nullopt;
                }
                if (key == "input_mean") {
                    header.mean = *values;
                } else {
                    for (const float v : *values) {
                        if (!(v > 0)) {
                            return std::nullopt;
                        }
                    }
                    header.deviation = *values;
                }
            }
        }
    }
    if (model.damaged() || !graph) {
        return std::nullopt;
    }
    // Older files list the weights among the inputs too: the picture is the first other one.
    std::set<std::string_view> weights;
    std::vector<std::span<const char>> inputs;
    HeaderReader reader(*graph);
    while (reader.next(field)) {
        if (field.type != HeaderWireType::bytes) {
            continue;
        }
        if (field.number == kOnnxGraphInitializer) {
            if (const auto name = headerFirstMessage(field.payload, kOnnxTensorName)) {
                weights.insert(headerText(*name));
            }
        } else if (field.number == kOnnxGraphInput) {
            inputs.push_back(field.payload);
        }
    }
    if (reader.damaged()) {
        return std::nullopt;
    }
    for (const std::span<const char> input : inputs) {
        const auto name = headerFirstMessage(input, kOnnxValueInfoName);
        if (name && weights.contains(headerText(*name))) {
            continue;
        }
        const auto shape = headerTensorShape(input);
        if (!shape) {
            return std::nullopt;
        }
        header.inputShape = *shape;
        return header;
    }
    return std::nullopt;
}

} // namespace qik
