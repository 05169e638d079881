#include "QuorvinImageKit/Segmentation/ModelHeader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <istream>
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

// Longer names and metadata keys or values than this are no model's: the file is refused.
constexpr std::size_t kMaximumHeaderText = 4096;
// A file is read this many bytes at a time, where the walk goes: past a weight's bytes it
// seeks, so a model of any size is read in a few hundred small pieces.
constexpr std::size_t kHeaderFileWindow = 4096;

// What the walk reads: bytes in memory, or a file read piecewise.
class HeaderSource {
public:
    explicit HeaderSource(std::span<const char> bytes) : m_bytes(bytes), m_size(bytes.size()) {}
    HeaderSource(std::istream& file, std::uint64_t size) : m_file(&file), m_size(size) {}

    [[nodiscard]] std::uint64_t size() const { return m_size; }

    // The byte at `offset` (< size()); false on a read error.
    bool byte(std::uint64_t offset, char& out) {
        if (!m_file) {
            out = m_bytes[static_cast<std::size_t>(offset)];
            return true;
        }
        if (offset < m_windowStart || offset >= m_windowStart + m_window.size()) {
            if (!fill(offset)) {
                return false;
            }
        }
        out = m_window[static_cast<std::size_t>(offset - m_windowStart)];
        return true;
    }

    // The bytes of [begin, end) (within size(), at most kMaximumHeaderText); nothing on a
    // read error.
    std::optional<std::string> text(std::uint64_t begin, std::uint64_t end) {
        std::string out(static_cast<std::size_t>(end - begin), '\0');
        for (std::uint64_t at = begin; at < end; ++at) {
            if (!byte(at, out[static_cast<std::size_t>(at - begin)])) {
                return std::nullopt;
            }
        }
        return out;
    }

private:
    bool fill(std::uint64_t offset) {
        m_window.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kHeaderFileWindow, m_size - offset)));
        m_file->clear();
        m_file->seekg(static_cast<std::streamoff>(offset));
        if (!m_file->read(m_window.data(), static_cast<std::streamsize>(m_window.size()))) {
            m_window.clear();
            return false;
        }
        m_windowStart = offset;
        return true;
    }

    std::span<const char> m_bytes;
    std::istream* m_file = nullptr;
    std::uint64_t m_size = 0;
    std::vector<char> m_window;
    std::uint64_t m_windowStart = 0;
};

enum class HeaderWireType : std::uint8_t { varint = 0, fixed64 = 1, bytes = 2, fixed32 = 5 };

// A length-delimited field's bytes, [begin, end) of the source.
struct HeaderRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    [[nodiscard]] std::uint64_t size() const { return end - begin; }
};

struct HeaderField {
    std::uint64_t number = 0;
    HeaderWireType type = HeaderWireType::varint;
    std::uint64_t value = 0; // a varint's value
    HeaderRange payload;     // a length-delimited field's bytes
};

// Walks the fields of one message, [begin, end) of the source; a field that runs past the
// end, or a read that fails, stops the walk as damaged.
class HeaderReader {
public:
    HeaderReader(HeaderSource& source, HeaderRange range) : m_source(source), m_at(range.begin), m_end(range.end) {}

    [[nodiscard]] bool damaged() const { return m_damaged; }

    bool next(HeaderField& field) {
        if (m_damaged || m_at >= m_end) {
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
            if (!varint(length) || length > m_end - m_at) {
                return fail();
            }
            field.payload = {m_at, m_at + length};
            m_at += length;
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
            char c = 0;
            if (m_at >= m_end || !m_source.byte(m_at++, c)) {
                return false;
            }
            const auto byte = static_cast<std::uint8_t>(c);
            value |= std::uint64_t{byte & 0x7FU} << shift;
            if ((byte & 0x80U) == 0) {
                return true;
            }
        }
        return false;
    }
    bool skip(std::uint64_t count) {
        if (count > m_end - m_at) {
            return false;
        }
        m_at += count;
        return true;
    }
    bool fail() {
        m_damaged = true;
        return false;
    }

    HeaderSource& m_source;
    std::uint64_t m_at;
    std::uint64_t m_end;
    bool m_damaged = false;
};

// A field's bytes as text; nothing when they are longer than any name or cannot be read.
std::optional<std::string> headerText(HeaderSource& source, HeaderRange range) {
    if (range.size() > kMaximumHeaderText) {
        return std::nullopt;
    }
    return source.text(range.begin, range.end);
}

