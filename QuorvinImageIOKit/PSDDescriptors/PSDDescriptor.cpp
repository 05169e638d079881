/*
 * Holds descriptors in memory as ordered key-value items and converts them to and from their byte
 * form and a debug text. Reading and writing are recursive: a descriptor reads or writes its
 * items, DescriptorCodec handles one value by its type code, and nested descriptors and lists lead
 * back into the same functions. Reading is bounded by a depth limit and by counts checked against
 * the bytes left; writing and describing carry the list of open descriptors to stop at cycles.
 * Lookup goes through an index of positions that must change together with the items.
 */
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "Platform/foundation/Log.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDText.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinToolKit/Diagnostics/FatalError.hpp"

namespace qio {

namespace {

// Stands before the outermost descriptor only; nested ones have no version field.
constexpr std::uint32_t descriptorVersion = 16;
// No file can hold more items or elements than a signed 32-bit count.
constexpr std::uint64_t maximumCount = std::numeric_limits<std::int32_t>::max();
// The fewest bytes an item takes (a key length, a type code, a one-byte value) and an
// element of a list (a type code and a one-byte value): a count is checked against the
// bytes left before anything is read.
constexpr std::int64_t minimumItemBytes = 4 + 4 + 1;
constexpr std::int64_t minimumElementBytes = 4 + 1;

// The codes that precede each value in the bytes. Both 'Objc' and 'GlbO' are read as a nested
// descriptor, but writing uses 'Objc', so the distinction is lost on a round trip.
struct TypeCodes {
    PSDFourCharCode object = PSDFourCharCode::literal("Objc");
    PSDFourCharCode globalObject = PSDFourCharCode::literal("GlbO");
    PSDFourCharCode real = PSDFourCharCode::literal("doub");
    PSDFourCharCode unitFloat = PSDFourCharCode::literal("UntF");
    PSDFourCharCode text = PSDFourCharCode::literal("TEXT");
    PSDFourCharCode enumerated = PSDFourCharCode::literal("enum");
    PSDFourCharCode integer = PSDFourCharCode::literal("long");
    PSDFourCharCode boolean = PSDFourCharCode::literal("bool");
    PSDFourCharCode list = PSDFourCharCode::literal("VlLs");
    PSDFourCharCode data = PSDFourCharCode::literal("tdta");
};

const TypeCodes& typeCodes() {
    static const TypeCodes codes;
    return codes;
}

// One row ties a unit to its code in the file and its suffix in debug texts, so a new unit needs a
// single new row and a larger array size.
struct UnitEntry {
    PSDUnitFloat::Unit unit;
    PSDFourCharCode key;
    std::string_view suffix;
};

const std::array<UnitEntry, 6>& unitTable() {
    using Unit = PSDUnitFloat::Unit;
    static const std::array<UnitEntry, 6> table = {{
        {Unit::angle, PSDFourCharCode::literal("#Ang"), " \u00B0"},
        {Unit::resolution, PSDFourCharCode::literal("#Rsl"), " dpi"},
        {Unit::distance, PSDFourCharCode::literal("#Rlt"), " dist"},
        {Unit::none, PSDFourCharCode::literal("#Nne"), " none"},
        {Unit::percent, PSDFourCharCode::literal("#Prc"), " %"},
        {Unit::pixels, PSDFourCharCode::literal("#Pxl"), " Px"},
    }};
    return table;
}

// Shortest text that reads back as the same double; whole values keep ".0", and values
// outside 0.0001 ... 1e16 use the exponent form.
std::string shortestText(double v) {
    // NaN is handled first because its comparison with 0 below would be false, and neither it nor
    // infinity fits the number formats that follow.
    if (std::isnan(v)) {
        return "nan";
    }
    if (std::isinf(v)) {
        return v < 0 ? "-inf" : "inf";
    }
    std::array<char, 64> buffer{};
    const double magnitude = std::fabs(v);
    // Zero has its own clause since it lies below 0.0001 and would otherwise be printed with an
    // exponent.
    const bool plain = magnitude == 0.0 || (magnitude >= 0.0001 && magnitude < 1e16);
    // Without a precision, to_chars gives the fewest digits that restore the value. Within the
    // plain range fixed notation stays far below the 64 characters of the buffer, so the result
    // needs no error check.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v,
                                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    std::string text(buffer.data(), result.ptr);
    // 3.0 comes out of to_chars as "3" and becomes "3.0", which keeps it apart from an integer
    // value in debug texts.
    if (plain && text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

// Reads a class, key or enumeration part, the counterpart of writeIdentifier. A length of zero
// means that a four-character code follows; another length belongs to a text.
PSDUnifiedStringValue readIdentifier(PSDScanner& scanner) {
    if (scanner.scanUInt32() == 0) {
        return PSDUnifiedStringValue::fourCharCode(scanner.scanFourCharCode());
    }
    // The four bytes just read are the length of the text, and scanCString has to read them
    // itself.
    scanner.skipBackwards(4);
    return PSDUnifiedStringValue::string(scanner.scanCString());
}

// Refuses a count that cannot be true before a loop relies on it. With 12 bytes left, two items of
// at least 9 bytes need 18 and are refused. The limit is tested first, so the product of at most
// 2^31 - 1 and a small minimum fits 64 bits.
std::uint32_t readCount(PSDScanner& scanner, std::int64_t minimumBytesEach) {
    const std::uint64_t count = static_cast<std::uint64_t>(scanner.scanUInt32());
    if (count > maximumCount || static_cast<std::int64_t>(count) * minimumBytesEach > scanner.bytesRemaining()) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
    return static_cast<std::uint32_t>(count);
}

// A line per item read: silent unless the category is enabled.
constexpr fnd::LogCategory psdDescriptorLog{PSDError::bundleIdentifier, "PSDDescriptor"};

// The text is built inside the lambda, so its cost can be avoided when the category is off.
void logItemLine(const PSDUnifiedStringValue& key, const PSDFourCharCode& type) {
    psdDescriptorLog.log([&] { return detail::debugQuoted(key.description() + ", " + type.debugDescription()); });
}

// The limit itself is still allowed. It keeps deeply nested input from exhausting the stack, as
// each level is a recursive call.
void checkDepth(int depth) {
    if (depth > PSDDescriptor::maximumNestingDepth) {
        throwPSDError(PSDErrorCode::readCorruptFile);
    }
}

} // namespace

// The value's reading and writing rules, shared by items and list elements.
class DescriptorCodec {
public:
    static void readContents(PSDDescriptor& descriptor, PSDScanner& scanner, bool big, int depth) {
        descriptor.readContents(scanner, big, depth);
    }

    // Reads the value that follows a type code which the caller has already consumed. The depth
    // passed in is that of the container, so nested descriptors and lists are checked and read at
    // depth + 1.
    static PSDDescriptorPropertyValue readValue(PSDScanner& scanner, const PSDFourCharCode& type, bool big, int depth) {
        const TypeCodes& codes = typeCodes();
        if (type == codes.object || type == codes.globalObject) {
            checkDepth(depth + 1);
            auto nested = std::make_shared<PSDDescriptor>();
            // Must be set before the contents are read; otherwise readContents would take the
            // first four bytes of the name for a version.
            nested->isNested = true;
            readContents(*nested, scanner, big, depth + 1);
            return nested;
        }
        if (type == codes.real) {
            return scanner.scanFloat64();
        }
        if (type == codes.unitFloat) {
            const PSDFourCharCode key = scanner.scanFourCharCode();
            const double value = scanner.scanFloat64();
            // An unknown unit fails the read, because the number has no meaning here without it.
            const auto unit = PSDUnitFloat::unitForKey(key);
            if (!unit) {
                throwPSDError(PSDErrorCode::readUnsupportedContentType);
            }
            return PSDUnitFloat{*unit, value};
        }
        if (type == codes.text) {
            return scanner.scanUnicodeString();
        }
        if (type == codes.enumerated) {
            // The type comes before the value in the bytes, and the two may take different forms:
            // one a code, the other a text.
            PSDUnifiedStringValue enumType = readIdentifier(scanner);
            PSDUnifiedStringValue enumValue = readIdentifier(scanner);
            return PSDEnumerated{std::move(enumType), std::move(enumValue)};
        }
        if (type == codes.integer) {
            return static_cast<std::int32_t>(scanner.scanInt32());
        }
        if (type == codes.boolean) {
            // A nonzero byte reads as true; writing stores 1, so a byte of 2 does not come back as
            // 2.
            return scanner.scanUInt8() != 0;
        }
        if (type == codes.list) {
            // Lists count towards the depth like descriptors do, so lists holding lists are
            // limited too.
            checkDepth(depth + 1);
            const std::uint32_t count = readCount(scanner, minimumElementBytes);
            PSDDescriptorList list;
            for (std::uint32_t i = 0; i < count; ++i) {
                // Elements have a type code but no key, and one list may mix types.
                const PSDFourCharCode elementType = scanner.scanFourCharCode();
                list.push_back(readValue(scanner, elementType, big, depth + 1));
            }
            return list;
        }
        if (type == codes.data) {
            return scanner.scanData(scanner.scanInt32());
        }
        // An unknown type cannot be skipped: no general length precedes a value, so the start of
        // the next item would be unknown.
        throwPSDError(PSDErrorCode::readUnsupportedDescriptorValueType);
    }

    static void writeIdentifier(PSDWriter& writer, const PSDUnifiedStringValue& identifier) {
        if (identifier.isFourCharCode()) {
            // The zero stands where a text has its length, which is how readIdentifier tells the
            // two forms apart.
            writer.appendUInt32(0);
            writer.appendFourCharCode(*identifier.code());
            return;
        }
        // A zero length announces a four-character code, so an empty text would be read
        // back as the next four bytes.
        if (identifier.text().empty()) {
            throwPSDError(PSDErrorCode::writeParameterError);
        }
        writer.appendCString(identifier.text());
    }

    // Uses the same upper limit as readCount, so a count accepted here is not refused there for
    // its size.
    static void writeCount(PSDWriter& writer, std::size_t count) {
        if (count > maximumCount) {
            throwPSDError(PSDErrorCode::writeParameterError);
        }
        writer.appendUInt32(static_cast<std::uint32_t>(count));
    }

    // `open` holds the descriptors being written, outermost first.
    static void writeDescriptor(PSDWriter& writer, const PSDDescriptor& descriptor,
                                std::vector<const PSDDescriptor*>& open) {
        // Pushed before the items are written, so that a value deeper down can find this
        // descriptor among its ancestors.
        open.push_back(&descriptor);
        if (!descriptor.isNested) {
            writer.appendUInt32(descriptorVersion);
        }
        // The order of name, class, count and items is the one readContents expects.
        writer.appendUnicodeString(descriptor.name, PSDZeroTerminator::added, 0);
        writeIdentifier(writer, descriptor.classID);
        writeCount(writer, descriptor.properties().size());
        // Items go out in their stored order, so reading and writing a descriptor keeps its
        // sequence.
        for (const auto& [key, value] : descriptor.properties()) {
            writeIdentifier(writer, key);
            writeValue(writer, value, open);
        }
        // Removing it again lets one descriptor appear twice side by side and be written twice;
        // only a descriptor inside itself is refused. If a write throws, this line is skipped, but
        // the list belongs to the single data() call and is discarded with it.
        open.pop_back();
    }

    // Writes the type code and then the value, for items and list elements alike. Each branch has
    // to mirror the matching branch of readValue.
    static void writeValue(PSDWriter& writer, const PSDDescriptorPropertyValue& value,
                           std::vector<const PSDDescriptor*>& open) {
        const TypeCodes& codes = typeCodes();
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::shared_ptr<PSDDescriptor>>) {
                    // A null pointer has no byte form and is refused before its type code is
                    // written.
                    if (!v) {
                        throwPSDError(PSDErrorCode::writeParameterError);
                    }
                    writer.appendFourCharCode(codes.object);
                    // Values are shared objects, so a descriptor built in code can hold itself,
                    // and that has no finite byte form. Checked before the nested flag is set,
                    // so the outermost descriptor keeps its own.
                    if (std::find(open.begin(), open.end(), v.get()) != open.end()) {
                        throwPSDError(PSDErrorCode::writeParameterError);
                    }
                    // Makes writeDescriptor leave out the version, which a reader does not expect
                    // here. The flag is set on the shared object itself and remains set after the
                    // write.
                    v->isNested = true;
                    writeDescriptor(writer, *v, open);
                } else if constexpr (std::is_same_v<T, double>) {
                    writer.appendFourCharCode(codes.real);
                    writer.appendFloat64(v);
                } else if constexpr (std::is_same_v<T, PSDUnitFloat>) {
                    writer.appendFourCharCode(codes.unitFloat);
                    // The unit code precedes the number, in the order readValue scans them.
                    writer.appendFourCharCode(PSDUnitFloat::unitKey(v.unit));
                    writer.appendFloat64(v.value);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    writer.appendFourCharCode(codes.text);
                    writer.appendUnicodeString(v, PSDZeroTerminator::added, 0);
                } else if constexpr (std::is_same_v<T, PSDEnumerated>) {
                    writer.appendFourCharCode(codes.enumerated);
                    writeIdentifier(writer, v.type);
                    writeIdentifier(writer, v.value);
                } else if constexpr (std::is_same_v<T, std::int32_t>) {
                    writer.appendFourCharCode(codes.integer);
                    writer.appendInt32(v);
                } else if constexpr (std::is_same_v<T, bool>) {
                    writer.appendFourCharCode(codes.boolean);
                    writer.appendUInt8(v ? 1 : 0);
                } else if constexpr (std::is_same_v<T, PSDDescriptorList>) {
                    writer.appendFourCharCode(codes.list);
                    writeCount(writer, v.size());
                    for (const PSDDescriptorPropertyValue& element : v) {
                        // The same open list is passed on, so a descriptor that holds itself by
                        // way of a list is found as well.
                        writeValue(writer, element, open);
                    }
                } else {
                    // Binary data is the one alternative left. A type added to the value variant
                    // without its own branch stops the build here instead of being written as
                    // data.
                    static_assert(std::is_same_v<T, PSDDescriptorData>);
                    if (v.size() > maximumCount) {
                        throwPSDError(PSDErrorCode::writeParameterError);
                    }
                    writer.appendFourCharCode(codes.data);
                    writer.appendUInt32(static_cast<std::uint32_t>(v.size()));
                    writer.appendData(v);
                }
            },
            static_cast<const PSDDescriptorValueStorage&>(value));
    }

