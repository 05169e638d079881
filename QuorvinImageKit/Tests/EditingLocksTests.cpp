/*
 * Checks how lock sets and colour labels behave in memory and in their property list form, and
 * which entries of a layer list remain once subitems of listed groups are dropped. names() shows
 * what a lock set writes and decodedLocks() what a list of strings reads as, so writing and
 * reading are tested apart from each other. The last test builds a small layer tree and compares
 * lists of its members.
 */
#include "QuorvinImageKit/Editing/EditingLocks.hpp"
#include "QuorvinImageKit/Layers/ColorLabel.hpp"

#include "Platform/foundation/CocoaError.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qik::ColorLabel;
using qik::EditingLocks;

fnd::plist::Value editingEncoded(const EditingLocks& locks) { return fnd::PropertyListEncoder().encodeValue(locks); }

// Reading the encoded value as plain strings works only while the stored form is an array of
// strings; a stored number would make this throw.
std::vector<std::string> names(const EditingLocks& locks) {
    return fnd::PropertyListDecoder().decodeValue<std::vector<std::string>>(editingEncoded(locks));
}

// Starts from bare strings, so a test can feed lists that a lock set does not write, such as a
// repeated or unknown name.
EditingLocks decodedLocks(const std::vector<std::string>& strings) {
    const auto value = fnd::PropertyListEncoder().encodeValue(strings);
    return fnd::PropertyListDecoder().decodeValue<EditingLocks>(value);
}

TEST(EditingLocks, AllEditingIsBit31AndStaysPositiveThroughTheStoredForm) {
    // Bit 31 is one more than a signed 32-bit integer can hold, so a narrower raw value would turn
    // negative.
    EXPECT_EQ(EditingLocks::editingLocked.rawValue, 2147483648);
    EXPECT_EQ(names(EditingLocks::editingLocked), std::vector<std::string>{"All Editing"});
    const EditingLocks back = decodedLocks({"All Editing"});
    EXPECT_EQ(back.rawValue, 2147483648);
    EXPECT_GT(back.rawValue, 0);
}

