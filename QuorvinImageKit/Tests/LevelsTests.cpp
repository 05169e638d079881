/*
 * Checks the levels adjustment: its pixel formula, table rendering against the stages it replaces,
 * undo, presets, the keyed form, eyedropper sampling and the binary levels body. A record lists
 * input low, input gamma, input high, output low and output high, in that order; there is one for
 * the composite and one for each of red, green and blue. Channel records apply before the
 * composite. One list of cases drives both the rendering comparison and the bit comparison of lane
 * widths, so a case added there runs in both. Out-of-range numbers are limited in presets and in
 * the binary body but refused in the keyed form.
 */
#include "AdjustmentTestSupport.hpp"
#include "ErrorCodeTestSupport.hpp"
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/AdjustmentFilters/LevelsFilter.hpp"
#include "QuorvinImageKit/AdjustmentFilters/LevelsFilter_p.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Errors/SystemBeep.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

using namespace qiktest;
using fnd::plist::Dictionary;
using fnd::plist::Value;
using qik::LevelsChannel;
using qik::LevelsFilter;
using Levels = LevelsFilter::ChannelLevels;
using Bytes = std::vector<std::uint8_t>;

// LevelsFilter::decode() returns a shared pointer, while decodeValue() is given a type to produce
// by value. This wrapper supplies that type and carries the pointer in its filter field.
struct DecodedLevels {
    std::shared_ptr<LevelsFilter> filter;
    static DecodedLevels decode(const fnd::Decoder& decoder) { return {LevelsFilter::decode(decoder)}; }
};

class LevelsFilterTest : public qiktest::AdjustmentLayerFixture<LevelsFilter> {};

TEST_F(LevelsFilterTest, OutputFollowsTheLevelsFormula) {
    expectPixelNear(through(*filter, {0.2, 0.4, 0.6, 1}), {0.2f, 0.4f, 0.6f, 1}, 1e-5f);
    // Gamma 2 without the linear segment: 0.25 → 0.5, 0 and 1 unchanged.
    filter->setPreservingShadowDetail(false);
    // With input range 0 to 1, gamma is applied as the power 1/gamma: 0.25 to the power 1/2 is
    // 0.5. The ends 0 and 1 are fixed points of that power.
    filter->setLevels(LevelsChannel::rgb, {0, 2, 1, 0, 1});
    expectPixelNear(through(*filter, {0.25, 0, 1, 1}), {0.5f, 0, 1, 1}, 1e-4f);
    // A vanished input range scales by 1 and shifts by the low level.
    filter->setLevels(LevelsChannel::rgb, {});
    // Low and high are both 0.5, so dividing by their difference is impossible. With a scale of 1
    // the red value 0.75 becomes 0.75 - 0.5 = 0.25, and the other channels are untouched.
    filter->setLevels(LevelsChannel::red, {0.5, 1, 0.5, 0, 1});
    expectPixelNear(through(*filter, {0.75, 0.4, 0.6, 1}), {0.25f, 0.4f, 0.6f, 1}, 1e-4f);
    // Channel, then composite: red stretched, then every channel compressed into 0.2...0.6.
    filter->setLevels(LevelsChannel::red, {0.2, 1, 0.6, 0, 1});
    filter->setLevels(LevelsChannel::rgb, {0, 1, 1, 0.2, 0.6});
    expectPixelNear(through(*filter, {0.4, 0.5, 1, 1}), {0.4f, 0.4f, 0.6f, 1}, 1e-4f);
    // Inverted output.
    filter->setLevels(LevelsChannel::red, {});
    // Output low above output high is legal and turns the ramp round, so 0.25 gives 1 - 0.25 =
    // 0.75.
    filter->setLevels(LevelsChannel::rgb, {0, 1, 1, 1, 0});
    expectPixelNear(through(*filter, {0.25, 0.5, 1, 1}), {0.75f, 0.5f, 0, 1}, 1e-4f);
}

