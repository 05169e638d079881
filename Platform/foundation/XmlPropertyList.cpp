// The XML form: <plist version="1.0"> holding one of dict (key/value pairs), array,
// string, integer, real, true, false, date (ISO 8601, UTC) and data (base64).
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "Platform/foundation/PropertyList_p.hpp"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace fnd::plist {

namespace {

// The XML reader reports malformed input through this one function, so a caller sees a single
// error code with the reason in its message. [[noreturn]] lets convert() end in a call to it
// without returning a value.
[[noreturn]] void xmlCorrupt(const std::string& why) {
    throw CocoaError(CocoaError::Code::propertyListReadCorrupt, "XML property list: " + why);
}

// A character's position is its six-bit value: base64() indexes the table and parseBase64()
// searches it for the index, so the order must not change.
constexpr char base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
constexpr std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts January and February in the year before and the
    // leap day last, where it shifts no other month. 1970-01-01 becomes year 1969, month index 10.
    y -= m <= 2;
    // Integer division truncates toward zero, so negative years are moved down by 399 first. Year
    // -1 then falls in era -1 with yoe 399, which keeps yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // (153 * month + 2) / 5 gives the days before a month counted from March: 0, 31, 61, 92 and so
    // on.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days separate 0000-03-01 from 1970-01-01.
    // For the epoch itself this is 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil(), with the same March-based eras, so the two must change together.
// Day 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10, which comes out as 1970-01-01.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Removes the leap days passed so far before dividing by 365. On the last day of an era, doe
    // 146096, this gives 145999 / 365 = 399; without the last term it would be 400, a year too
    // far.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// ---- writer

class XmlWriter {
public:
    explicit XmlWriter(OutputStream& out) : m_out(out) {}

    // Output gathers in m_buffer and reaches the stream in pieces, so the final flush() delivers
    // the tail. When a value cannot be written, the exception leaves the stream holding whatever
    // was flushed before it.
    void run(const Value& root) {
        text("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n");
        value(root, 0);
        text("</plist>\n");
        flush();
    }

private:
    // The 64 KiB limit is tested here and in base64(). element(), escaped() and indent() append
    // without testing it, and the next text() call writes out what they gathered.
    void text(std::string_view s) {
        m_buffer.append(s);
        if (m_buffer.size() > (1 << 16)) {
            flush();
        }
    }
    void flush() {
        m_out.write(std::span(reinterpret_cast<const std::uint8_t*>(m_buffer.data()), m_buffer.size()));
        m_buffer.clear();
    }
    void indent(int depth) { m_buffer.append(static_cast<std::size_t>(depth), '\t'); }

    // Bytes from 0x80 up pass through unchanged, so multi-byte UTF-8 stays whole. The loop
    // variable is unsigned because a negative char would fall under the control-character test and
    // be refused.
    void escaped(std::string_view s) {
        for (unsigned char c : s) {
            switch (c) {
            case '&':
                m_buffer += "&amp;";
                break;
            case '<':
                m_buffer += "&lt;";
                break;
            case '>':
                m_buffer += "&gt;";
                break;
            default:
                // XML 1.0 cannot carry these characters even as numeric references, so the write
                // fails instead of producing a document that parsers reject.
                if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                    throw CocoaError(CocoaError::Code::propertyListWriteInvalid,
                                     "control character in a string cannot be written as XML");
                }
                m_buffer.push_back(static_cast<char>(c));
            }
        }
    }

    // The name goes out unescaped, so it must be a plain tag name; the content is escaped. Empty
    // content still gives an opening and a closing tag, which textOf() reads back as an empty
    // string.
    void element(std::string_view name, std::string_view content, int depth) {
        indent(depth);
        m_buffer += '<';
        m_buffer += name;
        m_buffer += '>';
        escaped(content);
        m_buffer += "</";
        m_buffer += name;
        m_buffer += ">\n";
    }

    void value(const Value& v, int depth) {
        switch (v.type()) {
        case Type::boolean:
            indent(depth);
            text(*v.getIf<bool>() ? "<true/>\n" : "<false/>\n");
            return;
        case Type::integer:
            element("integer", std::to_string(*v.getIf<std::int64_t>()), depth);
            return;
        case Type::real: {
            const double r = *v.getIf<double>();
            // Values that are not finite get spellings that parseReal() recognises before it tries
            // to read digits.
            if (std::isnan(r)) {
                element("real", "nan", depth);
            } else if (std::isinf(r)) {
                element("real", r > 0 ? "+infinity" : "-infinity", depth);
            } else {
                char digits[64];
                // This form of to_chars gives the shortest digits that read back to the same
                // double, whatever the locale, so 0.1 is written as 0.1. It adds no terminating
                // NUL, hence the length taken from result.ptr.
                const auto result = std::to_chars(digits, digits + sizeof digits, r);
                element("real", std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)), depth);
            }
            return;
        }
        case Type::string:
            element("string", *v.getIf<std::string>(), depth);
            return;
        case Type::date:
            element("date", formatDate(*v.getIf<Date>()), depth);
            return;
        case Type::data: {
            indent(depth);
            text("<data>");
            base64(v.getIf<Data>()->bytes());
            text("</data>\n");
            return;
        }
        case Type::array: {
            const Array& array = *v.getIf<Array>();
            indent(depth);
            if (array.empty()) {
                text("<array/>\n");
                return;
            }
            text("<array>\n");
            for (const Value& e : array) {
                value(e, depth + 1);
            }
            indent(depth);
            text("</array>\n");
            return;
        }
        case Type::dictionary: {
            const Dictionary& dict = *v.getIf<Dictionary>();
            indent(depth);
            if (dict.empty()) {
                text("<dict/>\n");
                return;
            }
            text("<dict>\n");
            // A key and its value are siblings at the same depth, in that order. convert() pairs
            // them by this alternation alone.
            for (const auto& [key, e] : dict) {
                element("key", key, depth + 1);
                value(e, depth + 1);
            }
            indent(depth);
            text("</dict>\n");
            return;
        }
        }
    }

    void base64(std::span<const std::uint8_t> bytes) {
        std::size_t i = 0;
        for (; i + 3 <= bytes.size(); i += 3) {
            // Three bytes make a 24-bit number that is cut into four six-bit digits. 4D 61 6E
            // becomes TWFu. The top digit needs no mask because nothing lies above bit 23.
            const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
            const char quad[4] = {base64Digits[n >> 18], base64Digits[(n >> 12) & 63], base64Digits[(n >> 6) & 63],
                                  base64Digits[n & 63]};
            m_buffer.append(quad, 4);
            if (m_buffer.size() > (1 << 16)) {
                flush();
            }
        }
        const std::size_t rest = bytes.size() - i;
        if (rest > 0) {
            // One or two bytes left over are padded with zero bits, and '=' fills the group to
            // four characters. A lone 4D gives the digits 19 and 16, so TQ==.
            std::uint32_t n = std::uint32_t{bytes[i]} << 16;
            if (rest == 2) {
                n |= std::uint32_t{bytes[i + 1]} << 8;
            }
            m_buffer += base64Digits[n >> 18];
            m_buffer += base64Digits[(n >> 12) & 63];
            m_buffer += rest == 2 ? base64Digits[(n >> 6) & 63] : '=';
            m_buffer += '=';
        }
    }

    static std::string formatDate(const Date& date) {
        // Fractions of a second are dropped toward the past, also before 1970: -0.5 becomes -1 and
        // is written as 1969-12-31T23:59:59Z.
        const double unix = std::floor(date.timeIntervalSince1970());
        // The bound keeps the cast to int64 defined. 1e15 seconds is about 31.7 million years, so
        // the year has at most eight digits, within the nine parseDate() takes.
        if (!std::isfinite(unix) || std::fabs(unix) > 1e15) {
            throw CocoaError(CocoaError::Code::propertyListWriteInvalid, "date out of range for XML");
        }
        const auto seconds = static_cast<std::int64_t>(unix);
        std::int64_t days = seconds / 86400;
        std::int64_t rem = seconds % 86400;
        // The remainder takes the sign of the dividend, so times before 1970 borrow a day. -1
        // gives days 0 and rem -1, corrected to day -1 and 86399, which is 23:59:59.
        if (rem < 0) {
            rem += 86400;
            --days;
        }
        std::int64_t y;
        unsigned m, d;
        civilFromDays(days, y, m, d);
        char out[64];
        std::snprintf(out, sizeof out, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(y), m, d,
                      static_cast<long long>(rem / 3600), static_cast<long long>(rem / 60 % 60),
                      static_cast<long long>(rem % 60));
        return out;
    }

    OutputStream& m_out;
    std::string m_buffer;
};

