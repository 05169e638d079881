// Keyed coding of model objects into property lists and back.
//
// A type takes part by one of:
//   - members `void encode(fnd::Encoder&) const` and `static T decode(const fnd::Decoder&)`
//     (or a constructor `explicit T(const fnd::Decoder&)`);
//   - a specialisation of `fnd::Coding<T>` with `static void encode(Encoder&, const T&)` and
//     `static T decode(const Decoder&)`, for types that cannot carry members.
// Built in: bool, every integer type, float, double, std::string, plist::Data, Date,
// plist::Value / Array / Dictionary (taken as they are), std::vector<T>, std::optional<T>
// (absent is the null value) and std::map<std::string, T>. Bytes are plist::Data: a
// std::vector<std::uint8_t> is a list of numbers, as any vector is.
//
//   void ChannelRecord::encode(fnd::Encoder& encoder) const {
//       auto c = encoder.container();
//       c.encode("Compression", compression);
//       c.encodeIfPresent("Prediction", prediction);   // std::optional<std::string>
//       c.encode("Data", data);                        // plist::Data, shared, not copied
//   }
//   ChannelRecord ChannelRecord::decode(const fnd::Decoder& decoder) {
//       auto c = decoder.container();
//       return {c.decodeIfPresent<std::string>("Compression"), ..., c.decode<fnd::plist::Data>("Data")};
//   }
//
// Decoding errors are `DecodingError` values of four kinds (keyNotFound, valueNotFound,
// typeMismatch, dataCorrupted) carrying the coding path of the failing value; they pass
// through the model types unchanged. Numbers convert as stored numbers do: an integer reads
// as a real, a real with an integral value reads as an integer; a number outside the target
// type's range is dataCorrupted. Absent optionals encoded with `encode` are written as the
// null value "$null"; `decodeIfPresent` and `decodeNil` take that string as absent.
//
// Encoding into a key either stores the value or, when the value's encode throws, stores
// nothing for that key. Coders and containers are used on one thread; a container handed
// out by a coder is valid while that coder's top-level call runs.
#pragma once

#include "Platform/foundation/PropertyList.hpp"

#include <any>
#include <cmath>
#include <concepts>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace fnd {

struct CodingKey {
    std::string stringValue;
    std::optional<int> intValue;

    [[nodiscard]] static CodingKey index(std::size_t i);
    friend bool operator==(const CodingKey&, const CodingKey&) = default;
};

using CodingPath = std::vector<CodingKey>;

// "Pages.Index 0.Layers", for messages.
[[nodiscard]] std::string describeCodingPath(const CodingPath& path);

// Values that travel with a coder, such as coding contexts (held as std::shared_ptr<T>).
using UserInfo = std::map<std::string, std::any, std::less<>>;

// The object stored under `key` when it is a std::shared_ptr<T>; null when the key is
// missing or holds another type.
template <typename T>
[[nodiscard]] std::shared_ptr<T> userInfoObject(const UserInfo& info, std::string_view key) {
    auto it = info.find(key);
    if (it == info.end()) {
        return nullptr;
    }
    if (const auto* object = std::any_cast<std::shared_ptr<T>>(&it->second)) {
        return *object;
    }
    return nullptr;
}

// What the encoder writes for an absent value.
inline constexpr std::string_view nullValue = "$null";

class EncodingError : public std::exception {
public:
    enum class Kind { invalidValue };

    [[nodiscard]] static EncodingError invalidValue(CodingPath path, std::string debugDescription);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const CodingPath& codingPath() const { return m_path; }
    [[nodiscard]] const std::string& debugDescription() const { return m_description; }
    [[nodiscard]] const char* what() const noexcept override { return m_what.c_str(); }

private:
    EncodingError(Kind kind, CodingPath path, std::string description);
    Kind m_kind;
    CodingPath m_path;
    std::string m_description;
    std::string m_what;
};

class DecodingError : public std::exception {
public:
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

