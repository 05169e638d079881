// Descriptors: the byte form read and written item by item, identifiers of both kinds,
// merging, item order, nesting, and the errors of hostile or unwritable content.
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/foundation/Log.hpp"
#include "QuorvinImageIOKit/Tests/PSDDescriptorTestSupport.hpp"

using namespace qio;
using namespace qio::test;

namespace {

// A pointer that does not own the descriptor, so a descriptor can hold itself without a
// reference cycle that never frees.
std::shared_ptr<PSDDescriptor> unowned(PSDDescriptor& d) {
    // The deleter does nothing, so the descriptor must outlive the pointer; the tests use it for
    // descriptors that live on the stack or are owned by another shared_ptr.
    return {&d, [](PSDDescriptor*) {}};
}

std::vector<std::uint8_t> descriptorBytesOf(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (const int v : values) {
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

TEST(PSDDescriptor, DefaultDescriptorBytes) {
    // The 22 bytes are version 16 (4), a name of one unit that is zero (4 + 2), a class of length
    // 0 followed by the code null (4 + 4), and item count 0 (4).
    const std::vector<std::uint8_t> expected =
        descriptorBytesOf({0, 0, 0, 0x10, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 'n', 'u', 'l', 'l', 0, 0, 0, 0});
    PSDDescriptor descriptor;
    EXPECT_EQ(descriptor.data(), expected);
    // The empty name is written as the one zero unit as well.
    descriptor.name.clear();
    EXPECT_EQ(descriptor.data(), expected);
}

// Every value kind, read from hand-made bytes and written back unchanged.
TEST(PSDDescriptor, EveryValueKindSurvivesTheRoundTrip) {
    Bytes nested = descriptorHead(codeID("Clr "), 1, true);
    // Doubles go in as their IEEE 754 bits. Here the top twelve bits 0x406 are 1030, less the bias
    // 1023 gives 2 to the power 7, and 1.9921875 times 128 is 255.
    nested.append(codeID("Rd  ")).text("doub").i64(0x406FE00000000000); // 255.0
    Bytes list;
    // List elements carry a type code and a value but no key. The bool takes a single byte, and
    // nothing pads what follows it to an even position.
    list.text("VlLs").i32(3).text("long").i32(-7).text("TEXT").append(unicode("x", true)).text("bool").u8(0);

    Bytes b = descriptorHead(textID("Grdn"), 11);
    b.append(codeID("Nm  ")).text("TEXT").append(unicode("Blue", true));
    b.append(codeID("Objc")).text("Objc").append(nested);
    b.append(codeID("doub")).text("doub").i64(0x3FF8000000000000);              // 1.5
    b.append(codeID("Angl")).text("UntF").text("#Ang").i64(0x4056800000000000); // 90.0
    b.append(codeID("GrdF")).text("enum").append(codeID("GrdF")).append(textID("customStops"));
    b.append(textID("layerID")).text("long").i32(-2);
    b.append(codeID("bool")).text("bool").u8(1);
    b.append(codeID("list")).append(list);
    b.append(codeID("none")).text("VlLs").i32(0);
    b.append(codeID("data")).text("tdta").i32(3).text("abc");
    b.append(codeID("empt")).text("tdta").i32(0);

    std::int64_t end = 0;
    const auto d = readDescriptor(b, &end);
    EXPECT_EQ(end, b.size());
    EXPECT_EQ(d->classID, text("Grdn"));
    EXPECT_EQ(d->name, std::string(1, '\0'));
    ASSERT_EQ(d->size(), 11u);
    // The terminating zero stays in the text that was read. The length 5 is given because building
    // a string from the bare literal would stop at the zero.
    EXPECT_EQ(*d->get<std::string>(code("Nm  ")), std::string("Blue\0", 5));
    const auto* child = d->get<std::shared_ptr<PSDDescriptor>>(code("Objc"));
    ASSERT_TRUE(child && *child);
    EXPECT_TRUE((*child)->isNested);
    EXPECT_EQ((*child)->classID, code("Clr "));
    EXPECT_EQ(*(*child)->get<double>(code("Rd  ")), 255.0);
    EXPECT_EQ(*d->get<double>(code("doub")), 1.5);
    EXPECT_EQ(*d->get<PSDUnitFloat>(code("Angl")), (PSDUnitFloat{PSDUnitFloat::Unit::angle, 90.0}));
    EXPECT_EQ(*d->get<PSDEnumerated>(code("GrdF")), (PSDEnumerated{code("GrdF"), text("customStops")}));
    EXPECT_EQ(*d->get<std::int32_t>(text("layerID")), -2);
    EXPECT_EQ(*d->get<bool>(code("bool")), true);
    const auto* elements = d->get<PSDDescriptorList>(code("list"));
    ASSERT_TRUE(elements);
    ASSERT_EQ(elements->size(), 3u);
    EXPECT_EQ(*(*elements)[0].as<std::int32_t>(), -7);
    EXPECT_EQ(*(*elements)[1].as<std::string>(), std::string("x\0", 2));
    EXPECT_EQ(*(*elements)[2].as<bool>(), false);
    EXPECT_TRUE(d->get<PSDDescriptorList>(code("none"))->empty());
    EXPECT_EQ(*d->get<PSDDescriptorData>(code("data")), descriptorBytesOf({'a', 'b', 'c'}));
    EXPECT_TRUE(d->get<PSDDescriptorData>(code("empt"))->empty());
    // A lookup finds only its own kind of value.
    EXPECT_EQ(d->get<double>(code("Nm  ")), nullptr);

    // Equality with the input holds because the bytes use just the forms the writer itself
    // produces: Objc, bools of 0 and 1, and texts that end in a zero unit.
    EXPECT_EQ(d->data(), b.bytes());
}

TEST(PSDDescriptor, KeysOfTheTwoKindsAreDifferent) {
    Bytes b = descriptorHead(codeID("null"), 2);
    b.append(codeID("Nm  ")).text("long").i32(1);
    b.append(textID("Nm  ")).text("long").i32(2);
    const auto d = readDescriptor(b);
    ASSERT_EQ(d->size(), 2u);
    EXPECT_EQ(*d->get<std::int32_t>(code("Nm  ")), 1);
    EXPECT_EQ(*d->get<std::int32_t>(text("Nm  ")), 2);
    // A four-character text key keeps its length field on writing.
    EXPECT_EQ(d->data(), b.bytes());

    Bytes onlyText = descriptorHead(codeID("null"), 1);
    onlyText.append(textID("Nm  ")).text("long").i32(2);
    EXPECT_EQ(readDescriptor(onlyText)->find(code("Nm  ")), nullptr);
}

// A length with the top bit set is a negative text length: an empty text, nothing more
// consumed. Written back, a zero length would announce a code, so it is refused.
TEST(PSDDescriptor, NegativeIdentifierLengthGivesAnEmptyText) {
    Bytes b = descriptorHead(codeID("null"), 1);
    // Read as a signed 32-bit number this is -2147483648. The type code follows at once, so a
    // reader that took any text bytes would lose its place.
    b.i32(0x80000000LL).text("long").i32(9);
    const auto d = readDescriptor(b);
    EXPECT_EQ(*d->get<std::int32_t>(text("")), 9);
    EXPECT_EQ(psdErrorOf([&] { (void)d->data(); }), PSDErrorCode::writeParameterError);
}

// Forms the reader accepts that the writer normalises.
TEST(PSDDescriptor, NormalisedForms) {
    Bytes nested = descriptorHead(codeID("null"), 0, true);
    Bytes read = descriptorHead(codeID("null"), 3);
    read.append(codeID("glob")).text("GlbO").append(nested);
    read.append(codeID("flag")).text("bool").u8(2);
    read.append(codeID("text")).text("TEXT").append(unicode("ab", false));
    // Three things change against the input: GlbO becomes Objc, the flag byte 2 becomes 1, and the
    // text gains a zero unit, which raises its count from 2 to 3.
    Bytes written = descriptorHead(codeID("null"), 3);
    written.append(codeID("glob")).text("Objc").append(nested);
    written.append(codeID("flag")).text("bool").u8(1);
    written.append(codeID("text")).text("TEXT").append(unicode("ab", true));

    const auto d = readDescriptor(read);
    EXPECT_EQ(*d->get<bool>(code("flag")), true);
    // The zero is added on writing, not on reading: in memory the text is still the two
    // characters.
    EXPECT_EQ(*d->get<std::string>(code("text")), "ab");
    EXPECT_NE(d->get<std::shared_ptr<PSDDescriptor>>(code("glob")), nullptr);
    EXPECT_EQ(d->data(), written.bytes());
}

TEST(PSDDescriptor, NestedDescriptorHasNoVersionField) {
    // Reading a nested descriptor starts at its name.
    PSDDescriptor nested;
    nested.isNested = true;
    const std::vector<std::uint8_t> bytes = descriptorHead(codeID("Clr "), 0, true);
    PSDScanner scanner(bytes);
    // The flag true says that no version comes first. Read with false, the first four bytes, the
    // name's count of 1, would be taken for a version.
    nested.read(scanner, true);
    EXPECT_EQ(nested.classID, code("Clr "));
    EXPECT_EQ(scanner.offset(), scanner.length());
    EXPECT_EQ(nested.data(), bytes);

    // Writing a parent marks the child it holds, which then writes without a version.
    auto child = std::make_shared<PSDDescriptor>();
    PSDDescriptor parent;
    parent.set(code("chld"), child);
    // Has to be taken before parent.data(), which changes the child: 22 bytes now, and 18
    // afterwards, when the 4 bytes of the version are gone.
    const std::vector<std::uint8_t> childAlone = child->data();
    EXPECT_EQ(childAlone.size(), 22u);
    (void)parent.data();
    EXPECT_TRUE(child->isNested);
    EXPECT_EQ(child->data(), std::vector<std::uint8_t>(childAlone.begin() + 4, childAlone.end()));
}

TEST(PSDDescriptor, ReadingMergesIntoTheDescriptor) {
    Bytes first = descriptorHead(codeID("AAAA"), 3);
    first.append(codeID("one ")).text("long").i32(1);
    first.append(codeID("two ")).text("long").i32(2);
    // The later of two equal keys wins and keeps the first one's place.
    first.append(codeID("one ")).text("long").i32(11);
    // Of the second input's keys thre is new and goes to the end, while two is known, keeps its
    // third place and turns from 2 into 22. The class is replaced, and kept, set by hand before
    // both reads, stays first.
    Bytes second = descriptorHead(codeID("BBBB"), 2);
    second.append(codeID("thre")).text("long").i32(3);
    second.append(codeID("two ")).text("long").i32(22);

    PSDDescriptor d;
    d.set(code("kept"), true);
    testing::internal::CaptureStdout();
    PSDScanner a(first.bytes());
    d.read(a, false);
    PSDScanner b(second.bytes());
    d.read(b, false);
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(d.classID, code("BBBB"));
    std::vector<std::string> order;
    for (const auto& [key, value] : d.properties()) {
        order.push_back(key.text());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"kept", "one ", "two ", "thre"}));
    EXPECT_EQ(*d.get<std::int32_t>(code("one ")), 11);
    EXPECT_EQ(*d.get<std::int32_t>(code("two ")), 22);
}

TEST(PSDDescriptor, ItemsAreWrittenInInsertionOrder) {
    PSDDescriptor d;
    d.set(code("zzzz"), 1);
    d.set(code("aaaa"), 2);
    d.set(code("mmmm"), 3);
    d.set(code("aaaa"), 4);
    // Removing zzzz gives up its first place, so setting it again puts it last; removing a key
    // that is not there has no effect.
    d.remove(code("zzzz"));
    d.remove(code("none"));
    d.set(code("zzzz"), 5);
    Bytes expected = descriptorHead(codeID("null"), 3);
    expected.append(codeID("aaaa")).text("long").i32(4);
    expected.append(codeID("mmmm")).text("long").i32(3);
    expected.append(codeID("zzzz")).text("long").i32(5);
    EXPECT_EQ(d.data(), expected.bytes());
    // mmmm moved from third place to second when zzzz went, so this lookup would fail on key
    // positions kept from before the removal.
    EXPECT_EQ(*d.get<std::int32_t>(code("mmmm")), 3);
}

// A file may nest descriptors and lists, together, 64 deep; one more is corrupt.
TEST(PSDDescriptor, NestingDepthIsLimited) {
    // A type code and its value holding `levels` containers, descriptors and lists by turns.
    const auto containers = [](int levels, bool listsOnly) {
        Bytes value = listsOnly ? Bytes().text("VlLs").i32(0)
                                : Bytes().text("Objc").append(descriptorHead(codeID("null"), 0, true));
        // By turns, 3 levels give an Objc holding a VlLs holding an empty Objc: even levels are
        // lists, odd ones descriptors. value starts with its type code in each round, so a list
        // takes it as it is and a descriptor needs only a key in front.
        for (int level = 2; level <= levels; ++level) {
            Bytes outer;
            if (listsOnly || level % 2 == 0) {
                outer.text("VlLs").i32(1).append(value);
            } else {
                outer.text("Objc").append(descriptorHead(codeID("null"), 1, true)).append(codeID("next")).append(value);
            }
            value = outer;
        }
        // The top-level descriptor is not one of the levels, so 64 containers below it are still
        // accepted.
        Bytes top = descriptorHead(codeID("null"), 1);
        top.append(codeID("next")).append(value);
        return top;
    };
    // By turns, 64 levels are 32 lists and 32 descriptors, so a limit counted separately for each
    // kind would let the 65th through.
    for (const bool listsOnly : {false, true}) {
        EXPECT_EQ(psdErrorOf([&] { (void)readDescriptor(containers(64, listsOnly)); }), std::nullopt);
        EXPECT_EQ(psdErrorOf([&] { (void)readDescriptor(containers(65, listsOnly)); }), PSDErrorCode::readCorruptFile);
        EXPECT_EQ(psdErrorOf([&] { (void)readDescriptor(containers(1000, listsOnly)); }),
                  PSDErrorCode::readCorruptFile);
    }
}

struct ReadFailure {
    const char* name;
    Bytes bytes;
    PSDErrorCode error;
};

TEST(PSDDescriptor, HostileBytesAreRefused) {
    // Builds a descriptor that is well formed up to the value of its one item, so the failure
    // comes from the type or the value alone.
    const auto item = [](std::string_view type, const Bytes& value) {
        Bytes b = descriptorHead(codeID("null"), 1);
        b.append(codeID("key ")).text(type).append(value);
        return b;
    };
    // Counts that exceed the bytes left give readCorruptFile, not readUnexpectedEndOfFile, so a
    // count is judged before its items are read. Values cut short give the end-of-file error: the
    // text of 4 units needs 8 bytes and has 2, the double needs 8 and has 4. The counts 2^31 and
    // 2^32-1 have the top bit set, so as signed 32-bit numbers they are negative. The surrogate
    // 0xD800 has all its bytes and fails in the conversion of the text.
    const std::vector<ReadFailure> cases = {
        {"version 15", Bytes().i32(15).append(unicode("", true)).append(codeID("null")).i32(0),
         PSDErrorCode::readUnsupportedDescriptorVersion},
        {"unknown value type", item("alis", Bytes().i32(0)), PSDErrorCode::readUnsupportedDescriptorValueType},
        {"unknown unit", item("UntF", Bytes().text("#Mlm").i64(0)), PSDErrorCode::readUnsupportedContentType},
        {"negative data length", item("tdta", Bytes().i32(-1)), PSDErrorCode::readParameterError},
        {"data past the end", item("tdta", Bytes().i32(10).text("abc")), PSDErrorCode::readUnexpectedEndOfFile},
        {"text past the end", item("TEXT", Bytes().i32(4).i16('a')), PSDErrorCode::readUnexpectedEndOfFile},
        {"truncated double", item("doub", Bytes().i32(0)), PSDErrorCode::readUnexpectedEndOfFile},
        {"missing bool byte", item("bool", Bytes()), PSDErrorCode::readUnexpectedEndOfFile},
        {"empty input", Bytes(), PSDErrorCode::readUnexpectedEndOfFile},
        {"item count beyond the bytes", descriptorHead(codeID("null"), 1000000), PSDErrorCode::readCorruptFile},
        {"item count of 2^31", descriptorHead(codeID("null"), 0x80000000LL).zeros(64), PSDErrorCode::readCorruptFile},
        {"item count of 2^32-1", descriptorHead(codeID("null"), 0xFFFFFFFFLL), PSDErrorCode::readCorruptFile},
        {"element count beyond the bytes", item("VlLs", Bytes().i32(0x7FFFFFFF).text("long").i32(1)),
         PSDErrorCode::readCorruptFile},
        {"element count of 2^32-1", item("VlLs", Bytes().i32(0xFFFFFFFFLL)), PSDErrorCode::readCorruptFile},
        {"key of carriage return and line feed",
         descriptorHead(codeID("null"), 1).i32(0).text("\r\nab").text("long").i32(0), PSDErrorCode::readParameterError},
        {"unpaired surrogate in a text", item("TEXT", Bytes().i32(1).i16(0xD800)), PSDErrorCode::readUnknownError},
    };
    for (const ReadFailure& c : cases) {
        EXPECT_EQ(psdErrorOf([&] { (void)readDescriptor(c.bytes); }), c.error) << c.name;
    }
}

TEST(PSDDescriptor, FailedReadKeepsWhatWasReadBefore) {
    Bytes b = descriptorHead(codeID("Clss"), 3);
    b.append(codeID("good")).text("long").i32(5);
    b.append(codeID("bad ")).text("doub").i32(0);
    // Reads into a local descriptor instead of calling readDescriptor, because that helper loses
    // the half-read descriptor when it throws, and here it is examined.
    PSDScanner scanner(b.bytes());
    PSDDescriptor d;
    testing::internal::CaptureStdout();
    EXPECT_EQ(psdErrorOf([&] { d.read(scanner, false); }), PSDErrorCode::readUnexpectedEndOfFile);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(d.classID, code("Clss"));
    // An item is entered only once its value has been read, so good is there and bad is not,
    // although its key was read.
    EXPECT_EQ(d.size(), 1u);
    EXPECT_EQ(*d.get<std::int32_t>(code("good")), 5);
    // The failing 8-byte read consumed nothing of the 4 bytes left.
    EXPECT_EQ(scanner.offset(), b.size() - 4);
}

TEST(PSDDescriptor, UnwritableContentIsRefused) {
    struct Case {
        const char* name;
        std::function<void(PSDDescriptor&)> fill;
        PSDErrorCode error;
    };
    const std::vector<Case> cases = {
        {"no descriptor behind a pointer",
         [](PSDDescriptor& d) { d.set(code("chld"), std::shared_ptr<PSDDescriptor>()); },
         PSDErrorCode::writeParameterError},
        {"empty text key", [](PSDDescriptor& d) { d.set(text(""), 1); }, PSDErrorCode::writeParameterError},
        {"empty text class", [](PSDDescriptor& d) { d.classID = text(""); }, PSDErrorCode::writeParameterError},
        {"code outside Mac OS Roman", [](PSDDescriptor& d) { d.set(code("\u4E2D\u6587ab"), 1); },
         PSDErrorCode::writeUnknownError},
        {"text key outside Mac OS Roman", [](PSDDescriptor& d) { d.set(text("\u4E2D"), 1); },
         PSDErrorCode::writeUnknownError},
        {"text that is not UTF-8", [](PSDDescriptor& d) { d.set(code("text"), std::string("\xFF")); },
         PSDErrorCode::writeUnknownError},
        {"null pointer inside a list",
         [](PSDDescriptor& d) {
             d.set(code("list"), PSDDescriptorList{1, std::shared_ptr<PSDDescriptor>()});
         },
         PSDErrorCode::writeParameterError},
        // Descriptors that contain themselves, which only code can build: no finite byte form.
        {"holds itself", [](PSDDescriptor& d) { d.set(code("self"), unowned(d)); }, PSDErrorCode::writeParameterError},
        {"holds itself through a child",
         [](PSDDescriptor& d) {
             auto child = std::make_shared<PSDDescriptor>();
             child->set(code("back"), unowned(d));
             d.set(code("chld"), child);
         },
         PSDErrorCode::writeParameterError},
        {"holds itself inside a list",
         [](PSDDescriptor& d) {
             d.set(code("list"), PSDDescriptorList{1, unowned(d)});
         },
         PSDErrorCode::writeParameterError},
        {"a child holds itself",
         [](PSDDescriptor& d) {
             auto child = std::make_shared<PSDDescriptor>();
             // The child points to itself without owning itself; an owning pointer would keep the
             // child alive after d is gone.
             child->set(code("self"), unowned(*child));
             d.set(code("chld"), child);
         },
         PSDErrorCode::writeParameterError},
    };
    for (const Case& c : cases) {
        PSDDescriptor d;
        c.fill(d);
        EXPECT_EQ(psdErrorOf([&] { (void)d.data(); }), c.error) << c.name;
        // Writing marks held descriptors as nested, and in three of the cases d is reached from
        // inside itself. Had a refused write left the mark on d, its next data() would leave out
        // the version.
        EXPECT_FALSE(d.isNested) << c.name;
    }
    // The same descriptor twice side by side is no cycle: it is written twice.
    auto shared = std::make_shared<PSDDescriptor>();
    shared->set(code("long"), 7);
    PSDDescriptor twice;
    twice.set(code("one "), shared);
    // The second use sits in a list. The check for cycles has to follow the path from the root,
    // through both kinds of container, and not treat each descriptor met before as a recurrence.
    twice.set(code("two "), PSDDescriptorList{shared});
    PSDDescriptor back;
    const std::vector<std::uint8_t> bytes = twice.data();
    PSDScanner scanner(bytes);
    back.read(scanner, false);
    ASSERT_TRUE(back.get<PSDDescriptorList>(code("two ")));
    const auto* one = back.get<std::shared_ptr<PSDDescriptor>>(code("one "));
    ASSERT_TRUE(one && *one);
    ASSERT_TRUE((*one)->get<std::int32_t>(code("long")));
    EXPECT_EQ(*(*one)->get<std::int32_t>(code("long")), 7);
}

TEST(PSDDescriptor, TextsOutsideASCIIRoundTrip) {
    // Identifiers are written in Mac OS Roman, where these characters take one byte each: the
    // class is 5 bytes long.
    PSDDescriptor d(text("caf\u00E9\u2122"));
    d.name = "\u00C4 \U0001F600";
    // The key is four characters and four bytes in Mac OS Roman, though eight in UTF-8, so it fits
    // a code. The value goes out in UTF-16, where its second character needs two units.
    d.set(code("\u00C4\u00D6\u00DC\u00DF"), std::string("\u00E9\U0001F600"));
    const auto read = readDescriptor(d.data());
    EXPECT_EQ(read->classID, d.classID);
    EXPECT_EQ(read->name, d.name + std::string(1, '\0'));
    // These are 7 bytes of UTF-8: 2 for the accented letter, 4 for the character beyond 16 bits, 1
    // for the zero added on writing.
    EXPECT_EQ(*read->get<std::string>(code("\u00C4\u00D6\u00DC\u00DF")), std::string("\u00E9\U0001F600\0", 7));
}

TEST(PSDDescriptor, OneDiagnosticLinePerItem) {
    Bytes nested = descriptorHead(codeID("null"), 1, true);
    nested.append(textID("inner")).text("long").i32(0);
    Bytes b = descriptorHead(codeID("null"), 2);
    b.append(codeID("Nm  ")).text("TEXT").append(unicode("", true));
    b.append(codeID("list")).text("VlLs").i32(1).text("Objc").append(nested);
    std::string logged;
    // The sink refers to the local string, so the previous one has to be put back before the test
    // returns.
    const fnd::LogSink previous = fnd::setLogSink([&](const fnd::LogCategory& c, std::string_view line) {
        EXPECT_EQ(c.subsystem, PSDError::bundleIdentifier);
        logged.append(line).append("\n");
    });
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        logged.clear();
        fnd::setEnabledLogCategories(enabled ? "com.quorvin-it.QuorvinImageIOKit:PSDDescriptor" : "");
        PSDScanner scanner(b.bytes());
        PSDDescriptor d;
        testing::internal::CaptureStdout();
        d.read(scanner, false);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // Three lines for four values: the descriptor inside the list has no key and gets no line,
        // while its item inner is logged after the line of the list. With the category off the
        // sink must get nothing.
        EXPECT_EQ(logged, enabled ? "\"'Nm  ', 'TEXT'\"\n\"'list', 'VlLs'\"\n\"inner, 'long'\"\n" : "");
    }
    fnd::setEnabledLogCategories("");
    fnd::setLogSink(previous);
}

