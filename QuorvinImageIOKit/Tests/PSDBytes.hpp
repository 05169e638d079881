// Builds big-endian PSD structures byte by byte for the reader tests.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qio::test {

class Bytes {
public:
    Bytes& u8(std::uint64_t v) { return put(v, 1); }
    Bytes& i16(std::int64_t v) { return put(static_cast<std::uint64_t>(v), 2); }
    Bytes& i32(std::int64_t v) { return put(static_cast<std::uint64_t>(v), 4); }
    Bytes& i64(std::int64_t v) { return put(static_cast<std::uint64_t>(v), 8); }
    // A length of 4 or 8 bytes.
    Bytes& length(std::int64_t v, bool eightBytes) { return eightBytes ? i64(v) : i32(v); }
    Bytes& text(std::string_view s) {
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& pascal(std::string_view s) { return u8(s.size()).text(s); }
    Bytes& zeros(std::size_t n) {
        m_bytes.insert(m_bytes.end(), n, 0);
        return *this;
    }
    Bytes& append(const Bytes& other) {
        m_bytes.insert(m_bytes.end(), other.m_bytes.begin(), other.m_bytes.end());
        return *this;
    }
    [[nodiscard]] std::int64_t size() const { return static_cast<std::int64_t>(m_bytes.size()); }
    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    operator std::vector<std::uint8_t>() const { return m_bytes; }

private:
    Bytes& put(std::uint64_t v, int width) {
        for (int i = width - 1; i >= 0; --i) {
            m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
    std::vector<std::uint8_t> m_bytes;
};

struct Header {
    std::int64_t version = 1;
    std::int64_t channels = 3;
    std::int64_t height = 2;
    std::int64_t width = 2;
    std::int64_t depth = 8;
    std::int64_t mode = 3;
};

inline Bytes header(const Header& h = {}) {
    Bytes b;
    b.text("8BPS").i16(h.version).zeros(6).i16(h.channels).i32(h.height).i32(h.width).i16(h.depth).i16(h.mode);
    return b;
}

// Raw image data for the header's channels of the header's size.
inline Bytes rawImageData(const Header& h = {}) {
    Bytes b;
    b.i16(0).zeros(static_cast<std::size_t>(h.channels * h.width * h.height * (h.depth / 8)));
    return b;
}

// A whole file: header, empty colour mode data, the given resources and layer and mask
// section bodies (their lengths are added), and raw image data.
inline std::vector<std::uint8_t> file(const Header& h, const Bytes& resources, const Bytes& layerAndMask) {
    Bytes b = header(h);
    b.i32(0);
    b.i32(resources.size()).append(resources);
    b.length(layerAndMask.size(), h.version == 2).append(layerAndMask);
    b.append(rawImageData(h));
    return b;
}

// One image resource block; the pad bytes after the name and the body are added.
inline Bytes resource(std::int64_t id, std::string_view name, const Bytes& body) {
    Bytes b;
    b.text("8BIM").i16(id).pascal(name);
    if ((1 + name.size()) % 2 != 0) {
        b.u8(0);
    }
    b.i32(body.size()).append(body);
    if (body.size() % 2 != 0) {
        b.u8(0);
    }
    return b;
}

// A layer record with the given channels (id, stated length) and extra data.
inline Bytes layerRecord(std::int64_t top, std::int64_t left, std::int64_t bottom, std::int64_t right,
                         const std::vector<std::pair<std::int64_t, std::int64_t>>& channels, const Bytes& extra,
                         bool big = false) {
    Bytes b;
    b.i32(top).i32(left).i32(bottom).i32(right).i16(static_cast<std::int64_t>(channels.size()));
    for (const auto& [id, length] : channels) {
        b.i16(id).length(length, big);
    }
    b.text("8BIM").text("norm").u8(255).u8(0).u8(0).u8(0);
    b.i32(extra.size()).append(extra);
    return b;
}

// Extra data: no mask, no blending ranges, an empty name padded to 4, then the blocks.
inline Bytes extraData(const Bytes& blocks = {}) {
    Bytes b;
    b.i32(0).i32(0).pascal("").zeros(3).append(blocks);
    return b;
}

// An additional layer information block with its odd pad.
inline Bytes layerBlock(std::string_view key, const Bytes& body, std::string_view signature = "8BIM") {
    Bytes b;
    b.text(signature).text(key).length(body.size(), signature == "8B64").append(body);
    if (body.size() % 2 != 0) {
        b.u8(0);
    }
    return b;
}

// Empty channel image data: compression 0, no samples (stated length 2).
inline Bytes emptyChannels(std::size_t n) {
    Bytes b;
    for (std::size_t i = 0; i < n; ++i) {
        b.i16(0);
    }
    return b;
}

} // namespace qio::test