    [[nodiscard]] static DecodingError typeMismatch(std::string expectedType, CodingPath path,
                                                    std::string debugDescription);
    [[nodiscard]] static DecodingError valueNotFound(std::string expectedType, CodingPath path,
                                                     std::string debugDescription);
    // `path` is the path of the container that misses the key.
    [[nodiscard]] static DecodingError keyNotFound(CodingKey key, CodingPath path, std::string debugDescription);
    [[nodiscard]] static DecodingError dataCorrupted(CodingPath path, std::string debugDescription,
                                                     std::exception_ptr underlyingError = nullptr);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const CodingPath& codingPath() const { return m_path; }
    [[nodiscard]] const std::string& debugDescription() const { return m_description; }
    // The missing key (keyNotFound only).
    [[nodiscard]] const std::optional<CodingKey>& key() const { return m_key; }
    // The type asked for (typeMismatch and valueNotFound only).
    [[nodiscard]] const std::string& expectedType() const { return m_expectedType; }
    // The reader's error behind a dataCorrupted for an unreadable property list.
    [[nodiscard]] const std::exception_ptr& underlyingError() const { return m_underlying; }
    [[nodiscard]] const char* what() const noexcept override { return m_what.c_str(); }

private:
    DecodingError(Kind kind, CodingPath path, std::string description);
    Kind m_kind;
    CodingPath m_path;
    std::string m_description;
    std::optional<CodingKey> m_key;
    std::string m_expectedType;
    std::exception_ptr m_underlying;
    std::string m_what;
};

class Encoder;
class Decoder;

template <typename T>
struct Coding {
    static void encode(Encoder& encoder, const T& value) { value.encode(encoder); }
    static T decode(const Decoder& decoder) {
        if constexpr (requires { T::decode(decoder); }) {
            return T::decode(decoder);
        } else {
            return T(decoder);
        }
    }
};

