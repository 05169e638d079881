/*
 * Checks how layers turn into property-list dictionaries and back, and how copies of layers
 * behave. The tests either encode a layer and look at the keys written, or build a record by hand,
 * decode it and look at the layer or the error that comes out. Hand-made records pass through
 * decodeValue as a tree, while roundTripped goes through encoded bytes, so the two paths cover
 * different parts of the decoder. Two families of errors are kept apart: ImageKitError, compared
 * by its number, and DecodingError, compared by its kind. Each test builds its own layers and
 * records, so the order of the tests does not matter.
 */
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/AdjustmentFilters/InvertFilter.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>
#include <vector>

namespace {

using namespace qiktest;
using fnd::plist::Array;
using fnd::plist::Dictionary;
using fnd::plist::Value;
using qik::AdjustmentLayer;
using qik::ContentLayer;
using qik::GroupLayer;
using qik::ImageLayer;

// Gives the in-memory tree rather than bytes, so tests can look up single keys and compare values
// directly.
Value layerCodingEncoded(const ImageLayer& layer) { return fnd::PropertyListEncoder{}.encodeValue(layer); }

// The value must hold a Dictionary, since the pointer from getIf is dereferenced unchecked. The
// result refers into the argument: a temporary may be passed only when the reference is used
// within the same expression.
const Dictionary& dict(const Value& value) { return *value.getIf<Dictionary>(); }

// Keeps the order in which the dictionary yields its keys. Callers compare against an ordered
// list, so a key that is added, dropped or moved fails them.
std::vector<std::string> keysOf(const Value& value) {
    std::vector<std::string> keys;
    for (const auto& [key, v] : dict(value)) {
        keys.push_back(key);
    }
    return keys;
}

// ImageLayer::decodeLayers works on an unkeyed container, while the decoder wants a type with a
// static decode function. This struct joins the two, so the root of what is decoded must be a list
// of layer records.
struct LayerLayerList {
    std::vector<std::shared_ptr<ImageLayer>> layers;
    static LayerLayerList decode(const fnd::Decoder& decoder) {
        auto list = decoder.unkeyedContainer();
        return {ImageLayer::decodeLayers(list)};
    }
};

// Errors pass through to the caller. A single record still has to be wrapped, as in {record}, and
// the layer is then taken with at(0).
std::vector<std::shared_ptr<ImageLayer>> layerCodingDecoded(Array records) {
    return fnd::PropertyListDecoder{}.decodeValue<LayerLayerList>(Value(std::move(records))).layers;
}

std::shared_ptr<ImageLayer> roundTripped(const ImageLayer& layer) {
    // Through the binary form too, so that what is read is what a file holds.
    const auto bytes = fnd::PropertyListEncoder{}.encode(Array{layerCodingEncoded(layer)});
    // The list was written with exactly one record, so at(0) is the layer; if reading ever gave an
    // empty list, at would throw instead of reading past the end.
    return fnd::PropertyListDecoder{}.decode<LayerLayerList>(std::span<const std::uint8_t>(bytes)).layers.at(0);
}

// Only ImageKitError becomes a number. A DecodingError escapes and fails the calling test, and 0
// means that nothing was thrown, so an expected 104 cannot be met by the wrong family of error.
int layerCodingErrorCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const qik::ImageKitError& e) {
        return e.code();
    }
    return 0;
}

// The smallest pixel layer record the tests need. Its "Content" is a dictionary without a "Type",
// which ContentKindTagChoosesTheCanvas shows to be read as a PaintableImageCanvas.
Dictionary pixelRecord(std::string identifier = "L") {
    return Dictionary{{"Type", "Pixel"}, {"Identifier", std::move(identifier)}, {"Content", Dictionary{}}};
}

// The whole key list is compared, so a property that starts to be written at its default value
// fails here even if no other test knows of it.
TEST(LayerCoding, FreshPixelLayerWritesOnlyTypeIdentifierAndContent) {
    auto layer = ContentLayer::make();
    const Value form = layerCodingEncoded(*layer);
    EXPECT_EQ(keysOf(form), (std::vector<std::string>{"Type", "Identifier", "Content"}));
    EXPECT_EQ(*dict(form).find("Type"), Value("Pixel"));
    EXPECT_EQ(*dict(form).find("Identifier"), Value(layer->identifier()));
}

