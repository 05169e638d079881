#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <unordered_set>

#include "Platform/foundation/Bundle.hpp"

#include "QuorvinImageIOKit/PSD/PSDError.hpp"

using qio::PSDError;
using qio::PSDErrorCode;

namespace {

struct ReasonCase {
    PSDErrorCode code;
    int ordinal;
    const char* reason; // nullptr: none
};

const std::string unsupportedContent = "This document contains content that is not supported by \"Image Application\".";

const ReasonCase reasonCases[] = {
    {PSDErrorCode::readUnknownError, 0, nullptr},
    {PSDErrorCode::readUnknownFileVersion, 1, "Unbekannte Dateiversion."},
    {PSDErrorCode::readUnsupportedColorMode, 2,
     "This document is saved in a color model that is not supported by \"Image Application\"."},
    {PSDErrorCode::readUnsupportedImageCompression, 3,
     "This document is saved with an unknown image compression type."},
    {PSDErrorCode::readCorruptFile, 4, "This file is corrupt."},
    {PSDErrorCode::readUnexpectedEndOfFile, 5, "This file is corrupt."},
    {PSDErrorCode::readInvalidImageData, 6, "This file is corrupt."},
    {PSDErrorCode::readParameterError, 7, "An internal error occurred."},
    {PSDErrorCode::readUnsupportedDescriptorVersion, 8, unsupportedContent.c_str()},
    {PSDErrorCode::readUnsupportedDescriptorValueType, 9, unsupportedContent.c_str()},
    {PSDErrorCode::readUnsupportedContentVersion, 10, unsupportedContent.c_str()},
    {PSDErrorCode::readUnsupportedContentType, 11, unsupportedContent.c_str()},
    {PSDErrorCode::writeUnknownError, 12, nullptr},
    {PSDErrorCode::writeUnableToCreateMetaData, 13, nullptr},
    {PSDErrorCode::writeParameterError, 14, nullptr},
};

} // namespace

// One test: the provider is registered once per process, so the states before and after
// registration are checked in order.
TEST(PSDError, failureReasonsAppearOnceTheProviderIsRegistered) {
    EXPECT_EQ(PSDError(PSDErrorCode::readCorruptFile).localizedFailureReason(), std::nullopt);

    // The framework's bundle with a table that translates one text; the others stay English.
    const auto folder = std::filesystem::temp_directory_path() / ("qv-psd-error-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "en.lproj");
    std::ofstream(folder / "en.lproj" / "Localizable.strings")
        << "\"This document is saved in an unknown file version.\" = \"Unbekannte Dateiversion.\";\n";
    fnd::plist::Dictionary info;
    info.set(std::string(fnd::bundleIdentifierKey), fnd::plist::Value(std::string(PSDError::bundleIdentifier)));
    fnd::Bundle::registerBundle(std::make_shared<fnd::Bundle>(info, std::vector<std::filesystem::path>{folder}));

    PSDError::initialize();
    PSDError::initialize(std::string("Later Name")); // the first name stays

    for (const auto& c : reasonCases) {
        SCOPED_TRACE(PSDError(c.code).what());
        const PSDError error(c.code);
        EXPECT_EQ(error.ordinal(), c.ordinal);
        EXPECT_EQ(PSDError::domain, "QuorvinImageIOKit.PSDError");
        if (c.reason == nullptr) {
            EXPECT_EQ(error.localizedFailureReason(), std::nullopt);
        } else {
            EXPECT_EQ(error.localizedFailureReason(), std::optional<std::string>(c.reason));
        }
        if (c.code == PSDErrorCode::readParameterError) {
            const auto suggestion = error.localizedRecoverySuggestion();
            ASSERT_TRUE(suggestion);
            EXPECT_TRUE(suggestion->starts_with(
                "If you reproducably encounter this error, consider reporting this problem at "));
            EXPECT_TRUE(suggestion->ends_with("."));
        } else {
            EXPECT_EQ(error.localizedRecoverySuggestion(), std::nullopt);
        }
        EXPECT_EQ(error.userInfoValue("NSLocalizedDescription"), std::nullopt);
    }
    std::filesystem::remove_all(folder);
}

TEST(PSDError, casesCompareAndHashByCase) {
    EXPECT_EQ(PSDError(PSDErrorCode::readCorruptFile), PSDError(PSDErrorCode::readCorruptFile));
    EXPECT_NE(PSDError(PSDErrorCode::readCorruptFile), PSDError(PSDErrorCode::readUnexpectedEndOfFile));
    std::unordered_set<PSDError> set{PSDError(PSDErrorCode::readCorruptFile), PSDError(PSDErrorCode::readCorruptFile)};
    EXPECT_EQ(set.size(), 1u);
}