namespace detail {

template <typename T>
inline constexpr bool isCodingInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// Types stored directly as one property-list value.
template <typename T>
inline constexpr bool isPrimitive =
    std::is_same_v<T, bool> || isCodingInteger<T> || std::is_floating_point_v<T> || std::is_same_v<T, std::string> ||
    std::is_same_v<T, plist::Data> || std::is_same_v<T, Date> || std::is_same_v<T, plist::Value> ||
    std::is_same_v<T, plist::Array> || std::is_same_v<T, plist::Dictionary>;

template <typename T>
[[nodiscard]] std::string primitiveTypeName() {
    if constexpr (std::is_same_v<T, bool>) {
        return "Bool";
    } else if constexpr (isCodingInteger<T>) {
        return std::string(std::is_signed_v<T> ? "Int" : "UInt") + std::to_string(8 * sizeof(T));
    } else if constexpr (std::is_same_v<T, float>) {
        return "Float";
    } else if constexpr (std::is_floating_point_v<T>) {
        return "Double";
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "String";
    } else if constexpr (std::is_same_v<T, plist::Data>) {
        return "Data";
    } else if constexpr (std::is_same_v<T, Date>) {
        return "Date";
    } else if constexpr (std::is_same_v<T, plist::Array>) {
        return "Array";
    } else if constexpr (std::is_same_v<T, plist::Dictionary>) {
        return "Dictionary";
    } else {
        return "Value";
    }
}

[[nodiscard]] bool isNull(const plist::Value& value);
[[nodiscard]] std::string describeStored(const plist::Value& value);
[[nodiscard]] std::string formatNumber(const plist::Value& value);

// Where a value sits: its parent's path plus a key or an index, made into a path only
// when a nested coder or an error needs it.
struct PathRef {
    const CodingPath* parent = nullptr;
    std::string_view key;
    std::optional<std::size_t> index;
    [[nodiscard]] CodingPath make() const;
};

template <typename T>
[[nodiscard]] plist::Value primitiveToValue(const T& value, const PathRef& where) {
    if constexpr (isCodingInteger<T> && std::is_unsigned_v<T> && sizeof(T) >= 8) {
        if (value > static_cast<T>(std::numeric_limits<std::int64_t>::max())) {
            throw EncodingError::invalidValue(where.make(), "Unsigned integer " + std::to_string(value) +
                                                                " does not fit a property-list integer.");
        }
        return plist::Value(static_cast<std::int64_t>(value));
    } else if constexpr (isCodingInteger<T>) {
        return plist::Value(static_cast<std::int64_t>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        return plist::Value(static_cast<double>(value));
    } else {
        return plist::Value(value);
    }
}

template <typename T>
[[nodiscard]] T valueToPrimitive(const plist::Value& value, const PathRef& where) {
    if constexpr (std::is_same_v<T, plist::Value>) {
        return value;
    } else {
        // A stored string "$null" stays a string when a string is asked for, so that a
        // name that happens to read "$null" survives; other types see the null value.
        if constexpr (!std::is_same_v<T, std::string>) {
            if (isNull(value)) {
                throw DecodingError::valueNotFound(primitiveTypeName<T>(), where.make(),
                                                   "Expected " + primitiveTypeName<T>() +
                                                       " value but found null instead.");
            }
        }
        auto mismatch = [&]() {
            return DecodingError::typeMismatch(primitiveTypeName<T>(), where.make(),
                                               "Expected to decode " + primitiveTypeName<T>() + " but found " +
                                                   describeStored(value) + " instead.");
        };
        auto doesNotFit = [&]() {
            return DecodingError::dataCorrupted(where.make(), "Parsed property list number <" + formatNumber(value) +
                                                                  "> does not fit in " + primitiveTypeName<T>() + ".");
        };
        if constexpr (isCodingInteger<T>) {
            if (const auto* i = value.getIf<std::int64_t>()) {
                if constexpr (std::is_unsigned_v<T>) {
                    if (*i < 0 || static_cast<std::uint64_t>(*i) > std::numeric_limits<T>::max()) {
                        throw doesNotFit();
                    }
                } else {
                    if (*i < std::numeric_limits<T>::min() || *i > std::numeric_limits<T>::max()) {
                        throw doesNotFit();
                    }
                }
                return static_cast<T>(*i);
            }
            if (const auto* r = value.getIf<double>()) {
                // 2^63 and 2^64 are exact doubles; the range test is on the half-open interval.
                const double lower = std::is_signed_v<T> ? -std::ldexp(1.0, 8 * sizeof(T) - 1) : 0.0;
                const double upper = std::ldexp(1.0, 8 * sizeof(T) - (std::is_signed_v<T> ? 1 : 0));
                if (!std::isfinite(*r) || std::trunc(*r) != *r || *r < lower || *r >= upper) {
                    throw doesNotFit();
                }
                return static_cast<T>(*r);
            }
            throw mismatch();
        } else if constexpr (std::is_floating_point_v<T>) {
            if (const auto* r = value.getIf<double>()) {
                if constexpr (std::is_same_v<T, float>) {
                    if (std::isfinite(*r) && std::fabs(*r) > std::numeric_limits<float>::max()) {
                        throw doesNotFit();
                    }
                }
                return static_cast<T>(*r);
            }
            if (const auto* i = value.getIf<std::int64_t>()) {
                return static_cast<T>(*i);
            }
            throw mismatch();
        } else {
            if (const auto* v = value.getIf<T>()) {
                return *v;
            }
            throw mismatch();
        }
    }
}

// The tree that encoding builds: containers stay open (a nested container handle may
// still add to them) until the top-level call finishes.
struct EncodeNode;
using EncodeNodePtr = std::shared_ptr<EncodeNode>;

struct EncodeSlot {
    plist::Value value;
    EncodeNodePtr node; // set for an open nested container
};

struct EncodeNode {
    enum class Kind { empty, value, keyed, unkeyed };
    Kind kind = Kind::empty;
    plist::Value value;
    std::vector<std::pair<std::string, EncodeSlot>> keyed;
    std::unordered_map<std::string, std::size_t> keyIndex;
    std::vector<EncodeSlot> unkeyed;

    void set(std::string_view key, EncodeSlot slot);
    [[nodiscard]] plist::Value finish();
};

[[noreturn]] void fatal(const char* message);

template <typename T>
[[nodiscard]] plist::Value encodeToValue(const T& value, const PathRef& where, const UserInfo* userInfo);

template <typename T>
[[nodiscard]] T decodeFromValue(const plist::Value& value, const PathRef& where, const UserInfo* userInfo);

} // namespace detail

class KeyedEncodingContainer;
class UnkeyedEncodingContainer;
class SingleValueEncodingContainer;

class Encoder {
public:
    // The keyed container of this value; asking twice gives the same container, so a
    // base class and its subclass write into one dictionary.
    [[nodiscard]] KeyedEncodingContainer container();
    [[nodiscard]] UnkeyedEncodingContainer unkeyedContainer();
    [[nodiscard]] SingleValueEncodingContainer singleValueContainer();

