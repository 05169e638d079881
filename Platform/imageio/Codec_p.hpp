// The private interface between ImageSource/ImageDestination and the per-format codecs.
#pragma once

#include "Platform/imageio/ImageIOError.hpp"
#include "Platform/imageio/ImageSource.hpp"

#include <cstring>
#include <functional>

namespace imageio {

// The destination for the rows of `description` (its bytesPerRow, width and height set, its
// pixels empty) from a decoder that writes `bandRows` rows at once into a window (0: it
// needs memory for all rows), or nothing when the request declines or answers memory the
// decoder cannot fill: rows too short, a window it cannot use or one without its callback.
[[nodiscard]] inline std::optional<RowDestination>
askRowDestination(const RowDestinationRequest& request, const Image& description, std::uint32_t bandRows = 0) {
    if (!request) {
        return std::nullopt;
    }
    auto destination = request(description, bandRows);
    if (!destination || destination->base == nullptr || destination->bytesPerRow < description.bytesPerRow) {
        return std::nullopt;
    }
    if (destination->windowRows != 0 &&
        (bandRows == 0 || destination->windowRows < bandRows || !destination->bandWritten)) {
        return std::nullopt;
    }
    return destination;
}

// Raw metadata blocks as a file stores them.
struct MetadataBlocks {
    Bytes exif;      // TIFF structure (no "Exif\0\0" header); may share the file's bytes
    ByteVector iptc; // IPTC-IIM datasets
    ByteVector xmp;  // the packet
};

// What a decoder knows of one image without decoding its pixels.
struct FrameInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitsPerComponent = 8; // as the file stores them (see deliveredBitsPerComponent)
    ColorModel colorModel = ColorModel::rgb;
    bool hasAlpha = false;
    bool isFloat = false;
    std::optional<double> dpiWidth;
    std::optional<double> dpiHeight;
    std::optional<int> orientation;      // from the format's own field, not EXIF
    PropertyDictionary formatProperties; // e.g. {PNG}, {TIFF}; merged into the result
    std::string formatDictionaryKey;
    Bytes icc;
    MetadataBlocks blocks;
};

// The sample width an image is delivered at: the file's own from 8 bits up; samples of 1, 2
// and 4 bits come out a byte each (grey widened to the full range by widenedGrey, palette
// indices as they are), as pages take only 8 and 16. FrameInfo keeps the file's width.
[[nodiscard]] constexpr std::uint32_t deliveredBitsPerComponent(std::uint32_t stored) {
    return stored < 8 ? 8 : stored;
}
[[nodiscard]] constexpr std::uint8_t widenedGrey(unsigned value, unsigned bits) {
    return static_cast<std::uint8_t>(value * 255 / ((1u << bits) - 1));
}

class ImageSourceDecoder {
public:
    virtual ~ImageSourceDecoder() = default;
    [[nodiscard]] virtual std::size_t count() const = 0;
    [[nodiscard]] virtual const FrameInfo& info(std::size_t index) = 0;
    [[nodiscard]] virtual Image decode(std::size_t index, std::uint64_t maxPixelBytes) = 0;
    // Rows into the caller's memory where the request answers (see ImageSource::createImage).
    [[nodiscard]] virtual Image decodeInto(std::size_t index, std::uint64_t maxPixelBytes,
                                           const RowDestinationRequest&) {
        return decode(index, maxPixelBytes);
    }
    [[nodiscard]] virtual std::optional<AuxiliaryImage> auxiliary(std::size_t, AuxiliaryDataType, std::uint64_t) {
        return std::nullopt;
    }
    // PSD and PSB answer an empty tree when they carry no metadata.
    [[nodiscard]] virtual bool emptyMetadataWhenAbsent() const { return false; }
};