    // `open` holds the descriptors being described: one that holds itself is named, not
    // described again (it has no finite text).
    static std::string debugText(const PSDDescriptor& descriptor, std::vector<const PSDDescriptor*>& open) {
        // The name and class are put together before the cycle check, so a repeated descriptor can
        // still be recognised in the text.
        const std::string head =
            "[Descriptor (Name: " + descriptor.name + ", ClassID: " + descriptor.classID.description() + ") : ";
        // A descriptor whose item "x" holds itself prints its own head, then "x: ", then the same
        // head with "(itself)", and ends there.
        if (std::find(open.begin(), open.end(), &descriptor) != open.end()) {
            return head + "(itself)]";
        }
        const auto& properties = descriptor.properties();
        // "[:]" marks an empty set of items, while an empty list value prints as "[]".
        if (properties.empty()) {
            return head + "[:]]";
        }
        open.push_back(&descriptor);
        std::string table = "[";
        for (std::size_t i = 0; i < properties.size(); ++i) {
            table += (i ? ", " : "") + properties[i].first.description() + ": " + debugText(properties[i].second, open);
        }
        // Popped so that a later sibling holding the same descriptor is described in full and not
        // marked as itself.
        open.pop_back();
        return head + table + "]]";
    }

    static std::string debugText(const PSDDescriptorPropertyValue& value, std::vector<const PSDDescriptor*>& open) {
        return std::visit(
            [&](const auto& v) -> std::string {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::shared_ptr<PSDDescriptor>>) {
                    // Unlike writing, describing accepts a null pointer, so a descriptor that
                    // cannot be serialised can still be inspected.
                    return v ? debugText(*v, open) : "nil";
                } else if constexpr (std::is_same_v<T, double>) {
                    return shortestText(v);
                } else if constexpr (std::is_same_v<T, PSDUnitFloat>) {
                    return v.debugDescription();
                } else if constexpr (std::is_same_v<T, std::string>) {
                    return detail::debugQuoted(v);
                } else if constexpr (std::is_same_v<T, PSDEnumerated>) {
                    return v.description();
                } else if constexpr (std::is_same_v<T, std::int32_t>) {
                    return std::to_string(v);
                } else if constexpr (std::is_same_v<T, bool>) {
                    return v ? "true" : "false";
                } else if constexpr (std::is_same_v<T, PSDDescriptorList>) {
                    std::string text = "[";
                    for (std::size_t i = 0; i < v.size(); ++i) {
                        // Elements share the open list, which ends cycles that run through a list.
                        text += (i ? ", " : "") + debugText(v[i], open);
                    }
                    return text + "]";
                } else {
                    // The size stands in for the content, which keeps large data out of the text.
                    return std::to_string(v.size()) + " bytes";
                }
            },
            static_cast<const PSDDescriptorValueStorage&>(value));
    }
};

