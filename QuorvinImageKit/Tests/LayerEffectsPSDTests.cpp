// Layer effects in layered files: the effects block, its lists and their order, the common
// keys and every kind's descriptor, read and written back.
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Coding/CodingContext.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/PSD/PSDExport.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"
#include "QuorvinImageKit/Page/PageBackground.hpp"
#include "QuorvinImageKit/Patterns/PatternManager.hpp"

#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/ColorDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/GradientDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

using namespace qiktest;
using qik::LayerEffects;
using qio::PSDDescriptor;
using qio::PSDEnumerated;
using qio::PSDErrorCode;
using qio::PSDUnitFloat;
using Glow = LayerEffects::Glow;
using GlowType = Glow::GlowType;
using Key = qio::PSDUnifiedStringValue;
using Pointer = std::shared_ptr<PSDDescriptor>;

// Builds effect descriptors by hand or through the model, wraps them as tagged blocks, and checks
// what a layer's effect stack reads from them and writes back. The helpers blockBytes and lmfx
// turn a descriptor into a block, read feeds it to a new stack, written parses a stack's own
// block, and reread joins the two ways. The page and coding context they share belong to the
// fixture and are new for each test. Many tests run a table whose cases change a descriptor and
// name either an error or the values expected. Some go on through whole documents and drawn
// pixels.
Key layerCode(std::string_view text) { return Key::fourCharCode(text); }
// Keys and class names come in two forms, four-character codes and plain text. The two makers are
// kept apart because a key is looked up in the form it was set in: "patternFill" is text, "Ptrn" a
// code whose padding spaces, where it has any, count.
Key layerEffectsText(std::string_view value) { return Key::string(std::string(value)); }
// The unit travels with the number and the reader looks at it: an opacity of pct(50) reads as 0.5,
// while px(50) under the same key is passed over and the default of 1 stays.
PSDUnitFloat px(double v) { return {PSDUnitFloat::Unit::pixels, v}; }
PSDUnitFloat pct(double v) { return {PSDUnitFloat::Unit::percent, v}; }
PSDUnitFloat deg(double v) { return {PSDUnitFloat::Unit::angle, v}; }
PSDEnumerated layerEnumerated(std::string_view type, std::string_view value) {
    return {layerCode(type), layerCode(value)};
}

Pointer object(std::string_view classID) { return std::make_shared<PSDDescriptor>(layerCode(classID)); }

// Channels run from 0 to 255 as plain doubles, where the model's colours run from 0 to 1. There is
// no alpha entry, so a colour read from this comes back opaque.
Pointer rgb(double r, double g, double b) {
    auto c = object("RGBC");
    c->set(layerCode("Rd  "), r);
    c->set(layerCode("Grn "), g);
    c->set(layerCode("Bl  "), b);
    return c;
}

// A contour object of points (Hrzn, Vrtc), all smooth.
Pointer contour(const std::vector<std::pair<double, double>>& points) {
    // Points are given on the file's scale of 0 to 255 in both directions, so {{0, 0}, {255, 255}}
    // is the identity. The number of points is not checked here, which lets the tests build
    // contours that are too short or too long.
    auto shape = object("ShpC");
    qio::PSDDescriptorList list;
    for (const auto& [x, y] : points) {
        auto p = object("CrPt");
        p->set(layerCode("Hrzn"), x);
        p->set(layerCode("Vrtc"), y);
        list.emplace_back(p);
    }
    shape->set(layerCode("Crv "), std::move(list));
    return shape;
}

// Passes on the bare pointer and drops the view's length, so the view must start a whole
// four-character code, as the string literals used here do.
qio::PSDFourCharCode key(std::string_view k) { return qio::PSDFourCharCode::literal(k.data()); }

// The block starts with its version as four bytes, highest first, and the descriptor's own bytes
// follow. Version 1 gives 0, 0, 0, 1; the default of 0 is the one the reader accepts. No padding
// is added, which is why blocks taken from a saved document can be longer than these.
std::vector<std::uint8_t> blockBytes(const PSDDescriptor& d, std::int32_t version = 0) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(version >> 24), static_cast<std::uint8_t>(version >> 16),
                                    static_cast<std::uint8_t>(version >> 8), static_cast<std::uint8_t>(version)};
    const auto data = d.data();
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// The usual wrapping: one block at version 0 under the key that the stack also writes its own
// block to.
LayerEffects::PSDBlocks lmfx(const PSDDescriptor& d) { return {{key("lmfx"), blockBytes(d)}}; }

// The top-level descriptor of a written block.
PSDDescriptor written(const LayerEffects& effects) {
    // The version has to be scanned before the descriptor is read, as both come from the same
    // scanner position. The expectations do not stop the helper, but a missing block makes at()
    // throw, so the test still fails there. The returned descriptor holds its children by shared
    // pointer and outlives the bytes.
    const auto blocks = effects.taggedPSDData();
    EXPECT_EQ(blocks.size(), 1u);
    const auto& bytes = blocks.at(key("lmfx"));
    qio::PSDScanner scanner(bytes);
    EXPECT_EQ(scanner.scanInt32(), 0);
    PSDDescriptor d;
    d.read(scanner, false);
    return d;
}

// Turns a thrown PSDError into its code, so that a table can compare it. An empty result means
// nothing was thrown; an exception of another type passes through and fails the test.
std::optional<PSDErrorCode> psdError(const std::function<void()>& action) {
    try {
        action();
    } catch (const qio::PSDError& e) {
        return e.code();
    }
    return std::nullopt;
}

// Holds the page and coding context that the reads share. The test framework makes a new fixture
// for each test, so a test may resize the page or change its layers without touching the others.
class LayerEffectsPSDTest : public ::testing::Test {
protected:
    void SetUp() override {
        page->setSize({200, 200});
        context.page = page;
        // A pattern is found through the context by its identifier, so the shared default pattern
        // is entered before any test reads a pattern overlay or a pattern stroke.
        const auto& pattern = qik::PatternManager::shared().defaultPattern();
        context.patterns.emplace(pattern->identifier(), pattern);
    }

    // Reads strictly: without the further arguments an effect that cannot be made raises an error.
    // The stack has no page and no shape here, so tests on the placement of gradients and patterns
    // set up their own.
    std::shared_ptr<LayerEffects> read(const LayerEffects::PSDBlocks& blocks) {
        auto effects = LayerEffects::make();
        effects->readTaggedPSDData(blocks, &context);
        return effects;
    }
    std::shared_ptr<LayerEffects> read(const PSDDescriptor& d) { return read(lmfx(d)); }
    // The result is thrown away, so a test that wants to see what was read before the error must
    // call the stack directly.
    std::optional<PSDErrorCode> readError(const PSDDescriptor& d) {
        return psdError([&] { (void)read(d); });
    }
    // The stack written and read back, for a layer of the same shape.
    std::shared_ptr<LayerEffects> reread(const LayerEffects& effects) {
        auto back = LayerEffects::make();
        // The shape goes in before the read, because gradients are kept relative to it. With the
        // same shape on both stacks, page points such as {30, 45} can be compared after the trip.
        back->setInputEffectShapeExtent(effects.inputEffectShapeExtent());
        back->readTaggedPSDData(effects.taggedPSDData(), &context);
        return back;
    }

    // A layer on the page whose effects are bound to it (gradients are written in its frame).
    std::shared_ptr<LayerEffects> boundEffects() {
        // The layer's own pointer may end here because the page keeps the layer. The shape is the
        // square from 50 to 150 in both directions.
        auto layer = pixelLayer(page, {1, 0, 0, 1}, {50, 50, 100, 100});
        return layer->effects();
    }

    std::shared_ptr<qik::Page> page = qik::Page::make();
    qik::PageContainerCodingContext context;
};

// A block holding one effect descriptor under `k`.
PSDDescriptor holding(const Key& k, const Pointer& effect) {
    PSDDescriptor d;
    d.set(k, effect);
    return d;
}

// The distance serves as a mark to tell shadows apart after reading; the other keys are left out.
// A class that differs from the key it is stored under is refused by the reader.
Pointer shadow(double distance, std::string_view classID = "DrSh") {
    auto d = object(classID);
    d->set(layerCode("Dstn"), px(distance));
    return d;
}

TEST_F(LayerEffectsPSDTest, BlockVersionsKeysAndSwitch) {
    PSDDescriptor d;
    d.set(layerCode("DrSh"), shadow(3));
    // A version other than 0 is refused before the descriptor counts for anything. The empty block
    // below fails in another way: it ends before its four version bytes.
    EXPECT_EQ(psdError([&] {
                  (void)read({{key("lmfx"), blockBytes(d, 1)}});
              }),
              PSDErrorCode::readUnsupportedContentVersion);
    EXPECT_EQ(psdError([&] { (void)read({{key("lmfx"), {}}}); }), PSDErrorCode::readUnexpectedEndOfFile);

    PSDDescriptor other;
    other.set(layerCode("OrGl"), object("OrGl"));
    // When both blocks are present, "lmfx" wins and "lfx2" is not merged in: the shadow is read
    // and the outer glow, which stands in the second block alone, is not. Without "lmfx" the next
    // read takes "lfx2".
    const auto both = read({{key("lmfx"), blockBytes(d)}, {key("lfx2"), blockBytes(other)}});
    EXPECT_EQ(both->dropShadows().size(), 1u);
    EXPECT_FALSE(both->outerGlow());
    const auto second = read({{key("lfx2"), blockBytes(other)}});
    EXPECT_TRUE(second->outerGlow());
    // The "lrFX" block is passed over without an error, even with bytes this short, and leaves an
    // empty stack.
    const auto old = read({{key("lrFX"), {0, 0, 0, 1, 0, 0}}});
    EXPECT_EQ(old->allEffectsCount(), 0u);

    // The switch is stored under a text key. False turns the whole stack off, and removing the key
    // afterwards shows that absence means on.
    d.set(layerEffectsText("masterFXSwitch"), false);
    EXPECT_FALSE(read(d)->isTurnedOn());
    d.remove(layerEffectsText("masterFXSwitch"));
    EXPECT_TRUE(read(d)->isTurnedOn());

    // An empty stack still writes a block, with the switch as its single entry, so that the on or
    // off state is not lost when there are no effects.
    const PSDDescriptor empty = written(*LayerEffects::make());
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty.properties()[0].first, layerEffectsText("masterFXSwitch"));
    EXPECT_EQ(*empty.get<bool>(layerEffectsText("masterFXSwitch")), true);
}