std::unique_ptr<ImageSourceDecoder> makePNGDecoder(const Bytes& data, std::uint64_t maxPixelBytes);
std::unique_ptr<ImageSourceDecoder> makeJPEGDecoder(const Bytes& data, std::uint64_t maxPixelBytes);
std::unique_ptr<ImageSourceDecoder> makeTIFFDecoder(const Bytes& data, std::uint64_t maxPixelBytes);
std::unique_ptr<ImageSourceDecoder> makeGIFDecoder(const Bytes& data, std::uint64_t maxPixelBytes);
std::unique_ptr<ImageSourceDecoder> makeWebPDecoder(const Bytes& data, std::uint64_t maxPixelBytes);
std::unique_ptr<ImageSourceDecoder> makeBMPDecoder(const Bytes& data, std::uint64_t maxPixelBytes);
std::unique_ptr<ImageSourceDecoder> makeHEIFDecoder(const Bytes& data, std::uint64_t maxPixelBytes);
std::unique_ptr<ImageSourceDecoder> makePSDDecoder(const Bytes& data, std::uint64_t maxPixelBytes);

// One image handed to an encoder, already checked.
struct EncodeFrame {
    Image image;
    PropertyDictionary properties;
    MetadataBlocks blocks;
};

struct EncodeSettings {
    std::optional<double> quality; // 0...1, lossy types only
};

ByteVector encodePNG(const std::vector<EncodeFrame>& frames, const EncodeSettings& settings);
ByteVector encodeJPEG(const std::vector<EncodeFrame>& frames, const EncodeSettings& settings);
// A JPEG of at least twice this many pixels is encoded in strips of about this many pixels
// in parallel, with a restart marker between strips. Tests lower it.
inline std::uint64_t g_jpegStripPixels = std::uint64_t{1} << 20;
ByteVector encodeTIFF(const std::vector<EncodeFrame>& frames, const EncodeSettings& settings);
ByteVector encodeGIF(const std::vector<EncodeFrame>& frames, const EncodeSettings& settings);
ByteVector encodeBMP(const std::vector<EncodeFrame>& frames, const EncodeSettings& settings);
ByteVector encodeHEIC(const std::vector<EncodeFrame>& frames, const EncodeSettings& settings);
ByteVector encodePDF(const std::vector<EncodeFrame>& frames, const EncodeSettings& settings);

// The 'desc' text of an ICC profile (v2 text description or v4 multi-localised
// Unicode), or empty when the profile has none or is malformed.
[[nodiscard]] std::string iccProfileDescription(std::span<const std::uint8_t> profile);

// The {TIFF}, {Exif}, {ExifAux}, {GPS} and {IPTC} dictionaries of the metadata blocks,
// and the EXIF orientation and resolution when the blocks give them.
struct BlockProperties {
    PropertyDictionary dictionaries;
    std::optional<int> orientation;
    std::optional<double> dpiWidth;
    std::optional<double> dpiHeight;
};
[[nodiscard]] BlockProperties propertiesFromBlocks(const MetadataBlocks& blocks);

// Bounded big/little-endian reads over a byte span for the hand-written parsers.
class ByteReader {
public:
    ByteReader(std::span<const std::uint8_t> data, const char* what) : m_data(data), m_what(what) {}
    [[nodiscard]] std::uint64_t offset() const { return m_offset; }
    [[nodiscard]] std::uint64_t remaining() const { return m_data.size() - m_offset; }
    void seek(std::uint64_t offset) {
        if (offset > m_data.size()) {
            fail(ImageIOErrorCode::corruptData, std::string(m_what) + ": offset beyond the end of the file");
        }
        m_offset = offset;
    }
    void skip(std::uint64_t n) {
        if (n > remaining()) {
            fail(ImageIOErrorCode::corruptData, std::string(m_what) + ": truncated");
        }
        m_offset += n;
    }
    std::span<const std::uint8_t> bytes(std::uint64_t n) {
        if (n > remaining()) {
            fail(ImageIOErrorCode::corruptData, std::string(m_what) + ": truncated");
        }
        auto s = m_data.subspan(static_cast<std::size_t>(m_offset), static_cast<std::size_t>(n));
        m_offset += n;
        return s;
    }
    std::uint64_t be(int n) {
        auto b = bytes(std::uint64_t(n));
        std::uint64_t v = 0;
        for (auto x : b) {
            v = (v << 8) | x;
        }
        return v;
    }
    std::uint64_t le(int n) {
        auto b = bytes(std::uint64_t(n));
        std::uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i) {
            v = (v << 8) | b[std::size_t(i)];
        }
        return v;
    }

private:
    std::span<const std::uint8_t> m_data;
    const char* m_what;
    std::uint64_t m_offset = 0;
};

} // namespace imageio
