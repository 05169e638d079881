// The image framework's kernels: registration by unit on first use, the kernel-backed filter
// kinds (premultiply, posterize, minimum, maximum, erode) and the kernel, geometry and
// thumbnail operations.
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/ImageOperations/AdjustmentKernels.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/ImageOperations/KernelImageOperations.hpp"
#include "QuorvinImageKit/ImageOperations/MaximumFilter.hpp"
#include "QuorvinImageKit/ImageOperations/MinimumFilter.hpp"
#include "QuorvinImageKit/ImageOperations/PremultiplyWithBackgroundFilter.hpp"
#include "QuorvinImageKit/ImageOperations/RankKernels_p.hpp"
#include "QuorvinImageKit/ImageOperations/ToneKernels.hpp"
#include "QuorvinImageKit/Thumbnails/ThumbnailRenderer.hpp"

#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace qiktest {
namespace {

// ---- Registration ----------------------------------------------------------------------

// Checks that run in a fresh process: the death-test child runs the program again, so no
// kernel is registered when it starts. Exits 0 when every check held.
class FreshProcessChecks {
public:
    // Records the failure and carries on, so one run of the child reports all the checks that
    // failed. The text goes to stderr, which the death test captures and prints when the exit
    // status is not the expected one.
    void expect(bool condition, const std::string& what) {
        if (!condition) {
            std::fprintf(stderr, "failed: %s\n", what.c_str());
            m_failed = true;
        }
    }
    // Ends the child from inside the death-test statement. A statement that merely returned would
    // count as a failure to exit, so the checks have to end with this call.
    [[noreturn]] void finish() const { std::exit(m_failed ? 1 : 0); }

private:
    // Set by the first failed check and never cleared.
    bool m_failed = false;
};

// One filter kind and two ways to set it up. The factory is stored rather than a filter because
// the checks need several fresh objects of the same kind.
struct RegistrationCase {
    const char* name;
    std::function<std::shared_ptr<ci::Filter>()> make;
    std::function<void(ci::Filter&)> complete;    // every input, in range
    std::function<void(ci::Filter&)> failsChecks; // an output request that gives none
    std::vector<std::string> registers;           // what the first complete output registers
    std::vector<std::string> leavesUnregistered;  // kernels of the unit it does not need
};

ci::Image square() { return solid({0.2f, 0.4f, 0.6f, 1}, {0, 0, 20, 20}); }

// Sets the three inputs that minimum, maximum and erode share. The circular flag travels as a
// number: 0 for the square window, 1 for the disc.
void setRank(ci::Filter& f, double radius, double circular) {
    f.setValue(ci::kInputImageKey, square());
    f.setValue(ci::kInputRadiusKey, radius);
    f.setValue(qik::kInputCircularKey, circular);
}

// The failing setups differ on purpose: a level count that is too low, a missing background, a
// negative radius, a missing circular flag and a missing image. Between them they cover both
// absent and out-of-range inputs.
std::vector<RegistrationCase> registrationCases() {
    return {
        {"posterize",
         qik::posterizeFilter,
         [](ci::Filter& f) {
             f.setValue(ci::kInputImageKey, square());
             f.setValue(qik::kInputLevelsKey, 4.0);
         },
         [](ci::Filter& f) {
             f.setValue(ci::kInputImageKey, square());
             // One level is below the least count of two, so the input is present but refused.
             f.setValue(qik::kInputLevelsKey, 1.0);
         },
         {"posterize"},
         {}},
        {"premultiply",
         qik::premultiplyWithBackgroundFilter,
         [](ci::Filter& f) {
             f.setValue(ci::kInputImageKey, square());
             f.setValue(ci::kInputBackgroundImageKey, square());
         },
         [](ci::Filter& f) { f.setValue(ci::kInputImageKey, square()); },
         {"multipliedWithBackgroundAlpha"},
         {}},
        {"square minimum",
         qik::minimumFilter,
         [](ci::Filter& f) { setRank(f, 2, 0); },
         [](ci::Filter& f) { setRank(f, -1, 0); },
         {"horizontalMinimum", "verticalMinimum"},
         {"circularMinimum"}},
        {"disc maximum",
         qik::maximumFilter,
         [](ci::Filter& f) { setRank(f, 2, 1); },
         [](ci::Filter& f) {
             // The circular flag stays unset here, which is enough for the filter to give no
             // output.
             f.setValue(ci::kInputImageKey, square());
             f.setValue(ci::kInputRadiusKey, 2.0);
         },
         {"circularMaximum"},
         {"horizontalMaximum", "verticalMaximum"}},
        {"erode",
         qik::erodeFilter,
         [](ci::Filter& f) { setRank(f, 3, 0); },
         [](ci::Filter& f) {
             // The image is what is left out. A negative radius would not do for this filter,
             // which still gives an image when the minimum refuses the radius.
             f.setValue(ci::kInputRadiusKey, 3.0);
             f.setValue(qik::kInputCircularKey, 0.0);
         },
         {"horizontalMinimum", "verticalMinimum", "multipliedWithBackgroundAlpha"},
         {"circularMinimum"}},
    };
}

// Runs inside the child process. The order matters: the counts only grow, so the two stages that
// must register nothing have to come before the first complete output.
void checkRegistration(const RegistrationCase& c) {
    FreshProcessChecks checks;
    // True when every listed kernel has exactly the expected count. An empty list passes, which is
    // why a case may leave its second list empty.
    const auto counts = [](const std::vector<std::string>& names, int expected) {
        return std::all_of(names.begin(), names.end(),
                           [&](const std::string& n) { return qik::kernelRegistrationCount(n) == expected; });
    };
    {
        // The block ends the filter's life before the counts are read, so making, filling and
        // destroying it are covered together.
        auto f = c.make();
        c.complete(*f);
    }
    checks.expect(counts(c.registers, 0), "making a filter and setting its inputs registers nothing");
    {
        auto f = c.make();
        c.failsChecks(*f);
        checks.expect(!f->outputImage(), "the failing request gives none");
    }
    checks.expect(counts(c.registers, 0), "a request that fails its checks registers nothing");
    // The second round uses a new filter object. A count kept per object would register again and
    // reach 2, while a count kept per process stays at 1.
    for (int object = 0; object < 2; ++object) {
        auto f = c.make();
        c.complete(*f);
        checks.expect(f->outputImage().has_value(), "a complete request gives an output");
        checks.expect(counts(c.registers, 1), "the unit's kernels are registered once");
    }
    // Asked after the complete outputs, when a unit that registered its kernels as a group would
    // already have raised these counts as well.
    checks.expect(counts(c.leavesUnregistered, 0), "kernels the output does not use stay unregistered");
    checks.finish();
}

TEST(ImageKitKernelRegistrationTest, FiltersRegisterTheirKernelsOnceOnTheFirstCompleteOutput) {
    // This style starts the program again for the child. The fast style forks instead, and the
    // child would inherit any kernel that earlier tests in the same process had registered.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const RegistrationCase& c : registrationCases()) {
        SCOPED_TRACE(c.name);
        // The empty pattern matches any stderr text, so the exit status alone decides. Each case
        // gets its own child, which keeps one filter's registrations from reaching the next, as
        // with the minimum kernels that both the square minimum and erode use.
        EXPECT_EXIT(checkRegistration(c), testing::ExitedWithCode(0), "");
    }
}

// The two forms of alpha removal use separate kernels. The opaque form runs first and alone, so
// the other kernel's count can be seen still at 0. The alternating calls that follow must leave
// both counts at 1. The images are dropped without being rendered: the call itself registers.
TEST(ImageKitKernelRegistrationTest, EachAlphaRemovalKernelIsRegisteredOnItsOwnFirstUse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FreshProcessChecks checks;
            const ci::Image image = square();
            (void)qik::qik_transparencyRemoved(image, true);
            checks.expect(qik::kernelRegistrationCount("removeAlpha") == 1, "removeAlpha after the opaque form");
            checks.expect(qik::kernelRegistrationCount("conditionallyRemoveAlpha") == 0,
                          "conditionallyRemoveAlpha waits for its own first use");
            (void)qik::qik_transparencyRemoved(image, false);
            (void)qik::qik_transparencyRemoved(image, true);
            (void)qik::qik_transparencyRemoved(image, false);
            checks.expect(qik::kernelRegistrationCount("removeAlpha") == 1, "removeAlpha once");
            checks.expect(qik::kernelRegistrationCount("conditionallyRemoveAlpha") == 1,
                          "conditionallyRemoveAlpha once");
            checks.finish();
        },
        testing::ExitedWithCode(0), "");
}

