/*
 * Reads, edits, compares and stores image metadata through the imageio tree in m_raw. Callers name
 * a property by its image dictionary and key, and the property table turns that pair into the XMP
 * namespace, prefix and name used for both lookup and storing. Edits finish on a separate tree
 * before it is moved into m_raw; location removal chains several such edits and so keeps a
 * snapshot as well. The XMP packet is the common currency: import, equality and the persisted form
 * all go through it.
 */
#include "QuorvinImageCore/Metadata/ImageMetadata.hpp"

#include "Platform/compression/Zip.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/Log.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "QuorvinImageCore/Metadata/ImagePropertyTable.hpp"
#include "QuorvinToolKit/Application/SoftwareName.hpp"

#include <cmath>
#include <cstdio>
#include <numeric>

namespace qic {

namespace {

// The metadata left after a removal, for whoever enables the category.
constexpr fnd::LogCategory metadataLog{"com.quorvin-it.QuorvinImageCore", "Metadata"};

// These strings are the persisted format, shared by encode and decode. Changing one would make
// decode miss or reject data that is already stored.
constexpr std::string_view kXMPKey = "XMP";
constexpr std::string_view kCompressionKey = "Compression";
constexpr std::string_view kDataKey = "Data";
// Accepted when reading but not written: encode leaves the key out instead.
constexpr std::string_view kMetadataCompressionNone = "None";
constexpr std::string_view kMetadataCompressionZip = "Zip";

using Error = ImageMetadata::ImageMetadataError;

// Appends a tag's children first and then goes down into each child in turn, which is not a strict
// level order. If A holds B and C, B holds D, D holds F and C holds E, the result for A is B, C,
// D, F, E.
void collectDescendants(const ImageMetadataTag& tag, std::vector<ImageMetadataTag>& out, int depth) {
    // Trees parsed from files are bounded by the engine; this guards hand-built ones.
    if (depth > 64) {
        // Anything deeper is left out silently rather than reported.
        return;
    }
    if (tag.type != imageio::MetadataType::structure && !tag.isArray()) {
        return;
    }
    for (const auto& c : tag.children) {
        out.push_back(c);
    }
    for (const auto& c : tag.children) {
        collectDescendants(c, out, depth + 1);
    }
}

} // namespace

const char* ImageMetadata::ImageMetadataError::what() const noexcept {
    // The strings are literals, so the returned pointer stays valid after the exception is gone.
    // The final return serves a value that matches no enumerator.
    switch (m_code) {
    case Code::errorCreatingMutableCopy:
        return "errorCreatingMutableCopy";
    case Code::errorCreatingXMPData:
        return "errorCreatingXMPData";
    case Code::errorSettingTagFromProperty:
        return "errorSettingTagFromProperty";
    case Code::paramterError:
        return "paramterError";
    case Code::unknownError:
        return "unknownError";
    }
    return "ImageMetadataError";
}

std::optional<ImageMetadata> ImageMetadata::fromMetadata(const imageio::Metadata& metadata) {
    const auto packet = metadata.xmpData();
    if (!packet) {
        return std::nullopt;
    }
    return fromXMPData(*packet);
}

std::optional<ImageMetadata> ImageMetadata::fromXMPData(std::span<const std::uint8_t> packet) {
    auto parsed = imageio::Metadata::fromXMPData(packet);
    if (!parsed) {
        return std::nullopt;
    }
    return ImageMetadata(std::move(*parsed));
}

std::optional<std::vector<std::uint8_t>> ImageMetadata::xmpData() const { return m_raw.xmpData(); }

std::vector<ImageMetadataTag> ImageMetadata::tags() const { return m_raw.tags(); }

std::vector<ImageMetadataTag> ImageMetadata::allTags() const {
    std::vector<ImageMetadataTag> result = m_raw.tags();
    // The count is taken before the loop because result grows inside it; without it the nested
    // tags would be expanded again.
    const std::size_t top = result.size();
    for (std::size_t i = 0; i < top; ++i) {
        // Collected apart from result, since appending to result directly could reallocate it and
        // leave the reference to result[i] dangling.
        std::vector<ImageMetadataTag> nested;
        collectDescendants(result[i], nested, 0);
        result.insert(result.end(), nested.begin(), nested.end());
    }
    return result;
}

std::optional<ImageMetadataTag> ImageMetadata::imageMetadataTag(std::string_view property,
                                                                std::string_view dictionary) const {
    const auto mapping = xmpPropertyForImageProperty(dictionary, property);
    if (!mapping) {
        return std::nullopt;
    }
    for (const auto& t : m_raw.tags()) {
        // The prefix is not compared, because in XMP it is only a label for the namespace. The
        // first match wins.
        if (t.xmlNamespace == mapping->xmlNamespace && t.name == mapping->name) {
            return t;
        }
    }
    return std::nullopt;
}

void ImageMetadata::set(const imageio::PropertyValue& value, std::string_view property, std::string_view dictionary) {
    const auto mapping = xmpPropertyForImageProperty(dictionary, property);
    // Structures are refused along with unmapped properties, as a single value cannot fill one.
    if (!mapping || mapping->type == imageio::MetadataType::structure) {
        throw Error(Error::Code::errorSettingTagFromProperty);
    }
    imageio::Metadata copy = m_raw;
    bool stored = false;
    if (mapping->type == imageio::MetadataType::string) {
        std::optional<std::string> text;
        if (const auto* s = value.get<std::string>()) {
            text = *s;
        } else if (const auto* i = value.get<std::int64_t>()) {
            text = std::to_string(*i);
        } else if (const auto* d = value.get<double>()) {
            char buffer[64];
            // Seventeen significant digits bring a double back exactly, at the price of forms such
            // as 0.10000000000000001 for 0.1. The longest result is well under 64 characters.
            std::snprintf(buffer, sizeof buffer, "%.17g", *d);
            text = buffer;
        } else if (const auto* b = value.get<bool>()) {
            // XMP spells its booleans with a capital letter.
            text = *b ? "True" : "False";
        }
        // A value of any other kind leaves text empty, so stored remains false and the method
        // throws below.
        if (text) {
            stored = copy.setTagWithPath(
                mapping->prefix + ":" + mapping->name,
                imageio::MetadataTag::makeString(mapping->xmlNamespace, mapping->prefix, mapping->name, *text));
        }
    } else {
        // Arrays keep imageio's element rules (text forms of numbers, x-default language).
        stored = copy.setValueMatchingImageProperty(dictionary, property, value);
        if (stored) {
            // imageio's own table may place the pair elsewhere: move the tag to ours.
            auto placed = copy.tagMatchingImageProperty(dictionary, property);
            const auto ownPath = mapping->prefix + ":" + mapping->name;
            if (placed && (placed->xmlNamespace != mapping->xmlNamespace || placed->name != mapping->name)) {
                // The path is taken while the tag still has its old namespace, and the tag is
                // removed there so that the property does not end up in two places.
                if (auto p = placed->path()) {
                    copy.removeTagWithPath(*p);
                }
                placed->xmlNamespace = mapping->xmlNamespace;
                placed->type = mapping->type;
                stored = copy.setTagWithPath(ownPath, std::move(*placed));
            } else if (placed && placed->type != mapping->type) {
                // The place is right but the kind differs, for example an ordered array where the
                // table wants an unordered one, so the tag is written back over itself with the
                // table's type.
                placed->type = mapping->type;
                stored = copy.setTagWithPath(ownPath, std::move(*placed));
            }
        }
    }
    // Failures of both branches meet here, before m_raw is touched.
    if (!stored) {
        throw Error(Error::Code::errorSettingTagFromProperty);
    }
    m_raw = std::move(copy);
}

// Changes only the tree it is given; storing and logging are left to remove. A tag without a path
// gives paramterError, and a removal the tree refuses gives unknownError.
void ImageMetadata::removeFromCopy(imageio::Metadata& copy, const ImageMetadataTag& tag) const {
    const auto path = tag.path();
    if (!path) {
        throw Error(Error::Code::paramterError);
    }
    if (!copy.removeTagWithPath(*path)) {
        throw Error(Error::Code::unknownError);
    }
}

void ImageMetadata::remove(const ImageMetadataTag& tag) {
    imageio::Metadata copy = m_raw;
    removeFromCopy(copy, tag);
    m_raw = std::move(copy);
    // The text is passed as a callable, so it need not be built before the log asks for it.
    metadataLog.log([&] { return m_raw.debugDescription(); });
}

bool operator==(const ImageMetadata& a, const ImageMetadata& b) {
    const auto pa = a.xmpData();
    const auto pb = b.xmpData();
    // Two values that both fail to serialise count as equal, while one that fails never equals one
    // that succeeds.
    if (!pa || !pb) {
        return !pa && !pb;
    }
    return *pa == *pb;
}

// --- location removal and export preparation ------------------------------------------

void ImageMetadata::removeLocationData() {
    static constexpr std::string_view kLocationPaths[] = {
        "Iptc4xmpExt:LocationCreated",
        "Iptc4xmpExt:LocationShown",
        "Iptc4xmpCore:Location",
        "photoshop:City",
        "photoshop:State",
        "photoshop:Country",
        "Iptc4xmpCore:CountryCode",
    };
    // Each remove below stores its own result, so a failure at the third tag would otherwise leave
    // the first two gone.
    const imageio::Metadata safetyCopy = m_raw;
    try {
        // The tags are gathered before any is removed, because remove replaces the tree. They are
        // chosen by the start of their name alone, whatever their namespace.
        std::vector<ImageMetadataTag> gpsTags;
        for (const auto& t : m_raw.tags()) {
            if (!t.name.empty() && t.name.starts_with("GPS")) {
                gpsTags.push_back(t);
            }
        }
        for (const auto& t : gpsTags) {
            remove(t);
        }
        for (const auto path : kLocationPaths) {
            // Read again for each path, as the previous round may have replaced the tree.
            const auto current = m_raw.tags();
            const auto it = std::find_if(current.begin(), current.end(),
                                         [&](const ImageMetadataTag& t) { return t.path() == path; });
            // A path that is absent is skipped, since remove treats an unsuccessful removal as an
            // error and would undo the whole operation.
            if (it != current.end()) {
                remove(*it);
            }
        }
    } catch (...) {
        m_raw = safetyCopy;
        // Passes on the original exception, so the caller sees which step failed.
        throw;
    }
}

namespace {

// Writes a resolution as a reduced fraction of whole hundredths, cutting off the rest: 72 gives
// 7200/100 and so "72/1", 72.5 gives "145/2", and 300.128 becomes 30012/100 and so "7503/25". The
// caller must make sure that the value times 100 fits a 64-bit integer.
std::string resolutionFraction(double resolution) {
    const auto n = static_cast<std::int64_t>(resolution * 100.0);
    if (n == 0) {
        return "0/1";
    }
    const std::int64_t g = std::gcd(n, std::int64_t{100});
    return std::to_string(n / g) + "/" + std::to_string(100 / g);
}

} // namespace

// Replaces what the tree says about the source file's encoding with values for the file about to
// be written. The old entries go first, then the few that still apply are set anew; the remaining
// tags are kept.
void ImageMetadata::prepareForExport(double resolution, std::string_view fileType) {
    static constexpr std::string_view kDroppedTIFFProperties[] = {
        imageio::kCGImagePropertyTIFFCompression, imageio::kCGImagePropertyTIFFPhotometricInterpretation,
        imageio::kCGImagePropertyTIFFOrientation, imageio::kCGImagePropertyTIFFXResolution,
        imageio::kCGImagePropertyTIFFYResolution, imageio::kCGImagePropertyTIFFResolutionUnit,
        imageio::kCGImagePropertyTIFFSoftware,    imageio::kCGImagePropertyTIFFTransferFunction,
        imageio::kCGImagePropertyTIFFWhitePoint,  imageio::kCGImagePropertyTIFFPrimaryChromaticities,
        imageio::kCGImagePropertyTIFFTileWidth,   imageio::kCGImagePropertyTIFFTileLength,
    };
    // A resolution outside what a 64-bit fraction holds would make the conversion
    // undefined; such a value is no resolution, so none is written for it.
    const bool resolutionUsable = std::isfinite(resolution) && std::fabs(resolution * 100.0) < 9.2e18;

    imageio::Metadata copy = m_raw;
    auto tiffPath = [](std::string_view name) {
        return std::string(kCGImageMetadataPrefixTIFF) + ":" + std::string(name);
    };
    // The result is ignored because a property that is not there needs no removal.
    for (const auto name : kDroppedTIFFProperties) {
        copy.removeTagWithPath(tiffPath(name));
    }

    auto setTIFF = [&](std::string_view name, std::string text) {
        copy.setTagWithPath(tiffPath(name), imageio::MetadataTag::makeString(std::string(imageio::kXMPNamespaceTIFF),
                                                                             {}, std::string(name), std::move(text)));
    };
    // For an infinite resolution, or for 1e17 with its 1e19 hundredths, both tags stay dropped
    // instead of keeping the source's values.
    if (resolutionUsable) {
        const std::string fraction = resolutionFraction(resolution);
        setTIFF(imageio::kCGImagePropertyTIFFXResolution, fraction);
        setTIFF(imageio::kCGImagePropertyTIFFYResolution, fraction);
    }
    setTIFF(imageio::kCGImagePropertyTIFFResolutionUnit, "2");
    // For other file types the compression entry stays removed.
    if (fileType == imageio::kTypeTIFF) {
        setTIFF(imageio::kCGImagePropertyTIFFCompression, "5");
    }

    const std::string software = qtk::softwareNameAndVersion();
    // Without a name no tag is written, and the source's software entry is already gone by now.
    if (!software.empty()) {
        copy.setTagWithPath(tiffPath(imageio::kCGImagePropertyTIFFSoftware),
                            imageio::MetadataTag::makeString(std::string(imageio::kXMPNamespaceTIFF), {},
                                                             std::string(imageio::kCGImagePropertyTIFFSoftware),
                                                             software));
    }
    m_raw = std::move(copy);
}

// --- persisted form ---------------------------------------------------------------------

void ImageMetadata::encode(fnd::Encoder& encoder) const {
    const auto packet = xmpData();
    // Thrown before the encoder is asked for a container, so no partial entry is written.
    if (!packet) {
        throw Error(Error::Code::errorCreatingXMPData);
    }
    auto container = encoder.container();
    auto xmp = container.nestedContainer(kXMPKey);
    std::optional<qck::Bytes> compressed;
    try {
        compressed = qck::zipCompressed(*packet);
    } catch (const qck::CompressionError&) {
        // Stored uncompressed instead; readers take a missing "Compression" as none.
    }
    // The two keys must agree: decode chooses its way by "Compression" alone and would parse
    // zipped bytes as a plain packet if the key were missing.
    if (compressed) {
        xmp.encode(kCompressionKey, std::string(kMetadataCompressionZip));
        xmp.encode(kDataKey, fnd::plist::Data(std::move(*compressed)));
    } else {
        xmp.encode(kDataKey, fnd::plist::Data(*packet));
    }
}

ImageMetadata ImageMetadata::decode(const fnd::Decoder& decoder) {
    const auto container = decoder.container();
    const auto xmp = container.nestedContainer(kXMPKey);
    Compression compression = Compression::none;
    if (const auto text = xmp.decodeIfPresent<std::string>(kCompressionKey)) {
        // An unknown name is an error rather than a fallback to none, which would hand bytes in a
        // foreign format to the XMP parser.
        if (*text == kMetadataCompressionZip) {
            compression = Compression::zip;
        } else if (*text != kMetadataCompressionNone) {
            throw xmp.dataCorruptedError(kCompressionKey, "Unknown compression \"" + *text + "\"");
        }
    }
    const auto data = xmp.decode<fnd::plist::Data>(kDataKey);
    std::optional<imageio::Metadata> parsed;
    if (compression == Compression::zip) {
        // Unlike in encode, an exception from the compression library is not caught here and
        // reaches the caller.
        const auto packet = qck::uncompressed(data.bytes(), qck::CompressionAlgorithm::zlib);
        parsed = imageio::Metadata::fromXMPData(packet);
    } else {
        parsed = imageio::Metadata::fromXMPData(data.bytes());
    }
    // Reached when the bytes were available but are no XMP packet, whichever way they were stored.
    if (!parsed) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile);
    }
    return ImageMetadata(std::move(*parsed));
}

} // namespace qic