PSDUnifiedStringValue PSDUnifiedStringValue::fourCharCode(std::string_view literal) {
    return fourCharCode(PSDFourCharCode::literal(literal));
}

std::string PSDUnifiedStringValue::description() const {
    // The variant holds the code first and the text second. A text is returned as it is, without
    // quotes or escapes.
    return isFourCharCode() ? std::get<0>(m_value).debugDescription() : std::get<1>(m_value);
}

std::string PSDEnumerated::description() const {
    return "[Enum(" + type.description() + ") " + value.description() + "]";
}

// The unit comes from code here, so a value without a row is a programming error and fatal,
// whereas unitForKey looks up a code from outside and reports a miss as nothing.
const PSDFourCharCode& PSDUnitFloat::unitKey(Unit unit) {
    for (const UnitEntry& e : unitTable()) {
        if (e.unit == unit) {
            return e.key;
        }
    }
    QTK_FATAL("Not a unit.");
}

std::optional<PSDUnitFloat::Unit> PSDUnitFloat::unitForKey(const PSDFourCharCode& key) {
    for (const UnitEntry& e : unitTable()) {
        if (e.key == key) {
            return e.unit;
        }
    }
    return std::nullopt;
}

std::string PSDUnitFloat::debugDescription() const {
    // The suffix comes from the same table as the codes: 50 percent gives "50.0 %".
    for (const UnitEntry& e : unitTable()) {
        if (e.unit == unit) {
            return shortestText(value) + std::string(e.suffix);
        }
    }
    QTK_FATAL("Not a unit.");
}

