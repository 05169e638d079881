/*
 * Turns the raw XMP tag tree held in m_raw into typed, optional photo properties: text, numbers,
 * enums, dates and locations. An accessor finds a tag by path or by image property, passes the
 * pointer on even when it is null, and lets textValue, numberValue or a similar converter turn a
 * missing or unusable tag into an empty optional. Numbers travel as text through parseRational and
 * parseInteger, and enum codes are then checked against a list of known values. Nothing is cached
 * or changed here, so the accessors can be called in any order and repeat their lookups on each
 * call.
 */
#include "QuorvinImageCore/Metadata/ImageMetadataReading_p.hpp"
#include "QuorvinImageCore/Metadata/ImagePropertyTable.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <unordered_set>

namespace qic {

namespace metadata_detail {

// Translates the dictionary and property into an XMP namespace and name, then scans the tags in
// m.tags() and returns the first match. Comparing the namespace rather than the prefix finds the
// tag even if the image uses another prefix for it. The result points into the metadata, and it is
// null both for an unmapped property and for an absent tag.
const Tag* propertyTag(const imageio::Metadata& m, std::string_view dictionary, std::string_view property) {
    const auto mapping = xmpPropertyForImageProperty(dictionary, property);
    if (!mapping) {
        return nullptr;
    }
    for (const auto& t : m.tags()) {
        if (t.xmlNamespace == mapping->xmlNamespace && t.name == mapping->name) {
            return &t;
        }
    }
    return nullptr;
}

const Tag* pathTag(const imageio::Metadata& m, std::string_view path) { return m.tagWithPath(path); }

// Looks up a direct child of a structure by a "prefix:name" path. A null parent is accepted so
// that the result of another lookup can be passed in unchecked; a parent of another type or a path
// without a colon gives null as well.
const Tag* fieldTag(const Tag* parent, std::string_view path) {
    if (!parent || parent->type != imageio::MetadataType::structure) {
        return nullptr;
    }
    const auto colon = path.find(':');
    if (colon == std::string_view::npos) {
        return nullptr;
    }
    const auto prefix = path.substr(0, colon);
    const auto name = path.substr(colon + 1);
    const std::string ns = imageio::namespaceForPrefix(prefix);
    for (const auto& c : parent->children) {
        // The name must match, plus either the literal prefix or the namespace registered for it.
        // The empty check stops an unknown prefix from matching children that have no namespace
        // themselves.
        if (c.name == name && (c.prefix == prefix || (!ns.empty() && c.xmlNamespace == ns))) {
            return &c;
        }
    }
    return nullptr;
}

namespace {

bool isSpace(UChar32 c) { return u_isUWhiteSpace(c) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Strips Unicode white space from both ends, one whole code point at a time, so a multi-byte
// character is never cut. Text made up of white space alone comes back empty.
std::string trimmed(std::string_view s) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto length = static_cast<std::int32_t>(s.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t i = begin;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT reports an ill-formed sequence as a negative value. Trimming stops there, so
        // malformed bytes stay in the result.
        if (c < 0 || !isSpace(c)) {
            break;
        }
        begin = i;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t i = end;
        UChar32 c;
        // Passing begin as the lower bound keeps the backward step from running into the part
        // already trimmed at the front.
        U8_PREV(bytes, begin, i, c);
        if (c < 0 || !isSpace(c)) {
            break;
        }
        end = i;
    }
    return std::string(s.substr(std::size_t(begin), std::size_t(end - begin)));
}

} // namespace

// Returns text only for string and default-typed tags. Blank text counts as missing, so a returned
// string has at least one character; gpsLocation relies on this when it calls back().
std::optional<std::string> textValue(const Tag* tag) {
    if (!tag || (tag->type != imageio::MetadataType::string && tag->type != imageio::MetadataType::defaultType)) {
        return std::nullopt;
    }
    std::string t = trimmed(tag->text);
    if (t.empty()) {
        return std::nullopt;
    }
    return t;
}

// Collects pointers to the direct children of an array or structure. They point into the tag,
// which must outlive them. An empty array gives an empty vector, while a null or plain text tag
// gives an empty optional.
std::optional<std::vector<const Tag*>> childTags(const Tag* tag) {
    if (!tag || (!tag->isArray() && tag->type != imageio::MetadataType::structure)) {
        return std::nullopt;
    }
    std::vector<const Tag*> children;
    for (const auto& c : tag->children) {
        children.push_back(&c);
    }
    return children;
}

// Entries without usable text are dropped, so positions in the list may not match positions in the
// array. An array with no usable entry gives an empty list, which is not the same as an empty
// optional.
std::optional<std::vector<std::string>> textList(const Tag* tag) {
    const auto children = childTags(tag);
    if (!children) {
        return std::nullopt;
    }
    std::vector<std::string> list;
    for (const auto* c : *children) {
        if (auto t = textValue(c)) {
            list.push_back(std::move(*t));
        }
    }
    return list;
}

// Joins the entries with line breaks. Unlike textValue, it returns an empty string when the array
// exists but holds no usable text, and it gives nothing for a plain string tag because childTags
// refuses one.
std::optional<std::string> joinedText(const Tag* tag) {
    const auto list = textList(tag);
    if (!list) {
        return std::nullopt;
    }
    std::string joined;
    for (std::size_t i = 0; i < list->size(); ++i) {
        if (i) {
            joined += '\n';
        }
        joined += (*list)[i];
    }
    return joined;
}

// Accepts an optional sign followed by ASCII digits and nothing else: "+12" gives 12, while "",
// "-", "1.5" and " 3" are rejected. Values outside the int64 range are rejected too, not clamped.
std::optional<std::int64_t> parseInteger(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Checked after the sign is removed, so a lone sign and a doubled one such as "+-5" both fail
    // here.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Read the magnitude as unsigned so that the most negative value fits.
    std::uint64_t magnitude = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    constexpr auto maximum = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        if (magnitude > maximum + 1) {
            return std::nullopt;
        }
        // A magnitude of 2^63 does not fit a positive int64, so it is mapped straight to
        // INT64_MIN; casting and negating works for all smaller magnitudes.
        return magnitude == maximum + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > maximum) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(magnitude);
}

// Reads "1/250" as {1, 250} and a plain "28" as {28, 1}. The fraction is not reduced, and a zero
// denominator is passed through, so callers must test for it before dividing.
std::optional<std::pair<std::int64_t, std::int64_t>> parseRational(std::string_view text) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) {
        const auto n = parseInteger(text);
        if (!n) {
            return std::nullopt;
        }
        return std::pair{*n, std::int64_t{1}};
    }
    // A second slash makes the text ambiguous, so "1/2/3" is rejected as a whole.
    if (text.find('/', slash + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const auto n = parseInteger(text.substr(0, slash));
    const auto d = parseInteger(text.substr(slash + 1));
    if (!n || !d) {
        return std::nullopt;
    }
    return std::pair{*n, *d};
}

// Goes through parseRational, so "28/10" gives 2.8 but the decimal text "2.8" gives nothing. A
// zero denominator, as in "0/0", also counts as no value.
std::optional<double> numberValue(const Tag* tag) {
    const auto text = textValue(tag);
    if (!text) {
        return std::nullopt;
    }
    const auto r = parseRational(*text);
    if (!r || r->second == 0) {
        return std::nullopt;
    }
    return static_cast<double>(r->first) / static_cast<double>(r->second);
}

std::optional<bool> booleanValue(const Tag* tag) {
    auto text = textValue(tag);
    if (!text) {
        return std::nullopt;
    }
    // Only ASCII letters are lowered, which keeps the comparison independent of the locale. "True"
    // and "FALSE" are accepted; "1" and "0" are not.
    std::transform(text->begin(), text->end(), text->begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    if (*text == "true") {
        return true;
    }
    if (*text == "false") {
        return false;
    }
    return std::nullopt;
}

// Drops the fraction towards zero, so 2.9 becomes 2 and -1.5 becomes -1. The range is tested
// before the cast because converting an out-of-range double to an integer is undefined behaviour.
std::optional<std::int64_t> integerOf(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    const double t = std::trunc(*value);
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (t >= 9223372036854775808.0 || t < -9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(t);
}

// Parses the whole text as a decimal number with '.' as the separator, whatever the locale;
// anything left over after the number rejects it.
std::optional<double> parseDouble(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // std::from_chars does not take a leading plus, so it is removed by hand. The second sign test
    // keeps "+-5" from being read as -5.
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-' || text.front() == '+') {
            return std::nullopt;
        }
    }
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace metadata_detail

using namespace metadata_detail;
namespace io = imageio;

namespace {

// Builds the "prefix:name" form that pathTag and fieldTag expect.
std::string path(std::string_view prefix, std::string_view name) {
    return std::string(prefix) + ":" + std::string(name);
}

// --- ISO 8601 dates -------------------------------------------------------------------

std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts days from 1970-01-01 in years that start in March, which puts the leap day last;
    // January and February therefore belong to the year before. For 1970-01-01 y becomes 1969, era
    // 4, yoe 369, doy 306 and doe 135080, so the result is 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Subtracting 399 rounds negative years down instead of towards zero, so yoe stays within 0 to
    // 399. January of year 0 needs this, since y is then -1 and era must be -1.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Reads exactly count ASCII digits starting at a fixed position. The length is tested first, and
// out may be unset or partial when the result is false, so it must not be used then.
bool digits(std::string_view s, std::size_t at, std::size_t count, int& out) {
    if (at + count > s.size()) {
        return false;
    }
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// yyyy-MM-ddTHH:mm:ss[.f+](Z|±HH:MM|±HHMM|±HH).
std::optional<ImageMetadata::Date> parseInternetDateTime(std::string_view s, bool fractional) {
    int year, month, day, hour, minute, second;
    // The size test has to come before the single-character reads: 19 is the length of
    // "yyyy-MM-ddTHH:mm:ss", and index 18 is the last one read here.
    if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
        !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, hour) || s[13] != ':' ||
        !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second)) {
        return std::nullopt;
    }
    // Second 60 is allowed for leap seconds. The sum further down simply carries it into the next
    // minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    std::size_t i = 19;
    double fraction = 0;
    // In this mode a dot and at least one digit are mandatory; in the other mode a dot fails at
    // the zone test. A caller that accepts both forms must therefore try both. ".25" adds 2 * 0.1
    // and 5 * 0.01.
    if (fractional) {
        if (i >= s.size() || s[i] != '.') {
            return std::nullopt;
        }
        ++i;
        double scale = 0.1;
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            fraction += (s[i] - '0') * scale;
            scale /= 10;
            ++i;
        }
        if (i == start) {
            return std::nullopt;
        }
    }
    // A zone is required, so text that ends after the seconds is rejected here rather than read as
    // UTC.
    if (i >= s.size()) {
        return std::nullopt;
    }
    std::int64_t offsetSeconds = 0;
    if (s[i] == 'Z' || s[i] == 'z') {
        ++i;
    } else if (s[i] == '+' || s[i] == '-') {
        const int sign = s[i] == '-' ? -1 : 1;
        int oh, om = 0;
        if (!digits(s, i + 1, 2, oh)) {
            return std::nullopt;
        }
        // Skips the sign and the two hour digits. If the text ends now, om keeps its initial 0, so
        // "+02" means the same as "+02:00" and "+0200".
        i += 3;
        if (i < s.size()) {
            if (s[i] == ':') {
                ++i;
            }
            if (!digits(s, i, 2, om)) {
                return std::nullopt;
            }
            i += 2;
        }
        if (oh > 23 || om > 59) {
            return std::nullopt;
        }
        // The offset is subtracted from the local time below: 12:00:00+02:00 has an offset of 7200
        // seconds and becomes 10:00:00 UTC.
        offsetSeconds = sign * (oh * 3600 + om * 60);
    } else {
        return std::nullopt;
    }
    // The zone must be the last thing in the text; any trailing character rejects the date.
    if (i != s.size()) {
        return std::nullopt;
    }
    const std::int64_t seconds = daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 +
                                 minute * 60 + second - offsetSeconds;
    using namespace std::chrono;
    return ImageMetadata::Date(duration_cast<system_clock::duration>(seconds * 1s + duration<double>(fraction)));
}

