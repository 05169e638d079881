// The property names of image sources and destinations, spelled as the platform's image
// property dictionaries spell them, so that callers written against those keys read the
// same entries here.
#pragma once

#include <string_view>

namespace imageio {

// Top level of an image's property dictionary.
inline constexpr std::string_view kCGImagePropertyPixelWidth = "PixelWidth";
// In the platform's dictionaries width and height describe the pixels as stored, before
// Orientation is applied. A 4000 by 3000 photo with orientation 6 is shown 3000 wide and 4000
// high.
inline constexpr std::string_view kCGImagePropertyPixelHeight = "PixelHeight";
// Bits per component, not per pixel: an ordinary 8-bit RGB image has 8 here, not 24.
inline constexpr std::string_view kCGImagePropertyDepth = "Depth";
// A number from 1 to 8 with the meaning of the TIFF and EXIF orientation tag, where 1 means
// upright.
inline constexpr std::string_view kCGImagePropertyOrientation = "Orientation";
inline constexpr std::string_view kCGImagePropertyDPIWidth = "DPIWidth";
inline constexpr std::string_view kCGImagePropertyDPIHeight = "DPIHeight";
// Its value is one of the strings listed below, so compare it with those constants.
inline constexpr std::string_view kCGImagePropertyColorModel = "ColorModel";
inline constexpr std::string_view kCGImagePropertyHasAlpha = "HasAlpha";
inline constexpr std::string_view kCGImagePropertyIsFloat = "IsFloat";
// None of the colour model values below stands for a palette, so this separate flag is what marks
// a palette image.
inline constexpr std::string_view kCGImagePropertyIsIndexed = "IsIndexed";
inline constexpr std::string_view kCGImagePropertyProfileName = "ProfileName";
inline constexpr std::string_view kCGImagePropertyFileSize = "FileSize";

// Values of kCGImagePropertyColorModel.
inline constexpr std::string_view kCGImagePropertyColorModelRGB = "RGB";
// The string is "Gray", while the decoders' ColorModel enumerator for the same thing is called
// monochrome.
inline constexpr std::string_view kCGImagePropertyColorModelGray = "Gray";
inline constexpr std::string_view kCGImagePropertyColorModelCMYK = "CMYK";
inline constexpr std::string_view kCGImagePropertyColorModelLab = "Lab";

// Nested dictionaries.
inline constexpr std::string_view kCGImagePropertyTIFFDictionary = "{TIFF}";
// The braces are part of the key. They keep the name of a nested dictionary apart from the plain
// names beside it, and a lookup without them finds nothing.
inline constexpr std::string_view kCGImagePropertyExifDictionary = "{Exif}";
inline constexpr std::string_view kCGImagePropertyExifAuxDictionary = "{ExifAux}";
inline constexpr std::string_view kCGImagePropertyGPSDictionary = "{GPS}";
inline constexpr std::string_view kCGImagePropertyIPTCDictionary = "{IPTC}";
inline constexpr std::string_view kCGImagePropertyPNGDictionary = "{PNG}";
inline constexpr std::string_view kCGImagePropertyJFIFDictionary = "{JFIF}";
inline constexpr std::string_view kCGImagePropertyGIFDictionary = "{GIF}";
inline constexpr std::string_view kCGImagePropertyHEIFDictionary = "{HEIF}";
inline constexpr std::string_view kCGImagePropertyWebPDictionary = "{WebP}";

// {TIFF}
inline constexpr std::string_view kCGImagePropertyTIFFCompression = "Compression";
// A numeric code from the TIFF tag, for example 2 for RGB, unlike the textual ColorModel at the
// top level.
inline constexpr std::string_view kCGImagePropertyTIFFPhotometricInterpretation = "PhotometricInterpretation";
inline constexpr std::string_view kCGImagePropertyTIFFDocumentName = "DocumentName";
inline constexpr std::string_view kCGImagePropertyTIFFImageDescription = "ImageDescription";
inline constexpr std::string_view kCGImagePropertyTIFFMake = "Make";
inline constexpr std::string_view kCGImagePropertyTIFFModel = "Model";
// Spelled exactly like the top-level Orientation key. Only the dictionary it is looked up in tells
// the two apart, so changing one entry does not change the other.
inline constexpr std::string_view kCGImagePropertyTIFFOrientation = "Orientation";
inline constexpr std::string_view kCGImagePropertyTIFFXResolution = "XResolution";
inline constexpr std::string_view kCGImagePropertyTIFFYResolution = "YResolution";
// 2 stands for inches and 3 for centimetres. XResolution and YResolution cannot be turned into
// dots per inch without it.
inline constexpr std::string_view kCGImagePropertyTIFFResolutionUnit = "ResolutionUnit";
inline constexpr std::string_view kCGImagePropertyTIFFSoftware = "Software";
inline constexpr std::string_view kCGImagePropertyTIFFTransferFunction = "TransferFunction";
// TIFF writes this text with colons in the date too, as in 2020:01:31 12:00:00, so an ISO date
// parser will not accept it.
inline constexpr std::string_view kCGImagePropertyTIFFDateTime = "DateTime";
inline constexpr std::string_view kCGImagePropertyTIFFArtist = "Artist";
inline constexpr std::string_view kCGImagePropertyTIFFHostComputer = "HostComputer";
inline constexpr std::string_view kCGImagePropertyTIFFCopyright = "Copyright";
inline constexpr std::string_view kCGImagePropertyTIFFWhitePoint = "WhitePoint";
inline constexpr std::string_view kCGImagePropertyTIFFPrimaryChromaticities = "PrimaryChromaticities";
inline constexpr std::string_view kCGImagePropertyTIFFTileWidth = "TileWidth";
inline constexpr std::string_view kCGImagePropertyTIFFTileLength = "TileLength";

// {GPS}: the EXIF GPS tags without their "GPS" prefix.
inline constexpr std::string_view kCGImagePropertyGPSLatitude = "Latitude";
// "N" or "S". The latitude itself is stored without a sign, so -33.5 degrees becomes 33.5 with
// "S", and dropping this entry would move the place to the other hemisphere.
inline constexpr std::string_view kCGImagePropertyGPSLatitudeRef = "LatitudeRef";
inline constexpr std::string_view kCGImagePropertyGPSLongitude = "Longitude";
// "E" or "W", paired with Longitude in the same way.
inline constexpr std::string_view kCGImagePropertyGPSLongitudeRef = "LongitudeRef";
inline constexpr std::string_view kCGImagePropertyGPSAltitude = "Altitude";

// {IPTC}
inline constexpr std::string_view kCGImagePropertyIPTCObjectName = "ObjectName";
// IPTC lets this field repeat, so an image can have several keywords.
inline constexpr std::string_view kCGImagePropertyIPTCKeywords = "Keywords";
inline constexpr std::string_view kCGImagePropertyIPTCCity = "City";
// The slash here and in the two similar names below belongs to the key and does not separate
// levels of a path.
inline constexpr std::string_view kCGImagePropertyIPTCProvinceState = "Province/State";
inline constexpr std::string_view kCGImagePropertyIPTCCountryPrimaryLocationName = "Country/PrimaryLocationName";
inline constexpr std::string_view kCGImagePropertyIPTCCaptionAbstract = "Caption/Abstract";
// Written without the hyphen that the IPTC standard puts in By-line.
inline constexpr std::string_view kCGImagePropertyIPTCByline = "Byline";
inline constexpr std::string_view kCGImagePropertyIPTCCopyrightNotice = "CopyrightNotice";
inline constexpr std::string_view kCGImagePropertyIPTCHeadline = "Headline";

// {PNG}, {GIF}
inline constexpr std::string_view kCGImagePropertyPNGInterlaceType = "InterlaceType";
// In seconds, while the GIF file itself counts hundredths: a stored 10 corresponds to 0.1.
inline constexpr std::string_view kCGImagePropertyGIFDelayTime = "DelayTime";
// 0 means that the animation repeats forever.
inline constexpr std::string_view kCGImagePropertyGIFLoopCount = "LoopCount";

// Options of sources and destinations.
inline constexpr std::string_view kCGImageSourceTypeIdentifierHint = "kCGImageSourceTypeIdentifierHint";
// Unlike the property names above, the option keys have their own constant name as their text.
inline constexpr std::string_view kCGImageSourceShouldAllowFloat = "kCGImageSourceShouldAllowFloat";
// A number from 0.0 for the strongest compression to 1.0 for the best quality.
inline constexpr std::string_view kCGImageDestinationLossyCompressionQuality =
    "kCGImageDestinationLossyCompressionQuality";

} // namespace imageio
