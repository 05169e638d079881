// Gradients as descriptors: custom-stop gradients both ways, the scales of locations,
// midpoints and opacities, and the errors of descriptors that hold no usable gradient.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "QuorvinImageIOKit/PSDDescriptors/ColorDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/GradientDescriptor.hpp"
#include "QuorvinImageIOKit/Tests/PSDDescriptorTestSupport.hpp"

using namespace qio;
using namespace qio::test;
using qic::ColorGradient;
using qic::ColorStop;
using qic::OpacityStop;
using qic::PixelRGBA32;

namespace {

using DescriptorPtr = std::shared_ptr<PSDDescriptor>;

DescriptorPtr rgbColor(double r, double g, double b) {
    auto d = std::make_shared<PSDDescriptor>(code("RGBC"));
    d->set(code("Rd  "), r);
    d->set(code("Grn "), g);
    d->set(code("Bl  "), b);
    return d;
}

DescriptorPtr colorStop(std::optional<PSDDescriptorPropertyValue> location, DescriptorPtr color,
                        std::optional<std::int32_t> midPoint = std::nullopt) {
    auto d = std::make_shared<PSDDescriptor>(code("Clrt"));
    if (location) {
        d->set(code("Lctn"), *location);
    }
    if (midPoint) {
        d->set(code("Mdpn"), *midPoint);
    }
    d->set(code("Type"), PSDEnumerated{code("Clry"), code("UsrS")});
    if (color) {
        d->set(code("Clr "), color);
    }
    return d;
}

DescriptorPtr opacityStop(std::int32_t location, PSDDescriptorPropertyValue opacity,
                          std::optional<std::int32_t> midPoint = std::nullopt) {
    auto d = std::make_shared<PSDDescriptor>(code("TrnS"));
    d->set(code("Lctn"), location);
    if (midPoint) {
        d->set(code("Mdpn"), *midPoint);
    }
    d->set(code("Opct"), std::move(opacity));
    return d;
}

PSDUnitFloat percent(double v) { return {PSDUnitFloat::Unit::percent, v}; }

// Black at 0 to white at 4096, both fully opaque, no midpoints.
PSDDescriptor basicGradient() {
    PSDDescriptor d(code("Grdn"));
    d.set(code("Nm  "), std::string("Blue\0", 5));
    d.set(code("GrdF"), PSDEnumerated{code("GrdF"), code("CstS")});
    d.set(code("Intr"), 4096.0);
    d.set(code("Clrs"), PSDDescriptorList{colorStop(0, rgbColor(0, 0, 0)), colorStop(4096, rgbColor(255, 255, 255))});
    d.set(code("Trns"), PSDDescriptorList{opacityStop(0, percent(100)), opacityStop(4096, percent(100))});
    return d;
}

TEST(PSDGradientDescriptor, ReadsCustomStops) {
    const ColorGradient g = colorGradientFromPSDDescriptor(basicGradient());
    EXPECT_EQ(g.title(), "Blue");
    EXPECT_EQ(g.colorStops(),
              (std::vector<ColorStop>{{PixelRGBA32(0, 0, 0, 1), 0.0, 0.5}, {PixelRGBA32(1, 1, 1, 1), 1.0, 0.5}}));
    EXPECT_EQ(g.opacityStops(), (std::vector<OpacityStop>{{1.0, 0.0, 0.5}, {1.0, 1.0, 0.5}}));
    EXPECT_EQ(g.smoothness(), 1.0);
}

// "Intr" is the smoothness in 1/4096: read as a double, held to 0…1, and written back as
// the gradient holds it, so a straight gradient stays straight in other editors.
TEST(PSDGradientDescriptor, SmoothnessIsTheInterpolationSetting) {
    const struct {
        const char* name;
        std::optional<PSDDescriptorPropertyValue> stored;
        double smoothness;
    } cases[] = {
        {"full", 4096.0, 1.0},
        {"half", 2048.0, 0.5},
        {"none", 0.0, 0.0},
        {"missing", std::nullopt, 0.0},
        {"an integer", std::int32_t{4096}, 0.0},
        {"beyond the scale", 5000.0, 1.0},
        {"negative", -12.0, 0.0},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 0.0},
    };
    for (const auto& c : cases) {
        PSDDescriptor d = basicGradient();
        d.remove(code("Intr"));
        if (c.stored) {
            d.set(code("Intr"), *c.stored);
        }
        const ColorGradient g = colorGradientFromPSDDescriptor(d);
        EXPECT_EQ(g.smoothness(), c.smoothness) << c.name;

        PSDDescriptor holder;
        holder.set(code("Grad"), psdDescriptor(g));
        const auto written = readDescriptor(holder.data());
        const PSDDescriptor& back = **written->get<DescriptorPtr>(code("Grad"));
        EXPECT_EQ(*back.get<double>(code("Intr")), c.smoothness * 4096) << c.name;
        EXPECT_EQ(colorGradientFromPSDDescriptor(back), g) << c.name;
    }
}