// Whether the text ends in "Z" or a sign followed by HH:MM, HHMM or HH.
bool endsInZoneDesignator(std::string_view t) {
    if (!t.empty() && t.back() == 'Z') {
        return true;
    }
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // Matches the end of the text against a shape in which 'd' stands for a digit and other
    // characters for themselves. The sign in front is what separates a zone from a time:
    // "12:30:00" ends in "30:00", but a colon precedes it, so it has no zone.
    auto tail = [&](std::string_view shape) {
        if (t.size() < shape.size() + 1) {
            return false;
        }
        const auto start = t.size() - shape.size();
        if (t[start - 1] != '+' && t[start - 1] != '-') {
            return false;
        }
        for (std::size_t i = 0; i < shape.size(); ++i) {
            if (shape[i] == 'd' ? !isDigit(t[start + i]) : t[start + i] != shape[i]) {
                return false;
            }
        }
        return true;
    };
    return tail("dd:dd") || tail("dddd") || tail("dd");
}

// Gives the system's UTC offset in force at the moment of the call, in the ±HHMM form that
// parseInternetDateTime accepts.
std::string currentZoneOffset() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const long offset = local.tm_gmtoff;
    // Hours and minutes are taken from the absolute value, because dividing a negative offset
    // would put a minus sign on both parts. An offset of -12600 seconds gives 3 and 30, printed as
    // "-0330".
    const long magnitude = offset < 0 ? -offset : offset;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%c%02ld%02ld", offset < 0 ? '-' : '+', magnitude / 3600,
                  (magnitude % 3600) / 60);
    return buffer;
}

