/*
 * Checks how a fill is stored as a property list and read back. The helpers carry a fill through
 * the property list coders with a coding context in the user info, and the tests compare the
 * dictionary in between or edit it before reading. The context decides what is accepted: it holds
 * the known patterns, chooses between a pattern reference and a whole pattern, and permits shaped
 * gradients. Refused values come out as Cocoa error 259, while a missing required key surfaces as
 * the decoder's own error.
 */
#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Patterns/PatternManager.hpp"

#include "ModelTestSupport.hpp"

namespace {

using qik::FillGenerator;
using qik::PageContainerCodingContext;
using Ref = FillGenerator::PositionReference;
using fnd::plist::Dictionary;
using fnd::plist::Value;

// The default arguments below call this anew each time, so encoding and decoding get separate
// contexts and share no state through them. The table is keyed by the pattern's own identifier,
// which is how a stored section names its pattern.
std::shared_ptr<PageContainerCodingContext> context(bool selfContained = false, bool shaped = false) {
    auto c = std::make_shared<PageContainerCodingContext>();
    const auto& pattern = qik::PatternManager::shared().defaultPattern();
    c->patterns.emplace(pattern->identifier(), pattern);
    c->encodeSelfContained = selfContained;
    c->allowDecodingShapedGradients = shaped;
    return c;
}

Dictionary fillEncoded(const FillGenerator& g, const std::shared_ptr<PageContainerCodingContext>& ctx = context()) {
    fnd::PropertyListEncoder encoder;
    encoder.userInfo[std::string(PageContainerCodingContext::codingContextKey)] = ctx;
    // The dictionary lives inside a temporary value. Returning by value copies it out before that
    // temporary is destroyed.
    return *encoder.encodeValue(g).getIf<Dictionary>();
}

std::shared_ptr<FillGenerator> fillDecoded(const Dictionary& stored,
                                           const std::shared_ptr<PageContainerCodingContext>& ctx = context()) {
    fnd::PropertyListDecoder decoder;
    // A null context leaves the key out of the user info altogether, which is how the tests read a
    // fill with no context.
    if (ctx) {
        decoder.userInfo[std::string(PageContainerCodingContext::codingContextKey)] = ctx;
    }
    return decoder.decodeValue<std::shared_ptr<FillGenerator>>(Value(stored));
}

// Keys come out in the dictionary's iteration order and are compared as vectors, so a changed
// order fails just as an added or missing key does.
std::vector<std::string> fillKeys(const Dictionary& d) {
    std::vector<std::string> k;
    for (const auto& [key, value] : d) {
        k.push_back(key);
    }
    return k;
}

// A read that throws nothing is reported as a failure. An exception of an unrelated type is not
// caught here and fails the test by leaving it.
void expectCorruptFile(const std::function<void()>& read) {
    try {
        read();
        ADD_FAILURE() << "expected Cocoa error 259";
    } catch (const fnd::CocoaError& e) {
        EXPECT_EQ(e.rawCode(), 259);
    }
}

TEST(FillGeneratorCoding, AColourFillWritesOnlyItsTypeAndColour) {
    auto g = FillGenerator::make();
    g->setColor({0.25f, 0.5f, 0.75f, 1});
    const auto stored = fillEncoded(*g);
    EXPECT_EQ(fillKeys(stored), (std::vector<std::string>{"Fill Type", "Color"}));
    EXPECT_EQ(*stored.find("Fill Type"), Value(std::string("Color")));
    const auto back = fillDecoded(stored);
    EXPECT_EQ(back->color(), g->color());
    EXPECT_EQ(back->contentType(), FillGenerator::ContentType::color);
    // Nothing at all reads as the defaults.
    EXPECT_EQ(fillDecoded(Dictionary{})->color(), FillGenerator::make()->color());
}

TEST(FillGeneratorCoding, GradientSectionRoundTripsWithItsReference) {
    auto g = FillGenerator::make();
    g->setContentType(FillGenerator::ContentType::gradient);
    g->setGradientType(qic::GradientType::radial);
    g->setDitheringGradient(false);
    g->setGradientFromPoint({0.1, 0.2});
    g->setGradientToPoint({0.3, 0.4});
    auto stored = fillEncoded(*g);
    const auto& section = *stored.find("Gradient")->getIf<Dictionary>();
    // The absolute reference is the unwritten default: there is no "Relative To" key here, and
    // reading the section gives absolute back.
    EXPECT_EQ(fillKeys(section), (std::vector<std::string>{"Gradient", "Type", "Dither", "Endpoints"}));
    EXPECT_EQ(fillDecoded(stored)->positionReference(), Ref::absolute);

    g->setPositionReference(Ref::page);
    // This replaces the dictionary that section points into, so section must not be used from here
    // on.
    stored = fillEncoded(*g);
    EXPECT_EQ(*stored.find("Gradient")->getIf<Dictionary>()->find("Relative To"), Value(std::string("Page")));
    const auto back = fillDecoded(stored);
    EXPECT_EQ(back->positionReference(), Ref::page);
    EXPECT_EQ(back->gradientType(), qic::GradientType::radial);
    EXPECT_FALSE(back->isDitheringGradient());
    EXPECT_EQ(back->gradientFromPoint(), (cg::Point{0.1, 0.2}));
    EXPECT_EQ(back->gradientToPoint(), (cg::Point{0.3, 0.4}));
    EXPECT_EQ(back->gradient(), g->gradient());
}

TEST(FillGeneratorCoding, PatternSectionKeepsALayerReferenceSoThePatternDoesNotShift) {
    auto g = FillGenerator::make();
    g->setContentType(FillGenerator::ContentType::pattern);
    auto stored = fillEncoded(*g);
    EXPECT_EQ(fillKeys(*stored.find("Pattern")->getIf<Dictionary>()), (std::vector<std::string>{"Identifier"}));

    g->setPositionReference(Ref::layer);
    // This is a copy of the transform; the new offset reaches the fill only through
    // setPatternTransform.
    auto t = g->patternTransform();
    t.setOffset({20, 30});
    g->setPatternTransform(t);
    stored = fillEncoded(*g);
    const auto back = fillDecoded(stored);
    EXPECT_EQ(back->positionReference(), Ref::layer);
    EXPECT_EQ(back->patternTransform().offset(), (cg::Vector{20, 30}));
    EXPECT_EQ(back->pattern(), g->pattern());

    // Documents written before the reference was stored read as absolute.
    auto& section = *stored.find("Pattern")->getIf<Dictionary>();
    Dictionary older;
    // Copies each entry except the reference, giving a section that still has its identifier and
    // placement.
    for (const auto& [key, value] : section) {
        if (key != "Relative To") {
            older.set(std::string(key), value);
        }
    }
    stored.set(std::string("Pattern"), Value(older));
    EXPECT_EQ(fillDecoded(stored)->positionReference(), Ref::absolute);
}

TEST(FillGeneratorCoding, SelfContainedPatternsAreWrittenWholeAndPreferredOnReading) {
    auto g = FillGenerator::make();
    g->setContentType(FillGenerator::ContentType::pattern);
    auto stored = fillEncoded(*g, context(true));
    auto section = *stored.find("Pattern")->getIf<Dictionary>();
    EXPECT_TRUE(section.contains("Pattern"));
    EXPECT_FALSE(section.contains("Identifier"));
    // The bogus identifier and the missing context would each make a lookup by identifier fail, so
    // a successful read proves that the embedded pattern was used.
    section.set(std::string("Identifier"), Value(std::string("not in any table")));
    stored.set(std::string("Pattern"), Value(section));
    const auto back = fillDecoded(stored, nullptr);
    EXPECT_EQ(back->pattern()->identifier(), g->pattern()->identifier());
    EXPECT_EQ(back->pattern()->size(), g->pattern()->size());
}

TEST(FillGeneratorCoding, RefusedFormsAreCorruptFiles) {
    auto g = FillGenerator::make();
    g->setContentType(FillGenerator::ContentType::pattern);
    const auto pattern = fillEncoded(*g);
    // No context, or a pattern the context does not know.
    expectCorruptFile([&] { (void)fillDecoded(pattern, nullptr); });
    auto empty = std::make_shared<PageContainerCodingContext>();
    expectCorruptFile([&] { (void)fillDecoded(pattern, empty); });

    g->setContentType(FillGenerator::ContentType::gradient);
    g->setGradientType(qic::GradientType::shaped);
    // Writing a shaped gradient needs no permission; only reading checks
    // allowDecodingShapedGradients.
    const auto shaped = fillEncoded(*g);
    expectCorruptFile([&] { (void)fillDecoded(shaped); });
    EXPECT_EQ(fillDecoded(shaped, context(false, true))->gradientType(), qic::GradientType::shaped);

    auto stored = fillEncoded(*g);
    auto section = *stored.find("Gradient")->getIf<Dictionary>();
    // Three end points where a gradient has two. Shaped gradients are allowed in the read below,
    // so the type cannot be what is refused.
    section.set(std::string("Endpoints"), Value(fnd::plist::Array{Value(fnd::plist::Array{Value(0.0), Value(1.0)}),
                                                                  Value(fnd::plist::Array{Value(0.0), Value(1.0)}),
                                                                  Value(fnd::plist::Array{Value(0.0), Value(1.0)})}));
    stored.set(std::string("Gradient"), Value(section));
    expectCorruptFile([&] { (void)fillDecoded(stored, context(false, true)); });
    // A missing required key is the decoder's own error.
    section = *stored.find("Gradient")->getIf<Dictionary>();
    // The section still carries the three end points, so the missing gradient has to be reported
    // ahead of them for the expected error to appear.
    Dictionary noGradient;
    for (const auto& [key, value] : section) {
        if (key != "Gradient") {
            noGradient.set(std::string(key), value);
        }
    }
    stored.set(std::string("Gradient"), Value(noGradient));
    EXPECT_THROW((void)fillDecoded(stored, context(false, true)), fnd::DecodingError);
}

TEST(FillGeneratorCoding, ReadingRegistersAndPostsNothing) {
    auto g = FillGenerator::make();
    g->setColor({1, 0, 0, 1});
    const auto stored = fillEncoded(*g);
    // Counting starts after the fill is set up and encoded, so only what decoding posts is seen.
    // The observer holds posts by reference and must be removed before it goes out of scope.
    std::size_t posts = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(qik::propertiesDidChangeNotification, nullptr,
                                                                      [&](const fnd::Notification&) { ++posts; });
    (void)fillDecoded(stored);
    fnd::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(posts, 0u);
}

} // namespace