TEST_F(LayerEffectsPSDTest, ListsAreReadFromTheirLastElementAndWrittenHighestFirst) {
    // Collects the distances in the model's order, so one comparison checks both the number of
    // shadows and their sequence.
    const auto distances = [](const std::vector<std::shared_ptr<Glow>>& list) {
        std::vector<double> out;
        for (const auto& g : list) {
            out.push_back(g->shadowDistance());
        }
        return out;
    };
    PSDDescriptor d;
    // The file's list is the reverse of the model's: elements 1, 2, 3 become {3, 2, 1}. The shadow
    // of distance 9 under the single key is ignored as long as the list can be used.
    d.set(layerEffectsText("dropShadowMulti"), qio::PSDDescriptorList{shadow(1), shadow(2), shadow(3)});
    d.set(layerCode("DrSh"), shadow(9));
    const auto effects = read(d);
    EXPECT_EQ(distances(effects->dropShadows()), (std::vector<double>{3, 2, 1}));

    // Written highest first, so that the file's list and the stack's order both survive.
    const PSDDescriptor back = written(*effects);
    const auto* list = back.get<qio::PSDDescriptorList>(layerEffectsText("dropShadowMulti"));
    ASSERT_TRUE(list && list->size() == 3);
    // The model's last shadow, distance 1, is the first element written. Reversing on both ways is
    // what makes the next reread give {3, 2, 1} again; reversing on one way alone would turn the
    // stack over at each save.
    EXPECT_EQ((*list)[0].as<Pointer>()->get()->get<PSDUnitFloat>(layerCode("Dstn"))->value, 1);
    EXPECT_FALSE(back.find(layerCode("DrSh")));
    EXPECT_EQ(distances(reread(*effects)->dropShadows()), (std::vector<double>{3, 2, 1}));

    // A list that is not all descriptors falls back to the single key.
    d.set(layerEffectsText("dropShadowMulti"), qio::PSDDescriptorList{shadow(1), 2.0});
    EXPECT_EQ(distances(read(d)->dropShadows()), (std::vector<double>{9}));

    // One effect under the single key only.
    const auto one = LayerEffects::make();
    one->setDropShadows({Glow::make(GlowType::dropShadow)});
    // With one shadow the list key is left out and the single key is used, so the two forms do not
    // appear together in either direction.
    const PSDDescriptor single = written(*one);
    EXPECT_TRUE(single.get<Pointer>(layerCode("DrSh")));
    EXPECT_FALSE(single.find(layerEffectsText("dropShadowMulti")));

    // Twelve in a file are twelve: the add limit is the commands'.
    qio::PSDDescriptorList twelve;
    for (int i = 0; i < 12; ++i) {
        twelve.emplace_back(shadow(i));
    }
    PSDDescriptor many;
    many.set(layerEffectsText("dropShadowMulti"), twelve);
    EXPECT_EQ(read(many)->dropShadows().size(), 12u);
}

TEST_F(LayerEffectsPSDTest, PresentFalseIsSkippedAndOtherKindsAreRefused) {
    auto off = shadow(1);
    off->set(layerEffectsText("present"), false);
    auto numbered = shadow(2);
    // The flag counts only when it is a bool. A number 0.0 under the same key is no bool, so this
    // shadow is read, as is the one without the key: two of the three remain.
    numbered->set(layerEffectsText("present"), 0.0);
    auto absent = shadow(3);
    PSDDescriptor d;
    d.set(layerEffectsText("dropShadowMulti"), qio::PSDDescriptorList{off, numbered, absent});
    EXPECT_EQ(read(d)->dropShadows().size(), 2u);
    auto glow = object("IrGl");
    // The flag works the same under a single key: the slot stays empty and no error is raised.
    glow->set(layerEffectsText("present"), false);
    EXPECT_FALSE(read(holding(layerCode("IrGl"), glow))->innerGlow());

    // A glow of another kind than its key never enters that key's slot or list.
    EXPECT_EQ(readError(holding(layerCode("DrSh"), object("IrSh"))), PSDErrorCode::readCorruptFile);
    // The two errors are different on purpose of the class: a glow class in the wrong slot makes
    // the file corrupt, while a class the reader does not know at all is unsupported content.
    EXPECT_EQ(readError(holding(layerCode("IrGl"), object("OrGl"))), PSDErrorCode::readCorruptFile);
    EXPECT_EQ(readError(holding(layerCode("OrGl"), object("Nope"))), PSDErrorCode::readUnsupportedContentType);
    // What was read before the failure stays.
    PSDDescriptor partly;
    partly.set(layerCode("DrSh"), shadow(4));
    partly.set(layerCode("IrGl"), object("OrGl"));
    // The stack is made outside the read helper because that helper would lose it when the read
    // throws. Effects enter the stack as they are read and are not taken out again, so the shadow
    // is there although the inner glow failed.
    auto effects = LayerEffects::make();
    EXPECT_ANY_THROW(effects->readTaggedPSDData(lmfx(partly), &context));
    EXPECT_EQ(effects->dropShadows().size(), 1u);
}

// A block of two strokes, the second filled with a noise gradient (which the model cannot
// make), and an outer glow.
PSDDescriptor withNoiseGradientStroke() {
    auto noise = object("Grdn");
    // This form is what makes the gradient one that the model cannot build. The rest of the stroke
    // is in order, and the paint type names the gradient so that the reader has to look at it.
    noise->set(layerCode("GrdF"), layerEnumerated("GrdF", "ClNs"));
    auto stroke = object("FrFX");
    stroke->set(layerCode("PntT"), layerEnumerated("FrFl", "GrFl"));
    stroke->set(layerCode("Grad"), noise);
    PSDDescriptor d;
    // A plain stroke and an outer glow stand beside the bad stroke, so a test can tell whether one
    // effect was left out or the reading of the block ended.
    d.set(layerEffectsText("frameFXMulti"), qio::PSDDescriptorList{object("FrFX"), stroke});
    d.set(layerCode("OrGl"), object("OrGl"));
    return d;
}

// The document import leaves out an effect it cannot make and keeps the others; a corrupt
// one still fails.
TEST_F(LayerEffectsPSDTest, UnmadeEffectsAreLeftOutWhenAsked) {
    PSDDescriptor d = withNoiseGradientStroke();
    EXPECT_EQ(readError(d), PSDErrorCode::readUnsupportedContentType);
    auto effects = LayerEffects::make();
    // The third argument asks for effects that cannot be made to be left out. One of the two
    // strokes goes, while the other stroke and the glow stay; the same block raised an error
    // without it.
    effects->readTaggedPSDData(lmfx(d), &context, true);
    EXPECT_EQ(effects->strokes().size(), 1u);
    EXPECT_TRUE(effects->outerGlow());

    // An opacity of 150 % is corrupt rather than unsupported, and that error gets through even
    // when leaving out is allowed. The noise stroke is still in the block, so both kinds of
    // trouble are met in one read.
    auto opaque = object("OrGl");
    opaque->set(layerCode("Opct"), pct(150));
    d.set(layerCode("OrGl"), opaque);
    EXPECT_EQ(psdError([&] { LayerEffects::make()->readTaggedPSDData(lmfx(d), &context, true); }),
              PSDErrorCode::readCorruptFile);
}

// A block that held an effect the model cannot make goes back as the file stored it, so
// that opening and saving loses nothing, until the stack is changed.
TEST_F(LayerEffectsPSDTest, ABlockWithALeftOutEffectIsWrittenBackAsReadUntilChanged) {
    PSDDescriptor d = withNoiseGradientStroke();
    // Both keys are tried because the block must go back under the key it came from. A block read
    // as "lfx2" is not renamed while its bytes are kept.
    for (const auto* blockKey : {"lmfx", "lfx2"}) {
        SCOPED_TRACE(blockKey);
        const LayerEffects::PSDBlocks asRead{{key(blockKey), blockBytes(d)}};
        auto effects = LayerEffects::make();
        effects->readTaggedPSDData(asRead, &context, true);
        ASSERT_EQ(effects->strokes().size(), 1u);
        EXPECT_EQ(effects->taggedPSDData(), asRead);
        // A copy carries the stored block along. Saving works on copies of pages, so without this
        // the effect left out would vanish on the way to the file.
        EXPECT_EQ(effects->copy()->taggedPSDData(), asRead);

        const double opacity = effects->outerGlow()->opacity();
        // A change makes the stack write its own block, which can hold just what the model knows.
        // The one stroke that was read then stands alone under the single key, and the list with
        // the noise gradient is gone.
        effects->outerGlow()->setOpacity(opacity / 2);
        const PSDDescriptor own = written(*effects);
        EXPECT_TRUE(own.get<Pointer>(layerCode("FrFX")));
        EXPECT_FALSE(own.get<qio::PSDDescriptorList>(layerEffectsText("frameFXMulti")));
        // Putting the old value back brings the stored bytes back. The decision rests on whether
        // the stack still equals what was read, not on whether a setter has been called since.
        effects->outerGlow()->setOpacity(opacity);
        EXPECT_EQ(effects->taggedPSDData(), asRead);
    }
    // Every effect made: the stack's own block, as before.
    const auto plain = LayerEffects::make();
    // When nothing was left out there is no reason to keep the bytes, so a block read under "lfx2"
    // is written as the stack's own under "lmfx".
    plain->readTaggedPSDData({{key("lfx2"), blockBytes(holding(layerCode("OrGl"), object("OrGl")))}}, &context, true);
    EXPECT_TRUE(plain->taggedPSDData().contains(key("lmfx")));

    // Through a saved and reopened document, from a copy as Save As writes one.
    page->setSize({60, 40});
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {10, 10, 30, 20});
    layer->effects()->readTaggedPSDData(lmfx(d), &context, true);
    const auto pages = qik::readPSDPages(qik::psdData({page->copy()}, false));
    ASSERT_EQ(pages.size(), 1u);
    // The file pads its blocks; the descriptor is the one read.
    const auto reopened = pages[0]->rootLayer()->layer(0)->effects()->taggedPSDData();
    ASSERT_TRUE(reopened.contains(key("lmfx")));
    const auto& bytes = reopened.at(key("lmfx"));
    const auto original = blockBytes(d);
    // A saved block can be longer than the one read. The comparison therefore takes the original
    // length as a prefix and then requires the bytes after it to be zero.
    ASSERT_GE(bytes.size(), original.size());
    EXPECT_TRUE(std::equal(original.begin(), original.end(), bytes.begin()));
    EXPECT_TRUE(std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(original.size()), bytes.end(),
                            [](std::uint8_t b) { return b == 0; }));
}