// Fields that are missing or blank stay empty. A null structure gives a location with every field
// empty, since fieldTag and textValue pass null through.
ImageMetadata::ImageLocation locationFromStructure(const Tag* structure) {
    auto field = [&](std::string_view key) {
        return textValue(fieldTag(structure, path(kCGImageMetadataPrefixIPTCExtension, key)));
    };
    ImageMetadata::ImageLocation l;
    l.sublocation = field(kCGImagePropertyIPTCExtLocationSublocation);
    l.city = field(kCGImagePropertyIPTCExtLocationCity);
    l.stateProvince = field(kCGImagePropertyIPTCExtLocationProvinceState);
    l.country = field(kCGImagePropertyIPTCExtLocationCountryName);
    l.isoCountryCode = field(kCGImagePropertyIPTCExtLocationCountryCode);
    l.worldRegion = field(kCGImagePropertyIPTCExtLocationWorldRegion);
    return l;
}

// Steps shared by both IPTC locations: the first structure of the bag, if any. The outer
// optional is empty when there is no structure to read at all.
std::optional<std::optional<ImageMetadata::ImageLocation>> locationFromBag(const Tag* bag) {
    const auto children = childTags(bag);
    if (!children || children->empty()) {
        return std::nullopt;
    }
    auto l = locationFromStructure(children->front());
    if (l.isEmpty()) {
        // Reports that a structure was present but had no usable field. locationCreated takes this
        // as a final answer and does not go on to its older fields.
        return std::optional<ImageMetadata::ImageLocation>{};
    }
    return std::optional<ImageMetadata::ImageLocation>{l};
}

