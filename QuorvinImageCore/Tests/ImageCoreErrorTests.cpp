/*
 * Pins what callers of ImageCoreError can compare or store: equality follows the code alone, the
 * ordinals 0, 4 and 8 belong to their codes, and the domain string keeps its exact spelling, so
 * renumbering or renaming fails here.
 */
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"

#include <gtest/gtest.h>

namespace {

using qic::ImageCoreError;
using qic::ImageCoreErrorCode;

TEST(ImageCoreError, EqualityAndCodes) {
    EXPECT_EQ(ImageCoreError(ImageCoreErrorCode::parameterError), ImageCoreError(ImageCoreErrorCode::parameterError));
    EXPECT_NE(ImageCoreError(ImageCoreErrorCode::parameterError), ImageCoreError(ImageCoreErrorCode::unknownError));
    EXPECT_EQ(ImageCoreError(ImageCoreErrorCode::fileReadCorruptedDataError).ordinal(), 8);
    EXPECT_EQ(ImageCoreError(ImageCoreErrorCode::unknownError).ordinal(), 0);
    EXPECT_EQ(ImageCoreError(ImageCoreErrorCode::colorConversionError).ordinal(), 4);
    EXPECT_EQ(ImageCoreError::domain, "QuorvinImageCore.ImageCoreError");
}

} // namespace
