// The quick selection's region over rasters kept from stroke to stroke: after every fill of
// every stroke its mask must hold the bytes a FloodFillOperation made afresh for that stroke
// holds, whatever the strokes before left in the kept planes.
#include "QuorvinImageKit/SelectionTools/QuickSelectionRegion.hpp"

#include "Platform/ci/Context.hpp"
#include "QuorvinImageCore/FloodFill/FloodFillOperation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qik {
namespace {

using qic::FloodFillAntiAlias;
using qic::FloodFillHoles;

// Opaque 8-bit pixels, rows from the top: a warm disc with a dark hole and a ring round it on
// a cool ground, every level jittered, wider and taller than the 256-pixel tiles the soft
// edge is worked in; `lighter` lifts the disc's levels (an edit of the page).
ci::Image noisyRegionPage(std::int64_t w, std::int64_t h, int lighter = 0, bool floats = false) {
    std::vector<std::uint8_t> argb;
    std::uint32_t state = 12345;
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const int jitter = static_cast<int>(state >> 28);
            const double r = std::hypot(double(x) - 300, double(y) - 170);
            const int v = r < 40 ? 25 : r < 60 ? 230 : r < 150 ? 200 + lighter : 100;
            argb.insert(argb.end(), {255, static_cast<std::uint8_t>(v + jitter), static_cast<std::uint8_t>(v - jitter),
                                     static_cast<std::uint8_t>(v)});
        }
    }
    if (floats) {
        // The same levels as floats: a page whose 8-bit levels cannot be read, only rendered.
        std::vector<float> rgba;
        for (std::size_t i = 0; i < argb.size(); i += 4) {
            rgba.insert(rgba.end(), {float(argb[i + 1]) / 255, float(argb[i + 2]) / 255, float(argb[i + 3]) / 255, 1});
        }
        return ci::Image::fromBitmap(std::as_bytes(std::span(rgba)), static_cast<std::size_t>(w) * 16, w, h,
                                     ci::Format::RGBAf);
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span(argb)), static_cast<std::size_t>(w) * 4, w, h,
                                 ci::Format::ARGB8);
}

// Opaque grey columns: 100 left of x 100 with a strip of 110 over x 20 … 59, 140 from x 100
// on, so that fills seeded with chosen colours take a band, the strip inside it, or the rest.
ci::Image columnsPage(std::int64_t w, std::int64_t h) {
    std::vector<std::uint8_t> argb;
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            const auto v = static_cast<std::uint8_t>(x >= 100 ? 140 : x >= 20 && x < 60 ? 110 : 100);
            argb.insert(argb.end(), {255, v, v, v});
        }
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span(argb)), static_cast<std::size_t>(w) * 4, w, h,
                                 ci::Format::ARGB8);
}

// The mask's bytes over the extent grown by the padding, rows from the top.
std::vector<std::uint8_t> regionBytes(const ci::Image& mask, const cg::Rect& extent) {
    const cg::Rect r = extent.insetBy(-1, -1);
    const auto w = static_cast<std::int64_t>(r.width()), h = static_cast<std::int64_t>(r.height());
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w * h));
    ci::Context().render(mask.compositedOver(ci::Image::black()), r,
                         ci::RenderDestination::memory(out.data(), w, h, static_cast<std::size_t>(w), ci::Format::L8));
    return out;
}

// How many bytes differ between two of regionBytes' pictures outside every box reported (mask
// coordinates).
int changedOutside(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                   const cg::Rect& extent, const std::vector<cg::Rect>& reported) {
    const cg::Rect r = extent.insetBy(-1, -1);
    const auto w = static_cast<std::int64_t>(r.width());
    int outside = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const auto x = static_cast<std::int64_t>(i) % w, row = static_cast<std::int64_t>(i) / w;
        const cg::Point at{r.minX() + double(x) + 0.5, r.maxY() - double(row) - 0.5};
        outside += before[i] != after[i] &&
                   std::ranges::none_of(reported, [&](const cg::Rect& box) { return box.contains(at); });
    }
    return outside;
}

struct RegionDab {
    qic::IntegralPoint seed;
    float tolerance;
    std::optional<float> radius;
    FloodFillHoles holes;
    // The seed's own colour when none.
    std::optional<std::uint8_t> grey = std::nullopt;
};

