/*
 * Finds the XMP namespace, prefix, name and value kind for an image property. A lookup goes
 * through a small constant table of exceptions first and passes a pair it doesn't find there on to
 * imageio's general mapping, so a row here takes precedence over that mapping. No state changes
 * between calls.
 */
#include "QuorvinImageCore/Metadata/ImagePropertyTable.hpp"

#include <array>

namespace qic {

namespace {

using imageio::MetadataType;

// The first two fields are the key, the other four the answer. All texts are views, so a row may
// only refer to literals or constants that live as long as the program.
struct Row {
    std::string_view dictionary;
    std::string_view property;
    std::string_view xmlNamespace;
    std::string_view prefix;
    std::string_view name;
    MetadataType type;
};

// Pairs whose XMP name or kind differs from the plain rule of imageio's mapping (same name
// in the schema of the dictionary, stored as text).
constexpr std::array kRows = {
    Row{imageio::kCGImagePropertyExifDictionary, kCGImagePropertyExifFocalLenIn35mmFilm, imageio::kXMPNamespaceExif,
        "exif", "FocalLengthIn35mmFilm", MetadataType::string},
    Row{imageio::kCGImagePropertyExifDictionary, kCGImagePropertyExifLensSpecification, imageio::kXMPNamespaceExifEX,
        "exifEX", "LensSpecification", MetadataType::arrayOrdered},
    Row{imageio::kCGImagePropertyExifDictionary, kCGImagePropertyExifISOSpeedRatings, imageio::kXMPNamespaceExif,
        "exif", "ISOSpeedRatings", MetadataType::arrayOrdered},
    Row{imageio::kCGImagePropertyExifDictionary, kCGImagePropertyExifUserComment, imageio::kXMPNamespaceExif, "exif",
        "UserComment", MetadataType::alternateText},
    Row{imageio::kCGImagePropertyExifDictionary, kCGImagePropertyExifFlash, imageio::kXMPNamespaceExif, "exif", "Flash",
        MetadataType::structure},
    Row{imageio::kCGImagePropertyExifAuxDictionary, kCGImagePropertyExifAuxLensModel, imageio::kXMPNamespaceExifAux,
        "aux", "Lens", MetadataType::string},
    Row{imageio::kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCCreatorContactInfo, imageio::kXMPNamespaceIPTCCore,
        "Iptc4xmpCore", "CreatorContactInfo", MetadataType::structure},
    Row{imageio::kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCExtLocationCreated,
        imageio::kXMPNamespaceIPTCExtension, "Iptc4xmpExt", "LocationCreated", MetadataType::arrayUnordered},
    Row{imageio::kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCExtLocationShown,
        imageio::kXMPNamespaceIPTCExtension, "Iptc4xmpExt", "LocationShown", MetadataType::arrayUnordered},
    Row{imageio::kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCSpecialInstructions,
        imageio::kXMPNamespacePhotoshop, "photoshop", "Instructions", MetadataType::string},
    Row{imageio::kCGImagePropertyGPSDictionary, "Version", imageio::kXMPNamespaceExif, "exif", "GPSVersionID",
        MetadataType::string},
};

} // namespace

// Both parts of the key count, since dictionaries share names: "LensModel" of the auxiliary EXIF
// dictionary becomes aux:Lens here, while the same key of the EXIF dictionary has no row and goes
// on to imageio. The first matching row wins, so a second row for the same pair would have no
// effect.
std::optional<imageio::PropertyTagMapping> xmpPropertyForImageProperty(std::string_view dictionary,
                                                                       std::string_view property) {
    for (const auto& r : kRows) {
        if (r.dictionary == dictionary && r.property == property) {
            return imageio::PropertyTagMapping{std::string(r.xmlNamespace), std::string(r.prefix), std::string(r.name),
                                               r.type};
        }
    }
    // Whether a pair without a row has a mapping at all is decided by imageio.
    return imageio::tagMappingForImageProperty(dictionary, property);
}

} // namespace qic
