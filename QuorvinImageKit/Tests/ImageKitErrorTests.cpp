/*
 * Checks the error type against one table that lists, for the error kinds, the numeric tag, the
 * code, the user-info key that holds the main text, that text and an optional recovery suggestion.
 * The first test builds an error from each row and reads it back through the user-info lookup, the
 * convenience accessors and what(), so the routes to a text are held to the same value. The second
 * test compares two kinds that share their texts and differ by code. The tests share no mutable
 * state and can run in any order.
 */
#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using qik::ImageKitError;
using Kind = qik::ImageKitErrorKind;

// Rows below repeat this advice and the next one, so both are written once. The tests compare
// whole strings: a change of wording or spelling in the library must be made here too.
constexpr std::string_view update = "To open this document you need to update your copy of \"Image Application\".";
constexpr std::string_view report =
    "If you reproducably encounter this error, consider reporting this problem at support@quorvin-it.com.";

// Walks the table row by row. The numbers and texts are written out literally rather than taken
// from the library, so renumbering a kind or moving a text to the other key fails here.
TEST(ImageKitError, EveryKindHasItsTagCodeKeysAndTexts) {
    // Names the user-info key that must hold the main text. In the table the codes 100 to 110 use
    // the failure reason and the codes from 200 up use the description.
    enum class Key { reason, description };
    struct Case {
        Kind kind;
        int tag;
        int code;
        Key key;
        std::string text;
        std::string recovery; // empty: none
    };
    // Real strings are needed because the table's fields are std::string and one row joins a
    // sentence to the report text with +.
    const std::string updateText(update);
    const std::string reportText(report);
    const Case cases[] = {
        {Kind::newerFileFormatVersion, 0, 100, Key::reason,
         "The document has been saved in a newer, incompatible file format version.", updateText},
        {Kind::documentTooBig, 1, 101, Key::reason, "The document is too big to be opened on this computer.", ""},
        {Kind::unsupportedColorDepth, 2, 102, Key::reason, "The document is saved with an unsupported color depth.",
         ""},
        {Kind::unsupportedColorModel, 3, 103, Key::reason, "The document is saved in an unsupported color model.", ""},
        {Kind::unsupportedLayerType, 4, 104, Key::reason,
         "The document cannot be opened because it contains an unsupported layer type.", updateText},
        {Kind::unsupportedResolution, 5, 105, Key::reason, "The image resolution of this document is not supported.",
         updateText},
        {Kind::unsupportedFilterType, 6, 106, Key::reason,
         "The document cannot be opened because it contains an unsupported filter type.", updateText},
        {Kind::newerFilterVersion, 7, 107, Key::reason,
         "The document cannot be opened because it contains a filter that has been written with a newer version.",
         updateText},
        {Kind::unsupportedTransformType, 8, 108, Key::reason, "The document contains an unsupported transform type.",
         updateText},
        {Kind::unsupportedAdjustmentLayer, 9, 109, Key::reason,
         "The document cannot be opened because it contains an unsupported adjustment layer.", updateText},
        {Kind::incompatibleColorLookupTable, 10, 110, Key::reason, "This color lookup table is not compatible.", ""},
        {Kind::colorSpaceConversion, 11, 200, Key::description, "The color space could not be converted.", ""},
        {Kind::depthConversion, 12, 201, Key::description, "The color depth could not be converted.", ""},
        {Kind::lockedLayer, 13, 210, Key::description, "This layer cannot be edited because it is locked.",
         "Unlock this layer and try again."},
        {Kind::machineLearning, 14, 300, Key::description, "An error occurred while employing artificial intelligence.",
         reportText},
        {Kind::noSubjectDetected, 15, 350, Key::description, "No subject has been detected.", ""},
        {Kind::emptyRepairArea, 16, 360, Key::description, "The area couldn't be repaired because it's empty.", ""},
        {Kind::noEnvironmentPixels, 17, 361, Key::description,
         "The repair couldn't be completed because there are no environment pixels available.", ""},
        {Kind::outOfMemory, 18, 700, Key::description, "An out of memory error occurred.",
         "Close other documents or applications and try again."},
        {Kind::unknownError, 19, 701, Key::description, "An unknown error occurred.", reportText},
        {Kind::internalInconsistency, 20, 702, Key::description, "An internal inconsistency has been detected.",
         "Save your documents to a new destination and restart the application. " + reportText},
        {Kind::unknown, 21, 900, Key::description, "An unknown error occurred.", reportText},
    };
    for (const Case& c : cases) {
        const ImageKitError e = ImageKitError::makeError(c.kind);
        // Adds the code to the message of any failure below, which otherwise would not tell which
        // row was at fault.
        SCOPED_TRACE(c.code);
        // Pins the enumerator's own number as well as the code: inserting a kind in the middle
        // would shift the later tags.
        EXPECT_EQ(static_cast<int>(c.kind), c.tag);
        EXPECT_EQ(e.code(), c.code);
        EXPECT_EQ(ImageKitError::domain, "com.quorvin-it.QuorvinImageKit");
        const auto reason = e.userInfoValue(ImageKitError::localizedFailureReasonErrorKey);
        const auto description = e.userInfoValue(ImageKitError::localizedDescriptionKey);
        // The main text sits under exactly one of the two keys. The other must be absent, not
        // merely empty.
        if (c.key == Key::reason) {
            EXPECT_EQ(reason, c.text);
            EXPECT_EQ(description, std::nullopt);
        } else {
            EXPECT_EQ(description, c.text);
            EXPECT_EQ(reason, std::nullopt);
        }
        // Whichever key holds it, the main text is what is shown first.
        EXPECT_EQ(e.localizedDescription(), c.text);
        // Wrapped in a string so that the characters are compared and not the pointer.
        EXPECT_EQ(std::string(e.what()), c.text);
        const auto recovery = e.userInfoValue(ImageKitError::localizedRecoverySuggestionErrorKey);
        // An empty recovery in the table stands for a missing entry, so the lookup must give
        // nullopt and not an empty string.
        EXPECT_EQ(recovery, c.recovery.empty() ? std::nullopt : std::optional(c.recovery));
        // The accessor differs from the lookup here: where there is no suggestion it gives an
        // empty string.
        EXPECT_EQ(e.localizedRecoverySuggestion(), c.recovery);
        // A key that the error does not carry gives nullopt.
        EXPECT_EQ(e.userInfoValue("NSUnderlyingError"), std::nullopt);
    }
}

// The two kinds show the user the same words, so the code (701 against 900) is what tells them
// apart. Equality must therefore not rest on the texts.
TEST(ImageKitError, InvalidArgumentAndOperationFailedDifferOnlyInTheirCodes) {
    const ImageKitError invalid(Kind::unknownError);
    const ImageKitError failed(Kind::unknown);
    EXPECT_EQ(invalid.localizedDescription(), failed.localizedDescription());
    EXPECT_EQ(invalid.localizedRecoverySuggestion(), failed.localizedRecoverySuggestion());
    EXPECT_NE(invalid.code(), failed.code());
    EXPECT_FALSE(invalid == failed);
}

} // namespace
