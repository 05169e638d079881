// The application's error catalogue and its file-type lists.
#include "CorvaloApp/Document/ErrorHandling.hpp"
#include "CorvaloApp/Document/FileTypes.hpp"
#include "CorvaloApp/Tests/AppTestSupport.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"

#include <QMimeDatabase>

#include <gmock/gmock.h>

namespace corvalo::test {
namespace {

using ::testing::ElementsAre;

TEST(DocumentErrorTest, CodesWithoutADocumentNeverFail) {
    const DocumentError inconsistency = makeDocumentError(9999);
    EXPECT_EQ(inconsistency.domain, "com.quorvin-it.imagedocument.error");
    EXPECT_EQ(inconsistency.code, 9999);
    EXPECT_EQ(inconsistency.localizedDescription, "An internal inconsistency has been detected.");
    ASSERT_TRUE(inconsistency.localizedRecoverySuggestion);
    EXPECT_THAT(*inconsistency.localizedRecoverySuggestion,
                ::testing::StartsWith("Save your documents to a new destination and restart the application."));
    const std::string& suggestion = *inconsistency.localizedRecoverySuggestion;
    EXPECT_EQ(suggestion.substr(suggestion.size() - supportEmailAddress.size() - 1), "support@quorvin-it.com.");
    EXPECT_TRUE(inconsistency.localizedRecoveryOptions.empty());
    EXPECT_EQ(inconsistency.recoveryAttempter, nullptr);

    for (const int code : {10000, 42}) {
        const DocumentError unknown = makeDocumentError(code);
        EXPECT_EQ(unknown.code, code);
        EXPECT_EQ(unknown.localizedDescription, "An unknown error occurred.");
        EXPECT_FALSE(unknown.localizedRecoverySuggestion);
        EXPECT_TRUE(unknown.localizedRecoveryOptions.empty());
    }
}

class DocumentErrorDocumentTest : public AppTest {};

TEST_F(DocumentErrorDocumentTest, HighBitDepthNamesTheDepthAndTheType) {
    auto document = ImageDocument::make();
    document->setPageContainer(makeContainer(1, 16));
    document->setFileType(std::string(imageio::kTypeJPEG));
    const DocumentError error = makeDocumentError(101, document);
    const std::string jpeg = QMimeDatabase().mimeTypeForName("image/jpeg").comment().toStdString();
    ASSERT_FALSE(jpeg.empty());
    EXPECT_EQ(error.localizedDescription, "A document with 16 bit color depth cannot be saved as \"" + jpeg + "\".");
    EXPECT_THAT(error.localizedRecoveryOptions, ElementsAre("Convert", "Cancel", "Duplicate"));
    EXPECT_EQ(error.recoveryAttempter, document);
    ASSERT_TRUE(error.localizedRecoverySuggestion);
    EXPECT_THAT(*error.localizedRecoverySuggestion, ::testing::HasSubstr("native file format for "));
}

TEST_F(DocumentErrorDocumentTest, UnnamedDocumentLeavesTheNameEmpty) {
    auto document = ImageDocument::make();
    document->setFileType(std::string(nativeTypeIdentifier));
    const DocumentError error = makeDocumentError(104, document);
    EXPECT_THAT(error.localizedDescription, ::testing::StartsWith("The document \"\" cannot be saved as \""));
}

TEST_F(DocumentErrorDocumentTest, OverwriteWarningsOrderTheirButtons) {
    auto document = ImageDocument::make();
    const DocumentError lossyImport = makeDocumentError(105, document);
    const DocumentError lossyFormat = makeDocumentError(106, document);
    EXPECT_EQ(lossyImport.localizedDescription, "Do you want to modify this document in place?");
    EXPECT_THAT(lossyImport.localizedRecoveryOptions, ElementsAre("Duplicate", "Cancel", "Overwrite"));
    EXPECT_THAT(lossyFormat.localizedRecoveryOptions, ElementsAre("Overwrite", "Cancel", "Duplicate"));
    EXPECT_NE(lossyImport.localizedRecoverySuggestion, lossyFormat.localizedRecoverySuggestion);
}

// A document that is not the application's.
class ForeignDocument final : public qik::ImageKitDocument {
public:
    void updateChangeCount(qik::UndoManaged&, int, bool) override {}
    [[nodiscard]] std::vector<std::shared_ptr<qik::ImageKitDocumentController>> documentControllers() const override {
        return {};
    }
    void layerWasInserted(qik::ImageLayer&) override {}
    void layerWillBeRemoved(qik::ImageLayer&) override {}
    void layerWasRemoved(qik::ImageLayer&) override {}
    void layerDidAddLayerMask(qik::ImageLayer&) override {}
    void layerDidRemoveLayerMask(qik::ImageLayer&) override {}
    void layerDidEnableOrDisableLayerMask(qik::ImageLayer&) override {}
    void pageDidChangeExtent(qik::Page&) override {}
    void pageDidChangePreviewExtent(qik::Page&) override {}
    void pageDidChangeBitDepth(qik::Page&) override {}
    void pageDidChangeResolution(qik::Page&) override {}
    void pageDidChangeColorSpace(qik::Page&) override {}
    void pageDidChangeMetaData(qik::Page&) override {}
    void pageWillMoveLayer(qik::Page&, qik::ImageLayer&, qik::GroupLayer&, std::int64_t) override {}
    void pageDidMoveLayer(qik::Page&, qik::ImageLayer&) override {}
    void pageDidChangeSelectionMask(qik::Page&) override {}
    void pageDidInsertSavedSelectionMask(qik::Page&, qik::AlphaChannel&) override {}
    void pageWillRemoveSavedSelectionMask(qik::Page&, qik::AlphaChannel&) override {}
    void pageWillMoveSavedSelectionMask(qik::Page&, qik::AlphaChannel&, std::int64_t) override {}
};

TEST(DocumentErrorDeathTest, RefusalsNeedAnImageDocument) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH((void)makeDocumentError(100), "Recovery attempter must be an ImageDocument.");
    EXPECT_DEATH((void)makeDocumentError(105, std::make_shared<ForeignDocument>()),
                 "Recovery attempter must be an ImageDocument.");
    // The refusals name the file type, so a document without one is refused too.
    EXPECT_DEATH((void)makeDocumentError(102, ImageDocument::make()), "Recovery attempter must be an ImageDocument.");
}

TEST(FileTypesTest, ListsInTheirOrder) {
    EXPECT_THAT(FileTypes::exportTypes(),
                ElementsAre("com.adobe.photoshop-image", "public.heic", "public.jpeg", "public.png", "public.tiff",
                            "com.compuserve.gif", "com.microsoft.bmp", "com.adobe.pdf"));
    EXPECT_THAT(FileTypes::lossyTypes(), ElementsAre("public.jpeg", "public.heic"));
    EXPECT_THAT(FileTypes::multiPageTypes(), ElementsAre("com.quorvin-it.corvalo.document", "public.tiff",
                                                         "com.adobe.photoshop-image", "public.heic"));
    EXPECT_THAT(FileTypes::mixedBitDepthTypes(), ElementsAre("com.quorvin-it.corvalo.document", "public.tiff"));
    EXPECT_EQ(FileTypes::mixedColorSpaceTypes(), FileTypes::mixedBitDepthTypes());
    EXPECT_EQ(FileTypes::typeForFileName("Beach.JPG"), "public.jpeg");
    EXPECT_EQ(FileTypes::typeForFileName("Beach.corvalo"), "com.quorvin-it.corvalo.document");
    EXPECT_EQ(FileTypes::typeForFileName("Beach"), "");
}

} // namespace
} // namespace corvalo::test