// Covers the two ways a lookup can fail: a name that the unit does not hold, and a name that it
// holds as a different kind of kernel. The kernels' bodies are empty because the lookup ends the
// program before one could run.
TEST(ImageKitKernelRegistrationDeathTest, AKernelTheUnitLacksEndsTheProgramNamingTheUnit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            const qik::KernelUnit unit("QuorvinImageKit/QIKMissingKernelFilter",
                                       {{"presentKernel", [](const ci::ColorKernelRow&) {}}});
            (void)unit.colorKernel("absentKernel");
        },
        "QuorvinImageKit/QIKMissingKernelFilter: no kernel named absentKernel");
    // The name is found this time, but it belongs to a colour kernel and a general one is asked
    // for. The message has to say so instead of reporting the name as absent.
    EXPECT_DEATH(
        {
            const qik::KernelUnit unit("QuorvinImageKit/QIKKindFilter",
                                       {{"colourKernel", [](const ci::ColorKernelRow&) {}}});
            (void)unit.generalKernel("colourKernel");
        },
        "QuorvinImageKit/QIKKindFilter: the kernel colourKernel is of another kind");
}

// ---- Premultiply and posterize ---------------------------------------------------------

TEST(PremultiplyWithBackgroundFilterTest, MultipliesByTheBackgroundsAlphaOverTheCommonExtent) {
    // Stored premultiplied this is (0.16, 0.32, 0.48, 0.8). An opaque background leaves those
    // numbers as they are, and a background of alpha 0.5 halves all four, alpha included. The
    // background's colour plays no part, since both overlapping cases use black.
    const ci::Image image = solid({0.2f, 0.4f, 0.6f, 0.8f}, {0, 0, 10, 10});
    struct Case {
        const char* name;
        ci::Image background;
        cg::Rect extent;
        cg::Point at;
        Px expected;
    };
    for (const Case& c : {
             Case{"not overlapping", solid({1, 1, 1, 1}, {20, 20, 5, 5}), cg::Rect::null(), {}, {}},
             Case{"opaque", solid({0, 0, 0, 1}, {5, 5, 10, 10}), {5, 5, 5, 5}, {7, 7}, {0.16f, 0.32f, 0.48f, 0.8f}},
             Case{"half covered",
                  solid({0, 0, 0, 0.5f}, {-5, -5, 30, 30}),
                  {0, 0, 10, 10},
                  {3, 3},
                  {0.08f, 0.16f, 0.24f, 0.4f}},
         }) {
        SCOPED_TRACE(c.name);
        const ci::Image out = qik::qik_premultiplied(image, c.background);
        // A null rectangle in the table marks the case without overlap. There is no pixel to read
        // then, so the check stops at the extent.
        if (c.extent.isNull()) {
            EXPECT_TRUE(out.extent().isEmpty());
            continue;
        }
        // The extent is the intersection: 0 to 10 meets 5 to 15 in 5 to 10, and the larger
        // half-covered background leaves the image's own extent.
        EXPECT_EQ(out.extent(), c.extent);
        expectPixelNear(pixel(out, c.at.x, c.at.y), c.expected, 1e-6f);
    }
    auto f = qik::premultiplyWithBackgroundFilter();
    EXPECT_FALSE(f->outputImage()) << "no inputs";
    // Only the background is set now, so this shows that the image is required in its own right.
    f->setValue(ci::kInputBackgroundImageKey, image);
    EXPECT_FALSE(f->outputImage()) << "no image";
}

TEST(PosterizeFilterTest, TakesAWholeNumberOfAtLeastTwoLevels) {
    // 0.4 is level 0 of 2 and level 1 (0.5) of 3.
    const ci::Image image = solid({0.4f, 0.4f, 0.4f, 1}, {0, 0, 2, 2});
    struct Case {
        double levels;
        bool output;
        float value;
    };
    for (const Case& c : {Case{0, false, 0}, Case{1, false, 0}, Case{1.9, false, 0}, Case{2, true, 0},
                          Case{2.7, true, 0}, Case{3, true, 0.5f}}) {
        SCOPED_TRACE(c.levels);
        auto f = qik::posterizeFilter();
        f->setValue(ci::kInputImageKey, image);
        f->setValue(qik::kInputLevelsKey, c.levels);
        const auto out = f->outputImage();
        // Stops the test on a mismatch. When both sides are false there is no value to read, hence
        // the condition below.
        ASSERT_EQ(out.has_value(), c.output);
        if (out) {
            EXPECT_FLOAT_EQ(pixel(*out, 1, 1)[0], c.value);
        }
    }
    // A new filter has no usable default for the levels, so the image alone gives no output.
    auto unset = qik::posterizeFilter();
    unset->setValue(ci::kInputImageKey, image);
    EXPECT_FALSE(unset->outputImage()) << "levels unset";
}

// ---- Kernel operations -----------------------------------------------------------------

using Operation = std::function<ci::Image(const ci::Image&)>;

// Gives operations with different parameters one shape, a function from the receiver to the
// result, so that a single loop can run them.
struct NamedOperation {
    const char* name;
    Operation apply;
};

// Lists operations whose result must have the extent of the image they are called on. Two-image
// operations bind their second argument here. A new operation that follows the same rule can be
// added as a row.
std::vector<NamedOperation> receiverExtentOperations() {
    // Reaches well beyond the finite receiver, so a result that took the union would be too large,
    // and it is smaller than the infinite one, so an intersection would show there. The lambdas
    // copy it because they outlive this function.
    const ci::Image other = solid({0.1f, 0.1f, 0.1f, 1}, {-50, -50, 200, 200});
    return {
        {"removeAlpha", [](const ci::Image& i) { return qik::qik_transparencyRemoved(i, true); }},
        {"conditionallyRemoveAlpha", [](const ci::Image& i) { return qik::qik_transparencyRemoved(i, false); }},
        {"luminosity", qik::qik_luminosityImage},
        {"maximumMagnitudeChannel", qik::qik_maximumMagnitudeChannel},
        {"subtracted", [other](const ci::Image& i) { return qik::qik_subtracted(i, other); }},
        {"added", [other](const ci::Image& i) { return qik::qik_added(i, other); }},
        {"zeroCrossing", qik::qik_ZeroCrossing},
        {"channelDistance", [other](const ci::Image& i) { return qik::qik_channelsEuclidianDistance(i, other); }},
        {"colorDilated", [other](const ci::Image& i) { return qik::qik_colorDilated(i, other); }},
        {"multiplied",
         [](const ci::Image& i) {
             return qik::qik_multiplied(i, {0.5, 0.5, 0.5, 1});
         }},
        {"desaturated", qik::qik_desaturated},
    };
}

TEST(KernelImageOperationsTest, KeepTheReceiversExtentEmptyFiniteOrInfinite) {
    // The three sorts of extent that an operation can meet. The finite one starts at (3, 4), so a
    // result moved to the origin would be noticed.
    const struct {
        const char* name;
        ci::Image receiver;
    } receivers[] = {
        {"empty", ci::Image::empty()},
        {"finite", solid({0.5f, 0.25f, 0.75f, 1}, {3, 4, 10, 6})},
        {"infinite", ci::Image::constant({0.5f, 0.25f, 0.75f, 1})},
    };
    for (const NamedOperation& op : receiverExtentOperations()) {
        for (const auto& r : receivers) {
            SCOPED_TRACE(testing::Message() << op.name << " on " << r.name);
            const ci::Image out = op.apply(r.receiver);
            // For an empty receiver the check asks for emptiness and not for one particular empty
            // rectangle.
            if (r.receiver.extent().isEmpty()) {
                EXPECT_TRUE(out.extent().isEmpty());
            } else {
                EXPECT_EQ(out.extent(), r.receiver.extent());
            }
        }
    }
}

