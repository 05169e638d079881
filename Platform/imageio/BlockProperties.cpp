// Property dictionaries from the EXIF and IPTC blocks of a file, through exiv2, and the
// description of an ICC profile.
#include "Platform/foundation/UTF8.hpp"
#include "Platform/imageio/Codec_p.hpp"
#include "Platform/imageio/MetadataEngine_p.hpp"
#include "Platform/imageio/PropertyKeys.hpp"

#include <exiv2/exiv2.hpp>

namespace imageio {

namespace {

// The tag's own type and count pick the shape: text gives a string, a count of 1 a plain number
// and any other count an array, so a count of 0 gives an empty array rather than nothing.
PropertyValue exifValue(const Exiv2::Exifdatum& d) {
    const auto type = d.typeId();
    const long n = d.count();
    if (type == Exiv2::asciiString || type == Exiv2::comment) {
        std::string s = d.toString();
        // EXIF text is stored with its terminating NUL, which would otherwise become part of the
        // property string.
        while (!s.empty() && s.back() == '\0') {
            s.pop_back();
        }
        return s;
    }
    // Rationals have to go through the floating path: 1/4 is 0.25 here, where an integer
    // conversion would lose the fraction. Types not named become 64-bit integers.
    auto one = [&](long i) -> PropertyValue {
        switch (type) {
        case Exiv2::unsignedRational:
        case Exiv2::signedRational:
        case Exiv2::tiffFloat:
        case Exiv2::tiffDouble:
            return double(d.toFloat(i));
        default:
            return std::int64_t(d.toLong(i));
        }
    };
    if (n == 1) {
        return one(0);
    }
    PropertyArray a;
    // The count comes from the file, so an array is cut at 4096 elements and the rest is dropped
    // without an error.
    for (long i = 0; i < n && i < 4096; ++i) {
        a.push_back(one(i));
    }
    return a;
}

struct IptcName {
    std::string_view dataset;
    std::string_view property;
};

// Maps exiv2's dataset names to the published keys, which differ in places: Writer becomes
// Writer/Editor. A dataset with no row here is left out of the result.
constexpr IptcName kIptcNames[] = {
    {"ObjectName", kCGImagePropertyIPTCObjectName},
    {"Keywords", kCGImagePropertyIPTCKeywords},
    {"City", kCGImagePropertyIPTCCity},
    {"ProvinceState", kCGImagePropertyIPTCProvinceState},
    {"CountryName", kCGImagePropertyIPTCCountryPrimaryLocationName},
    {"CountryCode", "Country/PrimaryLocationCode"},
    {"SubLocation", "SubLocation"},
    {"Caption", kCGImagePropertyIPTCCaptionAbstract},
    {"Byline", kCGImagePropertyIPTCByline},
    {"BylineTitle", "BylineTitle"},
    {"Copyright", kCGImagePropertyIPTCCopyrightNotice},
    {"Headline", kCGImagePropertyIPTCHeadline},
    {"Credit", "Credit"},
    {"Source", "Source"},
    {"DateCreated", "DateCreated"},
    {"Writer", "Writer/Editor"},
    {"SpecialInstructions", "SpecialInstructions"},
    {"Category", "Category"},
    {"SuppCategory", "SupplementalCategory"},
    {"Urgency", "Urgency"},
    {"TransmissionReference", "OriginalTransmissionReference"},
};

} // namespace

// The two blocks are parsed under separate try blocks, so an exception from damaged EXIF still
// lets the IPTC through, and the reverse. Callers see a missing dictionary, not an error.
BlockProperties propertiesFromBlocks(const MetadataBlocks& blocks) {
    BlockProperties out;
    if (blocks.exif.empty() && blocks.iptc.empty()) {
        return out;
    }
    // Held until the return, over the exiv2 work on both blocks. The test above comes first so
    // that an image without either block does not wait for it.
    detail::MetadataEngineLock lock;
    if (!blocks.exif.empty()) {
        try {
            Exiv2::ExifData exif;
            Exiv2::ExifParser::decode(exif, blocks.exif.data(), static_cast<std::uint32_t>(blocks.exif.size()));
            // Filled as locals and moved into the result after the loop, so that an exception
            // while decoding or converting a tag leaves no half-built EXIF part in it.
            PropertyDictionary tiff, exifDict, gps, aux;
            for (const auto& d : exif) {
                const std::string group = d.groupName();
                std::string name = d.tagName();
                if (name.starts_with("0x")) {
                    continue; // tags exiv2 does not know have no property name
                }
                // Tags are sorted by exiv2 group: Image is the main TIFF directory and Photo the
                // Exif one. A group without a branch is ignored.
                if (group == "Image") {
                    tiff.set(name, exifValue(d));
                } else if (group == "Photo") {
                    exifDict.set(name, exifValue(d));
                } else if (group == "GPSInfo") {
                    // The keys in the GPS dictionary carry no prefix, so GPSLatitude is stored as
                    // Latitude.
                    if (name.starts_with("GPS")) {
                        name.erase(0, 3);
                    }
                    gps.set(name, exifValue(d));
                } else if (group == "Canon" || group == "Nikon3") {
                    continue;
                }
            }
            // This and the resolution reads below must stay ahead of the std::move of tiff, after
            // which its contents can't be relied on.
            if (auto o = tiff.integer(kCGImagePropertyTIFFOrientation)) {
                out.orientation = static_cast<int>(*o);
            }
            auto x = tiff.real(kCGImagePropertyTIFFXResolution);
            auto y = tiff.real(kCGImagePropertyTIFFYResolution);
            // TIFF takes inches (2) when the unit is absent.
            const auto unit = tiff.integer(kCGImagePropertyTIFFResolutionUnit).value_or(2);
            if (x && y && (unit == 2 || unit == 3)) {
                // Unit 3 counts pixels per centimetre: 100 per centimetre is 254 per inch. With
                // another unit, or with one axis missing, no resolution is reported.
                const double f = unit == 3 ? 2.54 : 1.0;
                out.dpiWidth = *x * f;
                out.dpiHeight = *y * f;
            }
            // The lens name is copied, not moved, and so appears in both the Exif and the ExifAux
            // dictionary.
            if (const auto* lens = exifDict.find("LensModel")) {
                aux.set("LensModel", *lens);
            }
            // Empty dictionaries are left out, so a key that is present has at least one entry
            // behind it.
            if (!tiff.empty()) {
                out.dictionaries.set(kCGImagePropertyTIFFDictionary, std::move(tiff));
            }
            if (!exifDict.empty()) {
                out.dictionaries.set(kCGImagePropertyExifDictionary, std::move(exifDict));
            }
            if (!aux.empty()) {
                out.dictionaries.set(kCGImagePropertyExifAuxDictionary, std::move(aux));
            }
            if (!gps.empty()) {
                out.dictionaries.set(kCGImagePropertyGPSDictionary, std::move(gps));
            }
        } catch (const std::exception&) {
        }
    }
    if (!blocks.iptc.empty()) {
        try {
            Exiv2::IptcData iptc;
            if (Exiv2::IptcParser::decode(iptc, blocks.iptc.data(), static_cast<std::uint32_t>(blocks.iptc.size())) ==
                0) {
                PropertyDictionary dict;
                for (const auto& d : iptc) {
                    for (const auto& n : kIptcNames) {
                        if (d.tagName() != n.dataset) {
                            continue;
                        }
                        // These two datasets may repeat in a file, so they always become arrays:
                        // two Keywords give two elements and a single one still gives an array.
                        // The list is copied out, extended and set again because the found value
                        // is read through a const pointer.
                        if (n.property == kCGImagePropertyIPTCKeywords || n.dataset == "SuppCategory") {
                            PropertyArray list;
                            if (const auto* existing = dict.find(n.property)) {
                                if (const auto* a = existing->get<PropertyArray>()) {
                                    list = *a;
                                }
                            }
                            list.push_back(d.toString());
                            dict.set(n.property, std::move(list));
                        } else {
                            dict.set(n.property, d.toString());
                        }
                    }
                }
                if (!dict.empty()) {
                    out.dictionaries.set(kCGImagePropertyIPTCDictionary, std::move(dict));
                }
            }
        } catch (const std::exception&) {
        }
    }
    return out;
}

// Follows the tag table after the header to the first 'desc' tag and reads its text by the type
// stored there. A read past a reader's span throws ImageIOError, which ends in the catch below as
// an empty string.
std::string iccProfileDescription(std::span<const std::uint8_t> p) {
    try {
        ByteReader r(p, "ICC profile");
        // 132 is the 128-byte header plus the 4-byte tag count; the subtraction below relies on
        // this check.
        if (p.size() < 132) {
            return {};
        }
        r.seek(128);
        const auto count = r.be(4);
        // A table entry takes 12 bytes. Dividing the space, instead of multiplying the count,
        // can't overflow: 156 bytes leave room for (156 - 132) / 12 = 2 tags.
        if (count > (p.size() - 132) / 12) {
            return {};
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            const auto sig = r.be(4);
            const auto offset = r.be(4);
            const auto size = r.be(4);
            if (sig != 0x64657363) { // 'desc'
                continue;
            }
            // The offset is tested first so that the subtraction can't wrap. Twelve bytes cover
            // the type, the reserved word and the count that follows.
            if (offset > p.size() || size > p.size() - offset || size < 12) {
                return {};
            }
            ByteReader t(p.subspan(offset, size), "ICC description");
            const auto type = t.be(4);
            t.skip(4);
            if (type == 0x64657363) { // textDescriptionType: ASCII count then text
                const auto n = t.be(4);
                if (n == 0 || n > t.remaining()) {
                    return {};
                }
                auto b = t.bytes(n);
                std::string s(b.begin(), b.end());
                // The stored count includes the terminating NUL.
                while (!s.empty() && s.back() == '\0') {
                    s.pop_back();
                }
                return s;
            }
            if (type == 0x6D6C7563) { // multiLocalizedUnicodeType: the first record, UTF-16BE
                const auto records = t.be(4);
                const auto recordSize = t.be(4);
                // A record is 12 bytes: language and country, length, offset.
                if (records == 0 || recordSize < 12) {
                    return {};
                }
                t.skip(4); // language and country
                const auto length = t.be(4);
                const auto at = t.be(4);
                // The text offset counts from the start of the tag, hence offset + at below. With
                // a single record the text can start at 16 + 12 = 28.
                if (at > size || length > size - at) {
                    return {};
                }
                ByteReader u(p.subspan(offset + at, length), "ICC description text");
                std::string s;
                // A last odd byte is ignored.
                while (u.remaining() >= 2) {
                    const auto c = static_cast<std::uint32_t>(u.be(2));
                    if (c == 0) {
                        break;
                    }
                    // Surrogate halves are dropped; names in profiles are BMP text.
                    if (c < 0xD800 || c >= 0xE000) {
                        fnd::appendUTF8(s, static_cast<char32_t>(c));
                    }
                }
                return s;
            }
            return {};
        }
    } catch (const ImageIOError&) {
    }
    return {};
}

} // namespace imageio