TEST(PSDGradientDescriptor, ReadsWhatTheModelMayNotHold) {
    PSDDescriptor d = basicGradient();
    d.remove(code("Nm  "));
    d.remove(code("Intr"));
    // The form's type is not looked at; a stop of another type takes its own colour.
    d.set(code("GrdF"), PSDEnumerated{code("Abcd"), code("CstS")});
    auto grey = std::make_shared<PSDDescriptor>(code("Grsc"));
    grey->set(code("Gry "), 50.0);
    auto foreground = colorStop(2048, rgbColor(255, 0, 0), 0);
    foreground->set(code("Type"), PSDEnumerated{code("Clry"), code("FrgC")});
    // Listed out of order, a location stored as a double, one beyond the end.
    d.set(code("Clrs"), PSDDescriptorList{colorStop(5000, grey, 95), colorStop(1.0, rgbColor(0, 0, 255)), foreground});
    d.set(code("Trns"), PSDDescriptorList{opacityStop(4096, percent(25), 29), opacityStop(0, percent(150))});

    const ColorGradient g = colorGradientFromPSDDescriptor(d);
    EXPECT_EQ(g.title(), std::nullopt);
    ASSERT_EQ(g.colorStops().size(), 3u);
    EXPECT_EQ(g.colorStops()[0], ColorStop(PixelRGBA32(0, 0, 1, 1), 0.0, 0.5));
    EXPECT_EQ(g.colorStops()[1], ColorStop(PixelRGBA32(1, 0, 0, 1), 0.5, 0.0));
    EXPECT_EQ(g.colorStops()[2], ColorStop(PixelRGBA32(0.5f, 0.5f, 0.5f, 1), 5000 / 4096.0, 0.95));
    EXPECT_EQ(g.opacityStops(), (std::vector<OpacityStop>{{1.5, 0.0, 0.5}, {0.25, 1.0, 0.29}}));

    // Only one trailing zero of the name is removed.
    d.set(code("Nm  "), std::string("Blue\0\0", 6));
    EXPECT_EQ(colorGradientFromPSDDescriptor(d).title(), std::string("Blue\0", 5));
}