    [[nodiscard]] const CodingPath& codingPath() const { return m_path; }
    [[nodiscard]] const UserInfo& userInfo() const { return *m_userInfo; }

    Encoder(detail::EncodeNodePtr node, CodingPath path, const UserInfo* userInfo)
        : m_node(std::move(node)), m_path(std::move(path)), m_userInfo(userInfo) {}

private:
    detail::EncodeNodePtr m_node;
    CodingPath m_path;
    const UserInfo* m_userInfo;
};

class KeyedEncodingContainer {
public:
    template <typename T>
    void encode(std::string_view key, const T& value) {
        const detail::PathRef where{&m_path, key, {}};
        m_node->set(key, {detail::encodeToValue(value, where, m_userInfo), nullptr});
    }
    void encode(std::string_view key, const char* value) { encode(key, std::string(value)); }
    void encode(std::string_view key, std::string_view value) { encode(key, std::string(value)); }
    // Writes nothing for an absent value.
    template <typename T>
    void encodeIfPresent(std::string_view key, const std::optional<T>& value) {
        if (value) {
            encode(key, *value);
        }
    }
    void encodeNil(std::string_view key) { m_node->set(key, {plist::Value(std::string(nullValue)), nullptr}); }

    [[nodiscard]] KeyedEncodingContainer nestedContainer(std::string_view key);
    [[nodiscard]] UnkeyedEncodingContainer nestedUnkeyedContainer(std::string_view key);

    [[nodiscard]] const CodingPath& codingPath() const { return m_path; }
    [[nodiscard]] const UserInfo& userInfo() const { return *m_userInfo; }

private:
    friend class Encoder;
    friend class UnkeyedEncodingContainer;
    KeyedEncodingContainer(detail::EncodeNodePtr node, CodingPath path, const UserInfo* userInfo)
        : m_node(std::move(node)), m_path(std::move(path)), m_userInfo(userInfo) {}

    detail::EncodeNodePtr m_node;
    CodingPath m_path;
    const UserInfo* m_userInfo;
};

class UnkeyedEncodingContainer {
public:
    template <typename T>
    void encode(const T& value) {
        const detail::PathRef where{&m_path, {}, m_node->unkeyed.size()};
        m_node->unkeyed.push_back({detail::encodeToValue(value, where, m_userInfo), nullptr});
    }
    void encode(const char* value) { encode(std::string(value)); }
    void encode(std::string_view value) { encode(std::string(value)); }
    void encodeNil() { m_node->unkeyed.push_back({plist::Value(std::string(nullValue)), nullptr}); }
    template <typename Range>
    void encodeContentsOf(const Range& values) {
        for (const auto& value : values) {
            encode(value);
        }
    }

    [[nodiscard]] KeyedEncodingContainer nestedContainer();
    [[nodiscard]] UnkeyedEncodingContainer nestedUnkeyedContainer();

