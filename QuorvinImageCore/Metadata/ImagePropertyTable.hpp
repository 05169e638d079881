// The table that maps image properties, named by the platform's (dictionary, key) pairs,
// to the XMP properties that hold them in an image's metadata tree. It follows the
// published EXIF-, TIFF- and IPTC-in-XMP mappings, so that EXIF and IPTC read from files
// (and mapped into XMP on reading) are found by the same keys. It serves setting by image
// property, the look-up by image property and every typed accessor of ImageMetadata.
//
// Plain functions over constant data; callable from any thread.
#pragma once

#include "Platform/imageio/Metadata.hpp"
#include "Platform/imageio/PropertyKeys.hpp"

#include <optional>
#include <string_view>

namespace qic {

// Keys of the property dictionaries that imageio's list does not name.
inline constexpr std::string_view kCGImagePropertyExifExposureTime = "ExposureTime";
inline constexpr std::string_view kCGImagePropertyExifFNumber = "FNumber";
inline constexpr std::string_view kCGImagePropertyExifExposureProgram = "ExposureProgram";
inline constexpr std::string_view kCGImagePropertyExifISOSpeedRatings = "ISOSpeedRatings";
inline constexpr std::string_view kCGImagePropertyExifDateTimeOriginal = "DateTimeOriginal";
inline constexpr std::string_view kCGImagePropertyExifShutterSpeedValue = "ShutterSpeedValue";
inline constexpr std::string_view kCGImagePropertyExifApertureValue = "ApertureValue";
inline constexpr std::string_view kCGImagePropertyExifExposureBiasValue = "ExposureBiasValue";
inline constexpr std::string_view kCGImagePropertyExifMeteringMode = "MeteringMode";
inline constexpr std::string_view kCGImagePropertyExifLightSource = "LightSource";
inline constexpr std::string_view kCGImagePropertyExifFlash = "Flash";
inline constexpr std::string_view kCGImagePropertyExifFocalLength = "FocalLength";
inline constexpr std::string_view kCGImagePropertyExifUserComment = "UserComment";
inline constexpr std::string_view kCGImagePropertyExifWhiteBalance = "WhiteBalance";
inline constexpr std::string_view kCGImagePropertyExifDigitalZoomRatio = "DigitalZoomRatio";
inline constexpr std::string_view kCGImagePropertyExifFocalLenIn35mmFilm = "FocalLenIn35mmFilm";
inline constexpr std::string_view kCGImagePropertyExifLensSpecification = "LensSpecification";
inline constexpr std::string_view kCGImagePropertyExifLensMake = "LensMake";
inline constexpr std::string_view kCGImagePropertyExifLensModel = "LensModel";
inline constexpr std::string_view kCGImagePropertyExifAuxLensInfo = "LensInfo";
inline constexpr std::string_view kCGImagePropertyExifAuxLensModel = "LensModel";
inline constexpr std::string_view kCGImagePropertyExifAuxFlashCompensation = "FlashCompensation";
inline constexpr std::string_view kCGImagePropertyExifAuxOwnerName = "OwnerName";
inline constexpr std::string_view kCGImagePropertyGPSAltitudeRef = "AltitudeRef";
inline constexpr std::string_view kCGImagePropertyGPSHPositioningError = "HPositioningError";
inline constexpr std::string_view kCGImagePropertyIPTCSpecialInstructions = "SpecialInstructions";
inline constexpr std::string_view kCGImagePropertyIPTCCreatorContactInfo = "CreatorContactInfo";
inline constexpr std::string_view kCGImagePropertyIPTCExtLocationCreated = "LocationCreated";
inline constexpr std::string_view kCGImagePropertyIPTCExtLocationShown = "LocationShown";

// Field names of the IPTC Core contact structure and the IPTC Extension location structure.
inline constexpr std::string_view kCGImagePropertyIPTCContactInfoCity = "CiAdrCity";
inline constexpr std::string_view kCGImagePropertyIPTCContactInfoCountry = "CiAdrCtry";
inline constexpr std::string_view kCGImagePropertyIPTCContactInfoAddress = "CiAdrExtadr";
inline constexpr std::string_view kCGImagePropertyIPTCContactInfoPostalCode = "CiAdrPcode";
inline constexpr std::string_view kCGImagePropertyIPTCContactInfoStateProvince = "CiAdrRegion";
inline constexpr std::string_view kCGImagePropertyIPTCContactInfoEmails = "CiEmailWork";
inline constexpr std::string_view kCGImagePropertyIPTCContactInfoPhones = "CiTelWork";
inline constexpr std::string_view kCGImagePropertyIPTCContactInfoWebURLs = "CiUrlWork";
inline constexpr std::string_view kCGImagePropertyIPTCExtLocationSublocation = "Sublocation";
inline constexpr std::string_view kCGImagePropertyIPTCExtLocationCity = "City";
inline constexpr std::string_view kCGImagePropertyIPTCExtLocationProvinceState = "ProvinceState";
inline constexpr std::string_view kCGImagePropertyIPTCExtLocationCountryName = "CountryName";
inline constexpr std::string_view kCGImagePropertyIPTCExtLocationCountryCode = "CountryCode";
inline constexpr std::string_view kCGImagePropertyIPTCExtLocationWorldRegion = "WorldRegion";

// XMP prefixes the accessors form paths with.
inline constexpr std::string_view kCGImageMetadataPrefixTIFF = "tiff";
inline constexpr std::string_view kCGImageMetadataPrefixExif = "exif";
inline constexpr std::string_view kCGImageMetadataPrefixExifAux = "aux";
inline constexpr std::string_view kCGImageMetadataPrefixDublinCore = "dc";
inline constexpr std::string_view kCGImageMetadataPrefixIPTCCore = "Iptc4xmpCore";
inline constexpr std::string_view kCGImageMetadataPrefixIPTCExtension = "Iptc4xmpExt";

// The XMP property an image property is stored as; nothing for keys the table lacks.
[[nodiscard]] std::optional<imageio::PropertyTagMapping> xmpPropertyForImageProperty(std::string_view dictionary,
                                                                                     std::string_view property);

} // namespace qic