TEST(PSDDescriptor, DiagnosticTexts) {
    using Unit = PSDUnitFloat::Unit;
    // A whole number keeps its .0, so it still reads as a double, and very small or very large
    // values switch to an exponent, as 1e-05 and 1e+16 below.
    EXPECT_EQ((PSDUnitFloat{Unit::percent, 100}).debugDescription(), "100.0 %");
    EXPECT_EQ((PSDUnitFloat{Unit::angle, 90}).debugDescription(), "90.0 \u00B0");
    EXPECT_EQ((PSDUnitFloat{Unit::pixels, 0.1}).debugDescription(), "0.1 Px");
    EXPECT_EQ((PSDUnitFloat{Unit::distance, 1e-05}).debugDescription(), "1e-05 dist");
    EXPECT_EQ((PSDUnitFloat{Unit::none, 1e16}).debugDescription(), "1e+16 none");
    EXPECT_EQ((PSDUnitFloat{Unit::resolution, 72.5}).debugDescription(), "72.5 dpi");
    // Codes are quoted and texts are not, which tells the two kinds of identifier apart in the
    // output.
    EXPECT_EQ((PSDEnumerated{code("BlnM"), code("Nrml")}).description(), "[Enum('BlnM') 'Nrml']");
    EXPECT_EQ((PSDEnumerated{code("BlnM"), text("linearBurn")}).description(), "[Enum('BlnM') linearBurn]");

    PSDDescriptor empty(text("classFloatRect"));
    empty.name = "r";
    EXPECT_EQ(empty.debugDescription(), "[Descriptor (Name: r, ClassID: classFloatRect) : [:]]");

    auto child = std::make_shared<PSDDescriptor>(code("Clr "));
    child->name = "c";
    PSDDescriptor d(code("Grdn"));
    d.name = "g";
    // The quotation mark inside the text has to come out with a backslash, or the printed text
    // would seem to end after a.
    d.set(code("Nm  "), std::string("a\"b"));
    d.set(text("count"), 3);
    d.set(code("Opct"), PSDUnitFloat{Unit::percent, 50});
    d.set(code("Clr "), child);
    d.set(code("list"), PSDDescriptorList{true, 2.5, PSDDescriptorData{1, 2}});
    EXPECT_EQ(d.debugDescription(),
              "[Descriptor (Name: g, ClassID: 'Grdn') : ['Nm  ': \"a\\\"b\", count: 3, 'Opct': 50.0 %, "
              "'Clr ': [Descriptor (Name: c, ClassID: 'Clr ') : [:]], 'list': [true, 2.5, 2 bytes]]]");
}