TEST(EditingLocks, StoredFormKeepsMemberOrderAndDropsForeignBits) {
    struct Case {
        std::int64_t raw;
        std::vector<std::string> written;
    };
    // 8 is bit 3, which has no name and writes nothing; 9 is 8 + 1 and writes the name of bit 0
    // alone. Names come out from the lowest bit up.
    const Case cases[] = {
        {0, {}},
        {8, {}},
        {9, {"Transparency"}},
        {7 | 0x80000000LL, {"Transparency", "Content", "Position", "All Editing"}},
        {0x80000000LL | 2, {"Content", "All Editing"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names(EditingLocks(c.raw)), c.written) << c.raw;
    }
    EXPECT_TRUE(decodedLocks({}).isEmpty());
}

TEST(EditingLocks, ReadingIgnoresOrderRepetitionAndUnknownNames) {
    // The repeated name sets the same bit again, and "Locked" is skipped without an error.
    EXPECT_EQ(decodedLocks({"Content", "Content", "Locked"}), EditingLocks::contentLocked);
    EXPECT_EQ(decodedLocks({"Position", "Transparency"}),
              (EditingLocks{EditingLocks::transparencyLocked, EditingLocks::positionLocked}));
}

TEST(EditingLocks, ReadingSomethingOtherThanStringsIsTheDecodersTypeError) {
    const auto value = fnd::PropertyListEncoder().encodeValue(std::vector<int>{1, 2});
    try {
        (void)fnd::PropertyListDecoder().decodeValue<EditingLocks>(value);
        FAIL();
    } catch (const fnd::DecodingError& e) {
        EXPECT_EQ(e.kind(), fnd::DecodingError::Kind::typeMismatch);
    }
}

TEST(EditingLocks, SetOperationsAreBitwiseAndReportEarlierMembership) {
    EditingLocks locks{EditingLocks::transparencyLocked, EditingLocks::positionLocked};
    EXPECT_EQ(locks.rawValue, 5);
    // insert() and remove() both return whether the member was there before the call, the reverse
    // of what std::set reports for an insertion.
    EXPECT_FALSE(locks.insert(EditingLocks::contentLocked));
    EXPECT_TRUE(locks.insert(EditingLocks::contentLocked));
    EXPECT_TRUE(locks.remove(EditingLocks::positionLocked));
    EXPECT_FALSE(locks.remove(EditingLocks::positionLocked));
    // 5 | 2 is 7, and taking out 4 leaves 3. The operators below leave locks at 3: 3 ^ 6 is 5 and
    // 3 & 6 is 2.
    EXPECT_EQ(locks.rawValue, 3);
    EXPECT_EQ((locks - EditingLocks::transparencyLocked).rawValue, 2);
    EXPECT_EQ((locks ^ EditingLocks(6)).rawValue, 5);
    EXPECT_EQ((locks & EditingLocks(6)).rawValue, 2);
}

TEST(ColorLabel, RawValuesOutsideTheTableGiveNone) {
    EXPECT_EQ(qik::colorLabel(1), ColorLabel::red);
    EXPECT_EQ(qik::colorLabel(7), ColorLabel::gray);
    EXPECT_FALSE(qik::colorLabel(8));
    EXPECT_FALSE(qik::colorLabel(-1));
}

TEST(ColorLabel, StoredNamesMatchExactlyElseCocoaCorruptFile) {
    const fnd::PropertyListDecoder decoder;
    auto decode = [&](const std::string& text) {
        return decoder.decodeValue<ColorLabel>(fnd::PropertyListEncoder().encodeValue(text));
    };
    EXPECT_EQ(decode("Red"), ColorLabel::red);
    EXPECT_EQ(decode("None"), ColorLabel::none);
    // A name that differs only in case is an error too and does not fall back to ColorLabel::none.
    for (const char* bad : {"red", "RED", "Pink", ""}) {
        try {
            (void)decode(bad);
            FAIL() << bad;
        } catch (const fnd::CocoaError& e) {
            EXPECT_EQ(e.rawCode(), 259) << bad;
        }
    }
    for (std::int64_t raw = 0; raw <= 7; ++raw) {
        const ColorLabel label = *qik::colorLabel(raw);
        EXPECT_EQ(decoder.decodeValue<ColorLabel>(fnd::PropertyListEncoder().encodeValue(label)), label);
    }
}

} // namespace

#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"

namespace {

using Items = std::vector<std::shared_ptr<qik::ImageLayerOrAlphaChannel>>;

TEST(WithSubitemsRemoved, DropsLayersInsideListedGroupsByIdentifier) {
    auto root = qik::GroupLayer::make();
    auto g = qik::GroupLayer::make();
    auto h = qik::GroupLayer::make();
    auto l = qik::ContentLayer::make();
    auto k = qik::ContentLayer::make();
    auto n = qik::ContentLayer::make();
    auto m = qik::ContentLayer::make();
    root->addLayer(g);
    root->addLayer(m);
    root->addLayer(h);
    g->addLayer(l);
    g->addLayer(k);
    h->addLayer(n);
    auto a = qik::AlphaChannel::make();
    // l goes because its group g is listed; the others keep their order.
    EXPECT_EQ(qik::withSubitemsRemoved(Items{g, l, a, m}), (Items{g, a, m}));
    auto inner = qik::GroupLayer::make();
    g->addLayer(inner);
    auto deep = qik::ContentLayer::make();
    inner->addLayer(deep);
    // The direct parent, inner, is not listed, so the check has to climb through all enclosing
    // groups. It also must not depend on the group coming first.
    EXPECT_EQ(qik::withSubitemsRemoved(Items{deep, g}), (Items{g})) << "two levels up";
    EXPECT_EQ(qik::withSubitemsRemoved(Items{l, n}), (Items{l, n}));
    // A different object with the group's identifier removes the layer too.
    auto twin = qik::ContentLayer::make();
    twin->setIdentifier(g->identifier());
    EXPECT_EQ(qik::withSubitemsRemoved(Items{k, twin}), (Items{twin}));
    // The typed form keeps the element type.
    const std::vector<std::shared_ptr<qik::ContentLayer>> layers{l, m};
    EXPECT_EQ(qik::withSubitemsRemoved(layers), layers);
}

} // namespace
