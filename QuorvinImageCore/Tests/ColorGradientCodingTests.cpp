/*
 * Checks how a ColorGradient is stored and read back in two forms: the keyed form, which goes
 * through the property list encoder and decoder, and the property-list form, a dictionary
 * exchanged through plistRepresentation and fromPlistRepresentation. The keyed reader throws on a
 * value outside its range, so the keyed writer has to clamp what it writes. The property-list form
 * keeps out-of-range stop values and answers a malformed dictionary with an empty result. Small
 * helpers build stored values by hand and unpack encoded ones, so that a test can look at or
 * damage a single entry.
 */
#include "QuorvinImageCore/Gradients/ColorGradient.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinToolKit/Decoding/QuorvinToolKitError.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

namespace {

using namespace qic;
namespace plist = fnd::plist;

PixelRGBA32 grey(float v) { return PixelRGBA32(v, v, v, 1.0f); }

plist::Value colorEncoded(const ColorGradient& g) { return fnd::PropertyListEncoder().encodeValue(g); }

ColorGradient colorDecoded(const plist::Value& v) { return fnd::PropertyListDecoder().decodeValue<ColorGradient>(v); }

// The value must hold a dictionary, because the pointer from getIf is dereferenced unchecked. The
// reference points into `v`, so a result that has to outlive a temporary must be copied, as
// InterpolationIsKeptUnlessClassic does.
const plist::Dictionary& dict(const plist::Value& v) { return *v.getIf<plist::Dictionary>(); }

const plist::Array& array(const plist::Value& v) { return *v.getIf<plist::Array>(); }

// Keys come back in the dictionary's own iteration order, so comparing with a literal list checks
// the order of the keys as well as their presence.
std::vector<std::string> keys(const plist::Value& v) {
    std::vector<std::string> result;
    for (const auto& [key, value] : dict(v)) {
        result.push_back(key);
    }
    return result;
}

// Elements are added as doubles, so the array holds reals and compares equal to what the encoder
// writes for colour components.
plist::Value reals(std::initializer_list<double> values) {
    plist::Array a;
    for (const double v : values) {
        a.emplace_back(v);
    }
    return plist::Value(std::move(a));
}

// A keyed gradient with one colour stop replaced by `stop` and default opacity stops.
plist::Value gradientWithColorStop(plist::Dictionary stop) {
    // A valid white stop at the end brings the list to the two stops the reader asks for, so an
    // error can be put down to the stop under test.
    plist::Dictionary other{{"Color", reals({1, 1, 1})}, {"Location", 1.0}};
    return plist::Dictionary{{"Color Stops", plist::Array{std::move(stop), std::move(other)}}};
}

// Gives the code of a QuorvinToolKitError, or nullopt when `f` finishes normally. Exceptions of
// other types are not caught here and reach the test.
std::optional<qtk::QuorvinToolKitErrorCode> rangeError(const std::function<void()>& f) {
    try {
        f();
    } catch (const qtk::QuorvinToolKitError& e) {
        return e.code();
    }
    return std::nullopt;
}

TEST(ColorGradientKeyedForm, DefaultGradientWritesOnlyWhatItMust) {
    const plist::Value v = colorEncoded(ColorGradient());
    EXPECT_EQ(keys(v), (std::vector<std::string>{"Color Stops", "Opacity Stops"}));
    const auto& colors = array(*dict(v).find("Color Stops"));
    ASSERT_EQ(colors.size(), 2u);
    // The midpoint of 0.5 and the alpha of 1 are defaults and stay out: there is no "Midpoint"
    // key, and the colours checked next have three components rather than four.
    EXPECT_EQ(keys(colors[0]), (std::vector<std::string>{"Color", "Location"}));
    EXPECT_EQ(*dict(colors[0]).find("Color"), reals({0, 0, 0}));
    EXPECT_EQ(*dict(colors[1]).find("Color"), reals({1, 1, 1}));
    EXPECT_EQ(*dict(colors[1]).find("Location"), plist::Value(1.0));
    const auto& opacities = array(*dict(v).find("Opacity Stops"));
    EXPECT_EQ(keys(opacities[1]), (std::vector<std::string>{"Opacity", "Location"}));

    EXPECT_EQ(colorDecoded(v), ColorGradient());
    // Through the binary form as well.
    const auto bytes = fnd::PropertyListEncoder().encode(ColorGradient::blackToTransparent());
    EXPECT_EQ(fnd::PropertyListDecoder().decode<ColorGradient>(bytes), ColorGradient::blackToTransparent());
}

TEST(ColorGradientKeyedForm, MidpointAndAlphaAreWrittenWhenTheyDiffer) {
    // The first stop departs from both defaults, with alpha 0.4 and midpoint 0.3, so its colour
    // needs a fourth component and its dictionary a "Midpoint". The second opacity stop does the
    // same for opacity with 0.7.
    auto g = *ColorGradient::make({ColorStop(PixelRGBA32(1, 0, 0, 0.4f), 0.0, 0.3), ColorStop(grey(1), 1.0)},
                                  {OpacityStop(1, 0), OpacityStop(0.5, 1, 0.7)});
    g.setTitle("Not persisted");
    const plist::Value v = colorEncoded(g);
    const auto& first = dict(array(*dict(v).find("Color Stops"))[0]);
    EXPECT_EQ(*first.find("Midpoint"), plist::Value(0.3));
    EXPECT_EQ(array(*first.find("Color")).size(), 4u);
    EXPECT_EQ(*dict(array(*dict(v).find("Opacity Stops"))[1]).find("Midpoint"), plist::Value(0.7));

    const ColorGradient back = colorDecoded(v);
    // The title is not part of the keyed form. Equality of gradients compares titles too, so the
    // stop lists are compared one by one instead of `back` with `g`.
    EXPECT_FALSE(back.title());
    EXPECT_EQ(back.colorStops(), g.colorStops());
    EXPECT_EQ(back.opacityStops(), g.opacityStops());
}

// The keyed form carries an interpolation other than classic; a method it does not know
// reads as classic.
TEST(ColorGradientKeyedForm, InterpolationIsKeptUnlessClassic) {
    ColorGradient g = ColorGradient::blackToTransparent();
    EXPECT_EQ(dict(colorEncoded(g)).find("Interpolation"), nullptr);
    for (const auto& [method, text] : {std::pair{ColorGradient::Interpolation::linear, "Linear"},
                                       std::pair{ColorGradient::Interpolation::perceptual, "Perceptual"}}) {
        g.setInterpolation(method);
        const plist::Value v = colorEncoded(g);
        EXPECT_EQ(*dict(v).find("Interpolation"), plist::Value(std::string(text)));
        EXPECT_EQ(colorDecoded(v).interpolation(), method);
    }
    // `g` still holds the perceptual method from the last pass of the loop, so a result of classic
    // comes from the unknown text and not from a value left in place.
    plist::Dictionary d = dict(colorEncoded(g));
    d.set("Interpolation", std::string("Stripes"));
    EXPECT_EQ(colorDecoded(plist::Value(d)).interpolation(), ColorGradient::Interpolation::classic);
}

// Both forms carry a smoothness other than 0 and give it back; 0 is left out.
TEST(ColorGradientKeyedForm, SmoothnessIsKeptInBothForms) {
    ColorGradient g = ColorGradient::blackToTransparent();
    g.setSmoothness(0.25);
    const plist::Value v = colorEncoded(g);
    EXPECT_EQ(*dict(v).find("Smoothness"), plist::Value(0.25));
    EXPECT_EQ(colorDecoded(v), g);
    EXPECT_EQ(fnd::PropertyListDecoder().decode<ColorGradient>(fnd::PropertyListEncoder().encode(g)), g);
    EXPECT_EQ(ColorGradient::fromPlistRepresentation(g.plistRepresentation()), g);
    EXPECT_EQ(*g.plistRepresentation().find("Smoothness"), plist::Value(0.25));
    EXPECT_EQ(ColorGradient().plistRepresentation().find("Smoothness"), nullptr);

    using Code = qtk::QuorvinToolKitErrorCode;
    // The keyed reader refuses a smoothness outside 0…1 instead of clamping it, and NaN has an
    // error code of its own.
    for (const auto& [stored, error] :
         {std::pair{1.5, Code::decodedValueOutOfRange}, std::pair{-0.5, Code::decodedValueOutOfRange},
          std::pair{std::nan(""), Code::decodedValueNotANumber}}) {
        plist::Dictionary d = dict(v);
        d.set("Smoothness", stored);
        EXPECT_EQ(rangeError([&] { (void)colorDecoded(plist::Value(d)); }), error) << stored;
    }

    // The property-list form takes numbers of either kind and holds them to 0…1.
    for (const auto& [stored, smoothness] : {std::pair{plist::Value(1), 1.0}, std::pair{plist::Value(3.0), 1.0},
                                             std::pair{plist::Value("0.5"), 0.0}, std::pair{plist::Value(0.5), 0.5}}) {
        plist::Dictionary d = g.plistRepresentation();
        d.set("Smoothness", stored);
        const auto read = ColorGradient::fromPlistRepresentation(d);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->smoothness(), smoothness) << fnd::detail::describeStored(stored);
    }
}

