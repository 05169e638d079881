/*
 * Checks the range-checked decode and decodeIfPresent calls, then the error type they throw. Each
 * decoding test hands withContainer a small dictionary and a callback; the decoder calls
 * Probe::decode, which passes the keyed container back to that callback, where the expectations
 * run. outcomeOf turns a return or a throw into one Outcome, so tables can compare successes and
 * failures alike. The callback sits in a static shared by all these tests, so it has to be set
 * before decoding starts.
 */
#include "QuorvinToolKit/Decoding/RangeCheckedDecoding.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

namespace {

namespace plist = fnd::plist;

constexpr double inf = std::numeric_limits<double>::infinity();

// Runs `read` on the keyed container of a decoded dictionary.
struct Probe {
    // Static because decode is static and receives only the decoder, leaving no other way to hand
    // it the callback.
    static inline std::function<void(const fnd::KeyedDecodingContainer&)> read;
    static Probe decode(const fnd::Decoder& decoder) {
        read(decoder.container());
        return {};
    }
};

// The callback runs before this returns, so it may capture the caller's locals by reference.
void withContainer(plist::Dictionary dictionary, std::function<void(const fnd::KeyedDecodingContainer&)> read) {
    Probe::read = std::move(read);
    (void)fnd::PropertyListDecoder().decodeValue<Probe>(plist::Value(std::move(dictionary)));
}

enum class Outcome { value, outOfRange, notANumber, typeMismatch, keyNotFound, absent };

template <typename F>
Outcome outcomeOf(F&& f) {
    try {
        // False from f means absent. Callers of the throwing form discard the value and yield
        // true, so only an exception can change their outcome.
        return f() ? Outcome::value : Outcome::absent;
    } catch (const qtk::QuorvinToolKitError& e) {
        // Any code other than decodedValueOutOfRange counts as notANumber, just as any kind other
        // than typeMismatch counts as keyNotFound below. Exceptions of other types escape and fail
        // the test.
        return e.code() == qtk::QuorvinToolKitErrorCode::decodedValueOutOfRange ? Outcome::outOfRange
                                                                                : Outcome::notANumber;
    } catch (const fnd::DecodingError& e) {
        return e.kind() == fnd::DecodingError::Kind::typeMismatch ? Outcome::typeMismatch : Outcome::keyNotFound;
    }
}

TEST(RangeCheckedDecoding, FloatingPointForms) {
    struct Case {
        const char* name;
        plist::Value stored;
        double min, max;
        Outcome outcome;
    };
    // Both bounds are inclusive, and infinity passes only where the bound itself is infinite. NaN
    // is rejected even between -inf and inf, with its own error rather than outOfRange.
    const Case cases[] = {
        {"inside", 0.5, 0, 1, Outcome::value},
        {"equal to the minimum", 0.0, 0, 1, Outcome::value},
        {"equal to the maximum", 1.0, 0, 1, Outcome::value},
        {"an integer reads as a number", std::int64_t{1}, 0, 1, Outcome::value},
        {"below", -0.001, 0, 1, Outcome::outOfRange},
        {"above", 1.5, 0, 1, Outcome::outOfRange},
        {"NaN", std::nan(""), 0, 1, Outcome::notANumber},
        {"NaN with the range of all numbers", std::nan(""), -inf, inf, Outcome::notANumber},
        {"infinity against a finite bound", inf, 0, 1e300, Outcome::outOfRange},
        {"infinity against an infinite bound", inf, 0, inf, Outcome::value},
        {"minus infinity against an infinite bound", -inf, -inf, 0, Outcome::value},
        {"wrong type is the container's error", std::string("half"), 0, 1, Outcome::typeMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        withContainer({{"Value", c.stored}}, [&](const fnd::KeyedDecodingContainer& container) {
            EXPECT_EQ(outcomeOf([&] { return (void)qtk::decode<double>(container, "Value", c.min, c.max), true; }),
                      c.outcome);
            // The key is present here, so the optional form must end as the required one does: a
            // bad value throws and is not reported as absent.
            EXPECT_EQ(
                outcomeOf([&] { return qtk::decodeIfPresent<double>(container, "Value", c.min, c.max).has_value(); }),
                c.outcome);
        });
    }
}

TEST(RangeCheckedDecoding, MissingKeys) {
    withContainer({{"Other", 1.0}, {"Null", std::string(fnd::nullValue)}}, [](const fnd::KeyedDecodingContainer& c) {
        EXPECT_EQ(outcomeOf([&] { return (void)qtk::decode<double>(c, "Value", 0, 1), true; }), Outcome::keyNotFound);
        // Absent whatever the range, even one that no value could meet.
        EXPECT_EQ(qtk::decodeIfPresent<double>(c, "Value", 1, 0), std::nullopt);
        // A stored fnd::nullValue string counts as absent, so it raises neither a type mismatch
        // nor a range error.
        EXPECT_EQ(qtk::decodeIfPresent<double>(c, "Null", 5, 6), std::nullopt);
        EXPECT_EQ(qtk::decodeIfPresent<int>(c, "Value", 1, 0), std::nullopt);
    });
}

TEST(RangeCheckedDecoding, OrderedForms) {
    withContainer({{"Count", std::int64_t{10}}, {"Label", std::string("m")}}, [](const fnd::KeyedDecodingContainer& c) {
        // 10 is accepted as the minimum of 10 to 20 and, next, as the maximum of 0 to 10; 11 to 20
        // rejects it.
        EXPECT_EQ(qtk::decode<int>(c, "Count", 10, 20), 10);
        EXPECT_EQ(qtk::decode<std::int64_t>(c, "Count", 0, 10), 10);
        EXPECT_EQ(outcomeOf([&] { return (void)qtk::decode<int>(c, "Count", 11, 20), true; }), Outcome::outOfRange);
        EXPECT_EQ(qtk::decodeIfPresent<int>(c, "Count", 0, 10), 10);
        EXPECT_EQ(outcomeOf([&] { return qtk::decodeIfPresent<int>(c, "Count", 0, 9).has_value(); }),
                  Outcome::outOfRange);
        EXPECT_EQ(qtk::decode<std::string>(c, "Label", "a", "z"), "m");
        // Strings are checked by their ordering: "m" sorts before "n", so it falls below the
        // minimum.
        EXPECT_EQ(outcomeOf([&] { return (void)qtk::decode<std::string>(c, "Label", "n", "z"), true; }),
                  Outcome::outOfRange);
        // A float reads through the floating-point form.
        EXPECT_EQ(qtk::decode<float>(c, "Count", 0, 10), 10.0f);
    });
}

TEST(QuorvinToolKitError, GenericFormWithThePositionAsCode) {
    const qtk::QuorvinToolKitError range(qtk::QuorvinToolKitErrorCode::decodedValueOutOfRange);
    const qtk::QuorvinToolKitError nan(qtk::QuorvinToolKitErrorCode::decodedValueNotANumber);
    EXPECT_EQ(range.ordinal(), 0);
    EXPECT_EQ(nan.ordinal(), 1);
    // The number closing the message is the ordinal, 1 for decodedValueNotANumber.
    EXPECT_EQ(nan.localizedDescription(),
              "The operation couldn\u2019t be completed. (QuorvinToolKit.QuorvinToolKitError error 1.)");
    EXPECT_NE(range, nan);
    EXPECT_EQ(range, qtk::QuorvinToolKitError(qtk::QuorvinToolKitErrorCode::decodedValueOutOfRange));
    EXPECT_NE(std::hash<qtk::QuorvinToolKitError>{}(range), std::hash<qtk::QuorvinToolKitError>{}(nan));
}

} // namespace