TEST_F(LayerEffectsPSDTest, FillOverlaysKeepTheirOrderByKind) {
    // A stack bound to a layer is used because one of the overlays is a gradient, and a gradient
    // is written in the frame of the layer's shape.
    const auto effects = boundEffects();
    const auto colourOverlay = [&](float red) {
        auto overlay = LayerEffects::FillOverlay::make();
        overlay->generator()->setColor({red, 0, 0, 1});
        return overlay;
    };
    auto x = colourOverlay(0.2f);
    auto y = colourOverlay(0.8f);
    auto g = LayerEffects::FillOverlay::make();
    g->generator()->setContentType(qik::FillGenerator::ContentType::gradient);
    // The block has separate places for each kind, so the order between kinds is not kept: {x,
    // gradient, y} comes back as gradient, x, y. Within the colours x stays before y, which the
    // red values 0.2 and 0.8 show.
    effects->setFillOverlays({x, g, y});
    const auto back = reread(*effects);
    ASSERT_EQ(back->fillOverlays().size(), 3u);
    EXPECT_EQ(back->fillOverlays()[0]->generator()->contentType(), qik::FillGenerator::ContentType::gradient);
    EXPECT_NEAR(back->fillOverlays()[1]->generator()->color().red(), 0.2, 1e-3);
    EXPECT_NEAR(back->fillOverlays()[2]->generator()->color().red(), 0.8, 1e-3);

    // Only the lowest pattern overlay has a place in the block.
    auto p1 = LayerEffects::FillOverlay::make();
    p1->generator()->setContentType(qik::FillGenerator::ContentType::pattern);
    p1->setOpacity(0.25);
    auto p2 = LayerEffects::FillOverlay::make();
    p2->generator()->setContentType(qik::FillGenerator::ContentType::pattern);
    // The first overlay in the vector is the lowest. The two differ in opacity, so 25 % in the
    // descriptor proves that p1 was the one written, and the reread gives one overlay instead of
    // two.
    effects->setFillOverlays({p1, p2});
    const PSDDescriptor d = written(*effects);
    const auto* pattern = d.get<Pointer>(layerEffectsText("patternFill"));
    ASSERT_TRUE(pattern);
    EXPECT_EQ((*pattern)->classID, layerEffectsText("patternFill"));
    EXPECT_EQ((*pattern)->get<PSDUnitFloat>(layerCode("Opct"))->value, 25);
    const auto patterns = reread(*effects);
    ASSERT_EQ(patterns->fillOverlays().size(), 1u);
    EXPECT_EQ(patterns->fillOverlays()[0]->opacity(), 0.25);

    // The overlays read no shaped gradient; a stroke does.
    const auto gradientWriter = LayerEffects::FillOverlay::make();
    gradientWriter->generator()->setContentType(qik::FillGenerator::ContentType::gradient);
    effects->setFillOverlays({gradientWriter});
    // The shared pointer is copied out while the temporary descriptor from written still lives. A
    // reference into it would dangle after this statement.
    auto overlayDescriptor = *written(*effects).get<Pointer>(layerCode("GrFl"));
    overlayDescriptor->set(layerCode("Type"), PSDEnumerated{layerCode("GrdT"), layerEffectsText("shapeburst")});
    EXPECT_EQ(readError(holding(layerCode("GrFl"), overlayDescriptor)), PSDErrorCode::readCorruptFile);
    // The same gradient is now offered as a stroke. Besides the class, the paint type has to be
    // set, since a stroke can be painted in several ways and an overlay's descriptor does not say
    // which.
    overlayDescriptor->classID = layerCode("FrFX");
    overlayDescriptor->set(layerCode("PntT"), layerEnumerated("FrFl", "GrFl"));
    const auto stroked = read(holding(layerCode("FrFX"), overlayDescriptor));
    ASSERT_EQ(stroked->strokes().size(), 1u);
    EXPECT_EQ(stroked->strokes()[0]->fillGenerator()->gradientType(), qic::GradientType::shaped);
}