// A descriptor that holds itself (only code can build one) is named where it recurs.
TEST(PSDDescriptor, DiagnosticTextOfADescriptorThatHoldsItselfEnds) {
    PSDDescriptor direct(code("Slf "));
    direct.name = "d";
    direct.set(code("self"), unowned(direct));
    // The recurring descriptor keeps its name and class but shows (itself) in place of its items,
    // which ends the recursion.
    EXPECT_EQ(direct.debugDescription(),
              "[Descriptor (Name: d, ClassID: 'Slf ') : ['self': [Descriptor (Name: d, ClassID: 'Slf ') : (itself)]]]");

    PSDDescriptor outer(code("Outr"));
    outer.name = "o";
    auto child = std::make_shared<PSDDescriptor>(code("Chld"));
    child->name = "c";
    child->set(code("back"), PSDDescriptorList{1, unowned(outer)});
    outer.set(code("chld"), child);
    // The same child twice side by side is not a cycle: both are described.
    outer.set(code("twin"), child);
    // Expected in both places: once chld has been printed the child is no longer open, so under
    // twin it appears in full and not as (itself).
    const std::string childText =
        "[Descriptor (Name: c, ClassID: 'Chld') : ['back': [1, [Descriptor (Name: o, ClassID: 'Outr') : (itself)]]]]";
    EXPECT_EQ(outer.debugDescription(),
              "[Descriptor (Name: o, ClassID: 'Outr') : ['chld': " + childText + ", 'twin': " + childText + "]]");
}

} // namespace
