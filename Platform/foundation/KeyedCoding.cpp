/*
 * Turns model values into a property-list tree and reads them back, reporting failures with the
 * coding path at which they arose. On the way out, container handles write into shared EncodeNode
 * objects, and finish() later collapses that node tree into a plist::Value. On the way in,
 * decoders and containers hold pointers into an already parsed value, so that value has to outlive
 * them. Wrong data is thrown as DecodingError or EncodingError, while misuse of the encoder's
 * containers ends the process through fatal().
 */
#include "Platform/foundation/KeyedCoding.hpp"

#include "Platform/foundation/CocoaError.hpp"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace fnd {

// An array position carries both forms: index(3) gives the text "Index 3" and the number 3. Keys
// made from names in this code carry no number.
CodingKey CodingKey::index(std::size_t i) { return CodingKey{"Index " + std::to_string(i), static_cast<int>(i)}; }

// The root path is empty and gives an empty string; the dot goes in only once some text has been
// written.
std::string describeCodingPath(const CodingPath& path) {
    std::string out;
    for (const CodingKey& key : path) {
        if (!out.empty()) {
            out += '.';
        }
        out += key.stringValue;
    }
    return out;
}

namespace {
// Builds the text behind what(), for example: dataCorrupted at "Pages.Index 0": some description.
std::string whatOf(std::string_view kind, const CodingPath& path, const std::string& description) {
    std::string out(kind);
    out += " at \"";
    out += describeCodingPath(path);
    out += "\": ";
    out += description;
    return out;
}
} // namespace

// ---- errors

EncodingError::EncodingError(Kind kind, CodingPath path, std::string description)
    : m_kind(kind), m_path(std::move(path)), m_description(std::move(description)) {
    // Reads the members, not the parameters, because the parameters were moved from in the
    // initialiser list.
    m_what = whatOf("invalidValue", m_path, m_description);
}

EncodingError EncodingError::invalidValue(CodingPath path, std::string debugDescription) {
    return EncodingError(Kind::invalidValue, std::move(path), std::move(debugDescription));
}

DecodingError::DecodingError(Kind kind, CodingPath path, std::string description)
    : m_kind(kind), m_path(std::move(path)), m_description(std::move(description)) {
    // Indexed by the numeric value of Kind, so the order has to follow the enum: keyNotFound is 2
    // and picks the third name. A new kind needs its name at the same position.
    static constexpr const char* names[] = {"typeMismatch", "valueNotFound", "keyNotFound", "dataCorrupted"};
    m_what = whatOf(names[static_cast<int>(kind)], m_path, m_description);
}

DecodingError DecodingError::typeMismatch(std::string expectedType, CodingPath path, std::string debugDescription) {
    DecodingError e(Kind::typeMismatch, std::move(path), std::move(debugDescription));
    // The expected type is kept apart from the message; what() mentions it only if the caller's
    // description does.
    e.m_expectedType = std::move(expectedType);
    return e;
}

DecodingError DecodingError::valueNotFound(std::string expectedType, CodingPath path, std::string debugDescription) {
    DecodingError e(Kind::valueNotFound, std::move(path), std::move(debugDescription));
    e.m_expectedType = std::move(expectedType);
    return e;
}

DecodingError DecodingError::keyNotFound(CodingKey key, CodingPath path, std::string debugDescription) {
    DecodingError e(Kind::keyNotFound, std::move(path), std::move(debugDescription));
    // The path stops at the container, so the missing key is added to the message here. This has
    // to come before the key is moved into m_key on the next line.
    e.m_what += " (key \"" + key.stringValue + "\")";
    e.m_key = std::move(key);
    return e;
}

// The underlying error is rethrown only to read its text for the message. The pointer itself is
// kept in every case, so callers can still inspect the cause.
DecodingError DecodingError::dataCorrupted(CodingPath path, std::string debugDescription,
                                           std::exception_ptr underlyingError) {
    DecodingError e(Kind::dataCorrupted, std::move(path), std::move(debugDescription));
    // Rethrowing a null exception_ptr is undefined, and errors raised by model code usually pass
    // none.
    if (underlyingError) {
        try {
            std::rethrow_exception(underlyingError);
        } catch (const std::exception& inner) {
            e.m_what += std::string(" (") + inner.what() + ")";
        } catch (...) {
        }
    }
    e.m_underlying = std::move(underlyingError);
    return e;
}