// Every 16-bit level in red, every 8-bit level in green, off-grid levels in blue, opaque;
// then a row of partly transparent, extended, clear and over-opaque pixels.
ci::Image levelsProbeImage() {
    constexpr std::int64_t side = 256;
    std::vector<Px> pixels;
    for (std::int64_t y = 0; y < side; ++y) {
        for (std::int64_t x = 0; x < side; ++x) {
            // Stays below 65536, which a float holds exactly, so i / 65535 hits each 16-bit level
            // once over the 256 by 256 square.
            const auto i = static_cast<float>(y * side + x);
            pixels.push_back({i / 65535, static_cast<float>(x) / 255, std::fmod(i * 0.618034f, 1.0f), 1});
        }
    }
    for (std::int64_t x = 0; x < side; ++x) {
        // Colors are premultiplied, hence the factor a on each component. Alpha runs from 1/256 to
        // 1 and never reaches 0 here; the clear pixel is put in by hand afterwards.
        const float a = static_cast<float>(x + 1) / side, c = std::fmod(static_cast<float>(x) * 0.37f, 1.0f);
        pixels.push_back({c * a, (1 - c) * a, 0.5f * a, a});
    }
    // Overwrites the end of the last row and adds no pixels, so the count still matches the side
    // by side + 1 image returned below.
    pixels[pixels.size() - 1] = {-0.3f, 1.4f, 0.5f, 1};
    pixels[pixels.size() - 2] = {0.2f, 0.3f, 0.4f, 0};
    pixels[pixels.size() - 3] = {0.6f, 0.3f, 1.5f, 1.2f};
    return citest::floatImage(side, side + 1, pixels);
}

// Records of every kind: the filter renders the first six and the last by its table, the
// other two by the stages.
struct LevelsCase {
    const char* name;
    bool shadowDetail;
    Levels rgb, red, green, blue;
};
// An empty {} is an identity record. The Levels columns are composite, red, green, blue, the same
// order in which the kernel test hands them to levelsTableValues().
const LevelsCase kLevelsCases[] = {
    {"identity", true, {}, {}, {}, {}},
    {"composite gamma", true, {0.05, 1.6, 0.95, 0.02, 0.98}, {}, {}, {}},
    {"channels apart", true, {0, 0.7, 1, 0.1, 0.9}, {0.2, 3, 0.8, 0, 1}, {0, 0.3, 1, 0, 1}, {0.1, 1, 0.6, 0.3, 0.7}},
    {"steep gammas", true, {}, {0, 9.99, 1, 0, 1}, {0, 0.01, 1, 0, 1}, {0, 2, 1, 0, 1}},
    {"no shadow detail", false, {0, 2, 1, 0, 1}, {0.1, 1.5, 0.9, 0, 1}, {}, {}},
    {"no shadow detail, gamma below 1", false, {}, {0.1, 0.5, 0.9, 0, 1}, {}, {}},
    {"inverted output", true, {0, 1, 1, 1, 0}, {0, 1.3, 1, 0.2, 0.8}, {}, {}},
    {"vanished range", true, {}, {0.5, 1, 0.5, 0, 1}, {}, {}},
};

// The table that renders the levels follows the stages it replaces, for every kind of record.
TEST_F(LevelsFilterTest, LookupFollowsTheStages) {
    const ci::Image input = levelsProbeImage();
    // Static, so one context serves the whole test and is not built again.
    static const ci::Context context;
    const cg::Rect rect = input.extent();
    for (const LevelsCase& c : kLevelsCases) {
        // Each case sets the flag and all four records, because the filter is shared by the loop
        // and anything left unset would carry over from the case before.
        filter->setPreservingShadowDetail(c.shadowDetail);
        filter->setLevels(LevelsChannel::rgb, c.rgb);
        filter->setLevels(LevelsChannel::red, c.red);
        filter->setLevels(LevelsChannel::green, c.green);
        filter->setLevels(LevelsChannel::blue, c.blue);
        const auto fast = citest::renderFloat(context, filter->filteredImage(input), rect);
        // The staged result must call the channel step first and the composite step on its output.
        // Swapping the two would compare the table with a different formula.
        const auto staged =
            citest::renderFloat(context, filter->applyingCompositeLevels(filter->applyingChannelLevels(input)), rect);
        float worst = 0;
        for (std::size_t i = 0; i < fast.data.size(); ++i) {
            worst = std::max(worst, std::abs(fast.data[i] - staged.data[i]));
        }
        // Below one 16-bit step.
        EXPECT_LE(worst, 1e-5f) << c.name;
    }
}