TEST(ColorGradientKeyedForm, ReadingChecksEveryValue) {
    using Code = qtk::QuorvinToolKitErrorCode;
    const auto color = reals({0, 0, 0});
    // Each row stands in for the first colour stop. Location has to lie in 0…1 and Midpoint in
    // 0.05…0.95, so 0.02 and 0.96 are refused while Location 1.0 with Midpoint 0.05 passes.
    const struct {
        plist::Dictionary stop;
        std::optional<Code> error;
    } cases[] = {
        {{{"Color", color}, {"Location", 1.2}}, Code::decodedValueOutOfRange},
        {{{"Color", color}, {"Location", -0.1}}, Code::decodedValueOutOfRange},
        {{{"Color", color}, {"Location", std::nan("")}}, Code::decodedValueNotANumber},
        {{{"Color", color}, {"Location", 0.0}, {"Midpoint", 0.02}}, Code::decodedValueOutOfRange},
        {{{"Color", color}, {"Location", 0.0}, {"Midpoint", 0.96}}, Code::decodedValueOutOfRange},
        {{{"Color", color}, {"Location", 1.0}, {"Midpoint", 0.05}}, std::nullopt}, // bounds included
    };
    for (const auto& k : cases) {
        const plist::Value v = gradientWithColorStop(k.stop);
        EXPECT_EQ(rangeError([&] { (void)colorDecoded(v); }), k.error)
            << fnd::detail::describeStored(plist::Value(k.stop));
    }

    // With no "Color Stops" key the colours fall back to the defaults, so the error can come only
    // from the opacity of 1.5.
    const plist::Value badOpacity =
        plist::Dictionary{{"Opacity Stops", plist::Array{plist::Dictionary{{"Opacity", 1.5}, {"Location", 0.0}},
                                                         plist::Dictionary{{"Opacity", 1.0}, {"Location", 1.0}}}}};
    EXPECT_EQ(rangeError([&] { (void)colorDecoded(badOpacity); }), Code::decodedValueOutOfRange);

    // A missing key and a value of another kind fail with the decoder's own errors.
    for (const auto& [stop, kind] :
         {std::pair{plist::Dictionary{{"Color", color}}, fnd::DecodingError::Kind::keyNotFound},
          std::pair{plist::Dictionary{{"Color", color}, {"Location", "0"}}, fnd::DecodingError::Kind::typeMismatch}}) {
        try {
            (void)colorDecoded(gradientWithColorStop(stop));
            // ADD_FAILURE records the failure and carries on, so the second case still runs when
            // the first one decodes unexpectedly.
            ADD_FAILURE() << "decoded";
        } catch (const fnd::DecodingError& e) {
            EXPECT_EQ(e.kind(), kind);
        }
    }
}

