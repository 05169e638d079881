/*
 * Runs small record types through the property list encoder and decoder and checks the stored
 * tree, the decoded values and the errors. The records show the pattern the coders expect: encode
 * asks the Encoder for a container and fills it, and a static decode reads the same keys or
 * positions back and returns the value. Some tests stop at the in-memory Value tree, others go on
 * through serialized bytes. Failure tests compare both the error kind and the coding path, since
 * together they tell what went wrong and where.
 */
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/KeyedCoding.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace fnd;
using plist::Array;
using plist::Data;
using plist::Dictionary;
using plist::Value;

namespace {

// A record shaped like a stored channel.
struct Channel {
    // Equals the fallback used in decode, so a record stored without a Compression key reads back
    // as a default Channel does.
    std::string compression = "None";
    std::optional<std::string> prediction;
    Data data;

    void encode(Encoder& encoder) const {
        auto c = encoder.container();
        c.encode("Compression", compression);
        c.encodeIfPresent("Prediction", prediction);
        c.encode("Data", data);
    }
    // Reads and checks Compression before touching Data, so a record with both an unknown
    // compression and no Data reports the compression. Prediction may be missing; Data may not.
    static Channel decode(const Decoder& decoder) {
        auto c = decoder.container();
        Channel channel;
        channel.compression = c.decodeIfPresent<std::string>("Compression").value_or("None");
        if (channel.compression != "None" && channel.compression != "Zip" && channel.compression != "RLE") {
            // The container adds the key to the error's path, which is how the failure later shows
            // up as "Channels.Index 1.Compression" and not just as the channel.
            throw c.dataCorruptedError("Compression", "unknown compression " + channel.compression);
        }
        channel.prediction = c.decodeIfPresent<std::string>("Prediction");
        channel.data = c.decode<Data>("Data");
        return channel;
    }
    friend bool operator==(const Channel&, const Channel&) = default;
};

struct Buffer {
    std::vector<std::int64_t> size;
    std::vector<Channel> channels;
    std::vector<float> color;

    void encode(Encoder& encoder) const {
        auto c = encoder.container();
        c.encode("Size", size);
        c.encode("Channels", channels);
        c.encode("Color", color);
    }
    static Buffer decode(const Decoder& decoder) {
        auto c = decoder.container();
        // Braced initializers are evaluated left to right, so Size, Channels and Color are read in
        // that order and the first bad one decides which error is thrown. The order must also
        // match the members.
        return Buffer{c.decode<std::vector<std::int64_t>>("Size"), c.decode<std::vector<Channel>>("Channels"),
                      c.decode<std::vector<float>>("Color")};
    }
    friend bool operator==(const Buffer&, const Buffer&) = default;
};

// Decodes one value of T from a stored value under the key "v" of a dictionary.
template <typename T>
T decodeStored(const Value& stored) {
    // Wraps the value in a one-key record so that T is read through a keyed container, the route a
    // field of a real record takes.
    struct Holder {
        T value;
        static Holder decode(const Decoder& d) { return {d.container().decode<T>("v")}; }
    };
    return PropertyListDecoder().decodeValue<Holder>(Value(Dictionary{{"v", stored}})).value;
}

// Runs f and returns the kind of the DecodingError it throws. When nothing is thrown the failure
// is recorded first, so the returned dataCorrupted can't let a case expecting that kind pass.
// Exceptions of other types go through to the caller.
DecodingError::Kind kindOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DecodingError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no decoding error";
    return DecodingError::Kind::dataCorrupted;
}

} // namespace