// Every lane width gives the one-pixel loop's bits: levels on and between the entries, in the
// intervals computed exactly, out of range and NaN, with partial, clear, negative, NaN and
// over-opaque alpha, in rows that leave a tail.
TEST(LevelsTableKernel, EveryLaneWidthGivesTheOnePixelBits) {
    if (ci::lanes::widest() != ci::lanes::Width::eight) {
        GTEST_SKIP() << "no eight lanes on this processor";
    }
    // Chosen lengths leave tails for eight lanes: rows of 1000 end with a row of 99, which is
    // twelve groups of 8 and 3 pixels over, and rows of 13 are one group and 5 over, ending with a
    // row of 4.
    constexpr std::int64_t kCount = 4099;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float odd[] = {-0.0f, 0.0f, -0.25f, 1.0f, 1.5f, nan, inf, -inf, 1e-6f, 0.05f, 0.95f};
    // A fixed seed makes the random levels the same in each run, so a failure can be repeated.
    std::mt19937 random(81);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<float> pixels(4 * kCount);
    for (std::int64_t i = 0; i < kCount; ++i) {
        float* p = &pixels[static_cast<std::size_t>(4 * i)];
        // Every fifth pixel has a random alpha; of the rest, every eleventh takes one from the odd
        // list, and the others are opaque. Pixel 11 gets odd[1], pixel 22 odd[2], and so on round
        // the list.
        const float a = i % 5 == 0 ? unit(random) : (i % 11 == 0 ? odd[i / 11 % std::size(odd)] : 1.0f);
        for (int k = 0; k < 3; ++k) {
            const auto n = static_cast<std::size_t>(i * 3 + k);
            const float level = n % 7 == 0 ? odd[n / 7 % std::size(odd)]
                                           : (n % 3 == 0 ? static_cast<float>(n % 65536) / 65535 : unit(random));
            // The level is stored premultiplied, so a NaN alpha makes the colors NaN too, and a
            // zero alpha wipes finite levels to zero.
            p[k] = level * a;
        }
        p[3] = a;
    }
    for (const LevelsCase& c : kLevelsCases) {
        // Without shadow detail the transition point is 0, which leaves no linear segment at the
        // dark end.
        const double transitionPoint = c.shadowDetail ? LevelsFilter::shadowDetailTransitionPoint : 0;
        const ci::KernelValues values(qik::levelsTableValues({c.rgb, c.red, c.green, c.blue}, transitionPoint));
        const auto run = [&](ci::lanes::Width width, std::int64_t rowLength) {
            // The fill value marks pixels that were not written. If one width skipped part of its
            // tail, -3 would remain there and differ from the other run's result.
            std::vector<float> out(pixels.size(), -3.0f);
            for (std::int64_t first = 0; first < kCount; first += rowLength) {
                const std::array<const float*, 1> inputs{pixels.data() + 4 * first};
                qik::levelsTableRowAt(
                    width, {inputs, out.data() + 4 * first, std::min(rowLength, kCount - first), first, 0, values});
            }
            return out;
        };
        // The one-pixel loop over long rows is the yardstick for both row lengths, so the check
        // also shows that cutting the image into shorter rows changes no bits.
        const std::vector<float> expected = run(ci::lanes::Width::reference, 1000);
        for (const std::int64_t rowLength : {std::int64_t{1000}, std::int64_t{13}}) {
            const std::vector<float> got = run(ci::lanes::Width::eight, rowLength);
            // Compared as bytes because float comparison would fail on equal NaNs and would let -0
            // pass for 0.
            EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0)
                << c.name << ", rows of " << rowLength;
        }
    }
}