// The argument covers x from 2 to 12 and the receiver x from 0 to 4, so pixel 1 has nothing to
// subtract and pixel 3 has.
TEST(KernelImageOperationsTest, SubtractionReadsTheArgumentOnlyInsideTheReceiver) {
    const ci::Image receiver = solid({0.5f, 0.5f, 0.5f, 1}, {0, 0, 4, 4});
    const ci::Image argument = solid({0.25f, 0.125f, 0, 1}, {2, 0, 10, 4});
    const ci::Image out = qik::qik_subtracted(receiver, argument);
    EXPECT_EQ(out.extent(), (cg::Rect{0, 0, 4, 4}));
    expectPixelNear(pixel(out, 1, 1), {0.5f, 0.5f, 0.5f, 1}, 1e-6f);
    // Alpha is subtracted like the colours: 0.5 − 0.25, 0.5 − 0.125, 0.5 − 0 and 1 − 1. The result
    // holds colour at alpha 0, so it is a difference image and not a valid premultiplied one.
    expectPixelNear(pixel(out, 3, 1), {0.25f, 0.375f, 0.5f, 0}, 1e-6f);
    // Adding the same argument restores all four components. This holds only if the subtraction
    // did not drop the colours when alpha became 0.
    const ci::Image back = qik::qik_added(out, argument);
    expectPixelNear(pixel(back, 3, 1), {0.5f, 0.5f, 0.5f, 1}, 1e-6f);
}

// Both alpha removals, bit for bit as one pixel at a time works them out: covered, clear,
// negative and not-a-number coverage, colours beyond the range and infinite, over a row of odd
// length (the last pixel alone), and a row all opaque but for one pixel, whose pixels the lanes
// take without dividing.
TEST(KernelImageOperationsTest, AlphaRemovalsGiveEachPixelsOwnBits) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float alphas[] = {1, 0.5f, 0, -0.25f, nan, inf, 1e-30f, 0.003921569f, 0.7f};
    const float colours[] = {0.25f, -0.5f, 1.75f, inf, -inf, nan, 0, -0.0f, 0.999f, 3e-39f, 0.5f};
    constexpr std::int64_t w = 37, h = 4;
    std::vector<Px> pixels(static_cast<std::size_t>(w * h));
    // The tables have 9 and 11 entries, with no common factor, so the first 99 pixels pair each
    // alpha with each red value. The first three rows hold 111 pixels and so contain the full set.
    // The other two channels step through the colours at different strides.
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Pixel 20 of the last row is the exception. Its index is 3 · 37 + 20 = 131 and 131 % 9 =
        // 5, so its alpha is infinite: 1 / a is 0 and the colours become zeros, while its
        // neighbours pass unchanged.
        const bool opaqueRow = i / w == 3 && i % w != 20;
        pixels[i] = {colours[i % 11], colours[(i * 7 + 3) % 11], colours[(i * 5 + 1) % 11],
                     opaqueRow ? 1.0f : alphas[i % 9]};
    }
    const ci::Image image = citest::floatImage(w, h, pixels);
    ci::ContextOptions options;
    options.cacheIntermediates = false;
    const ci::Context context(options);
    for (const bool opaque : {true, false}) {
        SCOPED_TRACE(opaque ? "removeAlpha" : "conditionallyRemoveAlpha");
        const auto got = citest::renderFloat(context, qik::qik_transparencyRemoved(image, opaque), {0, 0, w, h});
        std::int64_t wrong = 0;
        for (std::int64_t y = 0; y < h; ++y) {
            for (std::int64_t x = 0; x < w; ++x) {
                const Px p = pixels[static_cast<std::size_t>(y * w + x)];
                const float a = p[3];
                // The comparison is false for zero, negative and not-a-number coverage, which all
                // get the factor 0. The product still matters: −0.5 · 0 is −0, and an infinite
                // colour times 0 is not a number.
                const float k = a > 0 ? 1.0f / a : 0.0f;
                Px want = {p[0] * k, p[1] * k, p[2] * k, 1.0f};
                // Written as a negation so that a not-a-number alpha is included, which a test for
                // a <= 0 would miss. The conditional form then gives plain zeros instead of
                // products with 0.
                if (!opaque && !(a > 0)) {
                    want = {0, 0, 0, 0};
                }
                const Px have = got.at(x, y);
                // Compares bytes because == would not do: a not-a-number value is unequal to
                // itself, and −0 is equal to 0 although the bits differ.
                wrong += std::memcmp(have.data(), want.data(), sizeof want) == 0 ? 0 : 1;
            }
        }
        // A total is checked once per form, so that a broken kernel gives one failure and not one
        // for each of the 148 pixels.
        EXPECT_EQ(wrong, 0);
    }
}

TEST(KernelImageOperationsTest, AlphaRemovalKernelsMakeCoveredPixelsOpaque) {
    const ci::Image translucent = solid({0.1f, 0.2f, 0.3f, 0.5f}, {0, 0, 2, 2});
    // The right half of the 4 by 2 result is fully clear, which gives one image with both a
    // covered and an uncovered pixel.
    const ci::Image withHole = translucent.compositedOver(solid({0, 0, 0, 0}, {0, 0, 4, 2}));
    struct Case {
        bool opaque;
        cg::Point at;
        Px expected;
    };
    // solid() takes straight colour: (0.1, 0.2, 0.3) at half coverage.
    for (const Case& c : {Case{true, {1, 1}, {0.1f, 0.2f, 0.3f, 1}}, Case{false, {1, 1}, {0.1f, 0.2f, 0.3f, 1}},
                          Case{true, {3, 1}, {0, 0, 0, 1}}, Case{false, {3, 1}, {0, 0, 0, 0}}}) {
        SCOPED_TRACE(testing::Message() << c.opaque << " at " << c.at.x);
        // At (3, 1) the two forms part: the opaque form turns the clear pixel into opaque black,
        // and the conditional form leaves it clear. On the covered pixel they agree.
        expectPixelNear(pixel(qik::qik_transparencyRemoved(withHole, c.opaque), c.at.x, c.at.y), c.expected, 1e-6f);
    }
}

TEST(KernelImageOperationsTest, LuminosityLargestChannelAndChannelDistance) {
    const ci::Image red = solid({1, 0, 0, 1}, {0, 0, 4, 4});
    const ci::Image green = solid({0, 1, 0, 1}, {0, 0, 4, 4});
    // The channel of largest magnitude is negative, so the expected 0.7 shows that the absolute
    // value is returned and not the signed one or the largest positive channel.
    const ci::Image mixed = solid({-0.7f, 0.2f, 0.5f, 1}, {0, 0, 4, 4});
    struct Case {
        const char* name;
        ci::Image image;
        float expected;
    };
    // Red and green differ by 1 in two channels, which gives the square root of 2. Red against
    // nothing gives 1 and not that root, so the difference in alpha is not counted. An empty
    // argument reads as zero.
    for (const Case& c : {
             Case{"distance to itself", qik::qik_channelsEuclidianDistance(mixed, mixed), 0},
             Case{"red to green", qik::qik_channelsEuclidianDistance(red, green), std::sqrt(2.0f)},
             Case{"red to nothing", qik::qik_channelsEuclidianDistance(red, ci::Image::empty()), 1},
             Case{"largest magnitude", qik::qik_maximumMagnitudeChannel(mixed), 0.7f},
             Case{"luminosity", qik::qik_luminosityImage(green), 0.59f},
         }) {
        SCOPED_TRACE(c.name);
        const Px p = pixel(c.image, 1, 1);
        // The result is a grey, so red and blue are both checked to catch a kernel that fills a
        // single channel.
        EXPECT_NEAR(p[0], c.expected, 1e-6);
        EXPECT_NEAR(p[2], c.expected, 1e-6);
    }
    // The argument does not touch the receiver at all, and the extent is still the receiver's.
    EXPECT_EQ(qik::qik_channelsEuclidianDistance(red, solid({0, 0, 0, 1}, {-10, -10, 2, 2})).extent(), red.extent());
}