    [[nodiscard]] std::size_t count() const { return m_node->unkeyed.size(); }
    [[nodiscard]] const CodingPath& codingPath() const { return m_path; }
    [[nodiscard]] const UserInfo& userInfo() const { return *m_userInfo; }

private:
    friend class Encoder;
    friend class KeyedEncodingContainer;
    UnkeyedEncodingContainer(detail::EncodeNodePtr node, CodingPath path, const UserInfo* userInfo)
        : m_node(std::move(node)), m_path(std::move(path)), m_userInfo(userInfo) {}

    detail::EncodeNodePtr m_node;
    CodingPath m_path;
    const UserInfo* m_userInfo;
};

class SingleValueEncodingContainer {
public:
    template <typename T>
    void encode(const T& value) {
        const detail::PathRef where{&m_path, {}, {}};
        if constexpr (detail::isPrimitive<T>) {
            m_node->kind = detail::EncodeNode::Kind::value;
            m_node->value = detail::primitiveToValue(value, where);
        } else {
            plist::Value encoded = detail::encodeToValue(value, where, m_userInfo);
            m_node->kind = detail::EncodeNode::Kind::value;
            m_node->value = std::move(encoded);
        }
    }
    void encode(const char* value) { encode(std::string(value)); }
    void encodeNil() { encode(std::string(nullValue)); }

    [[nodiscard]] const CodingPath& codingPath() const { return m_path; }

private:
    friend class Encoder;
    SingleValueEncodingContainer(detail::EncodeNodePtr node, CodingPath path, const UserInfo* userInfo)
        : m_node(std::move(node)), m_path(std::move(path)), m_userInfo(userInfo) {}

    detail::EncodeNodePtr m_node;
    CodingPath m_path;
    const UserInfo* m_userInfo;
};

class KeyedDecodingContainer;
class UnkeyedDecodingContainer;
class SingleValueDecodingContainer;

class Decoder {
public:
    [[nodiscard]] KeyedDecodingContainer container() const;
    [[nodiscard]] UnkeyedDecodingContainer unkeyedContainer() const;
    [[nodiscard]] SingleValueDecodingContainer singleValueContainer() const;

    [[nodiscard]] const CodingPath& codingPath() const { return m_path; }
    [[nodiscard]] const UserInfo& userInfo() const { return *m_userInfo; }

    // The stored value as it is, for readers that inspect it themselves.
    [[nodiscard]] const plist::Value& storedValue() const { return *m_value; }

    Decoder(const plist::Value& value, CodingPath path, const UserInfo* userInfo)
        : m_value(&value), m_path(std::move(path)), m_userInfo(userInfo) {}

private:
    const plist::Value* m_value;
    CodingPath m_path;
    const UserInfo* m_userInfo;
};

class KeyedDecodingContainer {
public:
    [[nodiscard]] bool contains(std::string_view key) const { return m_dict->contains(key); }
    // Keys in stored order.
    [[nodiscard]] std::vector<std::string> allKeys() const;

    // Throws keyNotFound when the key is missing.
    template <typename T>
    [[nodiscard]] T decode(std::string_view key) const {
        const plist::Value* value = m_dict->find(key);
        if (!value) {
            throw keyNotFound(key);
        }
        return detail::decodeFromValue<T>(*value, detail::PathRef{&m_path, key, {}}, m_userInfo);
    }
    // Absent when the key is missing or holds the null value.
    template <typename T>
    [[nodiscard]] std::optional<T> decodeIfPresent(std::string_view key) const {
        const plist::Value* value = m_dict->find(key);
        if (!value || detail::isNull(*value)) {
            return std::nullopt;
        }
        return detail::decodeFromValue<T>(*value, detail::PathRef{&m_path, key, {}}, m_userInfo);
    }
    // True when the key holds the null value; keyNotFound when it is missing.
    [[nodiscard]] bool decodeNil(std::string_view key) const;