namespace detail {

// Null has no type of its own: it is the string nullValue. A real string with that same text
// therefore also counts as null here.
bool isNull(const plist::Value& value) {
    const auto* s = value.getIf<std::string>();
    return s && *s == nullValue;
}

// Null is tested first because by type it is a string, and a message saying a string was found
// would mislead.
std::string describeStored(const plist::Value& value) {
    if (isNull(value)) {
        return "a null value";
    }
    return std::string(plist::typeName(value.type()));
}

std::string formatNumber(const plist::Value& value) {
    if (const auto* i = value.getIf<std::int64_t>()) {
        return std::to_string(*i);
    }
    if (const auto* r = value.getIf<double>()) {
        std::ostringstream out;
        // 17 significant digits identify any double exactly, so the message shows the number that
        // failed and not a rounded neighbour; 0.1 prints as 0.10000000000000001.
        out.precision(17);
        out << *r;
        return out.str();
    }
    return describeStored(value);
}

// An index takes precedence over the key. With neither parent nor index the result is the empty
// root path, which is how the top-level coders start.
CodingPath PathRef::make() const {
    CodingPath path = parent ? *parent : CodingPath{};
    if (index) {
        path.push_back(CodingKey::index(*index));
    } else if (parent) {
        path.push_back(CodingKey{std::string(key), std::nullopt});
    }
    return path;
}

// For misuse that no input data can cause. abort() does not unwind, so no caller can catch this
// and no destructors run.
void fatal(const char* message) {
    std::fprintf(stderr, "Fatal error: %s\n", message);
    std::abort();
}

// Keeps keys in first-written order: keyed holds the entries and keyIndex maps each key to its
// position there. Setting A, B, then A again leaves A first with the new slot. If the replaced
// slot held a nested node, handles to that node still work but their writes no longer reach the
// tree.
void EncodeNode::set(std::string_view key, EncodeSlot slot) {
    if (kind != Kind::keyed) {
        fatal("keyed value encoded into a container that is not keyed");
    }
    auto it = keyIndex.find(std::string(key));
    if (it != keyIndex.end()) {
        keyed[it->second].second = std::move(slot);
        return;
    }
    // The size before the append is the position the new entry is about to take.
    keyIndex.emplace(std::string(key), keyed.size());
    keyed.emplace_back(std::string(key), std::move(slot));
}

namespace {
// A slot with a node is a nested container, and its value is just a placeholder; otherwise the
// value is moved out.
plist::Value finishSlot(EncodeSlot& slot) { return slot.node ? slot.node->finish() : std::move(slot.value); }
} // namespace

// Collapses this node and, through finishSlot, everything nested under it. It moves the contents
// out, so it is meant to run once per node, after all writing is done; later writes through a
// handle would not appear in the returned value.
plist::Value EncodeNode::finish() {
    switch (kind) {
    case Kind::empty:
        // A type whose encode wrote nothing becomes an empty dictionary.
        return plist::Value(plist::Dictionary{});
    case Kind::value:
        return std::move(value);
    case Kind::keyed: {
        plist::Dictionary dict;
        dict.reserve(keyed.size());
        for (auto& [key, slot] : keyed) {
            dict.set(std::move(key), finishSlot(slot));
        }
        keyed.clear();
        keyIndex.clear();
        return plist::Value(std::move(dict));
    }
    case Kind::unkeyed: {
        plist::Array array;
        array.reserve(unkeyed.size());
        for (auto& slot : unkeyed) {
            array.push_back(finishSlot(slot));
        }
        unkeyed.clear();
        return plist::Value(std::move(array));
    }
    }
    return plist::Value();
}

} // namespace detail

// ---- encoder

using detail::EncodeNode;

// The first request fixes the form of the node. Later requests of the same form return a handle to
// the same node, so their writes add up, while a different form is fatal.
KeyedEncodingContainer Encoder::container() {
    if (m_node->kind == EncodeNode::Kind::empty) {
        m_node->kind = EncodeNode::Kind::keyed;
    } else if (m_node->kind != EncodeNode::Kind::keyed) {
        detail::fatal("keyed container asked for a value already encoded in another form");
    }
    return KeyedEncodingContainer(m_node, m_path, m_userInfo);
}

UnkeyedEncodingContainer Encoder::unkeyedContainer() {
    if (m_node->kind == EncodeNode::Kind::empty) {
        m_node->kind = EncodeNode::Kind::unkeyed;
    } else if (m_node->kind != EncodeNode::Kind::unkeyed) {
        detail::fatal("unkeyed container asked for a value already encoded in another form");
    }
    return UnkeyedEncodingContainer(m_node, m_path, m_userInfo);
}

// Leaves the kind alone; it becomes value only when something is encoded. Asking again after a
// value was written is allowed, and the later value replaces the earlier.
SingleValueEncodingContainer Encoder::singleValueContainer() {
    if (m_node->kind == EncodeNode::Kind::keyed || m_node->kind == EncodeNode::Kind::unkeyed) {
        detail::fatal("single value container asked for a value already encoded as a container");
    }
    return SingleValueEncodingContainer(m_node, m_path, m_userInfo);
}