TEST(ColorGradientKeyedForm, ColourListsAndStopCounts) {
    // A list with one number is a grey: 0.5 fills red, green and blue, alpha becomes 1, and the
    // absent midpoint reads as 0.5.
    const ColorGradient grey5 = colorDecoded(gradientWithColorStop({{"Color", reals({0.5})}, {"Location", 0.0}}));
    EXPECT_EQ(grey5.colorStops()[0], ColorStop(grey(0.5f), 0.0, 0.5));

    // Two numbers fit neither a grey nor a colour of three or four components. This failure
    // arrives as a CocoaError, not as the DecodingError used for a bad stop count.
    try {
        (void)colorDecoded(gradientWithColorStop({{"Color", reals({0.5, 0.5})}, {"Location", 0.0}}));
        FAIL();
    } catch (const fnd::CocoaError& e) {
        EXPECT_EQ(e.rawCode(), 259);
    }

    // No opacity stops: the defaults. One stop: corrupt.
    EXPECT_EQ(grey5.opacityStops(), ColorGradient().opacityStops());
    const plist::Value oneStop =
        plist::Dictionary{{"Opacity Stops", plist::Array{plist::Dictionary{{"Opacity", 1.0}, {"Location", 0.0}}}}};
    try {
        (void)colorDecoded(oneStop);
        FAIL();
    } catch (const fnd::DecodingError& e) {
        EXPECT_EQ(e.kind(), fnd::DecodingError::Kind::dataCorrupted);
    }
    // Both stop lists may be absent in the keyed form, so an empty dictionary decodes to the
    // default gradient. The property-list form refuses the same input.
    EXPECT_EQ(colorDecoded(plist::Dictionary{}), ColorGradient());

    // Stops stored out of order stay in that order.
    const plist::Value reversed =
        plist::Dictionary{{"Color Stops", plist::Array{plist::Dictionary{{"Color", reals({1})}, {"Location", 1.0}},
                                                       plist::Dictionary{{"Color", reals({0})}, {"Location", 0.0}}}}};
    // ColorGradient::make sorts its stops, but keyed decoding does not: the stop at 1.0 was stored
    // first and stays at index 0.
    EXPECT_EQ(colorDecoded(reversed).colorStops()[0].location(), 1.0);
}