TEST_F(LevelsFilterTest, ChangesUndoOneRecordAtATime) {
    auto* um = page->undoManager();
    filter->setLevels(LevelsChannel::green, {0.1, 1, 1, 0, 1});
    filter->setLevels(LevelsChannel::green, {0.1, 1, 1, 0, 1});
    um->runLoopCycle();
    EXPECT_EQ(um->undoCount(), 1u);
    um->undo();
    EXPECT_TRUE(filter->levels(LevelsChannel::green).isIdentity());

    // A preset of all 20 numbers: limited, then undone together with the event's group.
    Dictionary preset;
    for (std::string_view prefix : {"RGB", "Red", "Green", "Blue"}) {
        const std::string p(prefix);
        // The limits apply to each record: low -1 becomes 0, gamma 20 becomes 9.99, and the
        // integer -1 for input high is accepted as a number and raised to the least input high.
        // The NaN for output high leaves it at 1.
        preset.set(p + " Input Low", -1.0);
        preset.set(p + " Input Gamma", 20.0);
        preset.set(p + " Input High", std::int64_t{-1});
        preset.set(p + " Output Low", 0.25);
        preset.set(p + " Output High", std::nan(""));
    }
    preset.set("Preserve Shadow Detail", "yes"); // not a Boolean: ignored
    filter->setPresetProperties(preset);
    const Levels rgb = filter->levels(LevelsChannel::rgb);
    EXPECT_EQ(rgb.inputGamma, 9.99);
    EXPECT_EQ(rgb.inputLow, 0);
    EXPECT_EQ(rgb.inputHigh, LevelsFilter::leastInputHigh);
    EXPECT_EQ(rgb.outputLow, 0.25);
    EXPECT_EQ(rgb.outputHigh, 1);
    EXPECT_TRUE(filter->isPreservingShadowDetail());
    // The whole preset falls into one event, so a single undo must return all four records to
    // identity.
    um->runLoopCycle();
    um->undo();
    for (LevelsChannel c : {LevelsChannel::rgb, LevelsChannel::red, LevelsChannel::green, LevelsChannel::blue}) {
        EXPECT_TRUE(filter->levels(c).isIdentity());
    }
    const Dictionary round = filter->presetProperties();
    EXPECT_EQ(*round.find("Red Input Gamma"), Value(1.0));
    EXPECT_EQ(*round.find("Neutral Point"), Value(qic::PixelRGBA32(0.5f, 0.5f, 0.5f, 1).stringRepresentation()));
}

TEST_F(LevelsFilterTest, KeyedFormChecksRanges) {
    const Value identity = fnd::PropertyListEncoder{}.encodeValue(*filter);
    // Identity records are left out of the keyed form, so an untouched filter writes only its
    // type, its version and the shadow detail flag. Reading must therefore treat an absent record
    // as identity.
    EXPECT_EQ(identity, Value(Dictionary{{"Type", "Levels"}, {"Version", 1}, {"Preserve Shadow Detail", true}}));

    filter->setLevels(LevelsChannel::blue, {0.1, 1.5, 0.9, 0.05, 0.95});
    filter->setPreservingShadowDetail(false);
    const Value form = fnd::PropertyListEncoder{}.encodeValue(*filter);
    EXPECT_FALSE(form.getIf<Dictionary>()->find("RGB Levels"));
    const auto read = fnd::PropertyListDecoder{}.decodeValue<DecodedLevels>(form).filter;
    EXPECT_EQ(read->levels(LevelsChannel::blue), filter->levels(LevelsChannel::blue));
    EXPECT_FALSE(read->isPreservingShadowDetail());

    // Returns the error code with the decoded filter. The pointer stays null when decoding fails,
    // so the code has to be checked before the filter is used.
    const auto decodeForm = [](Dictionary d) {
        std::shared_ptr<LevelsFilter> out;
        const int code = failure([&] { out = fnd::PropertyListDecoder{}.decodeValue<DecodedLevels>(Value(d)).filter; });
        return std::pair{code, out};
    };
    EXPECT_EQ(decodeForm({{"Type", "Levels"}, {"Version", 2}}).first,
              static_cast<int>(qik::ImageKitError(qik::ImageKitErrorKind::newerFilterVersion).code()));
    // Gamma 10 is just above the 9.99 limit. This form has no version key, and neither has the
    // next one, which decodes; the refusal therefore comes from the gamma and not from the missing
    // version.
    EXPECT_NE(decodeForm({{"Type", "Levels"}, {"Red Levels", Dictionary{{"Input Gamma", 10.0}}}}).first, 0);
    // Keys missing inside a record take their identity values, so Input Low alone gives {0.1, 1,
    // 1, 0, 1}.
    const auto [code, partial] = decodeForm({{"Type", "Levels"}, {"Red Levels", Dictionary{{"Input Low", 0.1}}}});
    ASSERT_EQ(code, 0);
    EXPECT_EQ(partial->levels(LevelsChannel::red), (Levels{0.1, 1, 1, 0, 1}));
    EXPECT_TRUE(partial->isPreservingShadowDetail());
}