// The table pairs a change with the key it affects. Opacity shows the edge: 1 leaves the key out,
// while 0.999 is stored as it is, so closeness to the default is not enough to omit a value.
TEST(LayerCoding, OptionalKeysAreWrittenOnlyAwayFromTheirDefaults) {
    struct Case {
        const char* name;
        std::function<void(ImageLayer&)> change;
        const char* key;
        std::optional<Value> value; // nothing: the key is absent
    };
    const std::vector<Case> cases{
        {"hidden", [](ImageLayer& l) { l.setTurnedOn(false); }, "Is Turned On", Value(false)},
        {"visible", [](ImageLayer& l) { l.setTurnedOn(true); }, "Is Turned On", std::nullopt},
        {"opacity 1", [](ImageLayer& l) { l.setOpacity(1); }, "Opacity", std::nullopt},
        {"opacity 0.999", [](ImageLayer& l) { l.setOpacity(0.999); }, "Opacity", Value(0.999)},
        {"fill opacity", [](ImageLayer& l) { l.setFillOpacity(0.25); }, "Fill Opacity", Value(0.25)},
        {"clipped", [](ImageLayer& l) { l.setClipped(true); }, "Is Clipped", Value(true)},
        {"title", [](ImageLayer& l) { l.setTitle("Sky"); }, "Title", Value("Sky")},
        {"label", [](ImageLayer& l) { l.setColorLabel(qik::ColorLabel::red); }, "Color Label",
         Value(std::string(qik::persistedName(qik::ColorLabel::red)))},
        {"normal mode", [](ImageLayer& l) { l.setBlendMode(qic::BlendMode::normal); }, "Blend Mode", std::nullopt},
        {"mask not in use", [](ImageLayer&) {}, "Mask", std::nullopt},
        {"mask off", [](ImageLayer&) {}, "Mask Is Turned On", std::nullopt},
    };
    // A new layer for each case keeps one change from showing up in the next.
    for (const auto& c : cases) {
        auto layer = ContentLayer::make();
        c.change(*layer);
        const Value form = layerCodingEncoded(*layer);
        const Value* stored = dict(form).find(c.key);
        if (c.value) {
            // Stops the test before the null pointer would be dereferenced on the next line.
            ASSERT_TRUE(stored) << c.name;
            EXPECT_EQ(*stored, *c.value) << c.name;
        } else {
            EXPECT_FALSE(stored) << c.name;
        }
    }
}

// A group's default differs from that of a content layer, for which normal is the omitted mode.
// Were normal left out for groups as well, a group set to normal would come back as pass-through.
TEST(LayerCoding, GroupBlendModeIsOmittedAtPassThroughAndWrittenAtNormal) {
    auto group = GroupLayer::make();
    EXPECT_FALSE(dict(layerCodingEncoded(*group)).contains("Blend Mode"));
    group->setBlendMode(qic::BlendMode::normal);
    EXPECT_TRUE(dict(layerCodingEncoded(*group)).contains("Blend Mode"));
    EXPECT_EQ(roundTripped(*group)->blendMode(), qic::BlendMode::normal);
}

// "Mask" is tied to hasLayerMask and not to the switch: a mask that is in use but turned off must
// still be stored, or turning it on again after reading would have nothing to show.
TEST(LayerCoding, MaskInUseIsWrittenWithItsSwitch) {
    auto layer = ContentLayer::make();
    layer->setHasLayerMask(true);
    layer->setMaskTurnedOn(false);
    const Value form = layerCodingEncoded(*layer);
    EXPECT_TRUE(dict(form).contains("Mask"));
    EXPECT_EQ(*dict(form).find("Mask Is Turned On"), Value(false));

    auto read = roundTripped(*layer);
    EXPECT_TRUE(read->hasLayerMask());
    EXPECT_FALSE(read->isMaskTurnedOn());
    // The mask has to belong to the layer just read. The cast gives the address of the CanvasOwner
    // base, the type in which the owner is held.
    EXPECT_EQ(read->layerMask()->owner().get(), static_cast<qik::CanvasOwner*>(read.get()));
}