// Ties the image operation to the curve functions: the curve's own numbers are checked first, then
// one pixel against the value that the curve gives.
TEST(KernelImageOperationsTest, BrightnessIsTheReceiverAtZeroAndOtherwiseItsCurve) {
    const ci::Image image = solid({0.25f, 0.5f, 0.75f, 1}, {0, 0, 2, 2});
    // Zero must give an image equal to the receiver itself and not one passed through a curve that
    // happens to change nothing.
    EXPECT_TRUE(qik::qik_adjustedBrightness(image, 0) == image);
    struct Case {
        double brightness, slope;
    };
    for (const Case& c : {Case{1, 2}, Case{-1, 0.5}, Case{0.5, 1.5}}) {
        SCOPED_TRACE(c.brightness);
        const qik::BrightnessCurve curve = qik::brightnessCurve(c.brightness);
        EXPECT_DOUBLE_EQ(curve.slope, c.slope);
        // The control point lies half a unit from the origin in the direction of the slope. For
        // slope 2 that is about (0.2236, 0.4472), whose squares add up to 0.25.
        EXPECT_NEAR(curve.controlX * curve.controlX + curve.controlY * curve.controlY, 0.25, 1e-12);
        EXPECT_NEAR(curve.controlY / curve.controlX, c.slope, 1e-12);
        // Red enters as 0.25 at full alpha, so the stored value and the curve's argument are the
        // same number.
        EXPECT_NEAR(pixel(qik::qik_adjustedBrightness(image, c.brightness), 0, 0)[0],
                    qik::brightnessCurveValue(curve, 0.25), 1e-6);
    }
}

// A sign change between columns 3 and 4 could mark either side or both. Marking the side that is
// not negative keeps the line one pixel wide.
TEST(KernelImageOperationsTest, ZeroCrossingsMarkTheSideThatIsNotNegative) {
    // Negative on the left half, positive on the right: the first column on the right.
    const ci::Image image = solid({-1, -1, -1, 1}, {0, 0, 4, 6}).compositedOver(solid({1, 1, 1, 1}, {0, 0, 8, 6}));
    const ci::Image out = qik::qik_ZeroCrossing(image);
    struct Case {
        double x;
        float expected;
    };
    for (const Case& c : {Case{3, 0}, Case{4, 1}, Case{5, 0}}) {
        // Exact equality is fitting because a mark is either 0 or 1.
        EXPECT_EQ(pixel(out, c.x, 3)[0], c.expected) << c.x;
    }
}

// The view is 12 by 12 with 4 view pixels to an image pixel each way, so it shows 3 by 3 image
// pixels. A view pixel is dimmed to 0.5 when its x or its y is a multiple of 4: (4, 2) and (2, 4)
// are, (2, 2) and (7, 6) are not.
TEST(KernelImageOperationsTest, PixelGridDimsTheFirstViewPixelOfEveryImagePixel) {
    const ci::Image view = solid({1, 1, 1, 1}, {0, 0, 12, 12});
    const ci::Image out = qik::qik_withPixelGrid(view, {4, 4}, 0.5);
    EXPECT_EQ(out.extent(), view.extent());
    struct Case {
        cg::Point at;
        float expected;
    };
    for (const Case& c :
         {Case{{0, 1}, 0.5f}, Case{{4, 2}, 0.5f}, Case{{2, 4}, 0.5f}, Case{{2, 2}, 1}, Case{{7, 6}, 1}}) {
        EXPECT_FLOAT_EQ(pixel(out, c.at.x, c.at.y)[0], c.expected) << c.at.x << ", " << c.at.y;
    }
}

TEST(KernelImageOperationsTest, ColorDilationAndMultiplication) {
    const ci::Image image = solid({0.5f, 0, 0, 0.5f}, {0, 0, 4, 4});
    const ci::Image fill = solid({0, 0, 1, 1}, {-10, -10, 30, 30});
    const ci::Image dilatedColor = qik::qik_colorDilated(image, fill);
    EXPECT_EQ(dilatedColor.extent(), image.extent()) << "the fill reaches further";
    // The image is stored as (0.25, 0, 0, 0.5). The opaque blue fill shows through the uncovered
    // half, adding 0.5 to blue and 0.5 to alpha.
    expectPixelNear(pixel(dilatedColor, 1, 1), {0.25f, 0, 0.5f, 1}, 1e-6f);
    // A fill smaller than the image does not crop it either, so neither size of fill changes the
    // extent.
    EXPECT_EQ(qik::qik_colorDilated(image, solid({0, 0, 1, 1}, {1, 1, 1, 1})).extent(), image.extent());
    // Each component is multiplied by its own factor: 0.5 · 0.5, 1 · 0.25, 1 · 0 and 1 · 1.
    expectPixelNear(pixel(qik::qik_multiplied(solid({0.5f, 1, 1, 1}, {0, 0, 1, 1}), {0.5, 0.25, 0, 1}), 0, 0),
                    {0.25f, 0.25f, 0, 1}, 1e-6f);
}

TEST(SquareBrushTipTest, ASquareOfTheColourFadingFromTheInnerToTheOuterHalfWidth) {
    const ci::Color red{1, 0, 0, 1};
    struct Case {
        const char* name;
        double r0, r1;
        cg::Rect extent;
        cg::Point at;
        float alpha;
    };
    // The outer half width sets the extent, so 6.5 gives 13 by 13 around the origin. Along x the
    // fade runs from 2.5 to 6.5, and 4.5 is halfway, hence 0.5. The hard corner at (4, 4) is about
    // 5.7 from the centre and still solid, so the distance is not taken radially.
    for (const Case& c : {
             Case{"hard inside", 5, 5, {-5, -5, 10, 10}, {-4.5, 3.5}, 1},
             Case{"hard corner", 5, 5, {-5, -5, 10, 10}, {4, 4}, 1},
             Case{"soft middle of the fade", 2.5, 6.5, {-6.5, -6.5, 13, 13}, {4.5, 0}, 0.5f},
             Case{"soft inside", 2.5, 6.5, {-6.5, -6.5, 13, 13}, {1, -1}, 1},
         }) {
        SCOPED_TRACE(c.name);
        const ci::Image tip = qik::qik_squareBrushTip(red, c.r0, c.r1);
        EXPECT_EQ(tip.extent(), c.extent);
        const Px p = pixel(tip, c.at.x, c.at.y);
        EXPECT_NEAR(p[3], c.alpha, 1e-6);
        // Red equals alpha because the colour is stored premultiplied: halfway through the fade
        // both are 0.5.
        EXPECT_NEAR(p[0], c.alpha, 1e-6);
    }
    // With both half widths at 0 there is no area to paint, and the result is an empty image.
    EXPECT_TRUE(qik::qik_squareBrushTip(red, 0, 0).extent().isEmpty());
}

// ---- Geometry and thumbnails -----------------------------------------------------------

TEST(GeometryOperationsTest, ConditionalClampRepeatsOnlyThePageEdges) {
    // An image that reaches the page's edges has its edge pixels repeated without end. One that
    // stops inside the page gets a clear pixel around it first, so what is repeated is
    // transparency and its colour does not smear.
    const cg::Rect page{0, 0, 10, 10};
    const ci::Image filling = solid({0, 1, 0, 1}, page);
    const ci::Image interior = solid({0, 1, 0, 1}, {2, 2, 4, 4});
    struct Case {
        const char* name;
        ci::Image image;
        cg::Point at;
        Px expected;
    };
    // The interior image spans 2 to 6, so x = 1 is the added clear pixel and x = −3 repeats it.
    // The filling image gives green both beside the page and past its corner.
    for (const Case& c : {
             Case{"filling, left of the page", filling, {-5, 5}, {0, 1, 0, 1}},
             Case{"filling, beyond a corner", filling, {14, 14}, {0, 1, 0, 1}},
             Case{"interior, its own pixel", interior, {2, 3}, {0, 1, 0, 1}},
             Case{"interior, the added pixel", interior, {1, 3}, {0, 0, 0, 0}},
             Case{"interior, beyond it", interior, {-3, 3}, {0, 0, 0, 0}},
         }) {
        SCOPED_TRACE(c.name);
        const ci::Image out = qik::qik_conditionallyClamped(c.image, page);
        // The result is infinite in both cases. Only the pixels tell a repeated edge from repeated
        // transparency.
        EXPECT_TRUE(out.extent().isInfinite());
        expectPixelNear(pixel(out, c.at.x, c.at.y), c.expected, 0);
    }
    // An empty image has no edge to repeat and stays empty, while one that is already infinite
    // keeps its extent and its colour.
    EXPECT_TRUE(qik::qik_conditionallyClamped(ci::Image::empty(), page).extent().isEmpty());
    const ci::Image endless = ci::Image::constant({1, 0, 0, 1});
    EXPECT_TRUE(qik::qik_conditionallyClamped(endless, page).extent().isInfinite());
    expectPixelNear(pixel(qik::qik_conditionallyClamped(endless, page), -40, 3), {1, 0, 0, 1}, 0);
}

