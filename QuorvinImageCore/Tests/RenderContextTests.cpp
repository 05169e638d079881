/*
 * Checks the initial field values of the shared render contexts and of newly constructed ones,
 * then that a preset is unaffected by edits to a copy. The presets are handed out by reference, so
 * code that wants other settings copies one first, as the second test does.
 */
#include "QuorvinImageCore/ImageGraph/RenderContext.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qic {
namespace {

using Quality = RenderContext::Quality;

TEST(RenderContext, PresetsHoldTheirFields) {
    struct Case {
        const char* name;
        // A reference lets shared presets and temporaries stand in one table. Brace initialisation
        // extends the temporaries' lifetime to that of the array, which a constructor taking the
        // reference would not do.
        const RenderContext& context;
        Quality quality;
        bool disableCaching;
    };
    const Case cases[] = {
        {"default", RenderContext::defaultContext(), Quality::defaultQuality, false},
        {"defaultNoCaching", RenderContext::defaultNoCaching(), Quality::defaultQuality, true},
        {"preview", RenderContext::preview(), Quality::preview, false},
        {"fileOutput", RenderContext::fileOutput(), Quality::defaultQuality, true},
        {"init()", RenderContext(), Quality::defaultQuality, false},
        {"init(quality: default)", RenderContext(Quality::defaultQuality), Quality::defaultQuality, false},
        {"init(quality: preview)", RenderContext(Quality::preview), Quality::preview, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.context.quality, c.quality);
        EXPECT_EQ(c.context.disableCaching, c.disableCaching);
        EXPECT_TRUE(c.context.background.extent().isEmpty());
        EXPECT_EQ(c.context.background.intent(), Image::Intent::image);
        EXPECT_TRUE(c.context.userInfo.empty());
    }
    // Addresses are compared, because equal fields alone would not show that both calls return one
    // object.
    EXPECT_EQ(&RenderContext::defaultContext(), &RenderContext::defaultContext()) << "made once and shared";
}

TEST(RenderContext, ACopyChangesNothingOfThePreset) {
    RenderContext copy = RenderContext::defaultContext();
    copy.quality = Quality::preview;
    copy.disableCaching = true;
    copy.background = Image::emptyMask();
    copy.userInfo["hint"] = std::string("value");
    // The preset is fetched again after the edits, so state shared with the copy, such as the
    // userInfo entries, would show here.
    const RenderContext& preset = RenderContext::defaultContext();
    EXPECT_EQ(preset.quality, Quality::defaultQuality);
    EXPECT_FALSE(preset.disableCaching);
    EXPECT_EQ(preset.background.intent(), Image::Intent::image);
    EXPECT_TRUE(preset.userInfo.empty());
}

} // namespace
} // namespace qic