// ---- reader

// The text content; the parser does not check encodings, so strings are checked here.
std::string textOf(const pugi::xml_node& node) {
    std::string out;
    // Text may be split by comments or CDATA sections, so the pieces are joined: ab<!-- x -->cd
    // reads as abcd. A nested element is an error, not skipped, since its content would otherwise
    // vanish silently.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            out += child.value();
        } else if (child.type() == pugi::node_element) {
            xmlCorrupt(std::string("element inside <") + node.name() + ">");
        }
    }
    if (!detail::isValidUtf8(out)) {
        xmlCorrupt(std::string("text of <") + node.name() + "> is not valid UTF-8");
    }
    return out;
}

// The result points into the caller's characters and must not outlive them. convert() passes
// temporaries from textOf(), which last until the parse call has returned.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return s;
}

// Accepts surrounding space, one sign and a 0x prefix after the sign, so -0x10 is -16. The
// magnitude is read as unsigned and the sign applied last, because the smallest int64 has no
// positive counterpart.
std::int64_t parseInteger(std::string_view s) {
    s = trimmed(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    // The end pointer must reach the end of the text, otherwise 12abc would pass as 12. A bare 0x
    // is refused here too: it is too short for the prefix test and stops after the 0.
    if (s.empty() || result.ec != std::errc() || result.ptr != s.data() + s.size()) {
        xmlCorrupt("bad integer");
    }
    if (negative) {
        if (magnitude > std::uint64_t{1} << 63) {
            xmlCorrupt("integer out of the 64-bit range");
        }
        // Subtracting in unsigned arithmetic is defined even for a magnitude of 2^63, where
        // negating a signed value would overflow.
        return static_cast<std::int64_t>(0 - magnitude);
    }
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) {
        xmlCorrupt("integer out of the 64-bit range");
    }
    return static_cast<std::int64_t>(magnitude);
}