TEST(PSDGradientDescriptor, UnusableDescriptorsAreRefused) {
    struct Case {
        const char* name;
        std::function<void(PSDDescriptor&)> change;
        PSDErrorCode error;
    };
    const auto oneColorStop = [](PSDDescriptorPropertyValue v) {
        return [v](PSDDescriptor& d) {
            PSDDescriptorList list = *d.get<PSDDescriptorList>(code("Clrs"));
            list[0] = v;
            d.set(code("Clrs"), list);
        };
    };
    auto hsb = std::make_shared<PSDDescriptor>(code("HSBC"));
    const std::vector<Case> cases = {
        {"text class", [](PSDDescriptor& d) { d.classID = text("Grdn"); }, PSDErrorCode::readUnsupportedContentType},
        {"noise form",
         [](PSDDescriptor& d) {
             d.set(code("GrdF"), PSDEnumerated{code("GrdF"), code("ClNs")});
         },
         PSDErrorCode::readUnsupportedContentType},
        {"form as text value",
         [](PSDDescriptor& d) {
             d.set(code("GrdF"), PSDEnumerated{code("GrdF"), text("CstS")});
         },
         PSDErrorCode::readUnsupportedContentType},
        {"form as text", [](PSDDescriptor& d) { d.set(code("GrdF"), std::string("CstS")); },
         PSDErrorCode::readUnsupportedContentType},
        {"no form", [](PSDDescriptor& d) { d.remove(code("GrdF")); }, PSDErrorCode::readUnsupportedContentType},
        {"no colour stops", [](PSDDescriptor& d) { d.remove(code("Clrs")); }, PSDErrorCode::readCorruptFile},
        {"no transparency stops", [](PSDDescriptor& d) { d.remove(code("Trns")); }, PSDErrorCode::readCorruptFile},
        {"colour stops not a list", [](PSDDescriptor& d) { d.set(code("Clrs"), colorStop(0, rgbColor(0, 0, 0))); },
         PSDErrorCode::readCorruptFile},
        {"text among the colour stops", oneColorStop(std::string("stop")), PSDErrorCode::readCorruptFile},
        {"stop without colour", oneColorStop(colorStop(0, nullptr)), PSDErrorCode::readCorruptFile},
        {"unsupported colour class", oneColorStop(colorStop(0, hsb)), PSDErrorCode::readUnsupportedContentType},
        {"colour without blue", oneColorStop(colorStop(0, std::make_shared<PSDDescriptor>(code("RGBC")))),
         PSDErrorCode::readCorruptFile},
        {"one colour stop",
         [](PSDDescriptor& d) { d.set(code("Clrs"), PSDDescriptorList{colorStop(0, rgbColor(0, 0, 0))}); },
         PSDErrorCode::readCorruptFile},
        {"one transparency stop",
         [](PSDDescriptor& d) { d.set(code("Trns"), PSDDescriptorList{opacityStop(0, percent(100))}); },
         PSDErrorCode::readCorruptFile},
        {"opacity as plain double",
         [](PSDDescriptor& d) {
             d.set(code("Trns"), PSDDescriptorList{opacityStop(0, 100.0), opacityStop(0, 100.0)});
         },
         PSDErrorCode::readCorruptFile},
        {"opacity in pixels",
         [](PSDDescriptor& d) {
             const PSDUnitFloat px{PSDUnitFloat::Unit::pixels, 100};
             d.set(code("Trns"), PSDDescriptorList{opacityStop(0, px), opacityStop(4096, px)});
         },
         PSDErrorCode::readCorruptFile},
    };
    for (const Case& c : cases) {
        PSDDescriptor d = basicGradient();
        c.change(d);
        EXPECT_EQ(psdErrorOf([&] { (void)colorGradientFromPSDDescriptor(d); }), c.error) << c.name;
    }
}

ColorGradient makeGradient(std::vector<ColorStop> colors, std::vector<OpacityStop> opacities) {
    return *ColorGradient::make(std::move(colors), std::move(opacities));
}

TEST(PSDGradientDescriptor, WritesCustomStops) {
    ColorGradient g = makeGradient({{PixelRGBA32(1, 0.5f, 0, 0.5f), 0.3, 0.29}, {PixelRGBA32(0, 0, 1, 1), 1.0, 0.5}},
                                   {{0.25, 0.0, 0.57}, {1.0, 1.0, 0.58}});
    const DescriptorPtr d = psdDescriptor(g);
    EXPECT_EQ(d->classID, code("Grdn"));
    EXPECT_EQ(d->find(code("Nm  ")), nullptr);
    EXPECT_EQ(*d->get<PSDEnumerated>(code("GrdF")), (PSDEnumerated{code("GrdF"), code("CstS")}));
    EXPECT_EQ(*d->get<double>(code("Intr")), 0.0); // made here: straight

    const auto& colors = *d->get<PSDDescriptorList>(code("Clrs"));
    ASSERT_EQ(colors.size(), 2u);
    const PSDDescriptor& first = **colors[0].as<DescriptorPtr>();
    EXPECT_EQ(first.classID, code("Clrt"));
    EXPECT_EQ(*first.get<std::int32_t>(code("Lctn")), 1228);
    EXPECT_EQ(*first.get<std::int32_t>(code("Mdpn")), 29);
    EXPECT_EQ(*first.get<PSDEnumerated>(code("Type")), (PSDEnumerated{code("Clry"), code("UsrS")}));
    const PSDDescriptor& color = **first.get<DescriptorPtr>(code("Clr "));
    EXPECT_EQ(color.size(), 3u);
    EXPECT_EQ(pixelFromPSDDescriptor<PixelRGBA32>(color), PixelRGBA32(1, 0.5f, 0, 1));
    EXPECT_EQ(*(*colors[1].as<DescriptorPtr>())->get<std::int32_t>(code("Lctn")), 4096);
    EXPECT_EQ(*(*colors[1].as<DescriptorPtr>())->get<std::int32_t>(code("Mdpn")), 50);

    const auto& opacities = *d->get<PSDDescriptorList>(code("Trns"));
    ASSERT_EQ(opacities.size(), 2u);
    const PSDDescriptor& transparent = **opacities[0].as<DescriptorPtr>();
    EXPECT_EQ(transparent.classID, code("TrnS"));
    EXPECT_EQ(*transparent.get<PSDUnitFloat>(code("Opct")), percent(25));
    EXPECT_EQ(*transparent.get<std::int32_t>(code("Mdpn")), 57);
    EXPECT_EQ(*(*opacities[1].as<DescriptorPtr>())->get<std::int32_t>(code("Mdpn")), 58);

    g.setTitle("Sunset");
    EXPECT_EQ(*psdDescriptor(g)->get<std::string>(code("Nm  ")), "Sunset");
}