TEST(ColorGradientKeyedForm, WriterHoldsValuesToTheReadersRanges) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Out-of-range values reach a gradient through the property-list form and through
    // changeOpacityOfStop; written as they are, the gradient could not be read back.
    const auto g = *ColorGradient::fromPlistRepresentation(plist::Dictionary{
        {"Color Stops", plist::Array{plist::Dictionary{{"Color", "0 0 0"}, {"Location", -3.0}, {"Mid Point", 0.01}},
                                     plist::Dictionary{{"Color", "1 1 1"}, {"Location", 7.0}, {"Mid Point", nan}}}},
        {"Opacity Stops", plist::Array{plist::Dictionary{{"Opacity", nan}, {"Location", nan}, {"Mid Point", 2.0}},
                                       plist::Dictionary{{"Opacity", 1.7}, {"Location", 1.0}, {"Mid Point", 0.5}}}}});
    ColorGradient edited;
    edited.changeOpacityOfStop(0, -0.5);

    // Encoding clamps each number: location -3 becomes 0 and 7 becomes 1, midpoint 0.01 becomes
    // 0.05 and 2.0 becomes 0.95, opacity 1.7 becomes 1. NaN turns into 0 for a location or an
    // opacity and into 0.5 for a midpoint.
    const ColorGradient back = colorDecoded(colorEncoded(g));
    EXPECT_EQ(back.colorStops()[0], ColorStop(grey(0), 0.0, 0.05));
    EXPECT_EQ(back.colorStops()[1], ColorStop(grey(1), 1.0, 0.5));
    EXPECT_EQ(back.opacityStops()[0], OpacityStop(0.0, 0.0, 0.95));
    EXPECT_EQ(back.opacityStops()[1], OpacityStop(1.0, 1.0, 0.5));
    EXPECT_EQ(colorDecoded(colorEncoded(edited)).opacityStops()[0].opacity(), 0.0);

    // The gradient in memory and its property-list form keep the values.
    EXPECT_EQ(g.colorStops()[1].location(), 7.0);
    EXPECT_EQ(*dict(array(*g.plistRepresentation().find("Opacity Stops"))[1]).find("Opacity"), plist::Value(1.7));
}

// ---- property-list form

plist::Dictionary plistGradient(plist::Value colorText, plist::Value location = 0.0) {
    return plist::Dictionary{
        {"Color Stops",
         plist::Array{
             plist::Dictionary{{"Color", std::move(colorText)}, {"Location", std::move(location)}, {"Mid Point", 0.5}},
             plist::Dictionary{{"Color", "1 1 1"}, {"Location", 1.0}, {"Mid Point", 0.5}}}},
        {"Opacity Stops", plist::Array{plist::Dictionary{{"Opacity", 1.0}, {"Location", 0.0}, {"Mid Point", 0.5}},
                                       plist::Dictionary{{"Opacity", 1}, {"Location", 1}, {"Mid Point", 0.5}}}}};
}

