#include "Platform/imageio/ImageDestination.hpp"

#include "Platform/imageio/Codec_p.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/PropertyKeys.hpp"

#include <charconv>

namespace imageio {

namespace {

// The {TIFF} text fields that also live in the metadata as tiff: tags.
constexpr std::string_view kTIFFTextFields[] = {
    kCGImagePropertyTIFFSoftware,
    kCGImagePropertyTIFFMake,
    kCGImagePropertyTIFFModel,
    kCGImagePropertyTIFFHostComputer,
};

// Properties that describe the file layout rather than the image, kept out of the metadata.
bool isLayoutProperty(std::string_view dictionary, std::string_view key) {
    if (dictionary == kCGImagePropertyTIFFDictionary) {
        return key == kCGImagePropertyTIFFCompression || key == kCGImagePropertyTIFFPhotometricInterpretation ||
               key == kCGImagePropertyTIFFTileWidth || key == kCGImagePropertyTIFFTileLength;
    }
    return false;
}

std::optional<double> parseRational(std::string_view text) {
    const auto slash = text.find('/');
    double n = 0, d = 1;
    auto parse = [](std::string_view s, double& v) {
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        return r.ec == std::errc() && r.ptr == s.data() + s.size();
    };
    if (slash == std::string_view::npos) {
        if (!parse(text, n)) {
            return std::nullopt;
        }
    } else if (!parse(text.substr(0, slash), n) || !parse(text.substr(slash + 1), d) || d == 0) {
        return std::nullopt;
    }
    return n / d;
}

} // namespace

std::vector<std::string_view> ImageDestination::typeIdentifiers() {
    return {kTypePNG, kTypeJPEG, kTypeTIFF, kTypeGIF, kTypeBMP, kTypeHEIC, kTypePDF};
}

bool ImageDestination::supportsMultipleImages(std::string_view type) {
    return type == kTypeTIFF || type == kTypeGIF || type == kTypeHEIC || type == kTypePDF;
}

ImageDestination::ImageDestination(std::string type, std::size_t count) : m_type(std::move(type)), m_count(count) {}

ImageDestination::~ImageDestination() = default;

std::unique_ptr<ImageDestination> ImageDestination::create(std::string_view type, std::size_t count) {
    const auto types = typeIdentifiers();
    if (count == 0 || std::find(types.begin(), types.end(), type) == types.end()) {
        return nullptr;
    }
    if (count > 1 && !supportsMultipleImages(type)) {
        return nullptr;
    }
    return std::unique_ptr<ImageDestination>(new ImageDestination(std::string(type), count));
}

void ImageDestination::addImage(const Image& image, const PropertyDictionary& properties) {
    addImageAndMetadata(image, Metadata(), properties);
}

void ImageDestination::addImageAndMetadata(const Image& image, const Metadata& metadata,
                                           const PropertyDictionary& options) {
    if (m_finalized) {
        fail(ImageIOErrorCode::invalidArgument, "the destination is already finalised");
    }
    if (m_frames.size() >= m_count) {
        fail(ImageIOErrorCode::invalidArgument, "more images than the destination was made for");
    }
    image.validate();

    EncodeFrame frame;
    frame.image = image;
    PropertyDictionary props = m_properties;
    for (const auto& [key, value] : options.entries()) {
        props.set(key, value);
    }

    // The metadata written is the given tree with the image properties laid over it.
    Metadata tree = metadata;
    if (auto o = props.integer(kCGImagePropertyOrientation); o && *o >= 1 && *o <= 8) {
        tree.setValueMatchingImageProperty("", kCGImagePropertyTIFFOrientation, std::int64_t(*o));
    }
    for (const auto dict :
         {kCGImagePropertyTIFFDictionary, kCGImagePropertyExifDictionary, kCGImagePropertyExifAuxDictionary,
          kCGImagePropertyGPSDictionary, kCGImagePropertyIPTCDictionary}) {
        if (const auto* d = props.dictionary(dict)) {
            for (const auto& [key, value] : d->entries()) {
                if (!isLayoutProperty(dict, key)) {
                    tree.setValueMatchingImageProperty(dict, key, value);
                }
            }
        }
    }
    // The metadata's resolution and TIFF text fields reach the file's own fields too.
    if (!props.real(kCGImagePropertyDPIWidth) || !props.real(kCGImagePropertyDPIHeight)) {
        auto x = tree.stringValueWithPath("tiff:XResolution");
        auto y = tree.stringValueWithPath("tiff:YResolution");
        auto unit = tree.stringValueWithPath("tiff:ResolutionUnit");
        if (x && y && (!unit || *unit == "2" || *unit == "3")) {
            auto dx = parseRational(*x), dy = parseRational(*y);
            const double f = unit && *unit == "3" ? 2.54 : 1.0;
            if (dx && dy && *dx > 0 && *dy > 0) {
                props.set(kCGImagePropertyDPIWidth, *dx * f);
                props.set(kCGImagePropertyDPIHeight, *dy * f);
            }
        }
    }
    {
        PropertyDictionary tiff;
        if (const auto* d = props.dictionary(kCGImagePropertyTIFFDictionary)) {
            tiff = *d;
        }
        for (auto key : kTIFFTextFields) {
            if (!tiff.contains(key)) {
                if (auto v = tree.stringValueWithPath("tiff:" + std::string(key))) {
                    tiff.set(key, *v);
                }
            }
        }
        if (!tiff.empty()) {
            props.set(kCGImagePropertyTIFFDictionary, std::move(tiff));
        }
    }
    if (!tree.empty()) {
        auto xmp = tree.xmpData();
        if (!xmp) {
            fail(ImageIOErrorCode::writeFailed, "the metadata cannot be written as XMP");
        }
        frame.blocks.xmp = std::move(*xmp);
        if (m_type == kTypeJPEG || m_type == kTypePNG || m_type == kTypeHEIC || m_type == kTypeTIFF) {
            frame.blocks.exif = Bytes(tree.exifBlock());
        }
        if (m_type == kTypeJPEG || m_type == kTypeTIFF) {
            frame.blocks.iptc = tree.iptcBlock();
        }
    }
    frame.properties = std::move(props);
    m_frames.push_back(std::move(frame));
}

bool ImageDestination::finalize() {
    if (m_finalized) {
        m_error = "the destination is already finalised";
        return false;
    }
    m_finalized = true;
    if (m_frames.size() != m_count) {
        m_error = "fewer images were added than the destination was made for";
        return false;
    }
    EncodeSettings settings;
    if (auto q = m_frames.front().properties.real(kCGImageDestinationLossyCompressionQuality)) {
        settings.quality = *q;
    }
    try {
        if (m_type == kTypePNG) {
            m_data = encodePNG(m_frames, settings);
        } else if (m_type == kTypeJPEG) {
            m_data = encodeJPEG(m_frames, settings);
        } else if (m_type == kTypeTIFF) {
            m_data = encodeTIFF(m_frames, settings);
        } else if (m_type == kTypeGIF) {
            m_data = encodeGIF(m_frames, settings);
        } else if (m_type == kTypeBMP) {
            m_data = encodeBMP(m_frames, settings);
        } else if (m_type == kTypeHEIC) {
            m_data = encodeHEIC(m_frames, settings);
        } else if (m_type == kTypePDF) {
            m_data = encodePDF(m_frames, settings);
        } else {
            fail(ImageIOErrorCode::unsupportedType, "no writer for " + m_type);
        }
    } catch (const std::exception& e) {
        m_data.clear();
        m_error = e.what();
        m_frames.clear();
        return false;
    }
    m_frames.clear();
    return true;
}

} // namespace imageio