TEST(LevelsPointsTest, EyedropperComputations) {
    Levels black;
    // A sample brighter than the target raises input low to the sample. In the opposite case
    // below, the output floor is lifted: from sample 0.05 to target 0.1 it is (0.1 - 0.05) / (1 -
    // 0.05), about 0.0526, and input low stays 0.
    black.setBlackPoint(0.2, 0, 0.018);
    EXPECT_EQ(black.inputLow, 0.2);
    EXPECT_EQ(black.outputLow, 0);
    Levels lifted;
    lifted.setBlackPoint(0.05, 0.1, 0);
    EXPECT_EQ(lifted.inputLow, 0);
    EXPECT_DOUBLE_EQ(lifted.outputLow, 0.05263157894736842);

    Levels white;
    white.setWhitePoint(0.8, 1, 0);
    EXPECT_DOUBLE_EQ(white.inputHigh, 0.8);
    EXPECT_EQ(white.outputHigh, 1);
    Levels white9;
    // Input high is sample over target, 0.8 / 0.9, about 0.889, so the sample then maps to 0.9.
    // For a sample of 1 that quotient would exceed 1, so input high stops at 1 and output high
    // drops to 0.9 instead.
    white9.setWhitePoint(0.8, 0.9, 0);
    EXPECT_NEAR(white9.inputHigh, 0.888888888888889, 1e-15);
    Levels lowered;
    lowered.setWhitePoint(1, 0.9, 0);
    EXPECT_EQ(lowered.inputHigh, 1);
    EXPECT_NEAR(lowered.outputHigh, 0.9, 1e-12);

    Levels gray;
    // Solves 0.25 to the power 1/gamma = 0.5, which gives gamma = ln 0.25 / ln 0.5 = 2. A sample
    // equal to its target needs gamma 1.
    gray.setGrayPoint(0.25, 0.5, 0);
    EXPECT_EQ(gray.inputGamma, 2.0);
    Levels neutral;
    neutral.setGrayPoint(0.5, 0.5, 0.018);
    EXPECT_EQ(neutral.inputGamma, 1.0);
}

TEST_F(LevelsFilterTest, SamplingResetsTheCompositeFirst) {
    filter->setLevels(LevelsChannel::rgb, {0.1, 1, 1, 0, 1});
    filter->setColorTarget(qik::ToneColorTarget::white);
    filter->applySample({0.8f, 0.5f, 1, 1});
    EXPECT_TRUE(filter->levels(LevelsChannel::rgb).isIdentity());
    // The sample is a float, so the expected number is 0.8f widened to double; the double literal
    // 0.8 differs from it by more than EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(filter->levels(LevelsChannel::red).inputHigh, double(0.8f));
    EXPECT_DOUBLE_EQ(filter->levels(LevelsChannel::green).inputHigh, 0.5);
    EXPECT_EQ(filter->levels(LevelsChannel::blue).inputHigh, 1);
}

// The pointer of a canvas event, in page coordinates.
struct LevelsPointerAt final : qik::FilterCanvasEvent {
    cg::Point point;
    explicit LevelsPointerAt(cg::Point p) : point(p) {}
    [[nodiscard]] cg::Point locationInPage() const override { return point; }
    [[nodiscard]] bool isNearPointer(cg::Point) const override { return false; }
    [[nodiscard]] Snap snapToPageGuides(cg::Point, const cg::Rect&) const override { return {}; }
};

