/*
 * Recognises an image by its leading bytes, picks the decoder for that type and answers questions
 * about the file's images through it. create() runs detectType() on the data, builds one decoder
 * and stores it beside the data and the options. The per-image methods check the index first, then
 * ask that decoder for the frame's info, its pixels or an auxiliary image. properties() and
 * metadata() combine what the decoder found with what the EXIF, IPTC and XMP blocks say.
 */
#include "Platform/imageio/ImageSource.hpp"

#include "Platform/imageio/Codec_p.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/PropertyKeys.hpp"

#include <algorithm>

namespace imageio {

using namespace std::string_view_literals;

namespace {

// The length test comes first, so data shorter than the signature gives false and memcmp reads
// nothing past the end.
bool startsWith(std::span<const std::uint8_t> d, std::string_view magic, std::size_t at = 0) {
    return d.size() >= at + magic.size() && std::memcmp(d.data() + at, magic.data(), magic.size()) == 0;
}

// Indexed images report RGB here, and properties() marks them with a key of their own. An empty
// result makes properties() leave the colour model out.
std::string_view colorModelName(ColorModel m) {
    switch (m) {
    case ColorModel::monochrome:
        return kCGImagePropertyColorModelGray;
    case ColorModel::rgb:
    case ColorModel::indexed:
        return kCGImagePropertyColorModelRGB;
    case ColorModel::cmyk:
        return kCGImagePropertyColorModelCMYK;
    case ColorModel::lab:
        return kCGImagePropertyColorModelLab;
    default:
        return {};
    }
}

} // namespace

std::string_view ImageSource::detectType(std::span<const std::uint8_t> d) {
    // The sv suffix keeps the literal's full length, so the zero bytes inside the TIFF and PSD
    // signatures are compared too. Taken as a plain C string, "MM\0*" would end after "MM".
    if (startsWith(d, "\x89PNG\r\n\x1a\n"sv)) {
        return kTypePNG;
    }
    if (startsWith(d, "\xFF\xD8\xFF"sv)) {
        return kTypeJPEG;
    }
    if (startsWith(d, "II*\0"sv) || startsWith(d, "MM\0*"sv) || startsWith(d, "II+\0"sv) || startsWith(d, "MM\0+"sv)) {
        return kTypeTIFF;
    }
    if (startsWith(d, "GIF87a"sv) || startsWith(d, "GIF89a"sv)) {
        return kTypeGIF;
    }
    // Bytes 4 to 7 of a RIFF file hold its size, so the form type that tells WebP from other RIFF
    // files stands at offset 8.
    if (startsWith(d, "RIFF"sv) && startsWith(d, "WEBP"sv, 8)) {
        return kTypeWebP;
    }
    if (startsWith(d, "BM"sv) && d.size() >= 18) {
        return kTypeBMP;
    }
    if (startsWith(d, "8BPS\0\x01"sv)) {
        return kTypePSD;
    }
    if (startsWith(d, "8BPS\0\x02"sv)) {
        return kTypePSB;
    }
    // The file type box starts with a four-byte size, then "ftyp", then the major brand in bytes 8
    // to 11, hence the 12 bytes needed. The compatible brands after it are not looked at.
    if (startsWith(d, "ftyp"sv, 4) && d.size() >= 12) {
        static constexpr std::string_view heic[] = {"heic", "heix", "heim", "heis", "hevc", "hevx"};
        static constexpr std::string_view heif[] = {"mif1", "msf1", "avif"};
        const std::string_view brand(reinterpret_cast<const char*>(d.data() + 8), 4);
        if (std::find(std::begin(heic), std::end(heic), brand) != std::end(heic)) {
            return kTypeHEIC;
        }
        if (std::find(std::begin(heif), std::end(heif), brand) != std::end(heif)) {
            return kTypeHEIF;
        }
    }
    return {};
}

std::vector<std::string_view> ImageSource::typeIdentifiers() {
    return {kTypePNG, kTypeJPEG, kTypeTIFF, kTypeGIF, kTypeWebP, kTypeBMP, kTypeHEIC, kTypeHEIF, kTypePSD, kTypePSB};
}

ImageSource::ImageSource(Bytes data, std::string type, SourceOptions options,
                         std::unique_ptr<ImageSourceDecoder> decoder)
    : m_data(std::move(data)), m_type(std::move(type)), m_options(std::move(options)), m_decoder(std::move(decoder)) {}

// Defaulted here because the header only declares the decoder class, and unique_ptr needs the
// complete type to delete it.
ImageSource::~ImageSource() = default;

std::shared_ptr<ImageSource> ImageSource::create(Bytes data, SourceOptions options) {
    const std::string_view type = detectType(data.span());
    if (type.empty()) {
        fail(ImageIOErrorCode::unsupportedType, "the data is no image of a readable type");
    }
    std::unique_ptr<ImageSourceDecoder> decoder;
    const auto cap = options.maxPixelBytes;
    if (type == kTypePNG) {
        decoder = makePNGDecoder(data, cap);
    } else if (type == kTypeJPEG) {
        decoder = makeJPEGDecoder(data, cap);
    } else if (type == kTypeTIFF) {
        decoder = makeTIFFDecoder(data, cap);
    } else if (type == kTypeGIF) {
        decoder = makeGIFDecoder(data, cap);
    } else if (type == kTypeWebP) {
        decoder = makeWebPDecoder(data, cap);
    } else if (type == kTypeBMP) {
        decoder = makeBMPDecoder(data, cap);
    } else if (type == kTypeHEIC || type == kTypeHEIF) {
        decoder = makeHEIFDecoder(data, cap);
    } else if (type == kTypePSD || type == kTypePSB) {
        decoder = makePSDDecoder(data, cap);
    }
    if (!decoder) {
        fail(ImageIOErrorCode::unsupportedType, "no reader for " + std::string(type));
    }
    // Data and options are moved only now, after the decoder was built from them. The constructor
    // is private, which rules out make_shared.
    return std::shared_ptr<ImageSource>(
        new ImageSource(std::move(data), std::string(type), std::move(options), std::move(decoder)));
}

std::shared_ptr<ImageSource> ImageSource::createWithFile(const std::filesystem::path& path, SourceOptions options) {
    return create(Bytes::readFile(path), std::move(options));
}

std::shared_ptr<ImageSource> ImageSource::tryCreate(Bytes data, SourceOptions options) noexcept {
    try {
        return create(std::move(data), std::move(options));
    } catch (const std::exception&) {
        // Running out of memory ends here as well, so a null result does not tell it from
        // unrecognised data.
        return nullptr;
    }
}

std::size_t ImageSource::count() const { return m_decoder->count(); }

void ImageSource::checkIndex(std::size_t index) const {
    if (index >= m_decoder->count()) {
        fail(ImageIOErrorCode::invalidArgument, "image index " + std::to_string(index) + " beyond the image count");
    }
}

PropertyDictionary ImageSource::properties(std::size_t index) const {
    checkIndex(index);
    const FrameInfo& info = m_decoder->info(index);
    const BlockProperties fromBlocks = propertiesFromBlocks(info.blocks);
    PropertyDictionary p;
    p.set(kCGImagePropertyFileSize, std::int64_t(m_data.size()));
    p.set(kCGImagePropertyPixelWidth, std::int64_t(info.width));
    p.set(kCGImagePropertyPixelHeight, std::int64_t(info.height));
    p.set(kCGImagePropertyDepth, std::int64_t(info.bitsPerComponent));
    const auto model = colorModelName(info.colorModel);
    if (!model.empty()) {
        p.set(kCGImagePropertyColorModel, model);
    }
    p.set(kCGImagePropertyHasAlpha, info.hasAlpha);
    if (info.isFloat) {
        p.set(kCGImagePropertyIsFloat, true);
    }
    if (info.colorModel == ColorModel::indexed) {
        p.set(kCGImagePropertyIsIndexed, true);
    }
    // The decoder's own orientation wins over the one from the blocks, and the range is tested
    // after that choice: a decoder value of 9 beside a block value of 6 sets no orientation at
    // all.
    if (auto o = info.orientation ? info.orientation : fromBlocks.orientation; o && *o >= 1 && *o <= 8) {
        p.set(kCGImagePropertyOrientation, std::int64_t(*o));
    }
    // Width and height are chosen separately, so one may come from the decoder and the other from
    // the blocks; the pair is set only when both are positive.
    const auto dpiW = info.dpiWidth ? info.dpiWidth : fromBlocks.dpiWidth;
    const auto dpiH = info.dpiHeight ? info.dpiHeight : fromBlocks.dpiHeight;
    if (dpiW && dpiH && *dpiW > 0 && *dpiH > 0) {
        p.set(kCGImagePropertyDPIWidth, *dpiW);
        p.set(kCGImagePropertyDPIHeight, *dpiH);
    }
    if (!info.icc.empty()) {
        const auto name = iccProfileDescription(info.icc.span());
        if (!name.empty()) {
            p.set(kCGImagePropertyProfileName, name);
        }
    }
    for (const auto& [key, value] : fromBlocks.dictionaries.entries()) {
        p.set(key, value);
    }
    if (!info.formatDictionaryKey.empty()) {
        // The format's own fields (e.g. the TIFF tags) complete what the EXIF block said.
        PropertyDictionary merged;
        // This has to follow the loop above, which may have put a dictionary under the same key.
        // It is copied before the set() below, as the pointer refers into p.
        if (const auto* existing = p.dictionary(info.formatDictionaryKey)) {
            merged = *existing;
        }
        for (const auto& [key, value] : info.formatProperties.entries()) {
            merged.set(key, value);
        }
        p.set(info.formatDictionaryKey, std::move(merged));
    }
    return p;
}

Bytes ImageSource::iccProfile(std::size_t index) const {
    checkIndex(index);
    return m_decoder->info(index).icc;
}

std::optional<Metadata> ImageSource::metadata(std::size_t index) const {
    checkIndex(index);
    const FrameInfo& info = m_decoder->info(index);
    auto m = Metadata::fromBlocks(info.blocks.exif.span(), info.blocks.iptc, info.blocks.xmp);
    if (!m && m_decoder->emptyMetadataWhenAbsent()) {
        return Metadata();
    }
    return m;
}

Image ImageSource::createImage(std::size_t index, FloatSamples floats) const { return createImage(index, floats, {}); }

Image ImageSource::createImage(std::size_t index, FloatSamples floats, const RowDestinationRequest& destination) const {
    checkIndex(index);
    // Checked before decoding, so a refused file costs no pixel memory and the destination is
    // never asked.
    if (floats == FloatSamples::notAllowed && m_decoder->info(index).isFloat) {
        fail(ImageIOErrorCode::unsupportedType, m_type + ": floating-point samples were not allowed");
    }
    Image image = destination ? m_decoder->decodeInto(index, m_options.maxPixelBytes, destination)
                              : m_decoder->decode(index, m_options.maxPixelBytes);
    image.iccProfile = m_decoder->info(index).icc;
    return image;
}

std::optional<AuxiliaryImage> ImageSource::auxiliaryImage(std::size_t index, AuxiliaryDataType type) const {
    checkIndex(index);
    return m_decoder->auxiliary(index, type, m_options.maxPixelBytes);
}

} // namespace imageio