// Sets each property to something other than its default, so a value that is lost on the way
// cannot be mistaken for one that was read.
TEST(LayerCoding, PropertiesRoundTripAndCanvasesAreNamedAfterTheLayer) {
    auto page = qik::Page::make();
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {2, 3, 4, 5});
    layer->setTitle("Red");
    layer->setTurnedOn(false);
    layer->setClipped(true);
    layer->setOpacity(0.4);
    layer->setFillOpacity(0.6);
    layer->setBlendMode(qic::BlendMode::multiply);
    layer->setColorLabel(qik::ColorLabel::green);
    layer->setLocks(qik::EditingLocks::positionLocked);

    auto read = std::dynamic_pointer_cast<ContentLayer>(roundTripped(*layer));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->identifier(), layer->identifier());
    EXPECT_EQ(read->title(), std::optional<std::string>("Red"));
    EXPECT_FALSE(read->isTurnedOn());
    EXPECT_TRUE(read->isClipped());
    EXPECT_DOUBLE_EQ(read->opacity(), 0.4);
    EXPECT_DOUBLE_EQ(read->fillOpacity(), 0.6);
    EXPECT_EQ(read->blendMode(), qic::BlendMode::multiply);
    EXPECT_EQ(read->colorLabel(), qik::ColorLabel::green);
    EXPECT_EQ(read->locks(), qik::EditingLocks::positionLocked);
    // Reading attaches the layer to no page; that happens only with the addLayer call further
    // down.
    EXPECT_FALSE(read->page());
    EXPECT_EQ(read->contentExtent(), layer->contentExtent());
    EXPECT_EQ(read->contentCanvas()->identifier(), layer->identifier() + "- Content");
    EXPECT_EQ(read->layerMask()->identifier(), layer->identifier() + "- Mask");

    // Canvas identifiers follow the layer's identifier after reading too, so a later rename must
    // reach both the content and the mask.
    read->setIdentifier("Renamed");
    EXPECT_EQ(read->contentCanvas()->identifier(), "Renamed- Content");
    EXPECT_EQ(read->layerMask()->identifier(), "Renamed- Mask");

    // The pixels come back where they were.
    page->rootLayer()->addLayer(read);
    // Visibility, both opacities and the blend mode go back to neutral values, so that none of
    // them can account for a difference in the pixel. The point (3, 4) lies inside the rectangle
    // {2, 3, 4, 5} that was given the red colour.
    read->setTurnedOn(true);
    read->setOpacity(1);
    read->setBlendMode(qic::BlendMode::normal);
    read->setFillOpacity(1);
    expectPixelNear(pixel(read->contentCanvas()->outputImage(qic::RenderContext::defaultContext()), 3, 4),
                    {1, 0, 0, 1});
}

// The mask is named from the layer, so "X" gives "X- Mask" whatever the record says. The mere
// presence of "Mask" puts the mask in use, and without "Mask Is Turned On" it counts as on. An
// opacity of 1.5 stays 1.5.
TEST(LayerCoding, ReadingIgnoresStoredCanvasIdentifiersAndKeepsOpacitiesUnclamped) {
    Dictionary record = pixelRecord("X");
    record.set("Opacity", 1.5);
    record.set("Mask", Dictionary{{"Identifier", "Stale- Mask"}});
    auto layer = layerCodingDecoded({record}).at(0);
    EXPECT_EQ(layer->layerMask()->identifier(), "X- Mask");
    EXPECT_TRUE(layer->hasLayerMask());
    EXPECT_TRUE(layer->isMaskTurnedOn());
    EXPECT_DOUBLE_EQ(layer->opacity(), 1.5);
    // Missing keys are never errors: a record without "Is Turned On" is visible.
    EXPECT_TRUE(layer->isTurnedOn());
}