// A default descriptor has the class code 'null' until reading or the caller replaces it.
PSDDescriptor::PSDDescriptor() : PSDDescriptor(UnifiedStringValue::fourCharCode("null")) {}

// The name starts as one zero character, not as an empty string.
PSDDescriptor::PSDDescriptor(UnifiedStringValue classID_) : name(1, '\0'), classID(std::move(classID_)) {}

// The pointer refers into the item vector, so it may dangle after an item is added or removed. A
// missing key gives null.
const PSDDescriptorPropertyValue* PSDDescriptor::find(const UnifiedStringValue& key) const {
    const auto found = m_index.find(key);
    return found == m_index.end() ? nullptr : &m_properties[found->second].second;
}

// Adds an item at the end or replaces the value of an existing key in place, so a replaced item
// keeps its position in the order.
void PSDDescriptor::set(const UnifiedStringValue& key, PSDDescriptorPropertyValue value) {
    // The current size is the position the new item will have, so the index entry is made before
    // the item is appended. For a key already present, try_emplace leaves the old position alone.
    const auto [position, inserted] = m_index.try_emplace(key, m_properties.size());
    if (inserted) {
        m_properties.emplace_back(key, std::move(value));
    } else {
        m_properties[position->second].second = std::move(value);
    }
}

// Does nothing for an unknown key. Otherwise the cost grows with the number of items, since the
// later ones move up and the whole index is walked.
void PSDDescriptor::remove(const UnifiedStringValue& key) {
    const auto found = m_index.find(key);
    if (found == m_index.end()) {
        return;
    }
    // Copied out because the index entry that holds it is erased before the loop uses it.
    const std::size_t removed = found->second;
    m_properties.erase(m_properties.begin() + static_cast<std::ptrdiff_t>(removed));
    m_index.erase(found);
    // Closes the gap in the index. With a, b, c at 0, 1, 2, removing a leaves b and c at 0 and 1
    // in the vector, so both stored positions drop by one. Without this, find would return the
    // wrong item or reach past the end.
    for (auto& [k, position] : m_index) {
        if (position > removed) {
            --position;
        }
    }
}