TEST(KeyedCoding, RecordRoundTripsThroughBinaryPropertyList) {
    std::vector<std::uint8_t> pixels(4096, 9);
    const Buffer buffer{
        {640, 480}, {Channel{"Zip", "Sub", Data(pixels)}, Channel{"None", std::nullopt, Data()}}, {0.25f, 0.5f, 1.0f}};
    const PropertyListEncoder encoder;
    const std::vector<std::uint8_t> bytes = encoder.encode(buffer);
    const Buffer back = PropertyListDecoder().decode<Buffer>(std::span<const std::uint8_t>(bytes));
    EXPECT_EQ(back, buffer);

    const Value tree = encoder.encodeValue(buffer);
    // A reference into tree, which has to outlive it. The second channel is the one built with
    // std::nullopt as its prediction.
    const Dictionary& second = *tree.getIf<Dictionary>()->find("Channels")->getIf<Array>()->at(1).getIf<Dictionary>();
    EXPECT_FALSE(second.contains("Prediction")) << "an absent optional written with encodeIfPresent leaves no key";
    EXPECT_EQ(*tree.getIf<Dictionary>()->find("Size"), Value(Array{640, 480}));
}

TEST(KeyedCoding, DataValuesAreNotCopied) {
    const Data big(std::vector<std::uint8_t>(1 << 20, 1));
    const Value tree = PropertyListEncoder().encodeValue(Channel{"None", std::nullopt, big});
    // Equal addresses, not just equal bytes: the tree shares the storage of the Data it was given.
    EXPECT_EQ(tree.getIf<Dictionary>()->find("Data")->getIf<Data>()->data(), big.data());

    const Data file(PropertyListEncoder().encode(Channel{"None", std::nullopt, big}));
    const Channel back = PropertyListDecoder().decode<Channel>(file);
    // The decoded Data has to start inside the file's own bytes. A copied megabyte would compare
    // equal but lie outside this range.
    EXPECT_GE(back.data.data(), file.data());
    EXPECT_LT(back.data.data(), file.data() + file.size());
}

TEST(KeyedCoding, DecodingErrorsCarryKindAndPath) {
    const Value good = PropertyListEncoder().encodeValue(
        Buffer{{1, 1}, {Channel{"None", std::nullopt, Data()}, Channel{"Zip", "Sub", Data()}}, {1.0f}});
    struct Case {
        const char* name;
        // Edits the root dictionary of an encoded Buffer in place, spoiling one thing per case.
        std::function<void(Dictionary&)> damage;
        DecodingError::Kind kind;
        std::string path;
    };
    // Returns a reference, so that erase and set change the tree itself and not a copy of the
    // channel.
    auto channel = [](Dictionary& root, std::size_t i) -> Dictionary& {
        return *root.find("Channels")->getIf<Array>()->at(i).getIf<Dictionary>();
    };
    // A missing key is reported with the path of its container, "Channels.Index 1", while a value
    // that is there but can't be used has its own key at the end, "Channels.Index 1.Data". A
    // stored null in a required field counts as valueNotFound, not as a type mismatch.
    const std::vector<Case> cases = {
        {"missing Data", [&](Dictionary& r) { channel(r, 1).erase("Data"); }, DecodingError::Kind::keyNotFound,
         "Channels.Index 1"},
        {"Data of the wrong type", [&](Dictionary& r) { channel(r, 1).set("Data", "bytes"); },
         DecodingError::Kind::typeMismatch, "Channels.Index 1.Data"},
        {"null Data", [&](Dictionary& r) { channel(r, 0).set("Data", std::string(nullValue)); },
         DecodingError::Kind::valueNotFound, "Channels.Index 0.Data"},
        {"unknown compression", [&](Dictionary& r) { channel(r, 1).set("Compression", "zip"); },
         DecodingError::Kind::dataCorrupted, "Channels.Index 1.Compression"},
        {"channel not a dictionary", [&](Dictionary& r) { r.find("Channels")->getIf<Array>()->at(0) = Value(3); },
         DecodingError::Kind::typeMismatch, "Channels.Index 0"},
        {"size element too large for Int64 target is fine, but a string is not",
         [&](Dictionary& r) {
             // The leading 1 decodes, so the error has to name the element and not only the list:
             // the string at position 1 gives "Size.Index 1".
             r.set("Size", Array{1, "2"});
         },
         DecodingError::Kind::typeMismatch, "Size.Index 1"},
        {"short size list", [&](Dictionary& r) { r.set("Color", Array{"x"}); }, DecodingError::Kind::typeMismatch,
         "Color.Index 0"},
        {"null channel list", [&](Dictionary& r) { r.set("Channels", std::string(nullValue)); },
         DecodingError::Kind::valueNotFound, "Channels"},
    };
    for (const Case& c : cases) {
        // Each case starts from a new copy of the intact tree; otherwise the damage of earlier
        // cases would add up and an earlier error could hide the expected one.
        Value damaged = good;
        c.damage(*damaged.getIf<Dictionary>());
        try {
            (void)PropertyListDecoder().decodeValue<Buffer>(damaged);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.name << ": " << e.what();
            EXPECT_EQ(describeCodingPath(e.codingPath()), c.path) << c.name;
        }
    }
}