TEST(GeometryOperationsTest, MirrorKeepsTheExtent) {
    // A red strip 5 high at the bottom of a blue block makes top and bottom distinguishable. The
    // origin (10, 20) is away from zero, so a flip about the axis without moving the result back
    // would change the extent.
    const ci::Image image =
        solid({1, 0, 0, 1}, {10, 20, 100, 5}).compositedOver(solid({0, 0, 1, 1}, {10, 20, 100, 50}));
    const ci::Image mirrored = qic::flippedVertically(image);
    EXPECT_EQ(mirrored.extent(), (cg::Rect{10, 20, 100, 50}));
    // Rows 20…25 move to 65…70: y ↦ 90 − y.
    expectPixelNear(pixel(mirrored, 50, 67), {1, 0, 0, 1}, 0);
    // Row 22 comes from row 68 of the original, which is blue. Without the flip it would lie in
    // the red strip.
    expectPixelNear(pixel(mirrored, 50, 22), {0, 0, 1, 1}, 0);
}

TEST(GeometryOperationsTest, ScalingDownFitsAndThumbnailsKeepASmallImagesSize) {
    struct Case {
        cg::Rect extent;
        cg::Rect scaled;
    };
    // The smaller of the two ratios is used for both sides: 400 by 100 into 100 by 100 scales by
    // 0.25 and gives 100 by 25. A ratio above 1 is not applied, so 50 by 50 stays.
    for (const Case& c : {Case{{0, 0, 400, 100}, {0, 0, 100, 25}}, Case{{0, 0, 50, 50}, {0, 0, 50, 50}},
                          Case{{0, 0, 100, 400}, {0, 0, 25, 100}}}) {
        EXPECT_EQ(qik::qik_proportionallyScaledDown(solid({1, 1, 1, 1}, c.extent), {100, 100}).extent(), c.scaled);
    }
    const ci::Image small = solid({1, 0, 0, 1}, {0, 0, 30, 20});
    EXPECT_TRUE(qik::qik_proportionallyScaledDown(small, {100, 100}) == small) << "never scaled up";
    // The thumbnail takes its size from the scaled image and not from the limit, so a small
    // picture is not padded to 100 by 100.
    const cg::Image thumbnail = qik::qik_thumbnailImage(small, {100, 100});
    EXPECT_EQ(thumbnail.width(), 30u);
    EXPECT_EQ(thumbnail.height(), 20u);
    const cg::Image fitted = qik::qik_thumbnailImage(solid({1, 0, 0, 1}, {0, 0, 400, 100}), {100, 100});
    EXPECT_EQ(fitted.width(), 100u);
    EXPECT_EQ(fitted.height(), 25u);
    // Asking for a colour space must leave the size alone.
    const cg::Image matched = qik::qik_thumbnailImage(small, {100, 100}, cg::ColorSpace::displayP3());
    EXPECT_EQ(matched.width(), 30u);
    // An empty image has no size of its own to fit, so the limit itself becomes the size of the
    // bitmap.
    EXPECT_EQ(qik::qik_thumbnailImage(ci::Image::empty(), {64, 48}).width(), 64u) << "blank at the maximum size";
}

TEST(GeometryOperationsTest, ErasingKeepsWhatTheMaskLeavesBlack) {
    const ci::Image image = solid({1, 0, 0, 1}, {0, 0, 4, 4});
    // White covers columns 0 and 1, and black lies around it. Pixel (1, 1) is therefore erased to
    // fully clear, and (3, 1) keeps its red.
    const ci::Image mask = solid({1, 1, 1, 1}, {0, 0, 2, 4}).compositedOver(ci::Image::black());
    const ci::Image erased = qik::qik_erasing(image, mask);
    expectPixelNear(pixel(erased, 1, 1), {0, 0, 0, 0}, 0);
    expectPixelNear(pixel(erased, 3, 1), {1, 0, 0, 1}, 0);
}

// ---- Minimum, maximum, erode -----------------------------------------------------------

// Deterministic values in −0.25 … 1.25 (so the rank of negative and extended values shows),
// alpha included.
ci::Image noiseImage(std::int64_t w, std::int64_t h, double x0, double y0) {
    std::vector<Px> pixels(static_cast<std::size_t>(w * h));
    // The seed is fixed, so each run and platform gets the same picture and a failing position can
    // be found again.
    std::uint32_t state = 12345;
    for (Px& p : pixels) {
        for (float& c : p) {
            // A linear congruential step that relies on unsigned wrap-around at 32 bits. The
            // lowest bits of such a generator repeat quickly, so the next line uses the upper 24,
            // which a float also holds exactly. Dividing by 2^24 gives values from 0 to just below
            // 1, then scaled and shifted into the range.
            state = state * 1664525u + 1013904223u;
            c = static_cast<float>(state >> 8) / static_cast<float>(1 << 24) * 1.5f - 0.25f;
        }
    }
    return citest::floatImage(w, h, pixels).offset(x0, y0);
}

// The settings of one rank filter, passed together to the slow reference that the filters are
// compared with.
struct RankReference {
    bool maximum;
    bool circular;
    double radius;
};

// The rank over the window, one sample at a time; transparent beyond the input.
Px referenceRank(const citest::Pixels& in, const cg::Rect& extent, const RankReference& k, std::int64_t x,
                 std::int64_t y) {
    // Samples sit at whole offsets, so a radius of 2.3 reaches 2 pixels and the square window is 5
    // by 5.
    const auto R = static_cast<std::int64_t>(std::floor(k.radius));
    Px m{};
    // Starts from the value that any sample replaces. The centre sample always lies in the window,
    // so no infinity is left in the result.
    m.fill(k.maximum ? -INFINITY : INFINITY);
    for (std::int64_t dy = -R; dy <= R; ++dy) {
        for (std::int64_t dx = -R; dx <= R; ++dx) {
            // The disc is tested against the full radius and not the floored one. For 2.3 the
            // limit is 5.29: the offset (2, 1) with 5 is inside, (2, 2) with 8 is outside.
            if (k.circular && static_cast<double>(dx * dx + dy * dy) > k.radius * k.radius) {
                continue;
            }
            const std::int64_t sx = x + dx, sy = y + dy;
            const bool inside = sx >= extent.minX() && sx < extent.maxX() && sy >= extent.minY() && sy < extent.maxY();
            // Samples beyond the input count as clear instead of being skipped. Near an edge the
            // minimum can therefore not exceed 0, and the maximum cannot fall below it.
            const Px v = inside ? in.at(sx, sy) : Px{0, 0, 0, 0};
            // The four components are ranked separately, so one result may combine values from
            // different samples.
            for (int c = 0; c < 4; ++c) {
                m[static_cast<std::size_t>(c)] =
                    k.maximum ? std::max(m[static_cast<std::size_t>(c)], v[static_cast<std::size_t>(c)])
                              : std::min(m[static_cast<std::size_t>(c)], v[static_cast<std::size_t>(c)]);
            }
        }
    }
    return m;
}

// Sets all three inputs, since a rank filter gives no output while one is missing.
std::shared_ptr<ci::Filter> rankFilter(bool maximum, const ci::Image& image, double radius, bool circular) {
    auto f = maximum ? qik::maximumFilter() : qik::minimumFilter();
    f->setValue(ci::kInputImageKey, image);
    f->setValue(ci::kInputRadiusKey, radius);
    f->setValue(qik::kInputCircularKey, circular ? 1.0 : 0.0);
    return f;
}