// The first two lists start with a valid record, so they show that one bad entry discards the good
// ones before it. An unknown "Type" is an ImageKitError with code 104, while an absent "Type" is a
// DecodingError.
TEST(LayerCoding, ListsFailWholeOnAnUnknownTypeOrAMissingOne) {
    EXPECT_EQ(layerCodingErrorCode([] {
                  (void)layerCodingDecoded({pixelRecord("A"), Dictionary{{"Type", "Text"}}});
              }),
              104);
    try {
        (void)layerCodingDecoded({pixelRecord("A"), Dictionary{{"Identifier", "B"}}});
        ADD_FAILURE() << "no error";
    } catch (const fnd::DecodingError& e) {
        EXPECT_EQ(e.kind(), fnd::DecodingError::Kind::keyNotFound);
    }
    // A key that is present with the wrong type is an error, unlike a key that is absent: "yes" is
    // not taken as true, nor replaced by the default.
    try {
        Dictionary record = pixelRecord();
        record.set("Is Turned On", "yes");
        (void)layerCodingDecoded({record});
        ADD_FAILURE() << "no error";
    } catch (const fnd::DecodingError& e) {
        EXPECT_EQ(e.kind(), fnd::DecodingError::Kind::typeMismatch);
    }
}

// The walk that finds a list's pixel buffers ahead of the reading knows the kinds the reading
// knows: each kind written reads back as its class, the walk finds the buffers the reading
// reads, in its order (a pixel layer's content, every kind's mask, then a group's children),
// and a kind neither knows stops both.
TEST(LayerCoding, TheWalkAheadKnowsTheKindsTheReadingKnows) {
    // Returns the address of the stored value inside the record, which lets the test below compare
    // nodes and not just contents. The key must be present and hold a dictionary, as neither step
    // is checked.
    const auto bufferAt = [](const Value& record, const char* key) {
        return dict(record).find(key)->getIf<Dictionary>()->find("Pixel Buffer");
    };
    // Stand-ins for the stored buffers: the walk only finds them.
    const auto holding = [](int n) { return Value(Dictionary{{"Pixel Buffer", Value(n)}}); };
    const std::shared_ptr<ImageLayer> layers[] = {ContentLayer::make(), AdjustmentLayer::make(), GroupLayer::make()};
    for (const auto& layer : layers) {
        const Value form = layerCodingEncoded(*layer);
        const auto read = roundTripped(*layer);
        // typeid gives the dynamic class only for an expression that refers to a polymorphic
        // object, hence the references instead of the shared pointers.
        const ImageLayer &readLayer = *read, &written = *layer;
        EXPECT_EQ(typeid(readLayer), typeid(written)) << layer->layerTypeName();
        Dictionary record = dict(form);
        record.set("Content", holding(1));
        record.set("Mask", holding(2));
        // All three kinds get all three keys, including those they do not use. For a pixel layer
        // the walk therefore has to pass over "Layers", and for an adjustment layer over both
        // "Content" and "Layers".
        record.set("Layers", Array{Dictionary{{"Type", "Pixel"}, {"Content", holding(3)}, {"Mask", holding(4)}}});
        const Value list = Array{record};
        // The list holds a copy of the record, so the expected addresses must be taken from inside
        // the list. Addresses from the local record would never match what the walk finds.
        const Value& stored = (*list.getIf<Array>())[0];
        const Value& child = (*dict(stored).find("Layers")->getIf<Array>())[0];
        // With the numbers used above, a pixel layer expects buffers 1 and 2, an adjustment layer
        // only 2, and a group 2, 3 and 4: its own mask first, then the child's content and mask.
        std::vector<const Value*> expected;
        if (dynamic_cast<const ContentLayer*>(layer.get())) {
            expected = {bufferAt(stored, "Content"), bufferAt(stored, "Mask")};
        } else if (dynamic_cast<const AdjustmentLayer*>(layer.get())) {
            expected = {bufferAt(stored, "Mask")};
        } else {
            expected = {bufferAt(stored, "Mask"), bufferAt(child, "Content"), bufferAt(child, "Mask")};
        }
        std::vector<const Value*> records;
        ASSERT_TRUE(ImageLayer::storedPixelBufferRecords(list, records)) << layer->layerTypeName();
        // Compares pointers, so both the order and the identity of the nodes count.
        EXPECT_EQ(records, expected) << layer->layerTypeName();
    }
    const Dictionary unknown{{"Type", "Text"}, {"Identifier", "T"}};
    std::vector<const Value*> records;
    // The walk reports an unknown kind by returning false, where the reading throws. The valid
    // record in front shows that neither settles for a partial result.
    EXPECT_FALSE(ImageLayer::storedPixelBufferRecords(Value(Array{pixelRecord(), unknown}), records));
    EXPECT_EQ(layerCodingErrorCode([&] { (void)layerCodingDecoded({pixelRecord(), unknown}); }), 104);
}