// An empty dictionary gets past Compression, which falls back to "None", and past the optional
// Prediction, so Data is the first key to fail.
TEST(KeyedCoding, KeyNotFoundNamesTheKey) {
    try {
        (void)PropertyListDecoder().decodeValue<Channel>(Value(Dictionary{}));
        FAIL();
    } catch (const DecodingError& e) {
        // An assertion that stops the test, because the next line dereferences the key.
        ASSERT_TRUE(e.key());
        EXPECT_EQ(e.key()->stringValue, "Data");
        // The missing key travels apart from the path, which stays empty because the container is
        // the root.
        EXPECT_TRUE(e.codingPath().empty());
    }
}

// Conversions between integers and reals are allowed as long as the target can hold the value. The
// limits -128 and 255 pass, and 3.0 passes as an int because it has no fraction.
TEST(KeyedCoding, NumbersConvertLikeStoredNumbers) {
    using K = DecodingError::Kind;
    EXPECT_EQ(decodeStored<std::int8_t>(Value(-128)), -128);
    EXPECT_EQ(decodeStored<std::uint8_t>(Value(255)), 255);
    EXPECT_EQ(decodeStored<int>(Value(3.0)), 3);
    // This is -2^53, which a double holds exactly, so the integer has to come back without any
    // rounding.
    EXPECT_EQ(decodeStored<std::int64_t>(Value(-9.007199254740992e15)), -9007199254740992);
    EXPECT_EQ(decodeStored<double>(Value(7)), 7.0);
    // A float can't hold the double 0.1 exactly, and rounding to the nearest float is accepted.
    // Only a loss of range is refused, as with 1e300 in the cases further on.
    EXPECT_EQ(decodeStored<float>(Value(0.1)), 0.1f);
    // A stored infinity stays infinite in a float, whereas the finite 1e300 is an error and
    // doesn't turn into infinity.
    EXPECT_TRUE(std::isinf(decodeStored<float>(Value(std::numeric_limits<double>::infinity()))));
    // NaN compares unequal even to itself, so EXPECT_EQ could not be used here.
    EXPECT_TRUE(std::isnan(decodeStored<double>(Value(std::nan("")))));
    EXPECT_EQ(decodeStored<bool>(Value(true)), true);

    struct Case {
        const char* name;
        std::function<void()> decode;
        K kind;
    };
    // A number that doesn't fit its target is dataCorrupted, a value of another type is
    // typeMismatch, and null is valueNotFound. Booleans and numbers don't stand in for each other
    // in either direction. The case of 2^63 is one above the Int64 maximum, 9223372036854775807;
    // that maximum itself rounds to 2^63 as a double, so a plain comparison of doubles would let
    // it through.
    const std::vector<Case> cases = {
        {"Int8 from 128", [] { (void)decodeStored<std::int8_t>(Value(128)); }, K::dataCorrupted},
        {"UInt8 from -1", [] { (void)decodeStored<std::uint8_t>(Value(-1)); }, K::dataCorrupted},
        {"UInt64 from -1", [] { (void)decodeStored<std::uint64_t>(Value(-1)); }, K::dataCorrupted},
        {"Int from 3.5", [] { (void)decodeStored<int>(Value(3.5)); }, K::dataCorrupted},
        {"Int from NaN", [] { (void)decodeStored<int>(Value(std::nan(""))); }, K::dataCorrupted},
        {"Int64 from 2^63", [] { (void)decodeStored<std::int64_t>(Value(9.223372036854775808e18)); }, K::dataCorrupted},
        {"Float from 1e300", [] { (void)decodeStored<float>(Value(1e300)); }, K::dataCorrupted},
        {"Int from a boolean", [] { (void)decodeStored<int>(Value(true)); }, K::typeMismatch},
        {"Bool from 1", [] { (void)decodeStored<bool>(Value(1)); }, K::typeMismatch},
        {"Double from a string", [] { (void)decodeStored<double>(Value("1.0")); }, K::typeMismatch},
        {"Int from null", [] { (void)decodeStored<int>(Value(std::string(nullValue))); }, K::valueNotFound},
        {"Date from a number", [] { (void)decodeStored<Date>(Value(1.0)); }, K::typeMismatch},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kindOf(c.decode), c.kind) << c.name;
    }
}