TEST(RankFilterTest, MatchesTheWindowSampleBySampleAcrossTiles) {
    // The odd size and the partly negative origin keep tile borders and pixel indices from lining
    // up with the image.
    const cg::Rect extent{3, -2, 37, 29};
    const ci::Image image = noiseImage(37, 29, 3, -2);
    // Small tiles, so that windows cross tile borders and tiles lie partly beyond the input.
    ci::ContextOptions options;
    options.tileSize = 16;
    options.cacheIntermediates = false;
    const ci::Context context(options);
    // The reference reads the input through the same context, so both sides start from the same
    // float values.
    const citest::Pixels in = citest::renderFloat(context, image, extent);
    for (const bool maximum : {false, true}) {
        for (const bool circular : {false, true}) {
            // Radius 0 must return the input. The fractional radii separate the window's reach
            // from the domain's growth, and at 40 a square window can hold the whole 37 by 29
            // input.
            for (const double radius : {0.0, 1.0, 2.3, 3.0, 7.5, 18.0, 40.0}) {
                SCOPED_TRACE(testing::Message()
                             << (maximum ? "maximum" : "minimum") << (circular ? " disc " : " square ") << radius);
                const auto out = rankFilter(maximum, image, radius, circular)->outputImage();
                ASSERT_TRUE(out);
                // The domain grows by the radius rounded up while the window reaches the radius
                // rounded down. At 2.3 the domain gains 3 pixels and the window reaches 2, so the
                // outermost ring must come out clear.
                const double grow = std::ceil(radius);
                const cg::Rect domain = extent.insetBy(-grow, -grow);
                ASSERT_EQ(out->extent(), domain);
                const citest::Pixels got = citest::renderFloat(context, *out, domain);
                int mismatches = 0;
                for (auto y = static_cast<std::int64_t>(domain.minY()); y < static_cast<std::int64_t>(domain.maxY());
                     ++y) {
                    for (auto x = static_cast<std::int64_t>(domain.minX());
                         x < static_cast<std::int64_t>(domain.maxX()); ++x) {
                        const Px expected = referenceRank(in, extent, {maximum, circular, radius}, x, y);
                        // The comparison is exact, since ranking picks a value and computes none.
                        // The counter rises on mismatches only, and just the first three are
                        // printed, while the total is checked below.
                        if (got.at(x, y) != expected && ++mismatches <= 3) {
                            const Px g = got.at(x, y);
                            ADD_FAILURE() << "at " << x << ", " << y << ": " << g[0] << " " << g[1] << " " << g[2]
                                          << " " << g[3] << " for " << expected[0] << " " << expected[1] << " "
                                          << expected[2] << " " << expected[3];
                        }
                    }
                }
                EXPECT_EQ(mismatches, 0);
            }
        }
    }
}

// 8-bit premultiplied levels, rows from the bottom up, of an image at (x0, y0): a quarter
// clear, a quarter opaque, an eighth opaque white, the rest of any alpha.
struct Levels {
    std::int64_t x0, y0, width, height;
    std::vector<std::uint8_t> data;
    [[nodiscard]] std::uint8_t at(std::int64_t x, std::int64_t y, int c) const {
        // The coordinates are the image's own, so the origin is taken off first. There is no
        // bounds check: callers must stay inside the extent.
        return data[static_cast<std::size_t>(((y - y0) * width + (x - x0)) * 4 + c)];
    }
    [[nodiscard]] cg::Rect extent() const {
        return {static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(width),
                static_cast<double>(height)};
    }
};

Levels noiseLevels(std::int64_t x0, std::int64_t y0, std::int64_t w, std::int64_t h) {
    Levels levels{x0, y0, w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4))};
    std::uint32_t state = 977;
    // Advances the state and returns its upper 24 bits, by way of the comma operator. The order of
    // the calls below fixes the picture.
    const auto next = [&state] { return state = state * 1664525u + 1013904223u, state >> 8; };
    for (std::size_t i = 0; i < levels.data.size(); i += 4) {
        // Of the eight kinds, 0 and 1 are clear, 2 and 3 opaque, 4 opaque white, and 5 to 7 draw
        // their alpha.
        const std::uint32_t kind = next() % 8;
        const std::uint32_t alpha = kind < 2 ? 0 : kind < 4 ? 255 : kind == 4 ? 255 : next() % 256;
        for (std::size_t c = 0; c < 3; ++c) {
            // The remainder by alpha + 1 keeps a colour at or below its alpha, as premultiplied
            // levels must be. With alpha 0 the remainder by 1 is 0, so clear pixels get no colour.
            levels.data[i + c] = static_cast<std::uint8_t>(kind == 4 ? 255 : next() % (alpha + 1));
        }
        levels.data[i + 3] = static_cast<std::uint8_t>(alpha);
    }
    return levels;
}

ci::Image levelImage(const Levels& levels) {
    const std::int64_t w = levels.width, h = levels.height;
    // The bitmap is handed over with its top row first, while the levels start at the bottom, so
    // the rows are reversed: with 3 rows, row 0 goes to row 2.
    std::vector<std::uint8_t> top(levels.data.size());
    for (std::int64_t y = 0; y < h; ++y) {
        std::copy_n(levels.data.begin() + y * w * 4, w * 4, top.begin() + (h - 1 - y) * w * 4);
    }
    return ci::Image::fromBitmap(std::as_bytes(std::span(top)), static_cast<std::size_t>(w) * 4, w, h,
                                 ci::Format::RGBA8)
        .offset(static_cast<double>(levels.x0), static_cast<double>(levels.y0));
}

// The render of r into memory of format f (RGBA8 or BGRA8), as RGBA levels bottom-up.
Levels renderLevels(const ci::Context& context, const ci::Image& image, const cg::Rect& r, ci::Format f) {
    const auto w = static_cast<std::int64_t>(r.width()), h = static_cast<std::int64_t>(r.height());
    // Filled with 77 so that a byte the render does not write stands out. Zeros would pass for
    // clear pixels.
    std::vector<std::uint8_t> top(static_cast<std::size_t>(w * h * 4), 77);
    context.render(image, r, ci::RenderDestination::memory(top.data(), w, h, static_cast<std::size_t>(w) * 4, f));
    Levels out{static_cast<std::int64_t>(r.minX()), static_cast<std::int64_t>(r.minY()), w, h,
               std::vector<std::uint8_t>(top.size())};
    for (std::int64_t y = 0; y < h; ++y) {
        for (std::int64_t x = 0; x < w; ++x) {
            // Turns the rows back, the reverse of what was done when the image was made.
            const std::uint8_t* p = &top[static_cast<std::size_t>(((h - 1 - y) * w + x) * 4)];
            std::uint8_t* o = &out.data[static_cast<std::size_t>((y * w + x) * 4)];
            const bool bgra = f == ci::Format::BGRA8;
            // BGRA memory has blue first, so bytes 0 and 2 change places. Green and alpha are in
            // the same position in both orders.
            o[0] = bgra ? p[2] : p[0], o[1] = p[1], o[2] = bgra ? p[0] : p[2], o[3] = p[3];
        }
    }
    return out;
}