TEST(LayerCoding, ContentKindTagChoosesTheCanvas) {
    for (const char* tag : {"Image", ""}) {
        Dictionary record = pixelRecord();
        // Only a non-empty tag is stored; otherwise the record keeps the untagged "Content" from
        // pixelRecord. Both forms must give a PaintableImageCanvas.
        if (*tag) {
            record.set("Content", Dictionary{{"Type", tag}});
        }
        auto layer = std::dynamic_pointer_cast<ContentLayer>(layerCodingDecoded({record}).at(0));
        ASSERT_TRUE(layer) << tag;
        EXPECT_TRUE(std::dynamic_pointer_cast<qik::PaintableImageCanvas>(layer->contentCanvas())) << tag;
    }
    Dictionary unknown = pixelRecord();
    // An unknown canvas kind is a DecodingError marked dataCorrupted, not the ImageKitError that
    // an unknown layer kind raises.
    unknown.set("Content", Dictionary{{"Type", "Vector"}});
    try {
        (void)layerCodingDecoded({unknown});
        ADD_FAILURE() << "no error";
    } catch (const fnd::DecodingError& e) {
        EXPECT_EQ(e.kind(), fnd::DecodingError::Kind::dataCorrupted);
    }

    // A fill layer tags its canvas and reads back as one, named after the layer.
    auto fillLayer = ContentLayer::make();
    fillLayer->setContentCanvas(qik::FillCanvas::make());
    const Value form = layerCodingEncoded(*fillLayer);
    EXPECT_EQ(*dict(*dict(form).find("Content")).find("Type"), Value("Fill"));
    auto read = std::dynamic_pointer_cast<ContentLayer>(roundTripped(*fillLayer));
    ASSERT_TRUE(read);
    EXPECT_TRUE(std::dynamic_pointer_cast<qik::FillCanvas>(read->contentCanvas()));
    EXPECT_EQ(read->contentCanvas()->identifier(), fillLayer->identifier() + "- Content");
    // A copy must keep the class of the canvas yet own a separate one, or editing the copy's fill
    // would change the original.
    auto copy = std::dynamic_pointer_cast<ContentLayer>(fillLayer->copy());
    EXPECT_TRUE(std::dynamic_pointer_cast<qik::FillCanvas>(copy->contentCanvas()));
    EXPECT_NE(copy->contentCanvas(), fillLayer->contentCanvas());
}

TEST(LayerCoding, StoredEffectsAreReadAndWrittenBack) {
    const Dictionary effects{{"Drop Shadow", Array{Dictionary{{"Distance", 5}}}}};
    Dictionary record = pixelRecord();
    record.set("Effects", effects);
    auto layer = layerCodingDecoded({record}).at(0);
    ASSERT_EQ(layer->effects()->dropShadows().size(), 1u);
    EXPECT_EQ(layer->effects()->dropShadows()[0]->shadowDistance(), 5);
    // The copy is encoded as well, so effects that were read from a record must survive copy() and
    // not just a direct write.
    for (const auto& written : {layerCodingEncoded(*layer), layerCodingEncoded(*layer->copy())}) {
        const auto* stored = dict(written).find("Effects");
        ASSERT_TRUE(stored);
        const auto& shadows = *stored->getIf<Dictionary>()->find("Drop Shadow")->getIf<Array>();
        ASSERT_EQ(shadows.size(), 1u);
        // The record held the integer 5, and the value written back is compared with the real
        // number 5.0.
        EXPECT_EQ(*shadows[0].getIf<Dictionary>()->find("Distance"), Value(5.0));
    }
    EXPECT_FALSE(dict(layerCodingEncoded(*ContentLayer::make())).contains("Effects"));
}

// ---- copies

