/*
 * Checks the numeric helpers for clamping, smooth steps, angles, number text and Gaussian random
 * numbers. clampAngleDegrees logs a line when an angle lies outside its arc, so its test captures
 * the log and compares the text along with the result. The numbers in that line have the form that
 * the NumberText test expects from defaultText, so a change of the number format can fail both
 * tests.
 */
#include "Platform/foundation/Log.hpp"
#include "QuorvinToolKit/Numeric/Angle.hpp"
#include "QuorvinToolKit/Numeric/Clamp.hpp"
#include "QuorvinToolKit/Numeric/NumberText.hpp"
#include "QuorvinToolKit/Numeric/RandomGaussian.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(Clamp, MinimumIsTestedFirst) {
    EXPECT_EQ(qtk::clamp(5, 0, 10), 5);
    EXPECT_EQ(qtk::clamp(-1, 0, 10), 0);
    EXPECT_EQ(qtk::clamp(11, 0, 10), 10);
    // An inverted range: min wins below it, max above it.
    EXPECT_EQ(qtk::clamp(0, 5, 1), 5);
    // 9 is not below the minimum 5, so the test against the maximum decides.
    EXPECT_EQ(qtk::clamp(9, 5, 1), 1);
    EXPECT_EQ(qtk::clamp(std::string("m"), std::string("a"), std::string("f")), "f");
}