TEST(KeyedCoding, NullValueAndOptionals) {
    // Holds two absent optionals written in the two possible ways: encode stores a null marker
    // under the key, encodeIfPresent stores nothing. Decoding has to turn both into an empty
    // optional.
    struct Record {
        std::optional<std::string> creator;
        std::optional<Data> thumbnail;
        void encode(Encoder& e) const {
            auto c = e.container();
            c.encode("Creator Application", creator); // written even when absent
            c.encodeIfPresent("Thumbnail", thumbnail);
        }
        static Record decode(const Decoder& d) {
            auto c = d.container();
            // Asking for null doesn't use up a keyed value: the same key is read again on the next
            // line.
            EXPECT_TRUE(c.decodeNil("Creator Application"));
            return {c.decodeIfPresent<std::string>("Creator Application"), c.decodeIfPresent<Data>("Thumbnail")};
        }
    };
    const Value tree = PropertyListEncoder().encodeValue(Record{});
    EXPECT_EQ(tree, Value(Dictionary{{"Creator Application", "$null"}}));
    const Record back = PropertyListDecoder().decodeValue<Record>(tree);
    EXPECT_FALSE(back.creator);
    EXPECT_FALSE(back.thumbnail);

    // A real string "$null" read as a required string stays readable.
    EXPECT_EQ(decodeStored<std::string>(Value("$null")), "$null");
    // The requested type decides what "$null" means: an optional reads it as absent, a plain
    // std::string as text.
    EXPECT_EQ(decodeStored<std::optional<int>>(Value("$null")), std::nullopt);
    EXPECT_EQ(decodeStored<std::optional<int>>(Value(4)), 4);
}

TEST(KeyedCoding, UnkeyedContainerEndsAndNulls) {
    // Walks a list of three through its cursor, with the checks made inside decode. A decodeNil
    // that answers false stays in place, so the 2 can still be read after it; one that answers
    // true steps over the null and reaches the end.
    struct Pair {
        static Pair decode(const Decoder& d) {
            auto c = d.unkeyedContainer();
            EXPECT_EQ(c.count(), 3u);
            EXPECT_EQ(c.decode<int>(), 1);
            EXPECT_FALSE(c.decodeNil());
            EXPECT_EQ(c.decodeIfPresent<int>(), 2);
            EXPECT_TRUE(c.decodeNil());
            EXPECT_TRUE(c.isAtEnd());
            // Past the end, decodeIfPresent returns an empty optional while decode throws.
            EXPECT_EQ(c.decodeIfPresent<int>(), std::nullopt);
            try {
                (void)c.decode<int>();
                ADD_FAILURE();
            } catch (const DecodingError& e) {
                EXPECT_EQ(e.kind(), DecodingError::Kind::valueNotFound);
                // The path names the position that was asked for, 3, one past the last valid index
                // 2.
                EXPECT_EQ(describeCodingPath(e.codingPath()), "Index 3");
            }
            return {};
        }
    };
    (void)PropertyListDecoder().decodeValue<Pair>(Value(Array{1, 2, "$null"}));
}