// 8-bit pixels rendered into 8-bit memory take the kernels' 8-bit form: the same levels as the
// window sample by sample and as the float form, for odd sizes, windows crossing tiles,
// radii within and beyond the rows' doubling reach, tiles partly beyond the domain, and both
// component orders.
TEST(RankFilterTest, EightBitLevelsMatchTheWindowAndTheFloatForm) {
    // Small tiles where windows cross many of them; larger ones for the far radius.
    struct Case {
        Levels levels;
        std::vector<double> radii;
        std::int64_t tileSize;
    };
    // The sets cover an ordinary picture, one far smaller than its window, a narrow one with a
    // radius far beyond its size, and a row of 270 pixels that spans many tiles.
    const std::vector<Case> cases{{noiseLevels(3, -2, 37, 29), {0, 1, 2.3, 7.5, 18}, 16},
                                  {noiseLevels(0, 0, 3, 2), {1, 40}, 16},
                                  {noiseLevels(0, 0, 3, 11), {260}, 128},
                                  {noiseLevels(-5, 4, 270, 6), {1, 7.5}, 16}};
    for (const Case& c : cases) {
        // Tiles of two sizes; a tile that leaves the domain takes the float form.
        ci::ContextOptions small;
        small.tileSize = c.tileSize;
        small.cacheIntermediates = false;
        ci::ContextOptions other = small;
        // Tiles 8 pixels larger put the borders elsewhere, so a fault that depends on where a tile
        // starts cannot strike both renders alike.
        other.tileSize = c.tileSize + 8;
        const ci::Context smallTiles(small), otherTiles(other);
        const ci::Image image = levelImage(c.levels);
        for (const bool maximum : {false, true}) {
            for (const bool circular : {false, true}) {
                for (const double radius : c.radii) {
                    SCOPED_TRACE(testing::Message()
                                 << c.levels.width << " x " << c.levels.height << " "
                                 << (maximum ? "maximum" : "minimum") << (circular ? " disc " : " square ") << radius);
                    const auto out = rankFilter(maximum, image, radius, circular)->outputImage();
                    ASSERT_TRUE(out);
                    // Three pixels beyond the domain, so that some tiles leave it; for the far
                    // radius, 20 around the input (the rest of its domain is alike).
                    const cg::Rect area =
                        radius > 100 ? c.levels.extent().insetBy(-20, -20) : out->extent().insetBy(-3, -3);
                    // The same output is rendered three ways: bytes in RGBA order, bytes in BGRA
                    // order with the other tile size, and floats. Each is compared with the
                    // expected level below.
                    const Levels bytes = renderLevels(smallTiles, *out, area, ci::Format::RGBA8);
                    const Levels ordered = renderLevels(otherTiles, *out, area, ci::Format::BGRA8);
                    const citest::Pixels floats = citest::renderFloat(smallTiles, *out, area);
                    const auto R = static_cast<std::int64_t>(std::floor(radius));
                    int mismatches = 0;
                    for (std::int64_t y = bytes.y0; y < bytes.y0 + bytes.height; ++y) {
                        for (std::int64_t x = bytes.x0; x < bytes.x0 + bytes.width; ++x) {
                            for (int ch = 0; ch < 4; ++ch) {
                                // The window's samples inside the input one by one, and one clear
                                // sample where the window reaches beyond it.
                                const Levels& in = c.levels;
                                // The start values are the ends of the level range. For the
                                // maximum, 0 is also what a clear sample would contribute, so
                                // samples beyond the input need no handling there.
                                int expected = maximum ? 0 : 255;
                                for (std::int64_t dy = -R; dy <= R; ++dy) {
                                    std::int64_t half = R;
                                    // Finds how far the disc reaches to each side in this row.
                                    // With radius 2.3 and dy = 2, a half width of 2 gives 8 and is
                                    // too wide, and 1 gives 5, within 5.29. It stops at 0 at the
                                    // latest, since dy itself is no larger than the radius.
                                    while (circular && static_cast<double>(half * half + dy * dy) > radius * radius) {
                                        --half;
                                    }
                                    const std::int64_t sy = y + dy;
                                    // If the row lies outside the input or sticks out at either
                                    // end, the window holds a clear sample. The minimum is then 0
                                    // and stays 0, because no level is lower.
                                    if (sy < in.y0 || sy >= in.y0 + in.height || x - half < in.x0 ||
                                        x + half >= in.x0 + in.width) {
                                        expected = maximum ? expected : 0;
                                    }
                                    if (sy < in.y0 || sy >= in.y0 + in.height) {
                                        continue;
                                    }
                                    // Cut to the input so that the far radius does not visit
                                    // hundreds of clear samples per row. When the window misses
                                    // the input sideways, the range is empty and the loop does not
                                    // run.
                                    const std::int64_t sx0 = std::max(x - half, in.x0);
                                    const std::int64_t sx1 = std::min(x + half, in.x0 + in.width - 1);
                                    for (std::int64_t sx = sx0; sx <= sx1; ++sx) {
                                        const int v = in.at(sx, sy, ch);
                                        expected = maximum ? std::max(expected, v) : std::min(expected, v);
                                    }
                                }
                                const float f = floats.at(x, y)[static_cast<std::size_t>(ch)];
                                const int got = bytes.at(x, y, ch), gotOrdered = ordered.at(x, y, ch);
                                // The float form must give exactly the level divided by 255, with
                                // no tolerance: the rank passes on one of the input's values.
                                const bool same = got == expected && gotOrdered == expected &&
                                                  f == static_cast<float>(expected) / 255.0f;
                                if (!same && ++mismatches <= 3) {
                                    ADD_FAILURE() << "at " << x << ", " << y << " component " << ch << ": " << got
                                                  << " / " << gotOrdered << " / " << f * 255 << " for " << expected;
                                }
                            }
                        }
                    }
                    EXPECT_EQ(mismatches, 0);
                }
            }
        }
    }
}

// The 8-bit kernels' baseline steps (the renders above take the AVX2 ones where the processor
// has them) give the AVX2 steps' levels: tiles reaching beyond the sampler on every side,
// radii within and beyond the rows' doubling reach.
template <qik::rank_detail::LevelTileFunction F>
void expectLevelTilesAgree(const ci::GeneralKernelByteTile& tile, std::vector<std::uint8_t>& plain,
                           std::vector<std::uint8_t>& wide) {
#if defined(__x86_64__)
    // The two buffers start with different bytes, so a byte that neither run writes also makes
    // them unequal.
    std::fill(plain.begin(), plain.end(), std::uint8_t{7});
    std::fill(wide.begin(), wide.end(), std::uint8_t{9});
    // The tile arrives without an output address, and each call supplies its own buffer. The rest
    // of the description is the same for both, so only the instructions used can make a
    // difference.
    F({tile.sampler, plain.data(), tile.stride, tile.x, tile.y, tile.width, tile.height, tile.values});
    qik::rank_detail::wideLevelTile<F>(
        {tile.sampler, wide.data(), tile.stride, tile.x, tile.y, tile.width, tile.height, tile.values});
    EXPECT_EQ(plain, wide);
#else
    (void)tile, (void)plain, (void)wide;
#endif
}

TEST(RankFilterTest, EightBitStepsOfEveryWidthAgree) {
    // The wide steps may run only where the processor offers that width, so the test is skipped
    // elsewhere instead of executing instructions that are not there.
    if (ci::lanes::widest() != ci::lanes::Width::eight) {
        GTEST_SKIP() << "one width on this processor";
    }
    using qik::rank_detail::MaximumOp;
    using qik::rank_detail::MinimumOp;
    const Levels in = noiseLevels(0, 0, 61, 43);
    // Rows bottom-up as the renders give them.
    const ci::ByteSampler sampler{in.data.data(), 4 * in.width, 0, 0, in.width, in.height};
    // The tile spans −9 to 74 by −6 to 51 around an input of 61 by 43. It sticks out by 9 and 13
    // pixels sideways and by 6 and 8 in height.
    const std::int64_t x = -9, y = -6, w = 83, h = 57;
    // Both buffers are reused for all the comparisons and are refilled before each one.
    std::vector<std::uint8_t> plain(static_cast<std::size_t>(4 * w * h)), wide(plain.size());
    for (const double radius : {0.0, 1.0, 7.5, 300.0}) {
        SCOPED_TRACE(radius);
        const ci::KernelValues values({std::any(radius)});
        const ci::GeneralKernelByteTile tile{sampler, nullptr, 4 * w, x, y, w, h, values};
        using Tile = ci::GeneralKernelByteTile;
        // Both operations and all three window shapes occur, though not every combination: the
        // straight passes are taken once each, and the disc with both operations.
        expectLevelTilesAgree<qik::rank_detail::horizontalRankTile<MinimumOp, Tile>>(tile, plain, wide);
        expectLevelTilesAgree<qik::rank_detail::verticalRankTile<MaximumOp, Tile>>(tile, plain, wide);
        expectLevelTilesAgree<qik::rank_detail::circularRankTile<MinimumOp, Tile>>(tile, plain, wide);
        expectLevelTilesAgree<qik::rank_detail::circularRankTile<MaximumOp, Tile>>(tile, plain, wide);
    }
}