namespace {
// Works on a copy, since the container's own path is the base for each of its other children.
CodingPath appended(const CodingPath& path, CodingKey key) {
    CodingPath out = path;
    out.push_back(std::move(key));
    return out;
}
} // namespace

KeyedEncodingContainer KeyedEncodingContainer::nestedContainer(std::string_view key) {
    auto node = std::make_shared<EncodeNode>();
    node->kind = EncodeNode::Kind::keyed;
    // The parent and the returned handle share the node, so entries written through the handle
    // after this call still end up under the key when the parent finishes.
    m_node->set(key, {plist::Value(), node});
    return KeyedEncodingContainer(node, appended(m_path, CodingKey{std::string(key), std::nullopt}), m_userInfo);
}

UnkeyedEncodingContainer KeyedEncodingContainer::nestedUnkeyedContainer(std::string_view key) {
    auto node = std::make_shared<EncodeNode>();
    // Set up front so that a container nobody writes to finishes as an empty array; an empty kind
    // would finish as a dictionary.
    node->kind = EncodeNode::Kind::unkeyed;
    m_node->set(key, {plist::Value(), node});
    return UnkeyedEncodingContainer(node, appended(m_path, CodingKey{std::string(key), std::nullopt}), m_userInfo);
}

KeyedEncodingContainer UnkeyedEncodingContainer::nestedContainer() {
    auto node = std::make_shared<EncodeNode>();
    node->kind = EncodeNode::Kind::keyed;
    // The path is taken before the push because the current size is the new element's index: with
    // two elements present it ends in "Index 2".
    CodingPath path = appended(m_path, CodingKey::index(m_node->unkeyed.size()));
    m_node->unkeyed.push_back({plist::Value(), node});
    return KeyedEncodingContainer(node, std::move(path), m_userInfo);
}

UnkeyedEncodingContainer UnkeyedEncodingContainer::nestedUnkeyedContainer() {
    auto node = std::make_shared<EncodeNode>();
    node->kind = EncodeNode::Kind::unkeyed;
    CodingPath path = appended(m_path, CodingKey::index(m_node->unkeyed.size()));
    m_node->unkeyed.push_back({plist::Value(), node});
    return UnkeyedEncodingContainer(node, std::move(path), m_userInfo);
}

// ---- decoder

namespace {

// Returns a reference into the value, not a copy. Null is checked first so that it is reported as
// valueNotFound; as a stored string it would otherwise fall through to typeMismatch.
const plist::Dictionary& requireDictionary(const plist::Value& value, const CodingPath& path) {
    if (detail::isNull(value)) {
        throw DecodingError::valueNotFound("Dictionary", path,
                                           "Cannot get keyed decoding container -- found null value instead.");
    }
    const auto* dict = value.getIf<plist::Dictionary>();
    if (!dict) {
        throw DecodingError::typeMismatch("Dictionary", path,
                                          "Expected to decode Dictionary but found " + detail::describeStored(value) +
                                              " instead.");
    }
    return *dict;
}

const plist::Array& requireArray(const plist::Value& value, const CodingPath& path) {
    if (detail::isNull(value)) {
        throw DecodingError::valueNotFound("Array", path,
                                           "Cannot get unkeyed decoding container -- found null value instead.");
    }
    const auto* array = value.getIf<plist::Array>();
    if (!array) {
        throw DecodingError::typeMismatch(
            "Array", path, "Expected to decode Array but found " + detail::describeStored(value) + " instead.");
    }
    return *array;
}

} // namespace

KeyedDecodingContainer Decoder::container() const {
    return KeyedDecodingContainer(requireDictionary(*m_value, m_path), m_path, m_userInfo);
}

UnkeyedDecodingContainer Decoder::unkeyedContainer() const {
    return UnkeyedDecodingContainer(requireArray(*m_value, m_path), m_path, m_userInfo);
}

// Makes no check of the stored type, unlike the other two; a mismatch shows up when a value is
// decoded from it.
SingleValueDecodingContainer Decoder::singleValueContainer() const {
    return SingleValueDecodingContainer(*m_value, m_path, m_userInfo);
}

std::vector<std::string> KeyedDecodingContainer::allKeys() const {
    std::vector<std::string> keys;
    keys.reserve(m_dict->size());
    for (const auto& entry : *m_dict) {
        keys.push_back(entry.first);
    }
    return keys;
}

// Passes the container's own path, without the key, which travels separately in the error.
DecodingError KeyedDecodingContainer::keyNotFound(std::string_view key) const {
    return DecodingError::keyNotFound(CodingKey{std::string(key), std::nullopt}, m_path,
                                      "No value associated with key \"" + std::string(key) + "\".");
}