// The payload of the first length-delimited field `number`; nothing when absent or damaged.
std::optional<HeaderRange> headerFirstMessage(HeaderSource& source, HeaderRange bytes, std::uint64_t number) {
    HeaderReader reader(source, bytes);
    HeaderField field;
    while (reader.next(field)) {
        if (field.number == number && field.type == HeaderWireType::bytes) {
            return field.payload;
        }
    }
    return std::nullopt;
}

// The dimensions of a ValueInfoProto's tensor type; nothing when it is no tensor.
std::optional<std::vector<std::int64_t>> headerTensorShape(HeaderSource& source, HeaderRange valueInfo) {
    const auto type = headerFirstMessage(source, valueInfo, kOnnxValueInfoType);
    const auto tensor = type ? headerFirstMessage(source, *type, kOnnxTypeTensor) : std::nullopt;
    const auto shape = tensor ? headerFirstMessage(source, *tensor, kOnnxTensorTypeShape) : std::nullopt;
    if (!shape) {
        return std::nullopt;
    }
    std::vector<std::int64_t> dimensions;
    HeaderReader reader(source, *shape);
    HeaderField field;
    while (reader.next(field)) {
        if (field.number != kOnnxShapeDimension || field.type != HeaderWireType::bytes) {
            continue;
        }
        if (dimensions.size() == kMaximumHeaderDimensions) {
            return std::nullopt;
        }
        std::int64_t value = 0;
        HeaderReader dimension(source, field.payload);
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

// The header of the model the source holds.
std::optional<SegmentationModelHeader> readModelHeader(HeaderSource& source) {
    SegmentationModelHeader header;
    std::optional<HeaderRange> graph;
    HeaderReader model(source, {0, source.size()});
    HeaderField field;
    while (model.next(field)) {
        if (field.type != HeaderWireType::bytes) {
            continue;
        }
        if (field.number == kOnnxModelGraph && !graph) {
            graph = field.payload;
        } else if (field.number == kOnnxModelMetadata) {
            std::optional<HeaderRange> keyBytes;
            std::optional<HeaderRange> valueBytes;
            HeaderReader entry(source, field.payload);
            HeaderField part;
            while (entry.next(part)) {
                if (part.type == HeaderWireType::bytes && part.number == kOnnxEntryKey) {
                    keyBytes = part.payload;
                } else if (part.type == HeaderWireType::bytes && part.number == kOnnxEntryValue) {
                    valueBytes = part.payload;
                }
            }
            if (entry.damaged()) {
                return std::nullopt;
            }
            // A key too long to be one of ours is some other entry's, and its value is not read.
            const std::optional<std::string> key = keyBytes ? headerText(source, *keyBytes) : std::nullopt;
            if (key == "input_mean" || key == "input_std") {
                const std::optional<std::string> value =
                    valueBytes ? headerText(source, *valueBytes) : std::optional<std::string>(std::string());
                const auto values = value ? headerChannelValues(*value) : std::nullopt;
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
    std::set<std::string> weights;
    std::vector<HeaderRange> inputs;
    HeaderReader reader(source, *graph);
    while (reader.next(field)) {
        if (field.type != HeaderWireType::bytes) {
            continue;
        }
        if (field.number == kOnnxGraphInitializer) {
            if (const auto name = headerFirstMessage(source, field.payload, kOnnxTensorName)) {
                const auto text = headerText(source, *name);
                if (!text) {
                    return std::nullopt;
                }
                weights.insert(*text);
            }
        } else if (field.number == kOnnxGraphInput) {
            inputs.push_back(field.payload);
        }
    }
    if (reader.damaged()) {
        return std::nullopt;
    }
    for (const HeaderRange input : inputs) {
        if (const auto name = headerFirstMessage(source, input, kOnnxValueInfoName)) {
            const auto text = headerText(source, *name);
            if (!text) {
                return std::nullopt;
            }
            if (weights.contains(*text)) {
                continue;
            }
        }
        const auto shape = headerTensorShape(source, input);
        if (!shape) {
            return std::nullopt;
        }
        header.inputShape = *shape;
        return header;
    }
    return std::nullopt;
}

} // namespace

std::optional<SegmentationModelHeader> readSegmentationModelHeader(std::span<const char> bytes) {
    HeaderSource source(bytes);
    return readModelHeader(source);
}

std::optional<SegmentationModelHeader> readSegmentationModelHeader(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    HeaderSource source(in, size);
    return readModelHeader(source);
}

} // namespace qik