TEST_F(LevelsFilterTest, CanvasEyedropperSamplesTheInputBeforeAnyLevels) {
    int beeps = 0;
    qik::setSystemBeepHandler([&] { ++beeps; });
    page->setSize({4, 4});
    filter->setPage(page);
    filter->setColorTarget(qik::ToneColorTarget::white);
    // No input image has been set yet. The click is still taken as handled, but it beeps once and
    // leaves the levels alone.
    EXPECT_TRUE(filter->mouseDown(LevelsPointerAt({0, 0})));
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(filter->levels(LevelsChannel::red).isIdentity());

    filter->setLastInputImage(solid({0.8, 0.5, 1, 1}, {0, 0, 4, 4}));
    // Set before the click to show where the sample comes from. After this composite, 0.8 would
    // read as (0.8 - 0.1) / 0.9, about 0.778; the expected input high of 0.8 means the unadjusted
    // input was read.
    filter->setLevels(LevelsChannel::rgb, {0.1, 1, 1, 0, 1});
    EXPECT_TRUE(filter->mouseDown(LevelsPointerAt({3.5, 0.2})));
    EXPECT_TRUE(filter->levels(LevelsChannel::rgb).isIdentity());
    EXPECT_NEAR(filter->levels(LevelsChannel::red).inputHigh, 0.8, 1e-6);
    EXPECT_NEAR(filter->levels(LevelsChannel::green).inputHigh, 0.5, 1e-6);
    // Dragging samples again: a changed input shows.
    filter->setLastInputImage(solid({0.6, 0.5, 1, 1}, {0, 0, 4, 4}));
    filter->mouseDragged(LevelsPointerAt({1, 1}), std::nullopt);
    EXPECT_NEAR(filter->levels(LevelsChannel::red).inputHigh, 0.6, 1e-6);
    EXPECT_EQ(beeps, 1);
    // The handler is global and holds a reference to the local beeps, so it must be removed before
    // this function returns.
    qik::setSystemBeepHandler({});
}

// Two bytes of version 2, then 29 records of five big-endian 16-bit numbers: input low 0, input
// high 255, output low 0, output high 255, gamma 100. Gamma stands last here, unlike in Levels,
// and is stored in hundredths. The total is 2 + 29 * 10 = 292 bytes.
Bytes identityBody() {
    Bytes body{0, 2};
    for (int i = 0; i < 29; ++i) {
        body.insert(body.end(), {0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0x64});
    }
    return body;
}

TEST_F(LevelsFilterTest, LevelsBodyWritesTruncatedRecords) {
    EXPECT_EQ(filter->levelsData(), identityBody());
    filter->setLevels(LevelsChannel::red, {0.2, 1.5, 0.9, 0.1, 0.8});
    // In double arithmetic 0.29 * 100 falls just short of 29, so plain truncation would write 28.
    // The record must hold 29, and reading it must return 0.29.
    filter->setLevels(LevelsChannel::blue, {0.5, 0.29, 1, 0, 1});
    const Bytes body = filter->levelsData();
    ASSERT_EQ(body.size(), 292u);
    // Red is the second record and starts at 2 + 10 = 12. Levels are cut, not rounded: 0.9 * 255 =
    // 229.5 is written as 229 and 0.1 * 255 = 25.5 as 25.
    EXPECT_EQ(Bytes(body.begin() + 12, body.begin() + 22), (Bytes{0, 51, 0, 229, 0, 25, 0, 204, 0, 150}));
    EXPECT_EQ(Bytes(body.begin() + 32, body.begin() + 42), (Bytes{0, 127, 0, 255, 0, 0, 0, 255, 0, 29}));
    auto other = LevelsFilter::make();
    other->readTaggedPSDData(filter->taggedPSDData());
    EXPECT_EQ(other->levels(LevelsChannel::blue).inputGamma, 0.29);

    // Every k/255 survives, except input floors above 253 and ceilings not above the floor.
    for (int k = 0; k <= 255; ++k) {
        // The comparisons below are exact, so v must survive multiplication by 255, truncation and
        // division without slipping to the step beneath. The floor stops at 253, and a blue
        // ceiling of 0 comes back as 1/255 because it must lie above the floor of 0.
        const double v = k / 255.0;
        filter->setLevels(LevelsChannel::green, {v, 1, 1, v, v});
        filter->setLevels(LevelsChannel::blue, {0, 1, v, 0, 1});
        other->readLevelsData(filter->levelsData());
        const Levels back = other->levels(LevelsChannel::green);
        EXPECT_EQ(back.inputLow, k > 253 ? 253 / 255.0 : v) << k;
        EXPECT_EQ(back.outputLow, v) << k;
        EXPECT_EQ(other->levels(LevelsChannel::blue).inputHigh, k == 0 ? 1 / 255.0 : v) << k;
    }
    // A ceiling at or below its floor (white 0 among them) reads a step above it.
    for (const auto& [low, high] : {std::pair<std::int64_t, std::int64_t>{0, 0}, {100, 40}, {253, 253}}) {
        qio::PSDWriter w;
        w.appendInt16(2);
        // Four records are enough for a successful read even though the writer puts out 29. For
        // the pair 100 and 40 the ceiling reads as 101/255.
        for (int r = 0; r < 4; ++r) {
            for (const std::int64_t v : {low, high, std::int64_t(0), std::int64_t(255), std::int64_t(100)}) {
                w.appendInt16(v);
            }
        }
        other->readLevelsData(w.takeData());
        for (const LevelsChannel channel : {LevelsChannel::rgb, LevelsChannel::red, LevelsChannel::blue}) {
            const Levels back = other->levels(channel);
            EXPECT_EQ(back.inputLow, low / 255.0) << low << " " << high;
            EXPECT_EQ(back.inputHigh, (low + 1) / 255.0) << low << " " << high;
        }
    }
    // Gamma ends: 0.01 → 1 → 0.1; 9.99 → 999 → 9.99.
    filter->setLevels(LevelsChannel::green, {0, 0.01, 1, 0, 1});
    // Green starts at byte 22 and its gamma fills bytes 30 and 31, so this is the low byte of the
    // stored 1. The filter itself holds gamma 0.01, but reading limits gamma to at least 0.1.
    EXPECT_EQ(filter->levelsData()[31], 1);
    other->readLevelsData(filter->levelsData());
    EXPECT_EQ(other->levels(LevelsChannel::green).inputGamma, 0.1);
}