const plist::Value& KeyedDecodingContainer::require(std::string_view key) const {
    const plist::Value* value = m_dict->find(key);
    if (!value) {
        throw keyNotFound(key);
    }
    return *value;
}

bool KeyedDecodingContainer::decodeNil(std::string_view key) const { return detail::isNull(require(key)); }

KeyedDecodingContainer KeyedDecodingContainer::nestedContainer(std::string_view key) const {
    CodingPath path = appended(m_path, CodingKey{std::string(key), std::nullopt});
    // A missing key is reported at this container's path, by require, but a value of the wrong
    // type at the path that includes the key.
    const plist::Dictionary& dict = requireDictionary(require(key), path);
    return KeyedDecodingContainer(dict, std::move(path), m_userInfo);
}

UnkeyedDecodingContainer KeyedDecodingContainer::nestedUnkeyedContainer(std::string_view key) const {
    CodingPath path = appended(m_path, CodingKey{std::string(key), std::nullopt});
    const plist::Array& array = requireArray(require(key), path);
    return UnkeyedDecodingContainer(array, std::move(path), m_userInfo);
}

// Accepts whatever is stored, null included; only a missing key throws.
Decoder KeyedDecodingContainer::decoder(std::string_view key) const {
    return Decoder(require(key), appended(m_path, CodingKey{std::string(key), std::nullopt}), m_userInfo);
}

DecodingError KeyedDecodingContainer::dataCorruptedError(std::string_view key, std::string debugDescription) const {
    return DecodingError::dataCorrupted(appended(m_path, CodingKey{std::string(key), std::nullopt}),
                                        std::move(debugDescription));
}

// Looks at the current element without moving on. Callers advance m_index themselves once their
// checks have passed, so after a failure the same element can be read again in another form.
const plist::Value& UnkeyedDecodingContainer::next(const std::string& expectedType) const {
    if (isAtEnd()) {
        // At the end, the path names the position just past the last element: "Index 2" for an
        // array of two.
        throw DecodingError::valueNotFound(expectedType, appended(m_path, CodingKey::index(m_index)),
                                           "Unkeyed container is at end.");
    }
    return (*m_array)[m_index];
}

bool UnkeyedDecodingContainer::decodeNil() {
    if (detail::isNull(next("Optional"))) {
        ++m_index;
        return true;
    }
    // A value that is not null stays in place for the decode call that follows.
    return false;
}

KeyedDecodingContainer UnkeyedDecodingContainer::nestedContainer() {
    const plist::Value& value = next("Dictionary");
    CodingPath path = appended(m_path, CodingKey::index(m_index));
    const plist::Dictionary& dict = requireDictionary(value, path);
    // Advances only after requireDictionary has accepted the element, and after the path has been
    // built from the old index.
    ++m_index;
    return KeyedDecodingContainer(dict, std::move(path), m_userInfo);
}

UnkeyedDecodingContainer UnkeyedDecodingContainer::nestedUnkeyedContainer() {
    const plist::Value& value = next("Array");
    CodingPath path = appended(m_path, CodingKey::index(m_index));
    const plist::Array& array = requireArray(value, path);
    ++m_index;
    return UnkeyedDecodingContainer(array, std::move(path), m_userInfo);
}

Decoder UnkeyedDecodingContainer::decoder() {
    const plist::Value& value = next("Value");
    Decoder result(value, appended(m_path, CodingKey::index(m_index)), m_userInfo);
    // Counts the element as consumed as soon as the decoder is handed out; a failure while using
    // that decoder does not step back.
    ++m_index;
    return result;
}

// Names the element at the current index, which is the next one to be read: after decoding element
// 0 the path ends in "Index 1".
DecodingError UnkeyedDecodingContainer::dataCorruptedError(std::string debugDescription) const {
    return DecodingError::dataCorrupted(appended(m_path, CodingKey::index(m_index)), std::move(debugDescription));
}

// ---- top level

namespace {
// A template so that plist::read is called with the caller's own byte type, for shared data and
// plain spans alike.
template <typename Bytes>
plist::Value parseOrCorrupted(const Bytes& bytes) {
    try {
        return plist::read(bytes);
    } catch (const CocoaError&) {
        // The path is empty because nothing has been decoded yet. current_exception() has to be
        // called inside the handler, where it captures the reader's error. Exceptions other than
        // CocoaError pass through unchanged.
        throw DecodingError::dataCorrupted({}, "The given data was not a valid property list.",
                                           std::current_exception());
    }
}
} // namespace

plist::Value PropertyListDecoder::parse(const plist::Data& bytes) { return parseOrCorrupted(bytes); }

plist::Value PropertyListDecoder::parse(std::span<const std::uint8_t> bytes) { return parseOrCorrupted(bytes); }

} // namespace fnd