// Our postal layout for the creator's address, one line per non-empty entry:
//   street address
//   postal code and city ("8001 Zürich"), then ", " and the state or province
//   country
std::string formatPostalAddress(const ImageMetadata::ContactInfo& c) {
    auto value = [](const std::optional<std::string>& s) { return s.value_or(std::string()); };
    std::vector<std::string> lines;
    lines.push_back(value(c.address));
    std::string place = value(c.postalCode);
    // The space goes in only between two existing parts, and likewise the comma below. "8001",
    // "Zürich" and "ZH" give "8001 Zürich, ZH", while a state alone gives "ZH" without
    // punctuation.
    if (!place.empty() && c.city) {
        place += ' ';
    }
    place += value(c.city);
    if (c.stateProvince) {
        if (!place.empty()) {
            place += ", ";
        }
        place += *c.stateProvince;
    }
    lines.push_back(place);
    lines.push_back(value(c.country));
    std::string result;
    for (const auto& l : lines) {
        // Skipping empty entries avoids blank lines when, for example, only the country is known.
        if (l.empty()) {
            continue;
        }
        if (!result.empty()) {
            result += '\n';
        }
        result += l;
    }
    return result;
}

// Converts a raw code to an enum only if it is listed. The static_cast itself checks nothing, so
// the list passed by the caller must be kept in step with the enumerators of E.
template <typename E>
std::optional<E> caseWithRawValue(std::optional<std::int64_t> raw, std::initializer_list<std::int64_t> valid) {
    if (!raw || std::find(valid.begin(), valid.end(), *raw) == valid.end()) {
        return std::nullopt;
    }
    return static_cast<E>(*raw);
}

} // namespace

// --- descriptive ------------------------------------------------------------------------

std::optional<std::vector<std::string>> ImageMetadata::titles() const {
    auto list = textList(pathTag(m_raw, "dc:title"));
    // An empty list is turned into no value here, whereas subject() and authors() can return an
    // empty vector.
    if (!list || list->empty()) {
        return std::nullopt;
    }
    return list;
}

std::optional<std::string> ImageMetadata::headline() const { return textValue(pathTag(m_raw, "photoshop:Headline")); }

std::optional<std::int64_t> ImageMetadata::starRating() const {
    const auto r = integerOf(numberValue(pathTag(m_raw, "xmp:Rating")));
    // Ratings outside -1 to 5 are discarded, not clamped. The fraction is already gone at this
    // point, so "37/10" counts as 3.
    if (!r || *r < -1 || *r > 5) {
        return std::nullopt;
    }
    return r;
}

std::optional<std::vector<std::string>> ImageMetadata::subject() const {
    return textList(pathTag(m_raw, path(kCGImageMetadataPrefixDublinCore, "subject")));
}

std::optional<std::vector<std::string>> ImageMetadata::depictedPersons() const {
    // The collection is kept in a local because the child pointers used below point into its tags.
    const auto all = allTags();
    std::unordered_set<std::string> seen;
    std::vector<std::string> result;
    for (const auto& t : all) {
        const auto name = t.path();
        // This is a substring test on the full path, so nested tags and longer names that start
        // with the same text are searched as well.
        if (!name || name->find("Iptc4xmpExt:PersonInImage") == std::string::npos) {
            continue;
        }
        const auto children = childTags(&t);
        if (!children) {
            continue;
        }
        for (const auto* c : *children) {
            // The same person can turn up under several matching tags. insert reports whether the
            // name is new, so each name is kept once, in the order first met.
            if (auto text = textValue(c); text && seen.insert(*text).second) {
                result.push_back(*text);
            }
        }
    }
    if (result.empty()) {
        return std::nullopt;
    }
    return result;
}

std::optional<std::string> ImageMetadata::description() const {
    // The description is an array of texts, so all usable entries are returned together, one per
    // line.
    return joinedText(pathTag(m_raw, path(kCGImageMetadataPrefixDublinCore, "description")));
}