TEST(LayerCopy, KeepsIdentifierAndPropertiesWithSeparateMaskAndEffects) {
    // The copy keeps the layer's identifier, and its canvases are named from it, but the mask,
    // effects and content canvas must be different objects. It starts with neither page nor owner.
    auto page = qik::Page::make();
    auto layer = pixelLayer(page, {0, 0, 1, 1}, {0, 0, 8, 8});
    layer->setTitle("Blue");
    layer->setLocks(qik::EditingLocks::contentLocked);
    layer->setOpacity(0.3);
    layer->setFillOpacity(0.7);
    layer->setBlendMode(qic::BlendMode::screen);
    layer->setHasLayerMask(true);

    auto copy = std::dynamic_pointer_cast<ContentLayer>(layer->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->identifier(), layer->identifier());
    EXPECT_EQ(copy->title(), layer->title());
    EXPECT_EQ(copy->locks(), layer->locks());
    EXPECT_DOUBLE_EQ(copy->opacity(), 0.3);
    EXPECT_DOUBLE_EQ(copy->fillOpacity(), 0.7);
    EXPECT_EQ(copy->blendMode(), qic::BlendMode::screen);
    EXPECT_TRUE(copy->hasLayerMask());
    EXPECT_NE(copy->layerMask(), layer->layerMask());
    EXPECT_NE(copy->effects(), layer->effects());
    EXPECT_NE(copy->contentCanvas(), layer->contentCanvas());
    EXPECT_EQ(copy->contentCanvas()->identifier(), layer->identifier() + "- Content");
    EXPECT_EQ(copy->layerMask()->identifier(), layer->identifier() + "- Mask");
    EXPECT_EQ(copy->contentExtent(), layer->contentExtent());
    EXPECT_FALSE(copy->page());
    EXPECT_FALSE(copy->owner());
}

TEST(LayerCopy, GroupCopyIsDeepKeepsEveryIdentifierAndIsRenewedOnInsertionIntoTheSameDocument) {
    auto page = qik::Page::make();
    auto group = GroupLayer::make();
    page->rootLayer()->addLayer(group);
    auto inner = GroupLayer::make();
    // The pixel layer goes in before the inner group, which is why index 1 is the nested group in
    // the checks below.
    pixelLayer(page, {1, 1, 1, 1}, {0, 0, 2, 2}, group);
    group->addLayer(inner);
    pixelLayer(page, {0, 1, 0, 1}, {0, 0, 2, 2}, inner);
    group->setExpanded(false);
    group->setBlendMode(qic::BlendMode::normal);

    auto copy = std::dynamic_pointer_cast<GroupLayer>(group->copy());
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->isExpanded());
    EXPECT_EQ(copy->layerCompositor()->groupBlendMode(), qic::BlendMode::normal);
    ASSERT_EQ(copy->layerCount(), 2);
    // Collects identifiers in the order of allIdentifiables, so comparing two results checks the
    // order as well as the names.
    auto ids = [](GroupLayer& g) {
        std::vector<std::string> out;
        for (auto* item : g.allIdentifiables()) {
            out.push_back(item->identifier());
        }
        return out;
    };
    EXPECT_EQ(ids(*copy), ids(*group));
    EXPECT_NE(copy->layer(1), group->layer(1));
    EXPECT_TRUE(std::dynamic_pointer_cast<GroupLayer>(copy->layer(1)));

    // The original is still in the page, so keeping the identifiers would leave duplicates.
    // Insertion has to renew them throughout the copied tree, and none of the new ones may occur
    // in the original group.
    page->rootLayer()->addLayer(copy);
    for (const auto& id : ids(*copy)) {
        const auto original = ids(*group);
        EXPECT_EQ(std::count(original.begin(), original.end(), id), 0) << id;
    }
    EXPECT_FALSE(copy->canMerge(*ContentLayer::make()));
}

// ---- groups