// The descriptor read here counts as depth 0, whether or not it is marked as nested.
void PSDDescriptor::read(PSDScanner& scanner, bool big) { readContents(scanner, big, 0); }

// Fills this object directly as it goes: if a later item fails, the name, the class and the items
// read before it stay in place, so a caller should discard the descriptor after an exception.
void PSDDescriptor::readContents(PSDScanner& scanner, bool big, int depth) {
    // The order of the test matters: a nested descriptor must not consume four bytes for a version
    // it does not have.
    if (!isNested && scanner.scanUInt32() != descriptorVersion) {
        throwPSDError(PSDErrorCode::readUnsupportedDescriptorVersion);
    }
    name = scanner.scanUnicodeString();
    classID = readIdentifier(scanner);
    const std::uint32_t count = readCount(scanner, minimumItemBytes);
    for (std::uint32_t i = 0; i < count; ++i) {
        // A key that occurs twice in the file ends as one item, with the position of the first and
        // the value of the last, so there may be fewer items than the count says.
        const UnifiedStringValue key = readIdentifier(scanner);
        const PSDFourCharCode type = scanner.scanFourCharCode();
        logItemLine(key, type);
        set(key, DescriptorCodec::readValue(scanner, type, big, depth));
    }
}

// Serialises this descriptor, with the version in front unless it is marked as nested. A failure
// leaves by exception and no partial bytes are returned.
std::vector<std::uint8_t> PSDDescriptor::data() const {
    PSDWriter writer;
    std::vector<const PSDDescriptor*> open;
    DescriptorCodec::writeDescriptor(writer, *this, open);
    return writer.takeData();
}

// Starts with an empty open list, so this descriptor is printed in full and marked as itself only
// where it recurs inside its own items.
std::string PSDDescriptor::debugDescription() const {
    std::vector<const PSDDescriptor*> open;
    return DescriptorCodec::debugText(*this, open);
}

} // namespace qio
