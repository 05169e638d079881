// The XMP metadata tree of an image, the stand-in for the platform's image metadata
// object: top-level tags in a stable order, each with namespace, prefix, name, type and a
// value (a text, an array of tags or a structure of field tags); look-up, setting and
// removal by path; conversion to and from an XMP packet; and the mapping between image
// property dictionary keys and XMP tags.
//
// Metadata is a value: copies share the tree until one of them changes, so a copy is the
// "mutable copy" of the platform and never affects the original. One value must not be
// changed on one thread while it is read on another; distinct values may be used on any
// threads. Packets are made and parsed through exiv2, whose XMP engine is set up once,
// with a lock, before first use (see initializeMetadataEngine).
//
// Paths: "prefix:name" for a top-level tag, "[n]" (from 1) for an array element and
// ".prefix:name" for a structure field, e.g. "Iptc4xmpExt:LocationCreated[1].Iptc4xmpExt:City".
#pragma once

#include "Platform/imageio/Bytes.hpp"
#include "Platform/imageio/PropertyValue.hpp"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace imageio {

enum class MetadataType : int {
    invalid = -1,
    defaultType = 0,
    string = 1,
    arrayUnordered = 2,
    arrayOrdered = 3,
    alternateArray = 4,
    alternateText = 5,
    structure = 6,
};

struct MetadataTag {
    std::string xmlNamespace;
    std::string prefix;
    std::string name;
    MetadataType type = MetadataType::string;
    std::string text;                  // the value of a string tag
    std::string language;              // the xml:lang of an element of an alternate text
    std::vector<MetadataTag> children; // array elements or structure fields, in order

    // A string tag; `prefix` may be empty when the namespace is a known one.
    [[nodiscard]] static MetadataTag makeString(std::string xmlNamespace, std::string prefix, std::string name,
                                                std::string text);
    [[nodiscard]] bool isArray() const {
        return type == MetadataType::arrayUnordered || type == MetadataType::arrayOrdered ||
               type == MetadataType::alternateArray || type == MetadataType::alternateText;
    }
    // "prefix:name", or nothing when either is missing.
    [[nodiscard]] std::optional<std::string> path() const;

    friend bool operator==(const MetadataTag&, const MetadataTag&) = default;
};

// The standard prefix of an XMP namespace and back; empty when unknown.
[[nodiscard]] std::string preferredPrefixForNamespace(std::string_view xmlNamespace);
[[nodiscard]] std::string namespaceForPrefix(std::string_view prefix);

// Well-known namespaces.
inline constexpr std::string_view kXMPNamespaceTIFF = "http://ns.adobe.com/tiff/1.0/";
inline constexpr std::string_view kXMPNamespaceExif = "http://ns.adobe.com/exif/1.0/";
inline constexpr std::string_view kXMPNamespaceExifAux = "http://ns.adobe.com/exif/1.0/aux/";
inline constexpr std::string_view kXMPNamespaceExifEX = "http://cipa.jp/exif/1.0/";
inline constexpr std::string_view kXMPNamespaceXMPBasic = "http://ns.adobe.com/xap/1.0/";
inline constexpr std::string_view kXMPNamespaceDublinCore = "http://purl.org/dc/elements/1.1/";
inline constexpr std::string_view kXMPNamespacePhotoshop = "http://ns.adobe.com/photoshop/1.0/";
inline constexpr std::string_view kXMPNamespaceIPTCCore = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";
inline constexpr std::string_view kXMPNamespaceIPTCExtension = "http://iptc.org/std/Iptc4xmpExt/2008-02-29/";
inline constexpr std::string_view kXMPPrefixTIFF = "tiff";
inline constexpr std::string_view kXMPPrefixExif = "exif";

class Metadata {
public:
    Metadata(); // empty

    // Parses an XMP packet; nothing when the bytes are not one.
    [[nodiscard]] static std::optional<Metadata> fromXMPData(std::span<const std::uint8_t> packet);
    // The tree of an image's metadata blocks: the EXIF block (TIFF structure, with or without
    // the "Exif\0\0" header) and the IPTC-IIM block mapped into XMP, then the XMP packet
    // laid over them (its tags win). Blocks that cannot be read are skipped; nothing when
    // no block gives a tag.
    [[nodiscard]] static std::optional<Metadata> fromBlocks(std::span<const std::uint8_t> exif,
                                                            std::span<const std::uint8_t> iptc,
                                                            std::span<const std::uint8_t> xmp);

    // The packet in UTF-8, written deterministically; nothing when it cannot be made.
    [[nodiscard]] std::optional<std::string> xmpPacket() const;
    [[nodiscard]] std::optional<ByteVector> xmpData() const;
    // EXIF and IPTC blocks made from the tree (for writers of formats that keep them), empty
    // when the tree maps to none. The EXIF block is a TIFF structure without header.
    [[nodiscard]] ByteVector exifBlock() const;
    [[nodiscard]] ByteVector iptcBlock() const;

    [[nodiscard]] const std::vector<MetadataTag>& tags() const;
    [[nodiscard]] bool empty() const { return tags().empty(); }
    [[nodiscard]] const MetadataTag* tagWithPath(std::string_view path) const;
    [[nodiscard]] std::optional<std::string> stringValueWithPath(std::string_view path) const;
    // Sets (adds or replaces) the tag at the path; the tag's name and prefix are taken from
    // the path's last step. False when the path is malformed, its prefix unknown, or a
    // parent on the way is missing or of the wrong kind.
    bool setTagWithPath(std::string_view path, MetadataTag tag);
    bool removeTagWithPath(std::string_view path);

    // The tag an image property maps to, e.g. ({TIFF}, Make) -> tiff:Make.
    [[nodiscard]] std::optional<MetadataTag> tagMatchingImageProperty(std::string_view dictionary,
                                                                      std::string_view property) const;
    bool setValueMatchingImageProperty(std::string_view dictionary, std::string_view property,
                                       const PropertyValue& value);

    // One line per tag, nested tags indented.
    [[nodiscard]] std::string debugDescription() const;

    // Equality of the serialised packets.
    friend bool operator==(const Metadata& a, const Metadata& b);

private:
    std::vector<MetadataTag>& mutableTags();
    std::shared_ptr<const std::vector<MetadataTag>> m_tags;
};

// Sets up exiv2's XMP engine with a lock; safe to call from several threads and more than
// once. Every entry point of this file calls it; the application calls it at start-up.
void initializeMetadataEngine();

// The XMP location of an image property: where setValueMatchingImageProperty writes.
struct PropertyTagMapping {
    std::string xmlNamespace;
    std::string prefix;
    std::string name;
    MetadataType type; // string, or the array type the property is stored as
};
[[nodiscard]] std::optional<PropertyTagMapping> tagMappingForImageProperty(std::string_view dictionary,
                                                                           std::string_view property);

} // namespace imageio