TEST(GroupCoding, EmptyGroupWritesNoLayersAndReadsItsExpansion) {
    auto group = GroupLayer::make();
    group->setExpanded(false);
    const Value form = layerCodingEncoded(*group);
    EXPECT_EQ(keysOf(form), (std::vector<std::string>{"Type", "Identifier", "Is Expanded"}));
    auto read = std::dynamic_pointer_cast<GroupLayer>(roundTripped(*group));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->layerCount(), 0);
    EXPECT_FALSE(read->isExpanded());

    // Without "Is Expanded", and with a "Layers" that is no list, a group reads expanded and empty.
    auto plain = std::dynamic_pointer_cast<GroupLayer>(
        layerCodingDecoded({Dictionary{{"Type", "Group"}, {"Identifier", "G"}, {"Layers", "junk"}}}).at(0));
    // The string under "Layers" does not raise typeMismatch, as the string under "Is Turned On"
    // does for a pixel layer; the group just has no children.
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->isExpanded());
    EXPECT_EQ(plain->layerCount(), 0);
}

// Children are stored from the bottom up: the first one added has index 0 and must come back
// there. Mixing three classes shows that each child is read by its own "Type".
TEST(GroupCoding, ChildrenRoundTripInOrderWithTheirClasses) {
    auto group = GroupLayer::make();
    auto bottom = ContentLayer::make();
    bottom->setTitle("bottom");
    auto adjustment = AdjustmentLayer::make();
    adjustment->setTitle("middle");
    auto nested = GroupLayer::make();
    nested->setTitle("top");
    nested->addLayer(ContentLayer::make());
    group->addLayer(bottom);
    group->addLayer(adjustment);
    group->addLayer(nested);

    group->setBlendMode(qic::BlendMode::multiply);
    auto read = std::dynamic_pointer_cast<GroupLayer>(roundTripped(*group));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->layerCompositor()->groupBlendMode(), qic::BlendMode::multiply);
    ASSERT_EQ(read->layerCount(), 3);
    EXPECT_TRUE(std::dynamic_pointer_cast<ContentLayer>(read->layer(0)));
    EXPECT_TRUE(std::dynamic_pointer_cast<AdjustmentLayer>(read->layer(1)));
    auto readNested = std::dynamic_pointer_cast<GroupLayer>(read->layer(2));
    ASSERT_TRUE(readNested);
    EXPECT_EQ(readNested->layerCount(), 1);
    EXPECT_EQ(read->layer(0)->title(), std::optional<std::string>("bottom"));
    EXPECT_EQ(read->layer(1)->title(), std::optional<std::string>("middle"));
    EXPECT_EQ(read->layer(2)->title(), std::optional<std::string>("top"));
    for (std::int64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read->layer(i)->identifier(), group->layer(i)->identifier());
        // Each child must point back to the group that was read, not to the one that was written.
        EXPECT_EQ(read->layer(i)->owner(), read);
    }
}

// The limit itself is allowed and one level more is refused, so both sides of the boundary are
// tested.
TEST(GroupCoding, NestingIsReadToTheLimitAndRefusedBeyond) {
    auto chain = [](int depth) {
        // Builds from the inside out: the leaf counts as level 1 and each pass wraps one more
        // group around it. For a depth of 3 the result is g2 holding g1 holding leaf.
        Value record = Dictionary{{"Type", "Group"}, {"Identifier", "leaf"}};
        for (int i = 1; i < depth; ++i) {
            record = Dictionary{{"Type", "Group"}, {"Identifier", "g" + std::to_string(i)}, {"Layers", Array{record}}};
        }
        return Array{record};
    };
    auto layers = layerCodingDecoded(chain(ImageLayer::maxDecodingDepth));
    // Starts at 1 for the outermost group and adds one for each step down, ending at the leaf,
    // which has no children.
    int depth = 1;
    for (auto g = std::dynamic_pointer_cast<GroupLayer>(layers.at(0)); g->layerCount() > 0;
         g = std::dynamic_pointer_cast<GroupLayer>(g->layer(0))) {
        ++depth;
    }
    EXPECT_EQ(depth, ImageLayer::maxDecodingDepth);
    // A deep tree that this system made reads back through the binary form.
    EXPECT_EQ(roundTripped(*layers.at(0))->identifier(), layers.at(0)->identifier());

    try {
        (void)layerCodingDecoded(chain(ImageLayer::maxDecodingDepth + 1));
        ADD_FAILURE() << "no error";
    } catch (const fnd::DecodingError& e) {
        EXPECT_EQ(e.kind(), fnd::DecodingError::Kind::dataCorrupted);
    }
    // The refusal leaves the next read unaffected.
    EXPECT_EQ(layerCodingDecoded(chain(3)).size(), 1u);
}