TEST(QuickSelectionRegion, KeptRastersGiveTheBytesOfAFreshOperationAfterEveryFill) {
    const auto fill = FloodFillHoles::fill, keep = FloodFillHoles::keep;
    const std::vector<std::vector<RegionDab>> colourAfterColour{{{{5, 20}, 0.05f, std::nullopt, keep, 105},
                                                                 {{40, 20}, 0.05f, std::nullopt, keep, 104},
                                                                 {{99, 20}, 0.05f, std::nullopt, keep, 113},
                                                                 {{95, 20}, 0.05f, 10.0f, keep, 105},
                                                                 {{5, 20}, 0.05f, std::nullopt, keep, 105},
                                                                 {{5, 20}, 0.05f, std::nullopt, keep, 96},
                                                                 {{5, 20}, 0.08f, std::nullopt, keep, 100},
                                                                 {{150, 20}, 0.05f, std::nullopt, keep, 127},
                                                                 {{150, 20}, 0.08f, 30.0f, keep, 135},
                                                                 {{150, 20}, 0.08f, std::nullopt, keep, 120}},
                                                                {{{150, 20}, 0.2f, std::nullopt, keep, 120},
                                                                 {{10, 5}, 0.2f, std::nullopt, keep, 121},
                                                                 {{290, 35}, 0.2f, 16.0f, keep, 90},
                                                                 {{10, 5}, 0.2f, std::nullopt, keep, 88}}};
    struct Case {
        const char* name;
        std::int64_t width, height;
        // The page as floats, so that its sample is rendered rather than read as levels.
        bool floats;
        FloodFillAntiAlias antiAlias;
        // Strokes one after the other over the same kept rasters.
        std::vector<std::vector<RegionDab>> strokes;
        // The grey columns rather than the noisy disc.
        bool columns = false;
    };
    const std::vector<Case> cases{
        {"hard: the ring's hole filled, then a small fill after a large one, then a miss and the ground",
         620,
         340,
         false,
         FloodFillAntiAlias::off,
         {{{{300, 200}, 0.06f, 32.0f, fill}, {{20, 20}, 0.06f, std::nullopt, keep}},
          {{{300, 170}, 0.05f, std::nullopt, fill}},
          {{{-5, 3}, 0.05f, std::nullopt, keep}, {{600, 330}, 0.1f, 100.0f, fill}}}},
        {"soft: the ring, the whole page, then the hole alone",
         620,
         340,
         false,
         FloodFillAntiAlias::on,
         {{{{300, 215}, 0.05f, std::nullopt, keep}},
          {{{10, 10}, 0.06f, std::nullopt, fill}, {{300, 215}, 0.3f, 30.0f, keep}},
          {{{300, 170}, 0.05f, 8.0f, keep}}}},
        // Wider than the window the first fill renders (the disc's centre at y 429).
        {"hard, wide: the disc inside the first window, then a seed outside it",
         1400,
         600,
         false,
         FloodFillAntiAlias::off,
         {{{{300, 329}, 0.05f, std::nullopt, fill}}, {{{1300, 300}, 0.06f, std::nullopt, keep}}}},
        {"hard, wide, rendered: the same on the page as floats",
         1400,
         600,
         true,
         FloodFillAntiAlias::off,
         {{{{300, 329}, 0.05f, std::nullopt, fill}}, {{{1300, 300}, 0.06f, std::nullopt, keep}}}},
        {"soft, wide: the ground past the first window's edge, then the disc",
         1400,
         600,
         false,
         FloodFillAntiAlias::on,
         {{{{20, 20}, 0.06f, 32.0f, keep}, {{300, 329}, 0.05f, std::nullopt, fill}}}},
        // The strip's fill lies inside the band's, where the mask is full already: what is known
        // full of the part of a row it covers says nothing of the rest, which the third fill
        // still has to fill.
        {"hard, columns: the band, the strip inside it, then the rest",
         300,
         40,
         false,
         FloodFillAntiAlias::off,
         {{{{5, 20}, 0.05f, std::nullopt, keep, 105},
           {{40, 20}, 0.05f, std::nullopt, keep, 120},
           {{150, 20}, 0.05f, std::nullopt, keep, 140}}},
         true},
        {"soft, columns: the same",
         300,
         40,
         false,
         FloodFillAntiAlias::on,
         {{{{5, 20}, 0.05f, std::nullopt, keep, 105},
           {{40, 20}, 0.05f, std::nullopt, keep, 120},
           {{150, 20}, 0.05f, std::nullopt, keep, 140}}},
         true},
        // Fills of other colours seeded in marks that fill their box walk the very same pixels
        // while every marked level stays within the threshold and no level beside them comes
        // within it: the band again from the strip and from its right edge (110 and 100 within 13
        // of 104 and of 113), then a radius that reaches the 140s beside the band, a colour that
        // drops the strip, a tolerance that takes it again; then the 140s with a radius that
        // stays off the band, and a colour that takes the band beside them. The second stroke:
        // the whole page (no side to cross), again a level off and at the far end of the
        // threshold, then a colour that drops the 140s.
        {"hard, columns: other colours seeded in the marks over the band and over the page", 300, 40, false,
         FloodFillAntiAlias::off, colourAfterColour, true},
        {"soft, columns: the same", 300, 40, false, FloodFillAntiAlias::on, colourAfterColour, true},
        // Fills of one colour seeded in the last one's marks: away from the ring the opaque
        // radius changes no pixel's test, so they mark what it marked; the fourth's radius
        // reaches the ring, whose levels it joins and the plain threshold refuses; the sixth
        // has no radius, the seventh another tolerance.
        {"hard: one colour again and again, the opaque radius away from the ring and over it",
         620,
         340,
         false,
         FloodFillAntiAlias::off,
         {{{{300, 270}, 0.1f, 20.0f, keep, 205},
           {{330, 270}, 0.1f, 20.0f, keep, 205},
           {{360, 262}, 0.1f, 20.0f, keep, 205},
           {{300, 240}, 0.1f, 20.0f, keep, 205},
           {{300, 270}, 0.1f, 20.0f, keep, 205},
           {{320, 280}, 0.1f, std::nullopt, keep, 205},
           {{320, 280}, 0.11f, std::nullopt, keep, 205}}}},
        {"soft: the same, the holes filled",
         620,
         340,
         false,
         FloodFillAntiAlias::on,
         {{{{300, 270}, 0.1f, 20.0f, fill, 205},
           {{330, 270}, 0.1f, 20.0f, fill, 205},
           {{300, 240}, 0.1f, 20.0f, fill, 205},
           {{300, 270}, 0.1f, 20.0f, fill, 205}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cg::Rect extent(0, 0, double(c.width), double(c.height));
        const ci::Image page =
            c.columns ? columnsPage(c.width, c.height) : noisyRegionPage(c.width, c.height, 0, c.floats);
        std::shared_ptr<QuickSelectionRasters> kept;
        for (std::size_t s = 0; s < c.strokes.size(); ++s) {
            auto region = QuickSelectionRegion::make(extent, page, kept);
            ASSERT_TRUE(region);
            if (kept) {
                EXPECT_EQ(region->rasters(), kept) << "the rasters are taken again";
            }
            kept = region->rasters();
            auto reference = qic::FloodFillOperation::make(extent, page);
            EXPECT_TRUE(region->markedExtent().isNull()) << "a stroke starts with nothing marked";
            std::vector<std::uint8_t> before = regionBytes(*region->maskImage(), extent);
            for (std::size_t d = 0; d < c.strokes[s].size(); ++d) {
                SCOPED_TRACE(testing::Message() << "stroke " << s << ", fill " << d);
                const RegionDab& dab = c.strokes[s][d];
                const auto colour = dab.grey ? std::optional<qic::AnyPixel>(qic::PixelARGB8::fromComponents(
                                                   *dab.grey, *dab.grey, *dab.grey, 255))
                                             : std::nullopt;
                region->fill(dab.seed, colour, dab.tolerance, dab.radius, c.antiAlias, dab.holes);
                reference->fill(dab.seed, colour, dab.tolerance, dab.radius, c.antiAlias, dab.holes);
                EXPECT_EQ(region->markedExtent(), reference->markedExtent());
                const std::vector<std::uint8_t> after = regionBytes(*region->maskImage(), extent);
                ASSERT_TRUE(after == regionBytes(*reference->maskImage(), extent));
                // The display takes again only what the fill reports changed: every changed byte
                // lies in one of its boxes.
                EXPECT_EQ(changedOutside(before, after, extent, region->lastFillBoxes()), 0);
                before = after;
            }
            // The stroke's first fill again changes nothing (hard) or only its soft edge.
            if (!c.strokes[s].empty()) {
                const RegionDab& dab = c.strokes[s].front();
                const auto colour = dab.grey ? std::optional<qic::AnyPixel>(qic::PixelARGB8::fromComponents(
                                                   *dab.grey, *dab.grey, *dab.grey, 255))
                                             : std::nullopt;
                region->fill(dab.seed, colour, dab.tolerance, dab.radius, c.antiAlias, dab.holes);
                const std::vector<std::uint8_t> after = regionBytes(*region->maskImage(), extent);
                EXPECT_EQ(changedOutside(before, after, extent, region->lastFillBoxes()), 0) << "again";
                if (c.antiAlias == FloodFillAntiAlias::off) {
                    EXPECT_TRUE(after == before);
                    EXPECT_TRUE(region->lastFillBoxes().empty()) << "nothing changed: nothing to show again";
                }
            }
        }
    }
}

TEST(QuickSelectionRegion, ADroppedSampleIsRenderedAgainAndOtherExtentsGetRastersOfTheirOwn) {
    const cg::Rect extent(0, 0, 620, 340);
    const RegionDab dab{{300, 120}, 0.05f, std::nullopt, FloodFillHoles::fill};
    const auto stroke = [&](const ci::Image& page, std::shared_ptr<QuickSelectionRasters> kept) {
        auto region = QuickSelectionRegion::make(extent, page, std::move(kept));
        region->fill(dab.seed, std::nullopt, dab.tolerance, dab.radius, FloodFillAntiAlias::on, dab.holes);
        return *region;
    };
    const ci::Image before = noisyRegionPage(620, 340), after = noisyRegionPage(620, 340, 40);
    auto first = stroke(before, nullptr);
    EXPECT_TRUE(first.rasters()->holdsSample());
    // Kept without a drop, the sample is still the first page's: the keeper must drop it.
    first.rasters()->dropSample();
    auto edited = stroke(after, first.rasters());
    auto reference = qic::FloodFillOperation::make(extent, after);
    reference->fill(dab.seed, std::nullopt, dab.tolerance, dab.radius, FloodFillAntiAlias::on, dab.holes);
    EXPECT_TRUE(regionBytes(*edited.maskImage(), extent) == regionBytes(*reference->maskImage(), extent));
    EXPECT_FALSE(regionBytes(*edited.maskImage(), extent) == regionBytes(*stroke(before, nullptr).maskImage(), extent))
        << "the edit changes the region";
    const auto smaller = QuickSelectionRegion::make({0, 0, 100, 50}, before, edited.rasters());
    EXPECT_NE(smaller->rasters(), edited.rasters());
    EXPECT_FALSE(QuickSelectionRegion::make(cg::Rect::infinite(), before, nullptr));
}

// The mask lives in one surface written in place: an image of it handed out (the mouse-up's
// write, a picture of the last change) keeps the bytes it had, through later fills and the
// next stroke's clearing, while the live image shows each change as it is made.
TEST(QuickSelectionRegion, AMaskImageHandedOutKeepsItsBytesWhileLaterFillsWriteInPlace) {
    const cg::Rect extent(0, 0, 620, 340);
    const ci::Image page = noisyRegionPage(620, 340);
    auto region = QuickSelectionRegion::make(extent, page, nullptr);
    ASSERT_TRUE(region);
    const RegionDab ring{{300, 215}, 0.05f, std::nullopt, FloodFillHoles::keep};
    const RegionDab ground{{20, 20}, 0.06f, std::nullopt, FloodFillHoles::fill};
    region->fill(ring.seed, std::nullopt, ring.tolerance, ring.radius, FloodFillAntiAlias::on, ring.holes);
    const auto held = region->maskImage();
    const auto live = region->liveMaskImage();
    ASSERT_TRUE(held && live);
    const auto afterRing = regionBytes(*held, extent);
    EXPECT_TRUE(regionBytes(*live, extent) == afterRing);
    region->fill(ground.seed, std::nullopt, ground.tolerance, ground.radius, FloodFillAntiAlias::on, ground.holes);
    auto reference = qic::FloodFillOperation::make(extent, page);
    for (const RegionDab& dab : {ring, ground}) {
        reference->fill(dab.seed, std::nullopt, dab.tolerance, dab.radius, FloodFillAntiAlias::on, dab.holes);
    }
    const auto both = regionBytes(*reference->maskImage(), extent);
    ASSERT_FALSE(both == afterRing) << "the second fill changes the mask";
    EXPECT_TRUE(regionBytes(*held, extent) == afterRing) << "the held image kept its bytes";
    EXPECT_TRUE(regionBytes(*live, extent) == both) << "the live image shows the change";
    EXPECT_TRUE(regionBytes(*region->maskImage(), extent) == both);
    // The next stroke over the same rasters clears the mask in place.
    const auto next = QuickSelectionRegion::make(extent, page, region->rasters());
    ASSERT_EQ(next->rasters(), region->rasters());
    EXPECT_TRUE(regionBytes(*held, extent) == afterRing) << "the clearing kept the held bytes";
    EXPECT_TRUE(regionBytes(*live, extent) == std::vector<std::uint8_t>(afterRing.size(), 0));
}

} // namespace
} // namespace qik