    [[nodiscard]] KeyedDecodingContainer nestedContainer(std::string_view key) const;
    [[nodiscard]] UnkeyedDecodingContainer nestedUnkeyedContainer(std::string_view key) const;
    // A decoder of the value under the key, for types decoded by hand.
    [[nodiscard]] Decoder decoder(std::string_view key) const;

    // The error for a value under `key` that has the right type but makes no sense.
    [[nodiscard]] DecodingError dataCorruptedError(std::string_view key, std::string debugDescription) const;

    [[nodiscard]] const CodingPath& codingPath() const { return m_path; }
    [[nodiscard]] const UserInfo& userInfo() const { return *m_userInfo; }

private:
    friend class Decoder;
    friend class UnkeyedDecodingContainer;
    KeyedDecodingContainer(const plist::Dictionary& dict, CodingPath path, const UserInfo* userInfo)
        : m_dict(&dict), m_path(std::move(path)), m_userInfo(userInfo) {}
    [[nodiscard]] DecodingError keyNotFound(std::string_view key) const;
    [[nodiscard]] const plist::Value& require(std::string_view key) const;

    const plist::Dictionary* m_dict;
    CodingPath m_path;
    const UserInfo* m_userInfo;
};

class UnkeyedDecodingContainer {
public:
    [[nodiscard]] std::size_t count() const { return m_array->size(); }
    [[nodiscard]] bool isAtEnd() const { return m_index >= m_array->size(); }
    [[nodiscard]] std::size_t currentIndex() const { return m_index; }

    // Throws valueNotFound at the end.
    template <typename T>
    [[nodiscard]] T decode() {
        const plist::Value& value = next(detail::primitiveTypeName<T>());
        T result = detail::decodeFromValue<T>(value, detail::PathRef{&m_path, {}, m_index}, m_userInfo);
        ++m_index;
        return result;
    }
    // Absent at the end or for the null value (which is then consumed).
    template <typename T>
    [[nodiscard]] std::optional<T> decodeIfPresent() {
        if (isAtEnd()) {
            return std::nullopt;
        }
        if (detail::isNull((*m_array)[m_index])) {
            ++m_index;
            return std::nullopt;
        }
        return decode<T>();
    }
    // True (and consumed) when the next value is the null value; valueNotFound at the end.
    [[nodiscard]] bool decodeNil();

    [[nodiscard]] KeyedDecodingContainer nestedContainer();
    [[nodiscard]] UnkeyedDecodingContainer nestedUnkeyedContainer();
    [[nodiscard]] Decoder decoder();

    [[nodiscard]] DecodingError dataCorruptedError(std::string debugDescription) const;

    [[nodiscard]] const CodingPath& codingPath() const { return m_path; }
    [[nodiscard]] const UserInfo& userInfo() const { return *m_userInfo; }

private:
    friend class Decoder;
    friend class KeyedDecodingContainer;
    UnkeyedDecodingContainer(const plist::Array& array, CodingPath path, const UserInfo* userInfo)
        : m_array(&array), m_path(std::move(path)), m_userInfo(userInfo) {}
    [[nodiscard]] const plist::Value& next(const std::string& expectedType) const;

    const plist::Array* m_array;
    std::size_t m_index = 0;
    CodingPath m_path;
    const UserInfo* m_userInfo;
};

class SingleValueDecodingContainer {
public:
    template <typename T>
    [[nodiscard]] T decode() const {
        return detail::decodeFromValue<T>(*m_value, detail::PathRef{&m_path, {}, {}}, m_userInfo);
    }
    [[nodiscard]] bool decodeNil() const { return detail::isNull(*m_value); }
    [[nodiscard]] const CodingPath& codingPath() const { return m_path; }

private:
    friend class Decoder;
    SingleValueDecodingContainer(const plist::Value& value, CodingPath path, const UserInfo* userInfo)
        : m_value(&value), m_path(std::move(path)), m_userInfo(userInfo) {}