// The error from a child reaches the caller with its own code, and the valid pixel record "A"
// beside it does not save the group.
TEST(GroupCoding, ABadChildFailsTheWholeGroup) {
    const Dictionary group{
        {"Type", "Group"}, {"Identifier", "G"}, {"Layers", Array{pixelRecord("A"), Dictionary{{"Type", "Shape"}}}}};
    EXPECT_EQ(layerCodingErrorCode([&] { (void)layerCodingDecoded({group}); }), 104);
}

// ---- adjustment layers

Dictionary adjustmentRecord(const std::string& kind) {
    return Dictionary{{"Type", "Adjustment"}, {"Identifier", "A"}, {"Adjustment Filter", Dictionary{{"Type", kind}}}};
}

TEST(AdjustmentCoding, UnsupportedKindsFailWith109) {
    // Kinds are matched with regard to case: "invert" fails here, while "Invert" is read in the
    // tests below.
    for (const char* kind : {"Fill", "Shadows & Highlights", "invert"}) {
        EXPECT_EQ(layerCodingErrorCode([&] { (void)layerCodingDecoded({adjustmentRecord(kind)}); }), 109) << kind;
    }
    const qik::ImageKitError error(qik::ImageKitErrorKind::unsupportedAdjustmentLayer);
    EXPECT_EQ(error.localizedDescription(),
              "The document cannot be opened because it contains an unsupported adjustment layer.");
    // A record with no "Adjustment Filter" at all is a different failure from one with an
    // unsupported kind: a missing key and not code 109.
    try {
        (void)layerCodingDecoded({Dictionary{{"Type", "Adjustment"}, {"Identifier", "A"}}});
        ADD_FAILURE() << "no error";
    } catch (const fnd::DecodingError& e) {
        EXPECT_EQ(e.kind(), fnd::DecodingError::Kind::keyNotFound);
    }
}

TEST(AdjustmentCoding, LayerValuesWinOverTheFiltersOwn) {
    Dictionary record = adjustmentRecord("Invert");
    record.set("Opacity", 0.4);
    // The filter's own opacity of 1.0 disagrees with the layer's 0.4, and 0.4 must end up in both
    // objects. The title appears only in the filter's dictionary, so "Neg" stays with the filter.
    record.set("Adjustment Filter", Dictionary{{"Type", "Invert"}, {"Opacity", 1.0}, {"Title", "Neg"}});
    auto layer = std::dynamic_pointer_cast<AdjustmentLayer>(layerCodingDecoded({record}).at(0));
    ASSERT_TRUE(layer);
    EXPECT_DOUBLE_EQ(layer->opacity(), 0.4);
    EXPECT_DOUBLE_EQ(layer->adjustmentFilter()->opacity(), 0.4);
    EXPECT_EQ(layer->adjustmentFilter()->title(), std::optional<std::string>("Neg"));
    // The layer must be registered as observer of the filter it has read; without that link, later
    // changes to the filter would not reach it.
    EXPECT_EQ(layer->adjustmentFilter()->changeObserver().get(), static_cast<qik::FilterChangeObserver*>(layer.get()));

    const Value form = layerCodingEncoded(*layer);
    EXPECT_EQ(*dict(form).find("Type"), Value("Adjustment"));
    const Value* filter = dict(form).find("Adjustment Filter");
    ASSERT_TRUE(filter);
    EXPECT_EQ(*dict(*filter).find("Type"), Value("Invert"));
}

// A filter is stricter than a layer, which keeps an opacity of 1.5. The check accepts anything
// derived from std::exception, so it does not fix which error is thrown.
TEST(AdjustmentCoding, FilterOpacityOutOfRangeFails) {
    Dictionary record = adjustmentRecord("Invert");
    record.set("Adjustment Filter", Dictionary{{"Type", "Invert"}, {"Opacity", 1.5}});
    EXPECT_THROW((void)layerCodingDecoded({record}), std::exception);
}

} // namespace