double parseReal(std::string_view s) {
    s = trimmed(s);
    std::string lower(s);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (lower == "nan") {
        return std::nan("");
    }
    if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity") {
        return INFINITY;
    }
    if (lower == "-inf" || lower == "-infinity") {
        return -INFINITY;
    }
    // from_chars accepts a leading minus but no plus, so the plus is removed first.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    double r = 0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), r);
    // A number beyond the range of a double, such as 1e400, sets result.ec and is refused rather
    // than turned into infinity.
    if (s.empty() || result.ec != std::errc() || result.ptr != s.data() + s.size()) {
        xmlCorrupt("bad real");
    }
    return r;
}

Date parseDate(std::string_view s) {
    s = trimmed(s);
    // YYYY-MM-DDTHH:MM:SSZ
    unsigned fields[6] = {};
    const char separators[] = {'-', '-', 'T', ':', ':', 'Z'};
    std::size_t at = 0;
    bool negativeYear = false;
    if (!s.empty() && s.front() == '-') {
        negativeYear = true;
        at = 1;
    }
    // Each pass reads one run of digits and the separator that must follow it. With Z as the sixth
    // separator, a fraction of a second or a numeric zone offset fails here.
    for (int i = 0; i < 6; ++i) {
        const std::size_t start = at;
        while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) {
            ++at;
        }
        // The digit limits let the from_chars result below go unchecked: nine digits reach at most
        // 999999999, which fits an unsigned.
        if (at == start || at - start > (i == 0 ? 9 : 2)) {
            xmlCorrupt("bad date");
        }
        std::from_chars(s.data() + start, s.data() + at, fields[i]);
        if (at >= s.size() || s[at] != separators[i]) {
            xmlCorrupt("bad date");
        }
        ++at;
    }
    // Second 60 is allowed for leap seconds and runs into the next minute, so 23:59:60 equals
    // 00:00:00 of the following day.
    if (at != s.size() || fields[1] < 1 || fields[1] > 12 || fields[2] < 1 || fields[2] > 31 || fields[3] > 23 ||
        fields[4] > 59 || fields[5] > 60) {
        xmlCorrupt("bad date");
    }
    const std::int64_t year = negativeYear ? -static_cast<std::int64_t>(fields[0]) : fields[0];
    const std::int64_t days = daysFromCivil(year, fields[1], fields[2]);
    const double unix = static_cast<double>(days) * 86400.0 + fields[3] * 3600.0 + fields[4] * 60.0 + fields[5];
    return Date::fromTimeIntervalSince1970(unix);
}

Data parseBase64(std::string_view s) {
    std::vector<std::uint8_t> out;
    out.reserve(s.size() / 4 * 3);
    std::uint32_t accumulator = 0;
    int bits = 0;
    bool padding = false;
    // Each digit adds six bits, and a byte is taken off the top once eight are there. TQ== gives
    // 19, then 19 * 64 + 16 = 1232; 1232 >> 4 is 4D, and the four bits left over are dropped.
    for (unsigned char c : s) {
        if (std::isspace(c)) {
            continue;
        }
        if (c == '=') {
            padding = true;
            continue;
        }
        // strchr would find the terminating NUL when asked for zero and yield index 64, so a zero
        // byte is ruled out first.
        const char* p = c ? std::strchr(base64Digits, c) : nullptr;
        if (!p || padding) {
            xmlCorrupt("bad base64 data");
        }
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(p - base64Digits);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(accumulator >> bits));
        }
    }
    return Data(std::move(out));
}