TEST_F(LevelsFilterTest, LevelsBodyReadingClampsAndFails) {
    qio::PSDWriter w;
    w.appendInt16(2);
    for (std::int64_t v : {254, 300, -1, 255, 5}) {
        w.appendInt16(v);
    }
    Bytes oneRecord = w.takeData();
    // A file that ends after its first record changes nothing (it set the composite before).
    filter->setLevels(LevelsChannel::red, {0.2, 1.5, 0.9, 0.1, 0.8});
    // A snapshot of the whole body, so the comparison after the failed read covers every record
    // and not just the composite that the short data contained.
    const Bytes before = filter->levelsData();
    EXPECT_EQ(failure([&] { filter->readLevelsData(oneRecord); }), psd(qio::PSDErrorCode::readUnexpectedEndOfFile));
    EXPECT_EQ(filter->levelsData(), before);
    EXPECT_TRUE(filter->levels(LevelsChannel::rgb).isIdentity());
    // Whole, the same record reads clamped.
    Bytes whole = identityBody();
    // Replaces the version and the composite record, 12 bytes in all. Read back, 254 is held to
    // 253, 300 to 255, -1 to 0, and gamma 5, meaning 0.05, to 0.1.
    std::copy(oneRecord.begin(), oneRecord.end(), whole.begin());
    filter->readLevelsData(whole);
    EXPECT_EQ(filter->levels(LevelsChannel::rgb), (Levels{253 / 255.0, 0.1, 1, 0, 1}));

    auto fresh = LevelsFilter::make();
    Bytes older = identityBody();
    older[1] = 1;
    // Byte 5 is the low byte of the composite's input high. Setting it to 128 makes the body
    // differ from identity, so the check after the refusal of version 1 would notice a partial
    // read.
    older[5] = 0x80;
    EXPECT_EQ(failure([&] { fresh->readLevelsData(older); }), 259);
    EXPECT_TRUE(fresh->levels(LevelsChannel::rgb).isIdentity());

    Bytes longer = identityBody();
    longer[5] = 0x80;
    // Bytes after the 29 records are ignored; the changed input high of 128 still arrives.
    longer.insert(longer.end(), 30, 0xFF);
    fresh->readLevelsData(longer);
    EXPECT_EQ(fresh->levels(LevelsChannel::rgb).inputHigh, 128 / 255.0);

    // The levels block is required: an empty set of blocks and a set holding only a block under
    // another key end in the same parameter error, not in unchanged levels.
    EXPECT_EQ(failure([&] { fresh->readTaggedPSDData({}); }), psd(qio::PSDErrorCode::readParameterError));
    qik::AdjustmentPSDBlocks other{{qio::PSDFourCharCode::literal("curv"), Bytes{0}}};
    EXPECT_EQ(failure([&] { fresh->readTaggedPSDData(other); }), psd(qio::PSDErrorCode::readParameterError));
}

} // namespace
