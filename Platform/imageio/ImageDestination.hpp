// A writer of one image file in memory, the stand-in for the platform's image destination:
// made for a type and an image count, fed images with their properties and metadata, and
// finalised into the file's bytes.
//
// Properties of an image: kCGImagePropertyDPIWidth/Height, kCGImagePropertyOrientation,
// the {TIFF} dictionary (Compression 1, 5, 8 or 32773 for TIFF files; its text fields), and
// {Exif}, {GPS}, {IPTC} entries, which go into the metadata; the option
// kCGImageDestinationLossyCompressionQuality (0...1) for lossy types. Metadata is written
// as an XMP packet, and where the format keeps them as EXIF and IPTC blocks too. PDF
// files (one page per image, through Platform/pdf) carry no metadata.
//
// Encoding happens in finalize(); until then images are held (their pixels are shared,
// not copied). One destination is used from one thread at a time.
#pragma once

#include "Platform/imageio/Image.hpp"
#include "Platform/imageio/Metadata.hpp"
#include "Platform/imageio/PropertyValue.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace imageio {

struct EncodeFrame;

class ImageDestination {
public:
    // The types a destination can be made for, in a fixed order.
    [[nodiscard]] static std::vector<std::string_view> typeIdentifiers();
    [[nodiscard]] static bool supportsMultipleImages(std::string_view type);

    // Nothing when the type cannot be written, the count is 0, or the type holds one
    // image and more are asked for.
    [[nodiscard]] static std::unique_ptr<ImageDestination> create(std::string_view type, std::size_t count);

    ~ImageDestination();

    [[nodiscard]] const std::string& type() const { return m_type; }
    [[nodiscard]] std::size_t count() const { return m_count; }

    // Options for every image (e.g. the lossy quality); per-image properties win.
    void setProperties(const PropertyDictionary& properties) { m_properties = properties; }

    // Throw ImageIOError invalidArgument for an image that does not describe itself
    // correctly or one beyond the count, unsupportedType for a layout the type cannot hold.
    void addImage(const Image& image, const PropertyDictionary& properties = {});
    void addImageAndMetadata(const Image& image, const Metadata& metadata, const PropertyDictionary& options = {});

    // Encodes; false (with error() set) when fewer images were added than the count or an
    // encoder failed. A destination is finalised once.
    [[nodiscard]] bool finalize();
    [[nodiscard]] const ByteVector& data() const { return m_data; }
    [[nodiscard]] const std::string& error() const { return m_error; }

private:
    ImageDestination(std::string type, std::size_t count);

    std::string m_type;
    std::size_t m_count;
    PropertyDictionary m_properties;
    std::vector<EncodeFrame> m_frames;
    ByteVector m_data;
    std::string m_error;
    bool m_finalized = false;
};

} // namespace imageio