TEST(SmoothStep, HermiteBetweenTheEdges) {
    EXPECT_DOUBLE_EQ(qtk::smoothStep(0.0, 1.0, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(qtk::smoothStep(0.0, 1.0, -3.0), 0.0);
    EXPECT_DOUBLE_EQ(qtk::smoothStep(0.0, 1.0, 4.0), 1.0);
    // With t = 0.25 the curve 3t² - 2t³ gives 0.1875 - 0.03125 = 0.15625.
    EXPECT_DOUBLE_EQ(qtk::smoothStep(0.0, 1.0, 0.25), 0.15625);
    EXPECT_FLOAT_EQ(qtk::smoothStep(2.0f, 4.0f, 3.0f), 0.5f);
}

TEST(Angle, Normalisation) {
    struct Case {
        double degrees, normalized, normalized180;
    };
    // Three turns added to -725 give 355, and 355 - 360 gives the signed form -5. The signed range
    // leaves out -180 and includes 180, so both of these inputs give 180.
    for (const Case c : {Case{-30, 330, -30}, Case{720, 0, 0}, Case{190, 190, -170}, Case{180, 180, 180},
                         Case{-180, 180, 180}, Case{359.5, 359.5, -0.5}, Case{-725, 355, -5}}) {
        SCOPED_TRACE(c.degrees);
        EXPECT_DOUBLE_EQ(qtk::normalizedDegrees(c.degrees), c.normalized);
        EXPECT_DOUBLE_EQ(qtk::normalizedDegrees180(c.degrees), c.normalized180);
    }
    EXPECT_FLOAT_EQ(qtk::normalizedDegrees(-30.0f), 330.0f);
    EXPECT_DOUBLE_EQ(qtk::degreesToRadians(180.0), M_PI);
    EXPECT_DOUBLE_EQ(qtk::radiansToDegree(M_PI / 2), 90.0);
}

TEST(Angle, ConstantsAreTheFifteenDigitLiterals) {
    EXPECT_EQ(qtk::cos90Degrees<double>, 0.0);
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign needs a check of its own.
    EXPECT_FALSE(std::signbit(qtk::cos90Degrees<double>));
    EXPECT_EQ(qtk::sin45Degrees<double>, 0.707106781186548);
    // The literal is rounded at its fifteenth digit and is therefore a different double from the
    // computed root. Replacing the constants with computed values would change results.
    EXPECT_NE(qtk::sin45Degrees<double>, std::sqrt(2.0) / 2);
    EXPECT_EQ(qtk::sin45Degrees<float>, 0.707106781186548f);
    EXPECT_EQ(qtk::cos30Degrees<double>, 0.866025403784439);
    EXPECT_EQ(qtk::sin60Degrees<float>, 0.866025403784439f);
    EXPECT_EQ(qtk::sin240Degrees<double>, -0.866025403784439);
    EXPECT_EQ(qtk::sin300Degrees<double>, -0.866025403784439);
    EXPECT_EQ(qtk::sin120Degrees<double>, 0.866025403784439);
    EXPECT_EQ(qtk::cos120Degrees<double>, -0.5);
    EXPECT_EQ(qtk::cos240Degrees<float>, -0.5f);
    EXPECT_EQ(qtk::cos300Degrees<double>, 0.5);
    EXPECT_EQ(qtk::sin30Degrees<double>, 0.5);
    EXPECT_EQ(qtk::cos60Degrees<double>, 0.5);
    EXPECT_EQ(qtk::sin0Degrees<double>, 0.0);
    EXPECT_EQ(qtk::cos0Degrees<double>, 1.0);
    EXPECT_EQ(qtk::sin90Degrees<double>, 1.0);
}

TEST(ClampAngleDegrees, ArcsAndTheirMessage) {
    fnd::LogCapture captured("com.quorvin-it.QuorvinToolKit:Numeric");
    struct Case {
        double angle, min, max, expected;
        std::string output;
    };
    // The message gives how far the angle lies past the maximum and how far it is from there on to
    // the minimum: for 20 in the arc 350 to 10 these are 20 - 10 = 10 and 350 - 20 = 330. The
    // nearer end wins. In an arc that crosses 0, results past 0 have 360 added, so the maximum
    // comes back as 370 and an inside angle of 5 as 365.
    const Case cases[] = {
        {20, 350, 10, 370, "\"Delta max 10.0, delta min 330.0.\"\n"},
        {5, 350, 10, 365, ""},
        {100, 0, 90, 90, "\"Delta max 10.0, delta min 260.0.\"\n"},
        {45, 0, 90, 45, ""},
        {0, 0, 90, 0, ""},
        {90, 0, 90, 90, ""},
        {-20, 0, 90, 0, "\"Delta max 250.0, delta min 20.0.\"\n"},
        // Equally far from both ends: min.
        {225, 0, 90, 0, "\"Delta max 135.0, delta min 135.0.\"\n"},
        {180.25, 0, 90, 90, "\"Delta max 90.25, delta min 179.75.\"\n"},
        {350, 350, 10, 350, ""},
        // The wrap adds 360 only to angles below max, so max itself counts as outside; the
        // nearer end is then that same max, plus 360.
        {10, 350, 10, 370, "\"Delta max -0.0, delta min 340.0.\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        // The whole captured text is compared, so each case has to start from an empty one.
        captured.clear();
        const double result = qtk::clampAngleDegrees(c.angle, c.min, c.max);
        EXPECT_EQ(captured.text(), c.output);
        EXPECT_DOUBLE_EQ(result, c.expected);
    }
    captured.clear();
    EXPECT_FLOAT_EQ(qtk::clampAngleDegrees(20.0f, 350.0f, 10.0f), 370.0f);
    EXPECT_EQ(captured.text(), "\"Delta max 10.0, delta min 330.0.\"\n");
}

TEST(NumberText, DefaultForms) {
    struct Case {
        double value;
        const char* text;
    };
    // 0.0001 and 1e15 are still written out in full, while 0.00001 and 1e20 take an exponent of at
    // least two digits. Whole numbers keep a ".0" unless they have an exponent.
    for (const Case c : {Case{10, "10.0"}, Case{330, "330.0"}, Case{0.1, "0.1"}, Case{-2.5, "-2.5"},
                         Case{0.0001, "0.0001"}, Case{0.00001, "1e-05"}, Case{1.5e-7, "1.5e-07"},
                         Case{1e15, "1000000000000000.0"}, Case{1e20, "1e+20"}, Case{0, "0.0"}, Case{-0.0, "-0.0"},
                         Case{123456.789, "123456.789"}, Case{std::numeric_limits<double>::infinity(), "inf"}}) {
        EXPECT_EQ(qtk::defaultText(c.value), c.text);
    }
    // Widened to double, 0.1f would read 0.10000000149011612, so a float needs the shortest text
    // for its own type.
    EXPECT_EQ(qtk::defaultText(0.1f), "0.1");
    EXPECT_EQ(qtk::defaultText(std::nan("")), "nan");
}

TEST(RandomGaussian, InTheUnitRangeAroundOneHalf) {
    double sum = 0;
    constexpr int draws = 20000;
    for (int i = 0; i < draws; ++i) {
        const double v = qtk::randomGaussianDestributed();
        ASSERT_GE(v, 0.0);
        ASSERT_LE(v, 1.0);
        sum += v;
    }
    // Values between 0 and 1 have a standard deviation of at most 0.5, so for independent draws
    // the mean of 20000 has a standard error of at most about 0.0035. The tolerance is nearly
    // three times that.
    EXPECT_NEAR(sum / draws, 0.5, 0.01);
}

} // namespace