std::optional<ImageMetadata::Date> ImageMetadata::dateTimeOriginal() const {
    auto text = textValue(propertyTag(m_raw, io::kCGImagePropertyExifDictionary, kCGImagePropertyExifDateTimeOriginal));
    // EXIF read from files is converted to XMP the published way, which keeps the capture
    // time only as photoshop:DateCreated.
    if (!text) {
        text = textValue(pathTag(m_raw, "photoshop:DateCreated"));
    }
    if (!text) {
        return std::nullopt;
    }
    // The parser insists on a zone. For "2023-05-01T10:20:30" the recorded offset is appended if
    // there is one, otherwise the system's current one; with "+02:00" the result is 08:20:30 UTC.
    if (!endsInZoneDesignator(*text)) {
        if (auto offset = textValue(pathTag(m_raw, "exif:OffsetTimeOriginal"))) {
            *text += *offset;
        } else {
            *text += currentZoneOffset();
        }
    }
    // The fractional form is tried first and the plain form second, since each call accepts only
    // one of them.
    if (auto d = parseInternetDateTime(*text, true)) {
        return d;
    }
    return parseInternetDateTime(*text, false);
}

std::optional<std::string> ImageMetadata::dateTimeOffsetOriginal() const {
    return textValue(pathTag(m_raw, "exif:OffsetTimeOriginal"));
}

std::optional<std::vector<std::string>> ImageMetadata::authors() const {
    return textList(pathTag(m_raw, path(kCGImageMetadataPrefixDublinCore, "creator")));
}

std::optional<ImageMetadata::ContactInfo> ImageMetadata::contactInfo() const {
    const Tag* parent = pathTag(m_raw, path(kCGImageMetadataPrefixIPTCCore, kCGImagePropertyIPTCCreatorContactInfo));
    // Only a missing tag gives no value. If the tag exists without any readable field, the caller
    // still gets a ContactInfo whose members are all empty.
    if (!parent) {
        return std::nullopt;
    }
    auto field = [&](std::string_view key) {
        return textValue(fieldTag(parent, path(kCGImageMetadataPrefixIPTCCore, key)));
    };
    ContactInfo c;
    c.city = field(kCGImagePropertyIPTCContactInfoCity);
    c.country = field(kCGImagePropertyIPTCContactInfoCountry);
    c.address = field(kCGImagePropertyIPTCContactInfoAddress);
    c.postalCode = field(kCGImagePropertyIPTCContactInfoPostalCode);
    c.stateProvince = field(kCGImagePropertyIPTCContactInfoStateProvince);
    c.email = field(kCGImagePropertyIPTCContactInfoEmails);
    c.phone = field(kCGImagePropertyIPTCContactInfoPhones);
    c.webURL = field(kCGImagePropertyIPTCContactInfoWebURLs);
    return c;
}

std::optional<std::string> ImageMetadata::displayAuthor() const {
    std::string r;
    if (const auto a = authors()) {
        for (std::size_t i = 0; i < a->size(); ++i) {
            if (i) {
                r += '\n';
            }
            r += (*a)[i];
        }
    }
    if (const auto c = contactInfo()) {
        r += '\n';
        r += formatPostalAddress(*c);
        // The loop runs over pointers to the optionals to avoid copying them, so *s tests for a
        // value and **s reads the text.
        for (const auto* s : {&c->email, &c->phone, &c->webURL}) {
            if (!*s) {
                continue;
            }
            if (!r.empty()) {
                r += '\n';
            }
            r += **s;
        }
    }
    if (r.empty()) {
        return std::nullopt;
    }
    return r;
}

std::optional<std::string> ImageMetadata::userComment() const {
    return joinedText(propertyTag(m_raw, io::kCGImagePropertyExifDictionary, kCGImagePropertyExifUserComment));
}

std::optional<std::string> ImageMetadata::copyright() const {
    return joinedText(pathTag(m_raw, path(kCGImageMetadataPrefixDublinCore, "rights")));
}

std::optional<std::string> ImageMetadata::instructions() const {
    return textValue(propertyTag(m_raw, io::kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCSpecialInstructions));
}

std::optional<ImageMetadata::ImageLocation> ImageMetadata::locationCreated() const {
    // A structure in the IPTC bag decides the result, even when it turns out empty. The flat
    // fields below are read only if there is no structure at all, and they never supply a world
    // region.
    if (auto l = locationFromBag(
            propertyTag(m_raw, io::kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCExtLocationCreated))) {
        return *l;
    }
    ImageLocation l;
    l.sublocation = textValue(pathTag(m_raw, "Iptc4xmpCore:Location"));
    l.city = textValue(pathTag(m_raw, "photoshop:City"));
    l.stateProvince = textValue(pathTag(m_raw, "photoshop:State"));
    l.country = textValue(pathTag(m_raw, "photoshop:Country"));
    l.isoCountryCode = textValue(pathTag(m_raw, "Iptc4xmpCore:CountryCode"));
    if (l.isEmpty()) {
        return std::nullopt;
    }
    return l;
}

std::optional<ImageMetadata::ImageLocation> ImageMetadata::locationShown() const {
    // There are no flat fields to fall back on here, so a missing bag and an empty structure both
    // end up as no value.
    if (auto l = locationFromBag(
            propertyTag(m_raw, io::kCGImagePropertyIPTCDictionary, kCGImagePropertyIPTCExtLocationShown))) {
        return *l;
    }
    return std::nullopt;
}

// --- camera, exposure and GPS -------------------------------------------------------------