TEST(ColorGradientPlistForm, Writing) {
    const plist::Dictionary d = ColorGradient().plistRepresentation();
    // Smoothness 0 is left out, so the two stop lists are all there is.
    ASSERT_EQ(d.size(), 2u);
    const auto& colors = array(*d.find("Color Stops"));
    // Unlike the keyed form, this one writes the colour as text with six decimals and writes "Mid
    // Point" even when it is the default 0.5.
    EXPECT_EQ(dict(colors[0]),
              (plist::Dictionary{{"Color", "0.000000 0.000000 0.000000"}, {"Location", 0.0}, {"Mid Point", 0.5}}));
    EXPECT_EQ(*dict(colors[1]).find("Color"), plist::Value("1.000000 1.000000 1.000000"));
    EXPECT_EQ(dict(array(*d.find("Opacity Stops"))[1]),
              (plist::Dictionary{{"Opacity", 1.0}, {"Location", 1.0}, {"Mid Point", 0.5}}));

    ColorGradient half;
    half.addColorStop(ColorStop(PixelRGBA32(1, 0, 0, 0.5f), 0.5));
    // The stop added at 0.5 is sorted between the two default ones, hence index 1. Its alpha of
    // 0.5 is not 1, so a fourth number is written.
    EXPECT_EQ(*dict(array(*half.plistRepresentation().find("Color Stops"))[1]).find("Color"),
              plist::Value("1.000000 0.000000 0.000000 0.500000"));

    ColorGradient titled = half;
    titled.setTitle("Red");
    const auto back = ColorGradient::fromPlistRepresentation(titled.plistRepresentation());
    ASSERT_TRUE(back);
    // The title is dropped here as well, so what is read back equals the untitled `half`.
    EXPECT_EQ(*back, half);
}

TEST(ColorGradientPlistForm, Reading) {
    // The integer 7 is accepted as a location and kept at 7.0, without clamping to 1.
    const auto g = ColorGradient::fromPlistRepresentation(plistGradient("0.5", 7));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->colorStops()[0], ColorStop(grey(0.5f), 7.0, 0.5));
    EXPECT_EQ(g->opacityStops()[1], OpacityStop(1, 1, 0.5));

    // The text needs a valid number of components with single spaces between them: two components,
    // a doubled space, a word, and a number in place of text each make the whole read fail.
    for (const plist::Value& text :
         {plist::Value("0.5 0.5"), plist::Value("0.5  0.5 0.5"), plist::Value("red"), plist::Value(0.5)}) {
        EXPECT_FALSE(ColorGradient::fromPlistRepresentation(plistGradient(text))) << fnd::detail::describeStored(text);
    }
    EXPECT_FALSE(ColorGradient::fromPlistRepresentation(plistGradient("0", "zero")));
    EXPECT_FALSE(ColorGradient::fromPlistRepresentation(plist::Dictionary{}));

    // Both lists are required here, each with at least two stops; there is no falling back to
    // default opacities as in the keyed form.
    plist::Dictionary noOpacities = plistGradient("0");
    noOpacities.erase("Opacity Stops");
    EXPECT_FALSE(ColorGradient::fromPlistRepresentation(noOpacities));

    plist::Dictionary oneOpacity = plistGradient("0");
    plist::Array single{array(*oneOpacity.find("Opacity Stops"))[0]};
    oneOpacity.set("Opacity Stops", std::move(single));
    EXPECT_FALSE(ColorGradient::fromPlistRepresentation(oneOpacity));

    plist::Dictionary notDictionaries = plistGradient("0");
    notDictionaries.set("Color Stops", plist::Array{plist::Value("a"), plist::Value("b")});
    EXPECT_FALSE(ColorGradient::fromPlistRepresentation(notDictionaries));

    plist::Dictionary noMidPoint = plistGradient("0");
    // array() gives a const reference, so the list is copied, changed and set again. A missing
    // "Mid Point" fails the read, whereas the keyed form would take 0.5.
    plist::Array colors = array(*noMidPoint.find("Color Stops"));
    colors[1].getIf<plist::Dictionary>()->erase("Mid Point");
    noMidPoint.set("Color Stops", std::move(colors));
    EXPECT_FALSE(ColorGradient::fromPlistRepresentation(noMidPoint));
}

} // namespace