// Builds a Value from one element, recursing for array and dict. The Values are built from copied
// text, as the nodes belong to the document in readXML(). Element names are matched with case.
Value convert(const pugi::xml_node& node, int depth) {
    const std::string_view name = node.name();
    if (name == "string") {
        return Value(textOf(node));
    }
    if (name == "integer") {
        return Value(parseInteger(textOf(node)));
    }
    if (name == "real") {
        return Value(parseReal(textOf(node)));
    }
    if (name == "true" || name == "false") {
        if (node.first_child()) {
            xmlCorrupt("content in a boolean");
        }
        return Value(name == "true");
    }
    if (name == "date") {
        return Value(parseDate(textOf(node)));
    }
    if (name == "data") {
        return Value(parseBase64(textOf(node)));
    }
    if (name == "array" || name == "dict") {
        // The limit bounds the recursion and applies to containers, so a scalar inside the deepest
        // permitted array or dict is still read.
        if (depth >= maxNestingDepth) {
            xmlCorrupt("nesting too deep");
        }
        const bool isDict = name == "dict";
        Array array;
        Dictionary dict;
        // Holds the key still waiting for its value. While it is empty, the next element in a dict
        // must be <key>; once set, the next element is taken as the value.
        std::optional<std::string> key;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                if (!trimmed(child.value()).empty()) {
                    xmlCorrupt(std::string("text inside <") + node.name() + ">");
                }
                continue;
            }
            if (child.type() != pugi::node_element) {
                continue;
            }
            if (isDict) {
                if (!key) {
                    if (std::string_view(child.name()) != "key") {
                        xmlCorrupt("dictionary entry without a key");
                    }
                    key = textOf(child);
                    continue;
                }
                dict.set(std::move(*key), convert(child, depth + 1));
                key.reset();
            } else {
                array.push_back(convert(child, depth + 1));
            }
        }
        if (key) {
            xmlCorrupt("dictionary key without a value");
        }
        return isDict ? Value(std::move(dict)) : Value(std::move(array));
    }
    xmlCorrupt("unknown element <" + std::string(name) + ">");
}

} // namespace

void writeXML(const Value& value, OutputStream& out) { XmlWriter(out).run(value); }

std::vector<std::uint8_t> xmlData(const Value& value) {
    ByteOutputStream out;
    writeXML(value, out);
    return std::move(out.bytes());
}

// pugixml checks the markup and detects the encoding; convert() checks what the elements mean.
Value readXML(std::span<const std::uint8_t> bytes) {
    pugi::xml_document doc;
    const pugi::xml_parse_result result =
        doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
    if (!result) {
        xmlCorrupt(result.description());
    }
    pugi::xml_node root = doc.document_element();
    if (!root) {
        xmlCorrupt("no root element");
    }
    // The <plist> wrapper is optional: a document whose root is itself a value, such as <dict>, is
    // converted directly.
    if (std::string_view(root.name()) == "plist") {
        pugi::xml_node only;
        for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element) {
                if (only) {
                    xmlCorrupt("more than one value in <plist>");
                }
                only = child;
            }
        }
        if (!only) {
            xmlCorrupt("empty <plist>");
        }
        root = only;
    }
    return convert(root, 0);
}

namespace {
// A cheap test that the first byte after an optional UTF-8 byte order mark and white space is '<'.
// It says nothing about the rest, which readXML() judges.
bool looksLikeXml(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        i = 3;
    }
    while (i < bytes.size() && std::isspace(bytes[i])) {
        ++i;
    }
    return i < bytes.size() && bytes[i] == '<';
}
} // namespace

// Binary input is handed on as the Data object itself; anything else goes to the span overload,
// which repeats the binary test and then tries XML.
Value read(const Data& bytes, Format* format) {
    if (isBinary(bytes.bytes())) {
        if (format) {
            *format = Format::binary;
        }
        return readBinary(bytes);
    }
    return read(bytes.bytes(), format);
}

Value read(std::span<const std::uint8_t> bytes, Format* format) {
    if (isBinary(bytes)) {
        if (format) {
            *format = Format::binary;
        }
        return readBinary(bytes);
    }
    if (!looksLikeXml(bytes)) {
        xmlCorrupt("neither a binary nor an XML property list");
    }
    // format may be null. It is set before parsing starts, so it tells which form was recognised
    // even when the reader then throws.
    if (format) {
        *format = Format::xml;
    }
    return readXML(bytes);
}

std::vector<std::uint8_t> serialize(const Value& value, Format format) {
    return format == Format::binary ? binaryData(value) : xmlData(value);
}

} // namespace fnd::plist