namespace {
// This helper and the three after it fix the dictionary, so accessors name only the key. They
// return null for an absent tag, which the converters accept.
const Tag* tiff(const io::Metadata& m, std::string_view key) {
    return propertyTag(m, io::kCGImagePropertyTIFFDictionary, key);
}
const Tag* exif(const io::Metadata& m, std::string_view key) {
    return propertyTag(m, io::kCGImagePropertyExifDictionary, key);
}
const Tag* exifAux(const io::Metadata& m, std::string_view key) {
    return propertyTag(m, io::kCGImagePropertyExifAuxDictionary, key);
}
const Tag* gps(const io::Metadata& m, std::string_view key) {
    return propertyTag(m, io::kCGImagePropertyGPSDictionary, key);
}
// Flash data is a structure whose entries are looked up by name. Without it the result is null, so
// flashDidFire and flashRedEyeMode give no value instead of false.
const Tag* flashField(const io::Metadata& m, std::string_view field) {
    const Tag* flash = pathTag(m, path(kCGImageMetadataPrefixExif, kCGImagePropertyExifFlash));
    if (!flash) {
        return nullptr;
    }
    return fieldTag(flash, path(kCGImageMetadataPrefixExif, field));
}
bool hasFlashStructure(const io::Metadata& m) {
    return pathTag(m, path(kCGImageMetadataPrefixExif, kCGImagePropertyExifFlash)) != nullptr;
}
} // namespace

std::optional<std::string> ImageMetadata::cameraMaker() const {
    return textValue(tiff(m_raw, io::kCGImagePropertyTIFFMake));
}
std::optional<std::string> ImageMetadata::cameraModel() const {
    return textValue(tiff(m_raw, io::kCGImagePropertyTIFFModel));
}
std::optional<std::string> ImageMetadata::cameraOwner() const {
    return textValue(pathTag(m_raw, path(kCGImageMetadataPrefixExifAux, kCGImagePropertyExifAuxOwnerName)));
}
std::optional<std::string> ImageMetadata::lensMaker() const {
    return textValue(exif(m_raw, kCGImagePropertyExifLensMake));
}
std::optional<std::string> ImageMetadata::lensModel() const {
    // The Exif tag takes precedence; the auxiliary one is read only when it has no usable text.
    if (auto l = textValue(exif(m_raw, kCGImagePropertyExifLensModel))) {
        return l;
    }
    return textValue(exifAux(m_raw, kCGImagePropertyExifAuxLensModel));
}

std::optional<ImageMetadata::LensSpecification> ImageMetadata::lensSpecification() const {
    if (const auto children = childTags(exif(m_raw, kCGImagePropertyExifLensSpecification));
        children && children->size() >= 4) {
        const auto a = numberValue((*children)[0]);
        const auto b = numberValue((*children)[1]);
        const auto c = numberValue((*children)[2]);
        const auto d = numberValue((*children)[3]);
        // All four numbers are needed. One unreadable entry, such as "0/0", abandons the array and
        // moves on to the text form below.
        if (a && b && c && d) {
            // The array lists the shortest and longest focal length, then the f-number at each.
            // The struct pairs each focal length with its f-number, hence the swapped middle
            // values: 24, 70, 2.8, 4 is passed as 24, 2.8, 70, 4.
            return LensSpecification{*a, *c, *b, *d};
        }
    }
    const auto info = textValue(exifAux(m_raw, kCGImagePropertyExifAuxLensInfo));
    if (!info) {
        return std::nullopt;
    }
    // Every white-space character separates on its own, so doubled blanks make an empty
    // part and the text is rejected.
    std::vector<std::string> parts(1);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(info->data());
    const auto length = static_cast<std::int32_t>(info->size());
    for (std::int32_t i = 0; i < length;) {
        // U8_NEXT moves i past the code point, so the start is kept to copy its original bytes.
        // Ill-formed bytes are copied too and then fail in parseRational.
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && (u_isUWhiteSpace(c) || c == 0x85 || c == 0x2028 || c == 0x2029)) {
            parts.emplace_back();
        } else {
            parts.back().append(*info, std::size_t(start), std::size_t(i - start));
        }
    }
    // "24/1 70/1 28/10 40/10" splits into exactly four parts. The text is already trimmed, so an
    // empty part can only come from doubled white space inside it.
    if (parts.size() != 4) {
        return std::nullopt;
    }
    double v[4];
    for (int i = 0; i < 4; ++i) {
        const auto r = parseRational(parts[std::size_t(i)]);
        if (!r || r->second == 0) {
            return std::nullopt;
        }
        v[i] = static_cast<double>(r->first) / static_cast<double>(r->second);
    }
    return LensSpecification{v[0], v[2], v[1], v[3]};
}

std::optional<bool> ImageMetadata::isZoomLens() const {
    const auto s = lensSpecification();
    if (!s) {
        return std::nullopt;
    }
    // A prime lens records the same focal length twice, so 50 and 50 gives false while 24 and 70
    // gives true.
    return s->minFocalLength != s->maxFocalLength;
}