TEST(RankFilterTest, DomainRegionOfInterestAndMissingInputs) {
    const ci::Image image = solid({1, 1, 1, 1}, {0, 0, 10, 10});
    const cg::Rect destination{2, 3, 4, 5};
    struct Case {
        double radius;
        cg::Rect domain;
    };
    // A radius of 2.3 is rounded up, so the 10 by 10 domain grows by 3 on each side to 16 by 16.
    for (const Case& c : {Case{0, {0, 0, 10, 10}}, Case{2.3, {-3, -3, 16, 16}}}) {
        SCOPED_TRACE(c.radius);
        for (const bool maximum : {false, true}) {
            for (const bool circular : {false, true}) {
                EXPECT_EQ(rankFilter(maximum, image, c.radius, circular)->outputImage()->extent(), c.domain);
            }
        }
        struct Pass {
            qik::RankPass pass;
            double dx, dy;
        };
        // A straight pass needs more input along its own axis only, and the disc needs it along
        // both. The region grows by the unrounded radius: from x = 2 with 2.3 it starts at −0.3.
        // These regions stay within the limit tested below.
        for (const Pass& p :
             {Pass{qik::RankPass::disc, c.radius, c.radius}, Pass{qik::RankPass::horizontal, c.radius, 0},
              Pass{qik::RankPass::vertical, 0, c.radius}}) {
            const cg::Rect region = qik::rankRegionOf(c.radius, p.pass, destination, image.extent());
            EXPECT_NEAR(region.minX(), destination.minX() - p.dx, 1e-12);
            EXPECT_NEAR(region.minY(), destination.minY() - p.dy, 1e-12);
            EXPECT_NEAR(region.width(), destination.width() + 2 * p.dx, 1e-12);
            EXPECT_NEAR(region.height(), destination.height() + 2 * p.dy, 1e-12);
        }
    }
    // Reads stop a pixel beyond the input, where every sample is transparent anyway.
    EXPECT_EQ(qik::rankRegionOf(100, qik::RankPass::disc, destination, image.extent()), (cg::Rect{-1, -1, 12, 12}));
    // An infinite input sets no limit, so the region grows in full: 2 − 100 = −98 and 4 + 200 =
    // 204.
    EXPECT_EQ(qik::rankRegionOf(100, qik::RankPass::disc, destination, cg::Rect::infinite()),
              (cg::Rect{-98, -97, 204, 205}));
    // Grown by 2, the destination starts at 48, far past the input's limit at 11, so there is
    // nothing to read.
    EXPECT_TRUE(qik::rankRegionOf(2, qik::RankPass::disc, {50, 50, 4, 4}, image.extent()).isEmpty());
    // Each of the three inputs left unset in turn.
    for (const auto make : {qik::minimumFilter, qik::maximumFilter, qik::erodeFilter}) {
        // The index names the input to leave out: 0 the image, 1 the radius, 2 the circular flag.
        // One missing input is enough for no output.
        for (int left = 0; left < 3; ++left) {
            auto f = make();
            if (left != 0) {
                f->setValue(ci::kInputImageKey, image);
            }
            if (left != 1) {
                f->setValue(ci::kInputRadiusKey, 1.0);
            }
            if (left != 2) {
                f->setValue(qik::kInputCircularKey, 0.0);
            }
            EXPECT_FALSE(f->outputImage()) << f->name() << " without input " << left;
        }
    }
}

TEST(RankFilterTest, RefusesRadiiItCannotGrowByAndStaysBoundedForHugeOnes) {
    const ci::Image image = noiseImage(12, 9, 0, 0);
    // A negative radius, values that are not finite, and one too large are refused with no output
    // instead of being clamped to something usable.
    for (const double radius :
         {-0.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 4294967296.0}) {
        EXPECT_FALSE(rankFilter(false, image, radius, false)->outputImage()) << radius;
    }
    // Every window covers the whole image and the transparency around it.
    for (const bool circular : {false, true}) {
        // This radius is still accepted. The result has to come from the small input's bounds,
        // since visiting a window of that size sample by sample would not finish in practice.
        const auto out = rankFilter(true, image, 2000000000.0, circular)->outputImage();
        ASSERT_TRUE(out);
        // One pixel is inside the image and the other a thousand pixels away. Both windows hold
        // the same samples, so the two results must be equal.
        const Px inside = pixel(*out, 5, 4);
        const Px far = pixel(*out, -1000, 4);
        EXPECT_EQ(inside, far) << circular;
        EXPECT_GE(inside[0], 1.0f) << "the brightest sample of the noise";
        const Px darkest = pixel(*rankFilter(false, image, 2000000000.0, circular)->outputImage(), 5, 4);
        // The same holds for the minimum. The noise reaches below 0, so the clear surroundings do
        // not hide the darkest sample.
        EXPECT_EQ(darkest, pixel(*rankFilter(false, image, 2000000000.0, circular)->outputImage(), 3000, -70));
        EXPECT_LT(darkest[0], -0.2f) << "the darkest sample of the noise";
    }
}

// The disc of a radius lies within the square of the same radius. A minimum over more samples
// cannot be higher, so the relation holds for any picture and needs no reference.
TEST(RankFilterTest, TheSquareMinimumNeverExceedsTheDiscs) {
    const ci::Image image = noiseImage(30, 24, 0, 0);
    const ci::Context context;
    for (const double radius : {1.0, 2.5, 4.0}) {
        // Wide enough for the largest radius: the image's 30 by 24 grows by 4 on each side, and
        // one more clear pixel is included.
        const cg::Rect domain{-5, -5, 40, 34};
        const citest::Pixels square =
            citest::renderFloat(context, *rankFilter(false, image, radius, false)->outputImage(), domain);
        const citest::Pixels disc =
            citest::renderFloat(context, *rankFilter(false, image, radius, true)->outputImage(), domain);
        // Both renders cover the same rectangle, so equal indices mean the same pixel and
        // component. The first violation ends the test.
        for (std::size_t i = 0; i < square.data.size(); ++i) {
            ASSERT_LE(square.data[i], disc.data[i]) << radius << " at float " << i;
        }
    }
}

// With radius 3 the square window at x = 3 spans 0 to 6 and stays inside, while at x = 2 it spans
// −1 to 5 and meets a clear sample. On the far side 16 is the last covered column, since 17
// reaches 20.
TEST(ErodeFilterTest, ShrinksTheCoveredRegionAndKeepsColours) {
    const ci::Image image = solid({0.2f, 0.4f, 0.6f, 1}, {0, 0, 20, 20});
    auto f = qik::erodeFilter();
    f->setValue(ci::kInputImageKey, image);
    f->setValue(ci::kInputRadiusKey, 3.0);
    f->setValue(qik::kInputCircularKey, 0.0);
    const auto out = f->outputImage();
    ASSERT_TRUE(out);
    struct Case {
        cg::Point at;
        Px expected;
    };
    for (const Case& c : {Case{{3, 3}, {0.2f, 0.4f, 0.6f, 1}}, Case{{16, 10}, {0.2f, 0.4f, 0.6f, 1}},
                          Case{{2, 10}, {0, 0, 0, 0}}, Case{{17, 10}, {0, 0, 0, 0}}, Case{{10, 19}, {0, 0, 0, 0}}}) {
        SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.y);
        expectPixelNear(pixel(*out, c.at.x, c.at.y), c.expected, 1e-6f);
    }
    // A translucent input keeps its colour and its own alpha where it stays covered (solid()
    // takes straight colour), and is cut to transparent beyond.
    f->setValue(ci::kInputImageKey, solid({0.2f, 0.4f, 0.6f, 0.5f}, {0, 0, 20, 20}));
    // The stored colour is (0.1, 0.2, 0.3) at alpha 0.5 and has to come out unchanged. Multiplying
    // it by a minimum alpha of 0.5 would halve it again to 0.25 alpha.
    expectPixelNear(pixel(*f->outputImage(), 10, 10), {0.1f, 0.2f, 0.3f, 0.5f}, 1e-6f);
    expectPixelNear(pixel(*f->outputImage(), 1, 10), {0, 0, 0, 0}, 1e-6f);
    // A radius the minimum refuses leaves the input's own alpha: still an image.
    f->setValue(ci::kInputRadiusKey, -1.0);
    // The same filter object is asked again after its inputs changed, so an output kept from the
    // earlier request would be noticed here.
    ASSERT_TRUE(f->outputImage());
    // With radius 3 this pixel would be cleared, as its window reaches −2. That it keeps its
    // colour shows that nothing was eroded.
    expectPixelNear(pixel(*f->outputImage(), 1, 1), {0.1f, 0.2f, 0.3f, 0.5f}, 1e-6f);
}

} // namespace
} // namespace qiktest