TEST(KeyedCoding, GeometryStyleNestedUnkeyedLists) {
    // Stores its four numbers as two inner lists, so {1, 2, 3, 4} becomes ((1, 2), (3, 4)).
    struct Rect {
        std::int64_t x, y, w, h;
        void encode(Encoder& e) const {
            auto c = e.unkeyedContainer();
            auto origin = c.nestedUnkeyedContainer();
            origin.encode(x);
            origin.encode(y);
            auto size = c.nestedUnkeyedContainer();
            size.encode(w);
            size.encode(h);
        }
        static Rect decode(const Decoder& d) {
            auto c = d.unkeyedContainer();
            auto origin = c.nestedUnkeyedContainer();
            // Opened before anything is read from origin. Opening a nested list moves only the
            // outer cursor, and each inner container keeps its own place.
            auto size = c.nestedUnkeyedContainer();
            // Relies on braces evaluating left to right: each decode advances its cursor, so in
            // another order x and y, or w and h, would be swapped.
            return {origin.decode<std::int64_t>(), origin.decode<std::int64_t>(), size.decode<std::int64_t>(),
                    size.decode<std::int64_t>()};
        }
    };
    const Value tree = PropertyListEncoder().encodeValue(Rect{1, 2, 3, 4});
    EXPECT_EQ(tree, Value(Array{Array{1, 2}, Array{3, 4}}));
    const Rect r = PropertyListDecoder().decodeValue<Rect>(tree);
    EXPECT_EQ(r.w, 3);
    EXPECT_EQ(kindOf([] {
                  (void)PropertyListDecoder().decodeValue<Rect>(Value(Array{Array{1, 2}, Array{3}}));
              }),
              DecodingError::Kind::valueNotFound);
}

namespace {
struct Context {
    int pagesSeen = 0;
};
constexpr std::string_view contextKey = "test.CodingContext";

// Takes nothing from the stored page; it only shows that the user info given to the outermost
// decoder also reaches the decoder of an array element.
struct Page {
    static Page decode(const Decoder& d) {
        auto context = userInfoObject<Context>(d.userInfo(), contextKey);
        if (!context) {
            throw std::logic_error("no context");
        }
        // The pointer leads to the caller's object, so the count is visible outside once decoding
        // is done.
        ++context->pagesSeen;
        return {};
    }
};
struct Document {
    std::vector<Page> pages;
    static Document decode(const Decoder& d) { return {d.container().decode<std::vector<Page>>("Pages")}; }
};
} // namespace

TEST(KeyedCoding, UserInfoReachesNestedDecoders) {
    auto context = std::make_shared<Context>();
    PropertyListDecoder decoder;
    // Set before decoding starts, under a std::string made from the same key that Page looks up.
    decoder.userInfo[std::string(contextKey)] = context;
    (void)decoder.decodeValue<Document>(Value(Dictionary{{"Pages", Array{Dictionary{}, Dictionary{}}}}));
    EXPECT_EQ(context->pagesSeen, 2);

    UserInfo other;
    // An entry of another type gives a null pointer, just as a missing entry does, so callers need
    // one check for both.
    other[std::string(contextKey)] = 5;
    EXPECT_EQ(userInfoObject<Context>(other, contextKey), nullptr);
    EXPECT_EQ(userInfoObject<Context>(UserInfo{}, contextKey), nullptr);
}