std::optional<bool> ImageMetadata::is35mmSensor() const {
    const auto f = focalLength();
    const auto f35 = focalLengthIn35mmFilm();
    if (!f || !f35) {
        return std::nullopt;
    }
    // Equal focal lengths mean a crop factor of 1: 50 and 50 gives true, 50 and 75 gives false. If
    // either is missing there is no answer.
    return *f == *f35;
}

std::optional<double> ImageMetadata::focalLength() const {
    return numberValue(exif(m_raw, kCGImagePropertyExifFocalLength));
}
std::optional<double> ImageMetadata::focalLengthIn35mmFilm() const {
    return numberValue(exif(m_raw, kCGImagePropertyExifFocalLenIn35mmFilm));
}
std::optional<double> ImageMetadata::digitalZoomRatio() const {
    return numberValue(exif(m_raw, kCGImagePropertyExifDigitalZoomRatio));
}

std::optional<ImageMetadata::ExposureProgram> ImageMetadata::exposureProgram() const {
    const auto text = textValue(exif(m_raw, kCGImagePropertyExifExposureProgram));
    if (!text) {
        return std::nullopt;
    }
    // The code is parsed as a plain integer, so "2/1" is rejected here, although meteringMode and
    // lightSource accept that form.
    return caseWithRawValue<ExposureProgram>(parseInteger(*text), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
}

std::optional<double> ImageMetadata::exposureTime() const {
    return numberValue(exif(m_raw, kCGImagePropertyExifExposureTime));
}
std::optional<double> ImageMetadata::shutterSpeedValue() const {
    const auto v = numberValue(exif(m_raw, kCGImagePropertyExifShutterSpeedValue));
    if (!v) {
        return std::nullopt;
    }
    // The tag holds an APEX value, the negative base-2 logarithm of the time in seconds: 8 gives
    // 2^-8, or 1/256 s.
    return std::pow(2.0, -*v);
}
std::optional<double> ImageMetadata::fNumber() const { return numberValue(exif(m_raw, kCGImagePropertyExifFNumber)); }
std::optional<double> ImageMetadata::apertureValue() const {
    const auto v = numberValue(exif(m_raw, kCGImagePropertyExifApertureValue));
    if (!v) {
        return std::nullopt;
    }
    // The APEX aperture value is converted to an f-number as a power of the square root of 2, so 4
    // gives about f/4.
    return std::pow(1.4142135623730951, *v);
}

std::optional<std::vector<double>> ImageMetadata::isoValues() const {
    const auto children = childTags(exif(m_raw, kCGImagePropertyExifISOSpeedRatings));
    if (!children) {
        return std::nullopt;
    }
    std::vector<double> values;
    for (const auto* c : *children) {
        const auto text = textValue(c);
        if (!text) {
            continue;
        }
        // Unreadable entries are skipped. If none can be read, the caller gets an empty vector and
        // not an empty optional.
        if (const auto r = parseRational(*text); r && r->second != 0) {
            values.push_back(static_cast<double>(r->first) / static_cast<double>(r->second));
        }
    }
    return values;
}

std::optional<double> ImageMetadata::exposureCompensation() const {
    return numberValue(exif(m_raw, kCGImagePropertyExifExposureBiasValue));
}

std::optional<ImageMetadata::MeteringMode> ImageMetadata::meteringMode() const {
    // Exif leaves the codes between 6 and 255 without a defined mode, so they give no value.
    return caseWithRawValue<MeteringMode>(integerOf(numberValue(exif(m_raw, kCGImagePropertyExifMeteringMode))),
                                          {0, 1, 2, 3, 4, 5, 6, 255});
}

std::optional<bool> ImageMetadata::autoWhiteBalance() const {
    const auto v = integerOf(numberValue(exif(m_raw, kCGImagePropertyExifWhiteBalance)));
    if (!v) {
        return std::nullopt;
    }
    // In Exif, 0 stands for automatic white balance and 1 for manual. Any other integer is
    // reported as not automatic.
    return *v == 0;
}

std::optional<ImageMetadata::LightSource> ImageMetadata::lightSource() const {
    // The list has a gap at 5 to 8 and another before 255; codes in those gaps give no value.
    return caseWithRawValue<LightSource>(
        integerOf(numberValue(exif(m_raw, kCGImagePropertyExifLightSource))),
        {0, 1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 255});
}

std::optional<ImageMetadata::FlashMode> ImageMetadata::flashMode() const {
    if (!hasFlashStructure(m_raw)) {
        return std::nullopt;
    }
    return caseWithRawValue<FlashMode>(integerOf(numberValue(flashField(m_raw, "Mode"))), {0, 1, 2, 3});
}
std::optional<bool> ImageMetadata::flashDidFire() const { return booleanValue(flashField(m_raw, "Fired")); }
std::optional<bool> ImageMetadata::flashRedEyeMode() const { return booleanValue(flashField(m_raw, "RedEyeMode")); }
std::optional<double> ImageMetadata::flashCompensation() const {
    return numberValue(exifAux(m_raw, kCGImagePropertyExifAuxFlashCompensation));
}

std::optional<std::string> ImageMetadata::gpsLatitude() const {
    return textValue(gps(m_raw, io::kCGImagePropertyGPSLatitude));
}
std::optional<std::string> ImageMetadata::gpsLongitude() const {
    return textValue(gps(m_raw, io::kCGImagePropertyGPSLongitude));
}

namespace {
// "degrees,minutes" followed by the hemisphere letter (already checked by the caller).
std::optional<double> coordinateDegrees(const std::string& text) {
    // Drops the hemisphere letter, which takes one byte. The text must not be empty, or the length
    // would wrap around.
    const std::string_view body(text.data(), text.size() - 1);
    const auto comma = body.find(',');
    // Exactly one comma is allowed, so the form with separate seconds, as in "47,22,30N", gives no
    // value.
    if (comma == std::string_view::npos || body.find(',', comma + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const auto degrees = parseDouble(body.substr(0, comma));
    const auto minutes = parseDouble(body.substr(comma + 1));
    if (!degrees || !minutes) {
        return std::nullopt;
    }
    // "47,22.5N" gives 47 + 22.5 / 60 = 47.375. The sign is left to gpsLocation, which knows the
    // hemisphere.
    return *degrees + *minutes / 60.0;
}
} // namespace

std::optional<ImageMetadata::LocationCoordinate2D> ImageMetadata::gpsLocation() const {
    const auto lat = gpsLatitude();
    const auto lon = gpsLongitude();
    // Only the capital letters for the matching axis pass, so a longitude stored as latitude is
    // refused before any parsing.
    if (!lat || (lat->back() != 'N' && lat->back() != 'S')) {
        return std::nullopt;
    }
    if (!lon || (lon->back() != 'E' && lon->back() != 'W')) {
        return std::nullopt;
    }
    auto latitude = coordinateDegrees(*lat);
    auto longitude = coordinateDegrees(*lon);
    if (!latitude || !longitude) {
        return std::nullopt;
    }
    // South and west are negative: "33,51.6S" is first read as 33.86 and becomes -33.86.
    if (lat->back() == 'S') {
        *latitude = -*latitude;
    }
    if (lon->back() == 'W') {
        *longitude = -*longitude;
    }
    return LocationCoordinate2D{*latitude, *longitude};
}

std::optional<double> ImageMetadata::gpsAltitude() const {
    // A missing reference leaves the altitude as read, because an empty optional never equals 1.0.
    // With reference 1, both 12 and -12 come out as -12, since the absolute value is taken before
    // negating.
    auto altitude = numberValue(gps(m_raw, io::kCGImagePropertyGPSAltitude));
    if (!altitude) {
        return std::nullopt;
    }
    // Reference 1 means below sea level; the altitude itself is stored as a magnitude.
    if (numberValue(gps(m_raw, kCGImagePropertyGPSAltitudeRef)) == 1.0) {
        *altitude = -std::fabs(*altitude);
    }
    return altitude;
}

std::optional<double> ImageMetadata::gpsPositioningError() const {
    return numberValue(gps(m_raw, kCGImagePropertyGPSHPositioningError));
}

bool ImageMetadata::hasCameraInfo() const {
    // Each operand tests whether a value exists, not what it is, so a focal length of 0 or a white
    // balance of false still counts, as does an ISO array without readable entries. GPS data and
    // the flash's fired and red-eye fields are not considered. A new camera accessor must be added
    // here to count.
    return textValue(tiff(m_raw, io::kCGImagePropertyTIFFMake)) ||
           textValue(tiff(m_raw, io::kCGImagePropertyTIFFModel)) || cameraOwner() ||
           textValue(exif(m_raw, kCGImagePropertyExifLensMake)) ||
           textValue(exif(m_raw, kCGImagePropertyExifLensModel)) ||
           textValue(exifAux(m_raw, kCGImagePropertyExifAuxLensModel)) || lensSpecification() ||
           numberValue(exif(m_raw, kCGImagePropertyExifFocalLength)) ||
           numberValue(exif(m_raw, kCGImagePropertyExifFocalLenIn35mmFilm)) ||
           numberValue(exif(m_raw, kCGImagePropertyExifDigitalZoomRatio)) || exposureProgram() ||
           numberValue(exif(m_raw, kCGImagePropertyExifExposureTime)) ||
           numberValue(exif(m_raw, kCGImagePropertyExifShutterSpeedValue)) ||
           numberValue(exif(m_raw, kCGImagePropertyExifFNumber)) ||
           numberValue(exif(m_raw, kCGImagePropertyExifApertureValue)) || isoValues() ||
           numberValue(exif(m_raw, kCGImagePropertyExifExposureBiasValue)) || meteringMode() || autoWhiteBalance() ||
           lightSource() || flashMode() || numberValue(exifAux(m_raw, kCGImagePropertyExifAuxFlashCompensation));
}

} // namespace qic
