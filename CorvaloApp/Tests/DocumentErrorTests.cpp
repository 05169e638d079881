// The application's error catalogue and its file-type lists.
#include "CorvaloApp/Document/ErrorHandling.hpp"
#include "CorvaloApp/Document/FileTypes.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "Platform/compression/CompressionError.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageIOError.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Tools/TestSupport/QuietDocument.hpp"

#include <QMimeDatabase>

#include <gmock/gmock.h>

namespace corvalo::test {
namespace {

using ::testing::ElementsAre;

// Checks how error codes and thrown errors become text a user can read, and how file types are
// listed and looked up. makeDocumentError builds an error straight from a code, with a document as
// its recovery attempter where the code needs one. describeError instead turns a caught exception
// into a sentence, and makeOpenError sets that sentence as the reason behind a failed open. The
// catalogue test drives this second path directly, and a later one drives it through the
// controller with damaged files; both hold the result to expectSentence.
TEST(DocumentErrorTest, CodesWithoutADocumentNeverFail) {
    const DocumentError inconsistency = makeDocumentError(9999);
    EXPECT_EQ(inconsistency.domain, "com.quorvin-it.imagedocument.error");
    EXPECT_EQ(inconsistency.code, 9999);
    EXPECT_EQ(inconsistency.localizedDescription, "An internal inconsistency has been detected.");
    ASSERT_TRUE(inconsistency.localizedRecoverySuggestion);
    EXPECT_THAT(*inconsistency.localizedRecoverySuggestion,
                ::testing::StartsWith("Save your documents to a new destination and restart the application."));
    const std::string& suggestion = *inconsistency.localizedRecoverySuggestion;
    // The tail is cut by length: supportEmailAddress plus one character for the closing full stop.
    // The literal has 23 characters, 22 of them the address, so the constant and this text have to
    // change together.
    EXPECT_EQ(suggestion.substr(suggestion.size() - supportEmailAddress.size() - 1), "support@quorvin-it.com.");
    EXPECT_TRUE(inconsistency.localizedRecoveryOptions.empty());
    EXPECT_EQ(inconsistency.recoveryAttempter, nullptr);

    // 10000 lies just past the inconsistency code and 42 far below it. Both get the general text,
    // yet each error keeps the number it was asked for, so the original code is still there to
    // report.
    for (const int code : {10000, 42}) {
        const DocumentError unknown = makeDocumentError(code);
        EXPECT_EQ(unknown.code, code);
        EXPECT_EQ(unknown.localizedDescription, "An unknown error occurred.");
        EXPECT_FALSE(unknown.localizedRecoverySuggestion);
        EXPECT_TRUE(unknown.localizedRecoveryOptions.empty());
    }
}

// GoogleTest wants one fixture class per suite name, so the tests that need AppTest cannot share
// the DocumentErrorTest name used with plain TEST.
class DocumentErrorDocumentTest : public AppTest {};

TEST_F(DocumentErrorDocumentTest, HighBitDepthNamesTheDepthAndTheType) {
    auto document = ImageDocument::make();
    // One page at 16 bits; this depth is the number expected in the description below.
    document->setPageContainer(makeContainer(1, 16));
    document->setFileType(std::string(imageio::kTypeJPEG));
    const DocumentError error = makeDocumentError(101, document);
    // The type's readable name depends on the MIME database and the locale, so it is looked up
    // rather than written out. The check that follows matters because an empty name would reduce
    // the expected text to a bare pair of quotes.
    const std::string jpeg = QMimeDatabase().mimeTypeForName("image/jpeg").comment().toStdString();
    ASSERT_FALSE(jpeg.empty());
    EXPECT_EQ(error.localizedDescription, "A document with 16 bit color depth cannot be saved as \"" + jpeg + "\".");
    EXPECT_THAT(error.localizedRecoveryOptions, ElementsAre("Convert", "Cancel", "Duplicate"));
    // The error refers back to the very document passed in, which is what a chosen recovery option
    // acts on.
    EXPECT_EQ(error.recoveryAttempter, document);
    ASSERT_TRUE(error.localizedRecoverySuggestion);
    EXPECT_THAT(*error.localizedRecoverySuggestion, ::testing::HasSubstr("native file format for "));
}

TEST_F(DocumentErrorDocumentTest, UnnamedDocumentLeavesTheNameEmpty) {
    auto document = ImageDocument::make();
    // The sentence for 104 goes on to name the file type, so one is set; only the document's name
    // is left out, giving two adjacent quotes instead of a placeholder.
    document->setFileType(std::string(nativeTypeIdentifier));
    const DocumentError error = makeDocumentError(104, document);
    EXPECT_THAT(error.localizedDescription, ::testing::StartsWith("The document \"\" cannot be saved as \""));
}

TEST_F(DocumentErrorDocumentTest, OverwriteWarningsOrderTheirButtons) {
    auto document = ImageDocument::make();
    // Neither document error here needs a file type: 105 and 106 are built from a document that
    // has none, whereas 102 ends the process in the same situation.
    const DocumentError lossyImport = makeDocumentError(105, document);
    const DocumentError lossyFormat = makeDocumentError(106, document);
    EXPECT_EQ(lossyImport.localizedDescription, "Do you want to modify this document in place?");
    // ElementsAre compares positions too. The two codes offer the same three choices with the
    // outer ones swapped: 105 leads with Duplicate, 106 with Overwrite, and Cancel stays in the
    // middle.
    EXPECT_THAT(lossyImport.localizedRecoveryOptions, ElementsAre("Duplicate", "Cancel", "Overwrite"));
    EXPECT_THAT(lossyFormat.localizedRecoveryOptions, ElementsAre("Overwrite", "Cancel", "Duplicate"));
    EXPECT_NE(lossyImport.localizedRecoverySuggestion, lossyFormat.localizedRecoverySuggestion);
}

// A document that is not the application's.
class ForeignDocument final : public qiktest::QuietDocument {};

TEST(DocumentErrorDeathTest, RefusalsNeedAnImageDocument) {
    // The threadsafe style starts the test program afresh for each death check instead of
    // continuing in a bare fork, which could hang on locks held by threads that earlier tests left
    // running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH((void)makeDocumentError(100), "Recovery attempter must be an ImageDocument.");
    EXPECT_DEATH((void)makeDocumentError(105, std::make_shared<ForeignDocument>()),
                 "Recovery attempter must be an ImageDocument.");
    // The refusals name the file type, so a document without one is refused too.
    EXPECT_DEATH((void)makeDocumentError(102, ImageDocument::make()), "Recovery attempter must be an ImageDocument.");
}

// A sentence a person reads: words, ending in a full stop; never a code's name.
void expectSentence(const std::string& text, const std::string& of) {
    EXPECT_FALSE(text.empty()) << of;
    // A bare enumerator name such as readError has no space, so it is caught here even if someone
    // adds a full stop to it.
    EXPECT_NE(text.find(' '), std::string::npos) << of << ": " << text;
    EXPECT_TRUE(text.ends_with('.')) << of << ": " << text;
}

// Every code of the errors that reading and writing documents throw has its sentence.
TEST(DocumentErrorTest, EveryCodeThatReachesADialogHasASentence) {
    std::vector<std::pair<std::string, std::exception_ptr>> errors;
    // The casts walk the numbers from 0 to writeParameterError, so this relies on the codes being
    // contiguous and that one being last. An enumerator added after it would go unchecked until
    // the bound is moved.
    for (int code = 0; code <= static_cast<int>(qio::PSDErrorCode::writeParameterError); ++code) {
        const qio::PSDError error(static_cast<qio::PSDErrorCode>(code));
        // The label does double duty: it identifies a failing entry and is also the text that must
        // not turn up in the sentence.
        errors.emplace_back(error.what(), std::make_exception_ptr(error));
    }
    for (int kind = 0; kind <= static_cast<int>(qik::ImageKitErrorKind::unknown); ++kind) {
        errors.emplace_back("ImageKitError " + std::to_string(kind),
                            std::make_exception_ptr(qik::ImageKitError(static_cast<qik::ImageKitErrorKind>(kind))));
    }
    using Cocoa = fnd::CocoaError::Code;
    // These codes are named one by one, so a new one is covered only once it is added here.
    for (const Cocoa code :
         {Cocoa::fileNoSuchFile, Cocoa::fileReadUnknown, Cocoa::fileReadNoPermission, Cocoa::fileReadCorruptFile,
          Cocoa::fileReadNoSuchFile, Cocoa::fileReadTooLarge, Cocoa::fileWriteUnknown, Cocoa::fileWriteNoPermission,
          Cocoa::fileWriteInvalidFileName, Cocoa::fileWriteOutOfSpace, Cocoa::propertyListReadCorrupt,
          Cocoa::propertyListReadUnknownVersion, Cocoa::propertyListWriteInvalid}) {
        // The detail has no full stop, so a sentence that merely ended with it would fail
        // expectSentence.
        errors.emplace_back("CocoaError " + std::to_string(static_cast<int>(code)),
                            std::make_exception_ptr(fnd::CocoaError(code, "/tmp/x: a detail")));
    }
    // Counting starts at 1 here, unlike the loops above. The detail carries the marker 0xd9, which
    // the checks below search for to prove that decoder text stays out of the sentence.
    for (int code = 1; code <= static_cast<int>(imageio::ImageIOErrorCode::ioError); ++code) {
        errors.emplace_back("ImageIOError " + std::to_string(code),
                            std::make_exception_ptr(imageio::ImageIOError(static_cast<imageio::ImageIOErrorCode>(code),
                                                                          "decoder said: bad marker 0xd9")));
    }
    for (const auto code : {qck::CompressionErrorCode::corruptData, qck::CompressionErrorCode::outputTooLarge,
                            qck::CompressionErrorCode::compressionFailed, qck::CompressionErrorCode::outOfMemory}) {
        errors.emplace_back("CompressionError", std::make_exception_ptr(qck::CompressionError(code, "inflate: -3")));
    }
    errors.emplace_back("DecodingError", std::make_exception_ptr(fnd::DecodingError::dataCorrupted({}, "bad")));
    errors.emplace_back("bad_alloc", std::make_exception_ptr(std::bad_alloc()));
    // These two codes can be built without a document, and describeError must cope with the
    // application's own error type as well.
    for (const int code : {ErrorConstants::internalInconsistency, ErrorConstants::unknownError}) {
        errors.emplace_back("DocumentError " + std::to_string(code), std::make_exception_ptr(makeDocumentError(code)));
    }
    for (const auto& [name, error] : errors) {
        const std::string sentence = describeError(error);
        expectSentence(sentence, name);
        EXPECT_EQ(sentence.find(name), std::string::npos) << name << " shows its code: " << sentence;
        EXPECT_EQ(sentence.find("0xd9"), std::string::npos) << name << " shows the reader's detail";
        // As the reason of an open failure, after the sentence naming the file.
        const DocumentError failure = makeOpenError("/somewhere/Holiday 2.psd", error);
        EXPECT_EQ(failure.code, ErrorConstants::openFailure);
        // The quotes sit directly around the file name, so a description that quoted the whole
        // path would fail. The file need not exist, as only its path is used.
        EXPECT_THAT(failure.localizedDescription, ::testing::HasSubstr("\u201cHoliday 2.psd\u201d")) << name;
        ASSERT_TRUE(failure.localizedRecoverySuggestion) << name;
        EXPECT_THAT(*failure.localizedRecoverySuggestion, ::testing::StartsWith(sentence)) << name;
    }
}

// Files that fail to open, as a user meets them: the dialog names the file and says why.
TEST_F(DocumentErrorDocumentTest, OpenFailuresNameTheFileAndSayWhy) {
    std::vector<DocumentError> shown;
    controller().presentError = [&](std::exception_ptr error, ImageDocument*) {
        try {
            // Rethrowing is how the type behind an exception_ptr is recovered. Anything other than
            // a DocumentError counts as a failure, since the checks below read its description and
            // suggestion.
            std::rethrow_exception(error);
        } catch (const DocumentError& e) {
            shown.push_back(e);
        } catch (...) {
            ADD_FAILURE() << "presented as " << describeError(error);
        }
    };
    auto psd = fileBytes(*makeContainer(1), imageio::kTypePSD);
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
        {"Cut short.psd",
         std::vector<std::uint8_t>(psd.begin(), psd.begin() + static_cast<std::ptrdiff_t>(psd.size() / 2))},
        {"Noise.psd", {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 8, 0, 0, 0, 8, 0, 8, 0, 42}},
        {"Broken.corvalo", {1, 2, 3}},
        {"Broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3}},
    };
    for (const auto& [name, bytes] : files) {
        writeFile(folder() / name, bytes);
    }
    // Added after the writing loop on purpose: listed earlier, it would be created as an empty
    // file and no longer test a missing one.
    files.emplace_back("Missing.png", std::vector<std::uint8_t>{});
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        shown.clear();
        EXPECT_EQ(controller().openDocument(folder() / name), nullptr);
        // Exactly one dialog per file: none would be a silent failure, two would bother the user
        // twice. Stopping here also protects the accesses to shown[0].
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_THAT(shown[0].localizedDescription, ::testing::HasSubstr("\u201c" + name + "\u201d"));
        ASSERT_TRUE(shown[0].localizedRecoverySuggestion);
        expectSentence(*shown[0].localizedRecoverySuggestion, name);
        // Catches code names inside otherwise proper sentences: readError matches, while the
        // ordinary words "read it" do not.
        EXPECT_THAT(*shown[0].localizedRecoverySuggestion, ::testing::Not(::testing::ContainsRegex("read[A-Z]")));
    }
}

TEST(FileTypesTest, ListsInTheirOrder) {
    // The native type is absent from the export list, though it leads the multi-page and
    // mixed-depth lists below.
    EXPECT_THAT(FileTypes::exportTypes(),
                ElementsAre("com.adobe.photoshop-image", "public.heic", "public.jpeg", "public.png", "public.tiff",
                            "com.compuserve.gif", "com.microsoft.bmp", "com.adobe.pdf"));
    EXPECT_THAT(FileTypes::lossyTypes(), ElementsAre("public.jpeg", "public.heic"));
    EXPECT_THAT(FileTypes::multiPageTypes(), ElementsAre("com.quorvin-it.corvalo.document", "public.tiff",
                                                         "com.adobe.photoshop-image", "public.heic"));
    EXPECT_THAT(FileTypes::mixedBitDepthTypes(), ElementsAre("com.quorvin-it.corvalo.document", "public.tiff"));
    EXPECT_EQ(FileTypes::mixedColorSpaceTypes(), FileTypes::mixedBitDepthTypes());
    // The extension decides, whatever its case: the same stem gives JPEG here and the native type
    // on the next line.
    EXPECT_EQ(FileTypes::typeForFileName("Beach.JPG"), "public.jpeg");
    EXPECT_EQ(FileTypes::typeForFileName("Beach.corvalo"), "com.quorvin-it.corvalo.document");
    EXPECT_EQ(FileTypes::typeForFileName("Beach"), "");
}

} // namespace
} // namespace corvalo::test