// Through bytes and back, many times: the title, colours (made opaque), opacities,
// truncated locations and every midpoint a stop can hold stay as they are.
TEST(PSDGradientDescriptor, SurvivesRepeatedPasses) {
    for (int percentValue = 5; percentValue <= 95; ++percentValue) {
        const double midPoint = percentValue / 100.0;
        ColorGradient g = makeGradient(
            {{PixelRGBA32(0.2f, 0.4f, 0.6f, 0.5f), 0.0, midPoint}, {PixelRGBA32(1, 1, 1, 1), 0.3, midPoint}},
            {{0.25, 0.1, midPoint}, {0.75, 1.0, midPoint}});
        g.setTitle("M\u00E9lange");
        ColorGradient current = g;
        for (int pass = 0; pass < 3; ++pass) {
            PSDDescriptor holder;
            holder.set(code("Grad"), psdDescriptor(current));
            const auto read = readDescriptor(holder.data());
            current = colorGradientFromPSDDescriptor(**read->get<DescriptorPtr>(code("Grad")));
        }
        EXPECT_EQ(current.title(), g.title());
        ASSERT_EQ(current.colorStops().size(), 2u);
        ASSERT_EQ(current.opacityStops().size(), 2u);
        EXPECT_EQ(current.colorStops()[0].midPoint(), midPoint) << percentValue;
        EXPECT_EQ(current.opacityStops()[1].midPoint(), midPoint) << percentValue;
        EXPECT_EQ(current.colorStops()[1].location(), 1228 / 4096.0);
        EXPECT_EQ(current.opacityStops()[0].location(), 409 / 4096.0);
        EXPECT_NEAR(current.colorStops()[0].color().red(), 0.2f, 1e-6);
        EXPECT_EQ(current.colorStops()[0].color().alpha(), 1.0f);
        EXPECT_EQ(current.opacityStops()[0].opacity(), 0.25);
    }
}

TEST(PSDGradientDescriptor, ValuesThatDoNotFitAreNotWritten) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, double>> unwritable = {{nan, 0.5}, {inf, 0.5},  {1e6, 0.5}, {-1e6, 0.5},
                                                               {0.0, nan}, {0.0, -inf}, {0.0, 3e7}};
    for (const auto& [location, midPoint] : unwritable) {
        const ColorGradient g = makeGradient(
            {{PixelRGBA32(0, 0, 0, 1), location, midPoint}, {PixelRGBA32(1, 1, 1, 1), 1.0}}, {{1.0, 0.0}, {1.0, 1.0}});
        EXPECT_EQ(psdErrorOf([&] { (void)psdDescriptor(g); }), PSDErrorCode::writeParameterError)
            << location << " " << midPoint;
    }
    // What the reader can produce is always written: 32-bit locations and midpoints.
    const ColorGradient extreme =
        makeGradient({{PixelRGBA32(0, 0, 0, 1), std::numeric_limits<std::int32_t>::min() / 4096.0,
                       std::numeric_limits<std::int32_t>::max() / 100.0},
                      {PixelRGBA32(1, 1, 1, 1), std::numeric_limits<std::int32_t>::max() / 4096.0}},
                     {{1.0, 0.0}, {1.0, 1.0}});
    const DescriptorPtr d = psdDescriptor(extreme);
    const auto& colors = *d->get<PSDDescriptorList>(code("Clrs"));
    EXPECT_EQ(*(*colors[0].as<DescriptorPtr>())->get<std::int32_t>(code("Lctn")),
              std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(*(*colors[0].as<DescriptorPtr>())->get<std::int32_t>(code("Mdpn")),
              std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(*(*colors[1].as<DescriptorPtr>())->get<std::int32_t>(code("Lctn")),
              std::numeric_limits<std::int32_t>::max());
}

} // namespace