    const plist::Value* m_value;
    CodingPath m_path;
    const UserInfo* m_userInfo;
};

// ---- built-in composite types

template <typename T>
struct Coding<std::vector<T>> {
    static void encode(Encoder& encoder, const std::vector<T>& values) {
        auto c = encoder.unkeyedContainer();
        for (const auto& value : values) {
            c.encode(value);
        }
    }
    static std::vector<T> decode(const Decoder& decoder) {
        auto c = decoder.unkeyedContainer();
        std::vector<T> values;
        values.reserve(c.count());
        while (!c.isAtEnd()) {
            values.push_back(c.template decode<T>());
        }
        return values;
    }
};

template <typename T>
struct Coding<std::optional<T>> {
    static void encode(Encoder& encoder, const std::optional<T>& value) {
        auto c = encoder.singleValueContainer();
        if (value) {
            c.encode(*value);
        } else {
            c.encodeNil();
        }
    }
    static std::optional<T> decode(const Decoder& decoder) {
        auto c = decoder.singleValueContainer();
        if (c.decodeNil()) {
            return std::nullopt;
        }
        return c.template decode<T>();
    }
};

template <typename T>
struct Coding<std::map<std::string, T>> {
    static void encode(Encoder& encoder, const std::map<std::string, T>& values) {
        auto c = encoder.container();
        for (const auto& [key, value] : values) {
            c.encode(key, value);
        }
    }
    static std::map<std::string, T> decode(const Decoder& decoder) {
        auto c = decoder.container();
        std::map<std::string, T> values;
        for (const auto& key : c.allKeys()) {
            values.emplace(key, c.template decode<T>(key));
        }
        return values;
    }
};

// ---- top-level coders

class PropertyListEncoder {
public:
    UserInfo userInfo;

    template <typename T>
    [[nodiscard]] plist::Value encodeValue(const T& value) const {
        return detail::encodeToValue(value, detail::PathRef{}, &userInfo);
    }
    // The binary property list of the value.
    template <typename T>
    [[nodiscard]] std::vector<std::uint8_t> encode(const T& value) const {
        return plist::binaryData(encodeValue(value));
    }
    // Streams the binary property list; data values go out without being copied.
    template <typename T>
    void encode(const T& value, plist::OutputStream& out) const {
        plist::writeBinary(encodeValue(value), out);
    }
};

class PropertyListDecoder {
public:
    UserInfo userInfo;

    template <typename T>
    [[nodiscard]] T decodeValue(const plist::Value& root) const {
        return detail::decodeFromValue<T>(root, detail::PathRef{}, &userInfo);
    }
    // Data values of the result share `bytes`. An unreadable property list is a
    // dataCorrupted error at the empty path with the reader's error underneath.
    template <typename T>
    [[nodiscard]] T decode(const plist::Data& bytes) const {
        return decodeValue<T>(parse(bytes));
    }
    template <typename T>
    [[nodiscard]] T decode(std::span<const std::uint8_t> bytes) const {
        return decodeValue<T>(parse(bytes));
    }

    [[nodiscard]] static plist::Value parse(const plist::Data& bytes);
    [[nodiscard]] static plist::Value parse(std::span<const std::uint8_t> bytes);
};

// ---- template definitions

namespace detail {

template <typename T>
plist::Value encodeToValue(const T& value, const PathRef& where, const UserInfo* userInfo) {
    if constexpr (isPrimitive<T>) {
        return primitiveToValue(value, where);
    } else {
        auto node = std::make_shared<EncodeNode>();
        Encoder encoder(node, where.make(), userInfo);
        Coding<T>::encode(encoder, value);
        return node->finish();
    }
}

template <typename T>
T decodeFromValue(const plist::Value& value, const PathRef& where, const UserInfo* userInfo) {
    if constexpr (isPrimitive<T>) {
        return valueToPrimitive<T>(value, where);
    } else {
        const Decoder decoder(value, where.make(), userInfo);
        return Coding<T>::decode(decoder);
    }
}

} // namespace detail

} // namespace fnd
