// Blend modes as enumerated descriptor values, both ways, with the lines logged for
// values that name no mode.
#include <gtest/gtest.h>

#include "Platform/foundation/Log.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/BlendModeDescriptor.hpp"
#include "QuorvinImageIOKit/Tests/PSDDescriptorTestSupport.hpp"

using namespace qio;
using namespace qio::test;
using qic::BlendMode;

namespace {

TEST(PSDBlendModeDescriptor, EveryModeSurvivesTheRoundTrip) {
    for (const BlendMode mode : qic::allBlendModes) {
        // These two modes are left out because psdEnum ends the process for them, as the death
        // test below expects.
        if (mode == BlendMode::passThrough || mode == BlendMode::replace) {
            continue;
        }
        const PSDEnumerated value = psdEnum(mode);
        EXPECT_EQ(value.type, code("BlnM")) << qic::name(mode);
        EXPECT_EQ(blendModeForPSDEnum(value), mode) << qic::name(mode);
    }
}

TEST(PSDBlendModeDescriptor, ValuesOfBothKinds) {
    // Four-character codes and texts are different kinds of value, so each case has to state which
    // kind its mode uses.
    const std::vector<std::pair<PSDUnifiedStringValue, BlendMode>> cases = {
        {code("Nrml"), BlendMode::normal},
        {code("H   "), BlendMode::hue},
        {code("Clr "), BlendMode::color},
        {code("Dfrn"), BlendMode::difference},
        {code("Mltp"), BlendMode::multiply},
        {text("linearBurn"), BlendMode::linearBurn},
        {text("linearDodge"), BlendMode::linearDodge},
        {text("blendSubtraction"), BlendMode::subtract},
        {text("blendDivide"), BlendMode::divide},
    };
    // Each pair is checked in both directions, so a row must hold the very value that psdEnum
    // writes. A second spelling that is merely readable would fail the second expectation.
    for (const auto& [value, mode] : cases) {
        EXPECT_EQ(blendModeForPSDEnum({code("BlnM"), value}), mode) << value.description();
        EXPECT_EQ(psdEnum(mode), (PSDEnumerated{code("BlnM"), value})) << value.description();
    }
}

TEST(PSDBlendModeDescriptor, ValuesThatNameNoModeLogALine) {
    struct Case {
        PSDEnumerated value;
        const char* line;
    };
    // The expected lines show a code in quotes and a text without them, which tells the two kinds
    // apart in the log. The last two cases carry a valid value under a wrong type, and the line
    // then names the type instead of the value.
    const std::vector<Case> cases = {
        // A text that spells a code's letters is not that code.
        {{code("BlnM"), text("Nrml")}, "Unsupported blend mode name Nrml.\n"},
        {{code("BlnM"), code("linD")}, "Unsupported blend mode name 'linD'.\n"},
        {{code("BlnM"), text("linearburn")}, "Unsupported blend mode name linearburn.\n"},
        {{code("BlnM"), code("h   ")}, "Unsupported blend mode name 'h   '.\n"},
        {{text("BlnM"), code("Nrml")}, "Enum BlnM not representing a blend mode.\n"},
        {{code("GrdF"), code("Nrml")}, "Enum 'GrdF' not representing a blend mode.\n"},
    };
    std::string logged;
    // The sink holds a reference to the local string, so the previous sink has to be put back
    // before the test returns.
    const fnd::LogSink previous =
        fnd::setLogSink([&](const fnd::LogCategory&, std::string_view line) { logged.append(line).append("\n"); });
    fnd::setEnabledLogCategories("com.quorvin-it.QuorvinImageIOKit:PSDDescriptor");
    for (const Case& c : cases) {
        // Clearing here makes the comparison cover the output of one case, so a line logged twice
        // would fail too.
        logged.clear();
        // Standard output is captured to show that the line reaches the sink and is not printed as
        // well.
        testing::internal::CaptureStdout();
        const auto mode = blendModeForPSDEnum(c.value);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(logged, c.line);
        EXPECT_EQ(mode, std::nullopt) << c.line;
    }
    fnd::setEnabledLogCategories("");
    fnd::setLogSink(previous);
}

TEST(PSDBlendModeDescriptorDeathTest, GroupAndReplaceModesHaveNoValue) {
    // EXPECT_DEATH runs the call in a child process and matches the text against its error output,
    // so the test program itself survives.
    EXPECT_DEATH((void)psdEnum(BlendMode::passThrough), "no descriptor value");
    EXPECT_DEATH((void)psdEnum(BlendMode::replace), "no descriptor value");
}

} // namespace