// A stroke's gradient or pattern is placed as the file says: "Algn" (gradient) or "Lnkd"
// (pattern) false puts it on the page, true or absent on the layer; a save keeps the choice.
TEST_F(LayerEffectsPSDTest, AStrokeKeepsThePlacementItsFillWasReadWith) {
    using Type = qik::FillGenerator::ContentType;
    using Reference = qik::FillGenerator::PositionReference;
    // One way of painting a stroke together with the placement key of that paint and where the
    // fill should end up.
    struct Case {
        const char* what;
        Type type;
        const char* key;
        std::optional<bool> value; // none: the key left out
        Reference expected;
    };
    // The colour case sets the gradient's key to false and still expects the layer, so the key has
    // no say over a paint that it does not belong to.
    const Case cases[] = {
        {"gradient aligned", Type::gradient, "Algn", true, Reference::layer},
        {"gradient not aligned", Type::gradient, "Algn", false, Reference::absolute},
        {"gradient without the key", Type::gradient, "Algn", std::nullopt, Reference::layer},
        {"pattern linked", Type::pattern, "Lnkd", true, Reference::layer},
        {"pattern not linked", Type::pattern, "Lnkd", false, Reference::absolute},
        {"colour", Type::color, "Algn", false, Reference::layer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto writer = boundEffects();
        writer->addStrokeEffect()->fillGenerator()->setContentType(c.type);
        // The stroke is first written by the model to get a complete descriptor of its paint, and
        // just the placement key is then changed. This keeps the case to one difference.
        const Pointer d = *written(*writer).get<Pointer>(layerCode("FrFX"));
        if (c.value) {
            d->set(layerCode(c.key), *c.value);
        } else {
            d->remove(layerCode(c.key));
        }
        // Read for a layer on the page, then that stack saved and read again.
        const auto onPage = [&](const LayerEffects::PSDBlocks& blocks) {
            // Page and shape are given before the read, since placing a fill on the page or on the
            // layer needs both. The same function reads the second round, so both rounds start
            // from equal stacks.
            auto effects = LayerEffects::make();
            effects->setPage(page);
            effects->setInputEffectShapeExtent({50, 50, 100, 100});
            effects->readTaggedPSDData(blocks, &context);
            return effects;
        };
        const auto effects = onPage(lmfx(holding(layerCode("FrFX"), d)));
        ASSERT_EQ(effects->strokes().size(), 1u);
        EXPECT_EQ(effects->strokes()[0]->fillGenerator()->positionReference(), c.expected);
        // The second round reads what the stack wrote, so a placement that was read well but
        // written as the default would fail here.
        const auto back = onPage(effects->taggedPSDData());
        ASSERT_EQ(back->strokes().size(), 1u);
        EXPECT_EQ(back->strokes()[0]->fillGenerator()->positionReference(), c.expected);
    }
}

// A layer-aligned pattern lies at its phase from the layer's reference point ("fxrp", whole
// pixels from the page's origin), whatever the shape's corner the model counts it from.
TEST_F(LayerEffectsPSDTest, ALayerAlignedPatternIsPlacedFromTheLayersReferencePoint) {
    const auto& tile = qik::PatternManager::shared().defaultPattern();
    // Builds a pattern overlay with the fixed phase (3, 4). The default pattern's own name and
    // identifier are used, so that the context finds it.
    const auto overlay = [&](bool aligned) {
        auto d = std::make_shared<PSDDescriptor>(layerEffectsText("patternFill"));
        auto pattern = object("Ptrn");
        pattern->set(layerCode("Nm  "), tile->localizedName());
        pattern->set(layerCode("Idnt"), tile->identifier());
        d->set(layerCode("Ptrn"), pattern);
        d->set(layerCode("Algn"), aligned);
        auto phase = object("Pnt ");
        phase->set(layerCode("Hrzn"), 3.0);
        phase->set(layerCode("Vrtc"), 4.0);
        d->set(layerEffectsText("phase"), phase);
        return holding(layerEffectsText("patternFill"), d);
    };
    // Two doubles in 16 bytes, x at 0 and y at 8, highest byte first. For i = 0 the shift is 56
    // and gives the top byte; for i = 7 it is 0 and gives the lowest.
    const auto point = [](double x, double y) {
        std::vector<std::uint8_t> bytes(16);
        for (const auto& [at, v] : {std::pair{0, x}, std::pair{8, y}}) {
            const auto bits = std::bit_cast<std::uint64_t>(v);
            for (int i = 0; i < 8; ++i) {
                bytes[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
            }
        }
        return bytes;
    };
    struct Case {
        const char* what;
        bool aligned;
        std::optional<std::vector<std::uint8_t>> referencePoint;
        cg::Rect shape;
        cg::Point origin;
    };
    // The reference point is cut down to whole pixels before the phase is added: 10.7 and 20.2
    // give 10 + 3 = 13 and 20 + 4 = 24, where rounding would have made the first one 14. Without
    // alignment, without the point, or with 8 bytes instead of 16, the phase alone counts and the
    // origin is (3, 4).
    const Case cases[] = {
        {"a fill's shape, not known yet", true, point(10.7, 20.2), cg::Rect::null(), {13, 24}},
        {"a known shape", true, point(10.7, 20.2), {50, 50, 100, 100}, {13, 24}},
        {"no reference point", true, std::nullopt, {50, 50, 100, 100}, {3, 4}},
        {"a short reference point", true, std::vector<std::uint8_t>(8), {50, 50, 100, 100}, {3, 4}},
        {"not aligned", false, point(10.7, 20.2), {50, 50, 100, 100}, {3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto blocks = lmfx(overlay(c.aligned));
        if (c.referencePoint) {
            // The reference point is a block of its own beside the effects block, not a key inside
            // the descriptor, so it has to be in the same map when the stack reads.
            blocks.emplace(key("fxrp"), *c.referencePoint);
        }
        auto effects = LayerEffects::make();
        // The null shape goes in as well, and the real one follows after the read. The origin on
        // the page must come out the same, although the model had no corner to count from while
        // reading.
        effects->setInputEffectShapeExtent(c.shape);
        effects->readTaggedPSDData(blocks, &context);
        if (c.shape.isNull()) {
            // The fill layer joins its page and fills it.
            effects->setInputEffectShapeExtent(page->extent());
        }
        ASSERT_EQ(effects->fillOverlays().size(), 1u);
        EXPECT_EQ(effects->fillOverlays()[0]->generator()->patternOrigin(), c.origin);
    }
}

// A layer-aligned gradient spans the layer's bounds in the file, its angle taken in page
// pixels, whatever shape the model keeps it for; it is written back with the file's values.
// A gradient descriptor made to follow the layer at its full scale, centred.
void alignWithTheLayer(PSDDescriptor& d) {
    // Changes the descriptor in place and leaves its angle and colours alone, so the caller sets
    // the angle for each case. Scale and offset are percentages here: 100 and 0 make the
    // gradient's ends depend on the bounds and the angle alone.
    d.set(layerCode("Algn"), true);
    d.set(layerCode("Scl "), pct(100));
    auto offset = object("Pnt ");
    offset->set(layerCode("Hrzn"), pct(0));
    offset->set(layerCode("Vrtc"), pct(0));
    d.set(layerCode("Ofst"), offset);
}

// The points are compared in page coordinates, after the model has mapped them from the shape it
// keeps them in. Computing back and forth costs some rounding, hence the small tolerance instead
// of equality.
void expectGradientPoints(const qik::FillGenerator& generator, cg::Point from, cg::Point to) {
    EXPECT_NEAR(generator.absoluteGradientFromPoint().x, from.x, 1e-9);
    EXPECT_NEAR(generator.absoluteGradientFromPoint().y, from.y, 1e-9);
    EXPECT_NEAR(generator.absoluteGradientToPoint().x, to.x, 1e-9);
    EXPECT_NEAR(generator.absoluteGradientToPoint().y, to.y, 1e-9);
}

// What `alignWithTheLayer` wrote, at `angle`, is what was written back.
void expectWrittenAlongTheLayer(const PSDDescriptor& back, double angle) {
    // Looks at the values themselves and not at the drawn result: a gradient could reach the same
    // points with another scale and offset, and the file would then still change at each save.
    EXPECT_NEAR(back.get<PSDUnitFloat>(layerCode("Angl"))->value, angle, 1e-9);
    EXPECT_NEAR(back.get<PSDUnitFloat>(layerCode("Scl "))->value, 100, 1e-9);
    const auto& backOffset = *back.get<Pointer>(layerCode("Ofst"));
    EXPECT_NEAR(backOffset->get<PSDUnitFloat>(layerCode("Hrzn"))->value, 0, 1e-9);
    EXPECT_NEAR(backOffset->get<PSDUnitFloat>(layerCode("Vrtc"))->value, 0, 1e-9);
}

TEST_F(LayerEffectsPSDTest, ALayerAlignedGradientSpansTheLayersBounds) {
    const auto writer = LayerEffects::FillOverlay::make();
    writer->generator()->setContentType(qik::FillGenerator::ContentType::gradient);
    const auto bound = boundEffects();
    bound->setFillOverlays({writer});
    const Pointer d = *written(*bound).get<Pointer>(layerCode("GrFl"));
    alignWithTheLayer(*d);
    const cg::Rect bounds{20, 30, 40, 10};
    struct Case {
        const char* what;
        double angle;
        cg::Rect shape;
        cg::Point from, to;
    };
    // The bounds run from 20 to 60 and from 30 to 40, with the centre at (40, 35). Upwards means a
    // falling y, so 90 degrees goes from 40 to 30. At 45 degrees the half height of 5 is reached
    // first, and in pixels the x step is the same 5: from (35, 40) to (45, 30).
    const Case cases[] = {
        {"across, on a fill", 0, cg::Rect::null(), {20, 35}, {60, 35}},
        {"across, on a known shape", 0, {50, 50, 100, 100}, {20, 35}, {60, 35}},
        {"up", 90, cg::Rect::null(), {40, 40}, {40, 30}},
        {"at 45 degrees in pixels", 45, cg::Rect::null(), {35, 40}, {45, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d->set(layerCode("Angl"), deg(c.angle));
        auto effects = LayerEffects::make();
        effects->setPage(page);
        effects->setInputEffectShapeExtent(c.shape);
        // The layer's bounds come in as an argument of their own, apart from the stack's shape.
        // The case with a known shape of 100 by 100 expects the same points as the one without, so
        // the shape must not take the place of the bounds.
        effects->readTaggedPSDData(lmfx(holding(layerCode("GrFl"), d)), &context, false, bounds);
        if (c.shape.isNull()) {
            effects->setInputEffectShapeExtent(page->extent());
        }
        ASSERT_EQ(effects->fillOverlays().size(), 1u);
        expectGradientPoints(*effects->fillOverlays()[0]->generator(), c.from, c.to);
        // The written descriptor is a temporary that lives until the end of this statement, which
        // is long enough for the check inside the call.
        expectWrittenAlongTheLayer(**written(*effects).get<Pointer>(layerCode("GrFl")), c.angle);
    }

    // One made here, on a shape that is no square, is written over the shape and read back
    // over it to the same page points.
    const auto layer = pixelLayer(page, {1, 0, 0, 1}, {20, 40, 120, 30});
    const auto own = LayerEffects::FillOverlay::make();
    own->generator()->setContentType(qik::FillGenerator::ContentType::gradient);
    // The overlay joins the layer's stack before its page points are set, so that the points are
    // taken with the layer's shape of 120 by 30 in place.
    layer->effects()->setFillOverlays({own});
    own->generator()->setAbsoluteGradientFromPoint({30, 45});
    own->generator()->setAbsoluteGradientToPoint({90, 65});
    const auto back = reread(*layer->effects());
    ASSERT_EQ(back->fillOverlays().size(), 1u);
    expectGradientPoints(*back->fillOverlays()[0]->generator(), {30, 45}, {90, 65});
}

// An outside stroke's layer-aligned gradient spans the layer's bounds grown by the stroke's
// width less a pixel, half a pixel lower (as other editors' files draw it); other positions
// span the bounds. Either way it is written back as it was read, and a gradient stroke made
// here reads back at the same page points.
TEST_F(LayerEffectsPSDTest, AStrokesLayerAlignedGradientSpansTheBoundsItsPositionGives) {
    const cg::Rect bounds{20, 30, 40, 10};
    struct Case {
        const char* what;
        qik::StrokePosition position;
        double angle;
        cg::Point from, to;
    };
    // With a radius of 3 the outside stroke grows the bounds by 2 on each side and moves them down
    // by 0.5. Upwards this gives 40 + 2 + 0.5 = 42.5 to 30 - 2 + 0.5 = 28.5; across it gives 18 to
    // 62 at y = 35.5. Inside and centre strokes use the plain bounds from 40 to 30.
    const Case cases[] = {
        {"outside, up", qik::StrokePosition::outside, 90, {40, 42.5}, {40, 28.5}},
        {"outside, across", qik::StrokePosition::outside, 0, {18, 35.5}, {62, 35.5}},
        {"inside, up", qik::StrokePosition::inside, 90, {40, 40}, {40, 30}},
        {"centre, up", qik::StrokePosition::center, 90, {40, 40}, {40, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto writer = LayerEffects::Stroke::make();
        // Radius and position are set before writing, because the span depends on both and the
        // reader must find them in the same descriptor as the gradient.
        writer->setRadius(3);
        writer->setStrokePosition(c.position);
        writer->fillGenerator()->setContentType(qik::FillGenerator::ContentType::gradient);
        const auto bound = boundEffects();
        bound->setStrokes({writer});
        const Pointer d = *written(*bound).get<Pointer>(layerCode("FrFX"));
        alignWithTheLayer(*d);
        d->set(layerCode("Angl"), deg(c.angle));
        auto effects = LayerEffects::make();
        effects->setPage(page);
        // The stack has a page but no shape while reading, as for a fill layer; the page's extent
        // is set as its shape afterwards. The points must then still lie on the bounds and not on
        // the page.
        effects->readTaggedPSDData(lmfx(holding(layerCode("FrFX"), d)), &context, false, bounds);
        effects->setInputEffectShapeExtent(page->extent());
        ASSERT_EQ(effects->strokes().size(), 1u);
        expectGradientPoints(*effects->strokes()[0]->fillGenerator(), c.from, c.to);
        expectWrittenAlongTheLayer(**written(*effects).get<Pointer>(layerCode("FrFX")), c.angle);
    }

    const auto layer = pixelLayer(page, {1, 0, 0, 1}, {20, 40, 120, 30});
    // The same trip for a stroke made in the model. If writing and reading did not agree on the
    // grown span, the points would shift by a little at each save, even though both directions
    // look right when taken alone.
    const auto own = layer->effects()->addStrokeEffect();
    own->setRadius(5);
    own->fillGenerator()->setContentType(qik::FillGenerator::ContentType::gradient);
    own->fillGenerator()->setAbsoluteGradientFromPoint({30, 45});
    own->fillGenerator()->setAbsoluteGradientToPoint({90, 65});
    const auto back = reread(*layer->effects());
    ASSERT_EQ(back->strokes().size(), 1u);
    expectGradientPoints(*back->strokes()[0]->fillGenerator(), {30, 45}, {90, 65});
}

TEST_F(LayerEffectsPSDTest, CommonKeys) {
    // A case either names an error, and then the opacity and mode are not looked at, or leaves the
    // error empty and gives both values.
    struct Case {
        const char* what;
        std::function<void(PSDDescriptor&)> change;
        std::optional<PSDErrorCode> error;
        double opacity;
        qic::BlendMode mode;
    };
    // A value in the wrong unit and a blend mode that is not known fall back to the defaults, full
    // opacity and normal. A percentage out of range and a mode under the wrong enumeration type
    // are errors instead. A new case should be put on one side or the other with care.
    const Case cases[] = {
        {"nothing", [](PSDDescriptor&) {}, {}, 1, qic::BlendMode::normal},
        {"half", [](PSDDescriptor& d) { d.set(layerCode("Opct"), pct(50)); }, {}, 0.5, qic::BlendMode::normal},
        {"150 %", [](PSDDescriptor& d) { d.set(layerCode("Opct"), pct(150)); }, PSDErrorCode::readCorruptFile, 0, {}},
        {"in pixels", [](PSDDescriptor& d) { d.set(layerCode("Opct"), px(50)); }, {}, 1, qic::BlendMode::normal},
        {"screen",
         [](PSDDescriptor& d) { d.set(layerCode("Md  "), layerEnumerated("BlnM", "Scrn")); },
         {},
         1,
         qic::BlendMode::screen},
        {"no mode",
         [](PSDDescriptor& d) { d.set(layerCode("Md  "), layerEnumerated("BlnM", "Nope")); },
         {},
         1,
         qic::BlendMode::normal},
        {"mode under another type",
         [](PSDDescriptor& d) { d.set(layerCode("Md  "), layerEnumerated("Xxxx", "Scrn")); },
         PSDErrorCode::readCorruptFile,
         0,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto glow = object("OrGl");
        c.change(*glow);
        // The effect is turned off in all the cases, so the successful ones also check that the
        // switch is read apart from opacity and mode.
        glow->set(layerCode("enab"), false);
        if (c.error) {
            EXPECT_EQ(readError(holding(layerCode("OrGl"), glow)), c.error);
            continue;
        }
        const auto effects = read(holding(layerCode("OrGl"), glow));
        ASSERT_TRUE(effects->outerGlow());
        EXPECT_EQ(effects->outerGlow()->opacity(), c.opacity);
        EXPECT_EQ(effects->outerGlow()->blendMode(), c.mode);
        EXPECT_FALSE(effects->outerGlow()->isTurnedOn());
    }
}

TEST_F(LayerEffectsPSDTest, GlowAndShadowValues) {
    struct Case {
        const char* what;
        const char* classID;
        std::function<void(PSDDescriptor&)> change;
        std::optional<PSDErrorCode> error;
        std::function<void(const Glow&)> check;
    };
    // The limits differ in kind. A blur of 0 is raised to 0.01, 300 is valid in a file but too
    // large for the model and so unsupported, and a negative or NaN blur is corrupt. Noise in
    // pixels is ignored, but the spread is a percentage even though it is stored in pixels: 7
    // becomes 0.07 and 101 is corrupt.
    const Case cases[] = {
        {"blur 0",
         "OrGl",
         [](PSDDescriptor& d) { d.set(layerCode("blur"), px(0)); },
         {},
         [](const Glow& g) { EXPECT_EQ(g.radius(), 0.01); }},
        {"blur 300",
         "OrGl",
         [](PSDDescriptor& d) { d.set(layerCode("blur"), px(300)); },
         PSDErrorCode::readUnsupportedContentType,
         {}},
        {"blur -1",
         "OrGl",
         [](PSDDescriptor& d) { d.set(layerCode("blur"), px(-1)); },
         PSDErrorCode::readCorruptFile,
         {}},
        {"blur NaN",
         "OrGl",
         [](PSDDescriptor& d) { d.set(layerCode("blur"), px(std::numeric_limits<double>::quiet_NaN())); },
         PSDErrorCode::readCorruptFile,
         {}},
        {"noise 150 %",
         "OrGl",
         [](PSDDescriptor& d) { d.set(layerCode("Nose"), pct(150)); },
         PSDErrorCode::readCorruptFile,
         {}},
        {"noise in pixels",
         "OrGl",
         [](PSDDescriptor& d) { d.set(layerCode("Nose"), px(50)); },
         {},
         [](const Glow& g) { EXPECT_EQ(g.noise(), 0); }},
        {"spread 7",
         "OrGl",
         [](PSDDescriptor& d) { d.set(layerCode("Ckmt"), px(7)); },
         {},
         [](const Glow& g) { EXPECT_DOUBLE_EQ(g.spread(), 0.07); }},
        {"spread 101",
         "OrGl",
         [](PSDDescriptor& d) { d.set(layerCode("Ckmt"), px(101)); },
         PSDErrorCode::readCorruptFile,
         {}},
        {"precise",
         "OrGl",
         [](PSDDescriptor& d) { d.set(layerCode("GlwT"), layerEnumerated("BETE", "PrBL")); },
         {},
         [](const Glow& g) { EXPECT_EQ(g.technique(), Glow::Technique::precise); }},
        {"technique of another type",
         "OrGl",
         [](PSDDescriptor& d) { d.set(layerCode("GlwT"), layerEnumerated("BESl", "PrBL")); },
         PSDErrorCode::readCorruptFile,
         {}},
        {"unknown technique",
         "OrGl",
         [](PSDDescriptor& d) { d.set(layerCode("GlwT"), layerEnumerated("BETE", "Xxxx")); },
         PSDErrorCode::readUnsupportedContentType,
         {}},
        {"centre source",
         "IrGl",
         [](PSDDescriptor& d) { d.set(layerCode("glwS"), layerEnumerated("IGSr", "SrcC")); },
         {},
         [](const Glow& g) { EXPECT_EQ(g.glowSource(), Glow::GlowSource::center); }},
        {"source of another type",
         "IrGl",
         [](PSDDescriptor& d) { d.set(layerCode("glwS"), layerEnumerated("BETE", "SrcC")); },
         PSDErrorCode::readCorruptFile,
         {}},
        {"distance 30001",
         "DrSh",
         [](PSDDescriptor& d) { d.set(layerCode("Dstn"), px(30001)); },
         PSDErrorCode::readCorruptFile,
         {}},
        {"bare inner shadow",
         "IrSh",
         [](PSDDescriptor&) {},
         {},
         [](const Glow& g) {
             // A descriptor without keys gives opaque white, normal mode, no distance and full
             // opacity. These are the values that a missing key stands for in a file.
             EXPECT_EQ(g.color(), (qic::PixelRGBA32{1, 1, 1, 1}));
             EXPECT_EQ(g.blendMode(), qic::BlendMode::normal);
             EXPECT_EQ(g.shadowDistance(), 0);
             EXPECT_EQ(g.opacity(), 1);
         }},
        {"lagl -110",
         "DrSh",
         [](PSDDescriptor& d) { d.set(layerCode("lagl"), deg(-110)); },
         {},
         [](const Glow& g) { EXPECT_EQ(g.lightAngle(), 200); }},
        {"gradient and colour",
         "OrGl",
         [](PSDDescriptor& d) {
             // When both are present the colour decides the content, and the gradient alone in the
             // next case gives a gradient glow. A writer that put out both keys would lose the
             // gradient content on reading.
             d.set(layerCode("Grad"), qio::psdDescriptor(Glow::make(GlowType::outerGlow)->gradient()));
             d.set(layerCode("Clr "), rgb(255, 0, 0));
         },
         {},
         [](const Glow& g) { EXPECT_EQ(g.contentType(), Glow::ContentType::color); }},
        {"gradient",
         "IrGl",
         [](PSDDescriptor& d) {
             d.set(layerCode("Grad"), qio::psdDescriptor(Glow::make(GlowType::innerGlow)->gradient()));
         },
         {},
         [](const Glow& g) { EXPECT_EQ(g.contentType(), Glow::ContentType::gradient); }},
        {"Hrzn 127.6",
         "OrGl",
         [](PSDDescriptor& d) {
             // A glow's contour points are brought to whole steps of 255 on reading: 127.6 becomes
             // 128, so the position is 128 / 255. The bevel's contour keeps the fraction, as its
             // case with 127.5 shows.
             d.set(layerCode("TrnS"), contour({{0, 0}, {127.6, 30}, {255, 255}}));
         },
         {},
         [](const Glow& g) { EXPECT_DOUBLE_EQ(g.effectShape().grayControlPoints()[1].x, 128.0 / 255); }},
        {"one-point contour",
         "OrGl",
         [](PSDDescriptor& d) {
             d.set(layerCode("TrnS"), contour({{0, 0}}));
         },
         PSDErrorCode::readCorruptFile,
         {}},
        {"contour of another class",
         "OrGl",
         [](PSDDescriptor& d) {
             // The points themselves are valid, so the error comes from the class alone. In the
             // last case a plain number stands under the key, which is no contour at all, and the
             // identity stays without an error.
             auto c = contour({{0, 0}, {255, 255}});
             c->classID = layerCode("Xxxx");
             d.set(layerCode("TrnS"), c);
         },
         PSDErrorCode::readCorruptFile,
         {}},
        {"contour that is no object",
         "OrGl",
         [](PSDDescriptor& d) { d.set(layerCode("TrnS"), 3.0); },
         {},
         [](const Glow& g) { EXPECT_TRUE(qik::isIdentityContour(g.effectShape())); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = object(c.classID);
        c.change(*d);
        // The key is taken from the class, so the two agree in all these cases; the mismatch is
        // tested elsewhere.
        const Key k = layerCode(c.classID);
        if (c.error) {
            EXPECT_EQ(readError(holding(k, d)), c.error);
            continue;
        }
        const auto effects = read(holding(k, d));
        const auto all = effects->allEffects();
        ASSERT_EQ(all.size(), 1u);
        // The cast holds because the keys used in this table are those of glows and shadows, and
        // the block held a single effect.
        c.check(static_cast<const Glow&>(*all[0]));
    }
}

TEST_F(LayerEffectsPSDTest, GlowDescriptorsAsWritten) {
    auto drop = Glow::make(GlowType::dropShadow);
    drop->setUsingGlobalLight(false);
    struct Angle {
        double model;
        double file;
    };
    // The file's angle is 90 less the model's, brought into the range above -180 up to 180. For
    // 200 this is -110; for 270 it is -180, which is written as 180. Reading takes 90 less the
    // file's angle into 0 to 360, so 180 gives -90 and thus 270 again.
    for (const Angle a : {Angle{0, 90}, Angle{200, -110}, Angle{270, 180}, Angle{90, 0}}) {
        drop->setLightAngle(a.model);
        EXPECT_EQ(drop->psdDescriptor()->get<PSDUnitFloat>(layerCode("lagl"))->value, a.file) << a.model;
        const auto back = read(holding(layerCode("DrSh"), drop->psdDescriptor()));
        EXPECT_EQ(back->dropShadows()[0]->lightAngle(), a.model);
    }
    const auto d = drop->psdDescriptor();
    EXPECT_EQ(d->classID, layerCode("DrSh"));
    // Without a star this asks whether the key is there as a bool, since get returns a pointer;
    // the later checks with a star look at the value.
    EXPECT_TRUE(d->get<bool>(layerEffectsText("layerConceals")));
    EXPECT_FALSE(d->find(layerCode("GlwT")));
    const auto shape = *d->get<Pointer>(layerCode("TrnS"));
    EXPECT_EQ(*shape->get<std::string>(layerCode("Nm  ")), "Contour");
    const auto& points = *shape->get<qio::PSDDescriptorList>(layerCode("Crv "));
    // A shadow that was given no contour still writes one, the identity as two points, the last at
    // 255, 255.
    ASSERT_EQ(points.size(), 2u);
    const auto& last = **points[1].as<Pointer>();
    EXPECT_EQ(*last.get<double>(layerCode("Hrzn")), 255);
    EXPECT_EQ(*last.get<double>(layerCode("Vrtc")), 255);
    EXPECT_TRUE(*last.get<bool>(layerCode("Cnty")));

    // Which keys are written depends on the kind: both shadows have the concealing flag and no
    // technique, an outer glow has neither source nor angle, and an inner glow has a source.
    const auto inner = Glow::make(GlowType::innerShadow)->psdDescriptor();
    EXPECT_TRUE(inner->get<bool>(layerEffectsText("layerConceals")));
    EXPECT_FALSE(inner->find(layerCode("GlwT")));
    const auto outer = Glow::make(GlowType::outerGlow)->psdDescriptor();
    EXPECT_FALSE(outer->find(layerCode("glwS")));
    EXPECT_FALSE(outer->find(layerCode("lagl")));
    EXPECT_TRUE(Glow::make(GlowType::innerGlow)->psdDescriptor()->find(layerCode("glwS")));
}

TEST_F(LayerEffectsPSDTest, SatinValues) {
    auto satin = LayerEffects::Satin::make();
    struct Angle {
        double model;
        double file;
    };
    // The angle follows the same rule as a shadow's. The pair 269 and -179 lies next to the point
    // where the file's range turns over: 90 - 269 = -179 needs no wrapping, while the glow's 270
    // does.
    for (const Angle a : {Angle{0, 90}, Angle{300, 150}, Angle{269, -179}, Angle{180, -90}, Angle{330, 120}}) {
        satin->setAngle(a.model);
        EXPECT_EQ(satin->psdDescriptor()->get<PSDUnitFloat>(layerCode("lagl"))->value, a.file) << a.model;
        const auto back = read(holding(layerCode("ChFX"), satin->psdDescriptor()));
        EXPECT_EQ(back->satin()->angle(), a.model) << a.file;
    }
    // Both ends are refused as corrupt: a satin needs some distance, so 0 is no valid value
    // although a bare shadow reads as 0, and 300 is too far.
    const std::pair<PSDUnitFloat, PSDErrorCode> errors[] = {
        {px(0), PSDErrorCode::readCorruptFile},
        {px(300), PSDErrorCode::readCorruptFile},
    };
    for (const auto& [distance, error] : errors) {
        auto d = object("ChFX");
        d->set(layerCode("Dstn"), distance);
        EXPECT_EQ(readError(holding(layerCode("ChFX"), d)), error) << distance.value;
    }
    // A blur of 300 is unsupported whereas a distance of 300 is corrupt. When leaving out is
    // allowed, this decides between a stack without its satin and a failed import.
    auto blur = object("ChFX");
    blur->set(layerCode("blur"), px(-1));
    EXPECT_EQ(readError(holding(layerCode("ChFX"), blur)), PSDErrorCode::readCorruptFile);
    blur->set(layerCode("blur"), px(300));
    EXPECT_EQ(readError(holding(layerCode("ChFX"), blur)), PSDErrorCode::readUnsupportedContentType);
    EXPECT_EQ(readError(holding(layerCode("ChFX"), object("OrGl"))), PSDErrorCode::readUnsupportedContentType);

    // Seventeen points make no curve: the identity stays.
    std::vector<std::pair<double, double>> seventeen;
    // The points run from (0, 255) to (240, 15), a falling line. It is far from the identity, so
    // finding the identity afterwards shows that the curve was dropped and not taken over. Too
    // many points are no error, unlike a single one.
    for (int i = 0; i < 17; ++i) {
        seventeen.emplace_back(i * 15, 255 - i * 15);
    }
    auto d = object("ChFX");
    d->set(layerCode("MpgS"), contour(seventeen));
    d->set(layerCode("Clr "), rgb(0, 128, 255));
    const auto bare = read(holding(layerCode("ChFX"), d))->satin();
    EXPECT_TRUE(qik::isIdentityContour(bare->effectShape()));
    EXPECT_EQ(bare->color().alpha(), 1);
    // A descriptor without them keeps the base's defaults, not a new satin's.
    EXPECT_EQ(bare->blendMode(), qic::BlendMode::normal);
    EXPECT_EQ(bare->radius(), 25);

    satin->setDistance(12);
    satin->setInverted(false);
    satin->setColor({0.2f, 0.4f, 0.6f, 0.5f});
    const auto back = read(holding(layerCode("ChFX"), satin->psdDescriptor()))->satin();
    EXPECT_EQ(back->distance(), 12);
    EXPECT_FALSE(back->isInverted());
    // Mode and radius were not set here, so they are those of a newly made satin, multiply and 80.
    // They differ from normal and 25 above, which shows that they came through the descriptor and
    // were not filled in while reading.
    EXPECT_EQ(back->blendMode(), qic::BlendMode::multiply);
    EXPECT_EQ(back->opacity(), 0.5);
    EXPECT_EQ(back->radius(), 80);
    EXPECT_NEAR(back->color().blue(), 0.6, 1e-6);
    // The colour was given an alpha of 0.5 but a colour in the file has no alpha, so it comes back
    // as 1.
    EXPECT_EQ(back->color().alpha(), 1);
}

TEST_F(LayerEffectsPSDTest, BevelStrokeAndOverlayValues) {
    using Emboss = LayerEffects::Emboss;
    // Key and class are separate here, unlike in the glow table, because some cases store an
    // effect of a foreign class under a valid key.
    struct Case {
        const char* what;
        const char* key;
        const char* classID;
        std::function<void(PSDDescriptor&)> change;
        std::optional<PSDErrorCode> error;
        std::function<void(const LayerEffects&)> check;
    };
    // Both helpers are captured by reference in the checks and must live as long as the table. A
    // missing stroke makes at() throw, but the bevel is dereferenced without a check, so a case
    // may use it only when the read has to give one.
    const auto stroke = [](const LayerEffects& e) -> const LayerEffects::Stroke& { return *e.strokes().at(0); };
    const auto bevel = [](const LayerEffects& e) -> const Emboss& { return *e.emboss(); };
    // A size of 500 px reads as a radius of 250 and is no error, and a size in percent is ignored,
    // leaving 25. A bevel's depth is refused at 1200 %, but 0.5 % is raised to the lowest depth of
    // 0.01.
    const Case cases[] = {
        {"size 500 px",
         "FrFX",
         "FrFX",
         [](PSDDescriptor& d) { d.set(layerCode("Sz  "), px(500)); },
         {},
         [&](const LayerEffects& e) { EXPECT_EQ(stroke(e).radius(), 250); }},
        {"size 3 %",
         "FrFX",
         "FrFX",
         [](PSDDescriptor& d) { d.set(layerCode("Sz  "), pct(3)); },
         {},
         [&](const LayerEffects& e) { EXPECT_EQ(stroke(e).radius(), 25); }},
        {"position typed as mode",
         "FrFX",
         "FrFX",
         [](PSDDescriptor& d) { d.set(layerCode("Styl"), layerEnumerated("BlnM", "InsF")); },
         PSDErrorCode::readCorruptFile,
         {}},
        {"unknown position",
         "FrFX",
         "FrFX",
         [](PSDDescriptor& d) { d.set(layerCode("Styl"), layerEnumerated("FStl", "Xxxx")); },
         PSDErrorCode::readUnsupportedContentType,
         {}},
        {"inside",
         "FrFX",
         "FrFX",
         [](PSDDescriptor& d) { d.set(layerCode("Styl"), layerEnumerated("FStl", "InsF")); },
         {},
         [&](const LayerEffects& e) { EXPECT_EQ(stroke(e).strokePosition(), qik::StrokePosition::inside); }},
        {"overprint",
         "FrFX",
         "FrFX",
         [](PSDDescriptor& d) { d.set(layerEffectsText("overprint"), true); },
         {},
         [&](const LayerEffects& e) { EXPECT_FALSE(stroke(e).isKnockingOutContent()); }},
        {"stroke of another class", "FrFX", "Xxxx", [](PSDDescriptor&) {}, PSDErrorCode::readCorruptFile, {}},
        {"soften 20",
         "ebbl",
         "ebbl",
         [](PSDDescriptor& d) { d.set(layerCode("Sftn"), px(20)); },
         PSDErrorCode::readUnsupportedContentType,
         {}},
        {"depth 1200 %",
         "ebbl",
         "ebbl",
         [](PSDDescriptor& d) { d.set(layerCode("srgR"), pct(1200)); },
         PSDErrorCode::readCorruptFile,
         {}},
        {"depth 0.5 % (to the setter's range)",
         "ebbl",
         "ebbl",
         [](PSDDescriptor& d) { d.set(layerCode("srgR"), pct(0.5)); },
         {},
         [&](const LayerEffects& e) { EXPECT_EQ(bevel(e).depth(), 0.01); }},
        {"altitude 91",
         "ebbl",
         "ebbl",
         [](PSDDescriptor& d) { d.set(layerCode("Lald"), deg(91)); },
         PSDErrorCode::readCorruptFile,
         {}},
        {"lagl -30",
         "ebbl",
         "ebbl",
         [](PSDDescriptor& d) { d.set(layerCode("lagl"), deg(-30)); },
         {},
         [&](const LayerEffects& e) { EXPECT_EQ(bevel(e).lightAngle(), 120); }},
        {"contour without useShape",
         "ebbl",
         "ebbl",
         [](PSDDescriptor& d) {
             // The contour is valid and not the identity, so the flag alone keeps it out. The next
             // case sets the flag to true and gets the points.
             d.set(layerEffectsText("useShape"), false);
             d.set(layerCode("MpgS"), contour({{0, 0}, {128, 200}, {255, 255}}));
         },
         {},
         [&](const LayerEffects& e) { EXPECT_TRUE(qik::isIdentityContour(bevel(e).effectShape())); }},
        {"contour with useShape",
         "ebbl",
         "ebbl",
         [](PSDDescriptor& d) {
             d.set(layerEffectsText("useShape"), true);
             // The fraction is kept for a bevel: 127.5 / 255 is exactly 0.5. Rounding to 128 as
             // for a glow would give about 0.502 and fail the comparison.
             d.set(layerCode("MpgS"), contour({{0, 0}, {127.5, 200}, {255, 255}}));
         },
         {},
         [&](const LayerEffects& e) { EXPECT_EQ(bevel(e).effectShape().grayControlPoints()[1].x, 0.5); }},
        {"one-point gloss contour",
         "ebbl",
         "ebbl",
         [](PSDDescriptor& d) {
             d.set(layerCode("TrnS"), contour({{0, 0}}));
         },
         PSDErrorCode::readCorruptFile,
         {}},
        {"texture 250 %",
         "ebbl",
         "ebbl",
         [](PSDDescriptor& d) { d.set(layerEffectsText("textureDepth"), pct(250)); },
         {},
         [&](const LayerEffects& e) { EXPECT_EQ(bevel(e).bumpPatternDepth(), 0.25); }},
        {"texture unused",
         "ebbl",
         "ebbl",
         [](PSDDescriptor& d) {
             // The depth runs from 0 to 1000 % in the file and from 0 to 1 in the model, so 250 %
             // is 0.25. With the texture switched off the depth is 0 whatever the number says. The
             // cases below show 5000 % ending at 1 and both -50 % and NaN at 0, none of them an
             // error.
             d.set(layerEffectsText("textureDepth"), pct(250));
             d.set(layerEffectsText("useTexture"), false);
         },
         {},
         [&](const LayerEffects& e) { EXPECT_EQ(bevel(e).bumpPatternDepth(), 0); }},
        {"texture 5000 % (to the setter's range)",
         "ebbl",
         "ebbl",
         [](PSDDescriptor& d) { d.set(layerEffectsText("textureDepth"), pct(5000)); },
         {},
         [&](const LayerEffects& e) { EXPECT_EQ(bevel(e).bumpPatternDepth(), 1); }},
        {"texture -50 %",
         "ebbl",
         "ebbl",
         [](PSDDescriptor& d) { d.set(layerEffectsText("textureDepth"), pct(-50)); },
         {},
         [&](const LayerEffects& e) { EXPECT_EQ(bevel(e).bumpPatternDepth(), 0); }},
        {"texture NaN",
         "ebbl",
         "ebbl",
         [](PSDDescriptor& d) {
             d.set(layerEffectsText("textureDepth"), pct(std::numeric_limits<double>::quiet_NaN()));
         },
         {},
         [&](const LayerEffects& e) { EXPECT_EQ(bevel(e).bumpPatternDepth(), 0); }},
        {"stroke emboss as text",
         "ebbl",
         "ebbl",
         [](PSDDescriptor& d) {
             // This style has a text value while the others tested have four-character codes. The
             // enumeration's type is a code in both, and a wrong type is an error.
             d.set(layerCode("bvlS"), PSDEnumerated{layerCode("BESl"), layerEffectsText("strokeEmboss")});
         },
         {},
         [&](const LayerEffects& e) { EXPECT_EQ(bevel(e).embossType(), Emboss::EmbossType::strokeEmboss); }},
        {"bevel style of another type",
         "ebbl",
         "ebbl",
         [](PSDDescriptor& d) { d.set(layerCode("bvlS"), layerEnumerated("BlnM", "InrB")); },
         PSDErrorCode::readCorruptFile,
         {}},
        {"bevel of another class", "ebbl", "Xxxx", [](PSDDescriptor&) {}, PSDErrorCode::readUnsupportedContentType, {}},
        {"colour overlay without a colour", "SoFi", "SoFi", [](PSDDescriptor&) {}, PSDErrorCode::readCorruptFile, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = object(c.classID);
        c.change(*d);
        const Key k = layerCode(c.key);
        if (c.error) {
            EXPECT_EQ(readError(holding(k, d)), c.error);
            continue;
        }
        c.check(*read(holding(k, d)));
    }

    // The written forms.
    auto b = Emboss::make();
    // Global light is turned off so that the bevel's own angle is at stake: 90 - 120 = -30 in the
    // file.
    b->setUsingGlobalLight(false);
    b->setLightAngle(120);
    b->setEmbossType(Emboss::EmbossType::strokeEmboss);
    const auto d = b->psdDescriptor();
    EXPECT_EQ(d->get<PSDUnitFloat>(layerCode("lagl"))->value, -30);
    EXPECT_EQ(d->get<PSDEnumerated>(layerCode("bvlS"))->value, layerEffectsText("strokeEmboss"));
    // A bevel has no mode and opacity of its own in the block. The two flags below are false
    // because this bevel has neither a contour nor a texture set, and the reader then ignores
    // both.
    EXPECT_FALSE(d->find(layerCode("Md  ")));
    EXPECT_FALSE(d->find(layerCode("Opct")));
    EXPECT_FALSE(*d->get<bool>(layerEffectsText("useShape")));
    EXPECT_FALSE(*d->get<bool>(layerEffectsText("useTexture")));
    const auto back = read(holding(layerCode("ebbl"), d))->emboss();
    EXPECT_EQ(back->embossType(), Emboss::EmbossType::strokeEmboss);
    EXPECT_EQ(back->lightAngle(), 120);
    EXPECT_FALSE(back->isUsingGlobalLight());
}

// Every kind with settings away from its defaults survives the block unchanged: its keyed
// form, which holds every setting, is the same after the way out and back in.
TEST_F(LayerEffectsPSDTest, EveryKindSurvivesTheRoundTrip) {
    const auto effects = boundEffects();
    auto drop = Glow::make(GlowType::dropShadow);
    drop->setShadowDistance(7);
    drop->setRadius(3);
    drop->setNoise(0.2);
    drop->setSpread(0.3);
    drop->setUsingGlobalLight(false);
    drop->setLightAngle(45);
    drop->setLayerKnocksOutEffect(false);
    // The middle point lies on 128 / 255 and not on 0.5, because a glow's points are brought to
    // whole steps on reading. A value between two steps would come back changed and the comparison
    // of the keyed forms would fail.
    const auto contourPoints = qik::makeContour({{0, 0, false}, {128.0 / 255, 1, true}, {1, 0, false}});
    drop->setEffectShape(contourPoints);
    auto drop2 = Glow::make(GlowType::dropShadow);
    drop2->setOpacity(0.8);
    // Two shadows make the block use the list form, as do the two strokes further down, while the
    // single inner shadow uses the single key. Both forms are thus covered in one trip.
    effects->setDropShadows({drop, drop2});
    auto glow = Glow::make(GlowType::innerGlow);
    glow->setTechnique(Glow::Technique::precise);
    glow->setGlowSource(Glow::GlowSource::center);
    glow->setContentType(Glow::ContentType::gradient);
    effects->setInnerGlow(glow);
    auto outer = Glow::make(GlowType::outerGlow);
    outer->setColor({0, 1, 0, 1});
    outer->setTurnedOn(false);
    effects->setOuterGlow(outer);
    effects->setInnerShadows({Glow::make(GlowType::innerShadow)});
    auto satin = LayerEffects::Satin::make();
    satin->setAngle(33);
    satin->setEffectShape(contourPoints);
    effects->setSatin(satin);
    auto stroke = LayerEffects::Stroke::make();
    stroke->setStrokePosition(qik::StrokePosition::center);
    stroke->setRadius(4);
    stroke->fillGenerator()->setColor({0, 0, 1, 1});
    auto patterned = LayerEffects::Stroke::make();
    // The pattern stroke relies on the default pattern, which the fixture has put into the
    // context; otherwise it could not be found on the way back.
    patterned->fillGenerator()->setContentType(qik::FillGenerator::ContentType::pattern);
    patterned->setKnockingOutContent(false);
    effects->setStrokes({stroke, patterned});
    auto bevel = LayerEffects::Emboss::make();
    bevel->setTechnique(LayerEffects::Emboss::Technique::chiselSoft);
    bevel->setDepth(2.5);
    bevel->setReversed(true);
    bevel->setBlurRadius(3);
    bevel->setLightAltitude(50);
    bevel->setHighlightBlendMode(qic::BlendMode::overlay);
    bevel->setShadowOpacity(0.75);
    bevel->setBumpPatternDepth(0.4);
    bevel->setBumpPatternInverted(true);
    bevel->setEffectShape(contourPoints);
    bevel->setGlossShape(contourPoints);
    effects->setEmboss(bevel);
    auto overlay = LayerEffects::FillOverlay::make();
    overlay->generator()->setColor({1, 1, 0, 1});
    overlay->setBlendMode(qic::BlendMode::multiply);
    effects->setFillOverlays({overlay});
    // The switch of the whole stack is turned off as well, on top of the single glow that is off.
    effects->setTurnedOn(false);

    // The encoder needs a coding context in its user info. Each call makes a new one, so that
    // nothing gathered while encoding the first stack can change the result for the second.
    const auto keyed = [](const LayerEffects& e) {
        fnd::PropertyListEncoder encoder;
        encoder.userInfo[std::string(qik::PageContainerCodingContext::codingContextKey)] =
            std::make_shared<qik::PageContainerCodingContext>();
        return encoder.encodeValue(e);
    };
    const auto back = reread(*effects);
    // A setting added to an effect is compared here as soon as it is in the keyed form, but it
    // must also be given a value away from its default above, or a loss in the block would go
    // unseen.
    EXPECT_EQ(keyed(*back), keyed(*effects));
    EXPECT_EQ(back->allEffectsCount(), effects->allEffectsCount());
}

// The document's way out and back in keeps a layer's effects and how they draw.
TEST_F(LayerEffectsPSDTest, ExportedDocumentsReopenWithTheirEffects) {
    page->setSize({60, 40});
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {10, 10, 30, 20});
    auto shadow = Glow::make(GlowType::dropShadow);
    shadow->setShadowDistance(4);
    auto stroke = LayerEffects::Stroke::make();
    stroke->setRadius(2);
    layer->effects()->setDropShadows({shadow});
    layer->effects()->setStrokes({stroke});
    const auto pages = qik::readPSDPages(qik::psdData({page}, false));
    ASSERT_EQ(pages.size(), 1u);
    const auto reopened = pages[0]->rootLayer()->layer(0)->effects();
    ASSERT_EQ(reopened->dropShadows().size(), 1u);
    EXPECT_EQ(reopened->dropShadows()[0]->shadowDistance(), 4);
    ASSERT_EQ(reopened->strokes().size(), 1u);
    EXPECT_EQ(reopened->strokes()[0]->radius(), 2);
    // The layer covers 10 to 40 across and 10 to 30 down. The points lie just left of it, three
    // pixels below it and inside it. Both pages are drawn and compared, so a difference in how the
    // effects are read shows even where the values checked above agree.
    for (const auto& [x, y] : {std::pair{9.0, 15.0}, std::pair{35.0, 33.0}, std::pair{20.0, 20.0}}) {
        expectPixelNear(pixel(composite(*pages[0]), x, y), pixel(composite(*page), x, y), 2.0f / 255);
    }
}

// An outer glow whose content is a gradient of three colour stops with transparency, in Hard
// Light over a grey backdrop, draws around the layer with either technique, also once saved
// and read back. A gradient that does not fade out at the glow's size is cut there: the soft
// glow then needs the outer distance map as much as the precise one.
TEST(LayerEffectsPSDPicture, OuterGlowWithGradientContentDraws) {
    struct Case {
        const char* what;
        std::vector<qic::OpacityStop> opacities;
    };
    // A stop gives the opacity first and then its location, so {1, 0} is opaque at the start. The
    // three cases put the opaque part at the start, at the end and at both.
    const Case cases[] = {
        {"fading out", {{1, 0}, {0.6, 0.5}, {0, 1}}},
        {"fading in", {{0, 0}, {0.6, 0.5}, {1, 1}}},
        {"opaque at both ends", {{1, 0}, {0.3, 0.5}, {1, 1}}},
    };
    for (const Case& c : cases) {
        for (const auto technique : {Glow::Technique::soft, Glow::Technique::precise}) {
            SCOPED_TRACE(std::string(c.what) + (technique == Glow::Technique::soft ? ", soft" : ", precise"));
            auto page = qik::Page::make();
            page->setSize({40, 40});
            // The backdrop fills the page with middle grey, which leaves room for the glow's
            // colours to change it in either direction. The layer goes in second and so lies above
            // it.
            pixelLayer(page, {0.5, 0.5, 0.5, 1}, {0, 0, 40, 40});
            auto layer = pixelLayer(page, {1, 0, 0, 1}, {12, 12, 16, 16});
            auto gradient = qic::ColorGradient::make({{qic::PixelRGBA32(0, 0, 1, 1), 0},
                                                      {qic::PixelRGBA32(0, 1, 0, 1), 0.5},
                                                      {qic::PixelRGBA32(1, 1, 0, 1), 1}},
                                                     c.opacities);
            ASSERT_TRUE(gradient);
            auto glow = Glow::make(GlowType::outerGlow);
            glow->setContentType(Glow::ContentType::gradient);
            glow->setGradient(*gradient);
            glow->setBlendMode(qic::BlendMode::hardLight);
            glow->setTechnique(technique);
            glow->setOpacity(1);
            glow->setRadius(8);
            // Undo registration is off just while the glow is set and must be turned on again
            // before the page is used further.
            page->undoManager()->disableUndoRegistration();
            layer->effects()->setOuterGlow(glow);
            page->undoManager()->enableUndoRegistration();

            const auto pages = qik::readPSDPages(qik::psdData({page}, false));
            ASSERT_EQ(pages.size(), 1u);
            // The original page and the reopened one go through the same checks, so a failure
            // tells whether the drawing or the file lost the glow.
            for (const auto& p : {page, pages[0]}) {
                const qic::Image picture = composite(*p);
                // Within the glow's size: the gradient's opaque end lies there in every case.
                const auto changed = [&](double x) {
                    // Adds up how far the three colour channels are from the backdrop's 0.5. The
                    // row at 20.5 is near the middle of the layer, away from its corners.
                    const Px near = pixel(picture, x, 20.5);
                    return std::abs(near[0] - 0.5f) + std::abs(near[1] - 0.5f) + std::abs(near[2] - 0.5f);
                };
                // The samples lie 0.5, 2.5 and 5.5 pixels left of the layer's edge at 12, all
                // within the radius of 8. The largest change counts, since the gradient can be
                // nearly clear at one end and opaque at the other, depending on the case.
                EXPECT_GT(std::max({changed(11.5), changed(9.5), changed(6.5)}), 0.1f)
                    << "the glow changes the backdrop beside the layer";
                // This point is 10.5 pixels from the layer in both directions, beyond the glow's
                // size. It must stay grey even when the gradient is still opaque at its outer end.
                expectPixelNear(pixel(picture, 1.5, 1.5), {0.5, 0.5, 0.5, 1}, 1.0f / 255);
            }
        }
    }
}

// A glow's gradient keeps its interpolation method: Linear blends in linear light and goes
// back into the descriptor; classic is written as no key.
TEST(LayerEffectsPSDPicture, GlowGradientKeepsItsInterpolationMethod) {
    const Key methodKey = layerEffectsText("gradientsInterpolationMethod");
    // Halfway between black and white, classic blending gives 0.5. Blending in linear light gives
    // 0.5 there, which is about 0.7354 once turned back into an sRGB value, so the midpoint tells
    // the methods apart.
    for (const auto& [method, red] : {std::pair{"Lnr ", 0.7354f}, std::pair{"Gcls", 0.5f}}) {
        SCOPED_TRACE(method);
        auto glow = Glow::make(GlowType::outerGlow);
        glow->setContentType(Glow::ContentType::gradient);
        glow->setGradient(qic::ColorGradient::blackToWhite());
        auto d = glow->psdDescriptor();
        d->set(methodKey, PSDEnumerated{layerEffectsText("gradientInterpolationMethodType"), layerCode(method)});
        // The descriptor is read without a coding context, which is enough here because a gradient
        // glow needs no pattern looked up.
        const auto read = Glow::fromPSDDescriptor(*d, nullptr);
        EXPECT_NEAR(read->gradient().colorAtLocation(0.5).redComponent, red, 1e-3);
        const auto written = read->psdDescriptor();
        // The key is expected for the linear method alone. Classic was present in the descriptor
        // that was read and is still left out on writing, so an absent key has to mean classic.
        const auto* kept = written->get<PSDEnumerated>(methodKey);
        if (std::string_view(method) == "Gcls") {
            EXPECT_FALSE(kept);
        } else {
            ASSERT_TRUE(kept);
            EXPECT_EQ(kept->value, layerCode(method));
        }
    }
}

// A stroke painted with a pattern opens with its document; one whose pattern paint cannot be
// read (its pattern not in the file's pattern block, a damaged phase) is an effect this
// version cannot make: the document opens without it, its other effects drawn, and its
// effects block goes back as read.
TEST_F(LayerEffectsPSDTest, APatternStrokeNeverMakesItsDocumentCorrupt) {
    page->setSize({60, 40});
    page->setBackgroundType(qik::PageBackground::transparent); // the file's top level, no artboard
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {10, 10, 30, 20});
    auto stroke = LayerEffects::Stroke::make();
    stroke->setRadius(3);
    stroke->fillGenerator()->setContentType(qik::FillGenerator::ContentType::pattern);
    layer->effects()->setDropShadows({Glow::make(GlowType::dropShadow)});
    layer->effects()->setStrokes({stroke});
    // The document is written once. Each case parses these bytes anew, so damage done in one case
    // does not reach the next.
    const auto bytes = qik::psdData({page}, false);
    struct Case {
        const char* what;
        std::function<void(qio::PSDWrapper&)> damage;
        bool strokeRead;
    };
    // Takes the stroke out of the stored block, replaces its phase and puts the block together
    // again. The version must be scanned first, and the block may be overwritten only after the
    // descriptor has been read from it. The stroke is held by pointer, so changing it also changes
    // the descriptor around it.
    const auto setPhase = [](qio::PSDWrapper& psd, const Pointer& phase) {
        auto& block = psd.layers.at(0)->taggedData.at(key("lmfx"));
        qio::PSDScanner scanner(block);
        (void)scanner.scanInt32();
        PSDDescriptor d;
        d.read(scanner, false);
        (*d.get<Pointer>(layerCode("FrFX")))->set(layerEffectsText("phase"), phase);
        block = blockBytes(d);
    };
    // The first case is the undamaged one and proves that the stroke can be read at all; without
    // it the others would pass for a reader that drops pattern strokes in general.
    const Case cases[] = {
        {"as written", [](qio::PSDWrapper&) {}, true},
        {"its pattern not in the file", [](qio::PSDWrapper& psd) { psd.patternData.reset(); }, false},
        {"a phase of another class", [&](qio::PSDWrapper& psd) { setPhase(psd, object("CrPt")); }, false},
        {"a phase in pixels",
         [&](qio::PSDWrapper& psd) {
             // The class is the right one, but the coordinate has a unit where the reader takes
             // plain numbers, as in the overlay test's phase of 3.0 and 4.0.
             auto phase = object("Pnt ");
             phase->set(layerCode("Hrzn"), px(2));
             setPhase(psd, phase);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qio::PSDWrapper psd(bytes);
        c.damage(psd);
        // A copy of the block taken after the damage and before the import, which is exactly what
        // the import gets to see and what has to come back.
        const auto stored = psd.layers.at(0)->taggedData.at(key("lmfx"));
        std::vector<std::shared_ptr<qik::Page>> pages;
        ASSERT_NO_THROW(pages = qik::pagesFromPSD(psd));
        ASSERT_EQ(pages.size(), 1u);
        const auto reopened = pages[0]->rootLayer()->layer(0)->effects();
        // The shadow is expected in all the cases: the stroke is left out by itself and does not
        // take the other effects with it.
        EXPECT_EQ(reopened->dropShadows().size(), 1u);
        ASSERT_EQ(reopened->strokes().size(), c.strokeRead ? 1u : 0u);
        if (c.strokeRead) {
            EXPECT_EQ(reopened->strokes()[0]->fillGenerator()->contentType(), qik::FillGenerator::ContentType::pattern);
            // An undamaged stroke is complete in the model, so its block is written anew and need
            // not match the stored bytes.
            continue;
        }
        // Saves the page that was opened without the stroke and parses the result, so the
        // comparison is made on what stands in the new file. The stored block has to be its
        // beginning; padding may follow.
        const qio::PSDWrapper saved(qik::psdData({pages[0]}, false));
        const auto& written = saved.layers.at(0)->taggedData.at(key("lmfx"));
        ASSERT_GE(written.size(), stored.size());
        EXPECT_TRUE(std::equal(stored.begin(), stored.end(), written.begin())) << "the block goes back as read";
    }
}

} // namespace
