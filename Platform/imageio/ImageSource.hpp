// A readable image file over bytes in memory or a file, the stand-in for the platform's
// image source. The type is found from the content (a hint is used only when the content
// matches it as well); the images of the file are counted when the source is made.
// Per image: the property dictionary under the platform's keys, the embedded ICC profile,
// the metadata tree, the pixels as the file holds them, and auxiliary images (depth,
// disparity, mattes) where the format carries them.
//
// Pixel memory is checked against `SourceOptions::maxPixelBytes` before decoding; a file
// that would need more is refused with ImageIOError tooLarge. Every failure is an
// ImageIOError that names the format and the step.
//
// One source may be used from one thread at a time; distinct sources on any threads.
#pragma once

#include "Platform/imageio/Bytes.hpp"
#include "Platform/imageio/Image.hpp"
#include "Platform/imageio/Metadata.hpp"
#include "Platform/imageio/PropertyValue.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace imageio {

struct SourceOptions {
    std::string typeIdentifierHint;
    // The most pixel memory one decoded image (or auxiliary image) may take.
    std::uint64_t maxPixelBytes = std::uint64_t(16) << 30;
};

enum class FloatSamples { allowed, notAllowed };

// Kinds of auxiliary images, named after what the importer makes of them.
enum class AuxiliaryDataType {
    disparity,
    depth,
    portraitEffectsMatte,
    semanticSegmentationSkinMatte,
    semanticSegmentationHairMatte,
    semanticSegmentationTeethMatte,
    semanticSegmentationGlassesMatte,
    semanticSegmentationSkyMatte,
};

struct AuxiliaryImage {
    AuxiliaryDataType type;
    Image image; // one grey channel (8/16-bit integer or 32-bit float)
};

// Memory a decoder writes an image's rows into instead of a buffer of its own: row y at
// `base + y * bytesPerRow`, each row at least as long as the image's own.
//
// A window of `windowRows` rows (0: all of them) takes the image a band at a time, so a
// caller can put each band elsewhere (turned) without a second whole image: a band that
// starts at row `first` goes at `base + (y - first) * bytesPerRow`, and `bandWritten(first,
// count)` is called once its rows are all there, bands in order from the top, before the
// next is written. A window must hold at least the rows the decoder writes at once.
struct RowDestination {
    std::uint8_t* base = nullptr;
    std::size_t bytesPerRow = 0;
    std::uint32_t windowRows = 0;
    std::function<void(std::uint32_t first, std::uint32_t count)> bandWritten;
};

// Asked once the image is known and checked against the pixel memory limit, with the image
// as it will be delivered (no pixels yet) and the rows its decoder writes at once when it
// can fill a window (0 when it writes only into memory for all rows); nothing keeps the
// decoder's own buffer.
using RowDestinationRequest =
    std::function<std::optional<RowDestination>(const Image& description, std::uint32_t bandRows)>;

class ImageSourceDecoder; // one per format, private

class ImageSource {
public:
    // Throws ImageIOError: unsupportedType when no reader recognises the content,
    // corruptData when its container cannot be read, tooLarge/outOfMemory as described.
    [[nodiscard]] static std::shared_ptr<ImageSource> create(Bytes data, SourceOptions options = {});
    [[nodiscard]] static std::shared_ptr<ImageSource> createWithFile(const std::filesystem::path& path,
                                                                     SourceOptions options = {});
    // The same, but nothing in place of the error, as the importer asks.
    [[nodiscard]] static std::shared_ptr<ImageSource> tryCreate(Bytes data, SourceOptions options = {}) noexcept;

    // The content type of the data, e.g. "public.png"; empty when unrecognised.
    [[nodiscard]] static std::string_view detectType(std::span<const std::uint8_t> data);
    // The types this layer can read, in a fixed order.
    [[nodiscard]] static std::vector<std::string_view> typeIdentifiers();

    ~ImageSource();

    [[nodiscard]] const std::string& type() const { return m_type; }
    [[nodiscard]] std::size_t count() const;
    [[nodiscard]] const Bytes& data() const { return m_data; }

    // Throw ImageIOError invalidArgument for an index at or beyond count().
    [[nodiscard]] PropertyDictionary properties(std::size_t index) const;
    [[nodiscard]] Bytes iccProfile(std::size_t index) const;
    // Nothing when the image carries no metadata; a PSD or PSB without metadata gives an
    // empty tree instead.
    [[nodiscard]] std::optional<Metadata> metadata(std::size_t index) const;
    // Samples as the file holds them, those below 8 bits a byte each (see Image). A
    // floating-point file with float samples not allowed is refused (unsupportedType);
    // callers that accept float say so.
    [[nodiscard]] Image createImage(std::size_t index, FloatSamples floats = FloatSamples::allowed) const;
    // The same, but the rows go into the caller's memory where `destination` answers with
    // some: the image returned then has no pixels of its own (its other fields describe the
    // rows written there). Every format but PSD and PSB asks (libheif still decodes into a
    // plane of its own first); JPEG, non-interlaced PNG and TIFF of contiguous samples also
    // fill windows of rows. A decode that fails may have written some rows.
    [[nodiscard]] Image createImage(std::size_t index, FloatSamples floats,
                                    const RowDestinationRequest& destination) const;
    [[nodiscard]] std::optional<AuxiliaryImage> auxiliaryImage(std::size_t index, AuxiliaryDataType type) const;

private:
    ImageSource(Bytes data, std::string type, SourceOptions options, std::unique_ptr<ImageSourceDecoder> decoder);
    void checkIndex(std::size_t index) const;

    Bytes m_data;
    std::string m_type;
    SourceOptions m_options;
    std::unique_ptr<ImageSourceDecoder> m_decoder;
};

} // namespace imageio