TEST(KeyedCoding, FailedValueLeavesNoKeyAndBaseAndSubclassShareOneContainer) {
    // Writes a key before it throws, so that a half-filled dictionary exists which must not end up
    // in the parent.
    struct Failing {
        void encode(Encoder& e) const {
            auto c = e.container();
            c.encode("partial", 1);
            throw EncodingError::invalidValue(e.codingPath(), "refused");
        }
    };
    struct Base {
        void encode(Encoder& e) const { e.container().encode("Base", 1); }
    };
    struct Derived : Base {
        void encode(Encoder& e) const {
            // The base class asks the same encoder for its own container, and the container opened
            // after it adds to the same dictionary instead of starting a new one.
            Base::encode(e);
            auto c = e.container();
            c.encode("Derived", 2);
            try {
                // The error is caught here and encoding goes on. The tree compared at the end has
                // no "Preview" key, neither empty nor with "partial" in it.
                c.encode("Preview", Failing{});
            } catch (const EncodingError& error) {
                EXPECT_EQ(describeCodingPath(error.codingPath()), "Preview");
            }
            auto later = c.nestedContainer("Nested");
            c.encode("After", 3);
            later.encode("Inner", 4); // an open nested container still adds
        }
    };
    const Value tree = PropertyListEncoder().encodeValue(Derived{});
    EXPECT_EQ(tree, Value(Dictionary{{"Base", 1}, {"Derived", 2}, {"Nested", Dictionary{{"Inner", 4}}}, {"After", 3}}));
}

TEST(KeyedCoding, EncodingErrors) {
    // The largest UInt64, 18446744073709551615, lies beyond the Int64 range, and the encoder
    // refuses it instead of storing a wrapped negative number.
    struct Big {
        void encode(Encoder& e) const {
            e.container().nestedUnkeyedContainer("List").encode(std::numeric_limits<std::uint64_t>::max());
        }
    };
    try {
        (void)PropertyListEncoder().encodeValue(Big{});
        FAIL();
    } catch (const EncodingError& e) {
        EXPECT_EQ(e.kind(), EncodingError::Kind::invalidValue);
        EXPECT_EQ(describeCodingPath(e.codingPath()), "List.Index 0");
    }
}

TEST(KeyedCoding, MapsAndRawValues) {
    // "B" maps to an empty map, which has to come back as an empty entry and not vanish.
    const std::map<std::string, std::map<std::string, std::string>> makers{{"A", {{"x", "1"}}}, {"B", {}}};
    const auto bytes = PropertyListEncoder().encode(makers);
    // The extra parentheses keep the commas between template arguments from splitting the macro's
    // arguments.
    EXPECT_EQ((PropertyListDecoder().decode<std::map<std::string, std::map<std::string, std::string>>>(
                  std::span<const std::uint8_t>(bytes))),
              makers);

    const Dictionary settings{{"Radius", 2.5}, {"Mode", "Fast"}};
    const auto raw = PropertyListEncoder().encode(settings);
    EXPECT_EQ(PropertyListDecoder().decode<Dictionary>(std::span<const std::uint8_t>(raw)), settings);
}

TEST(KeyedCoding, UnreadableBytesAreDataCorruptedWithTheReaderError) {
    // A valid "bplist00" signature with three bytes after it, far too short for the 32-byte
    // trailer a binary property list ends with.
    const std::vector<std::uint8_t> junk{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3};
    try {
        (void)PropertyListDecoder().decode<Channel>(std::span<const std::uint8_t>(junk));
        FAIL();
    } catch (const DecodingError& e) {
        EXPECT_EQ(e.kind(), DecodingError::Kind::dataCorrupted);
        // Reading fails before any key or index is entered, so there is no path to report.
        EXPECT_TRUE(e.codingPath().empty());
        ASSERT_TRUE(e.underlyingError());
        try {
            // Rethrowing is the way to look inside an exception_ptr. An inner error of another
            // type would escape the handler and fail the test.
            std::rethrow_exception(e.underlyingError());
        } catch (const CocoaError& inner) {
            EXPECT_EQ(inner.code(), CocoaError::Code::propertyListReadCorrupt);
        }
    }
}
