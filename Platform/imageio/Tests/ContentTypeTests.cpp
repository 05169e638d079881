/*
 * Checks the content type table through its lookups by identifier, extension and MIME type, and
 * through the conformance test between identifiers. A lookup returns a pointer to an entry, or
 * null when nothing matches, so the first test asserts non-null before it reads the entry. The
 * lookups must also agree: the MIME type of a row has to lead back to the very entry its
 * identifier gave, compared by address.
 */
#include "Platform/imageio/ContentType.hpp"

#include <gtest/gtest.h>

using namespace imageio;

TEST(ContentType, TableHoldsEachIdentifierOnceWithItsExtensionsAndMIMETypes) {
    std::set<std::string_view> seen;
    for (const auto& t : contentTypes()) {
        // insert gives false in second for an identifier already seen, so a duplicate entry fails
        // here by name.
        EXPECT_TRUE(seen.insert(t.identifier).second) << t.identifier;
    }
    struct Row {
        std::string_view id, ext, mime;
    };
    const Row rows[] = {
        {kTypePNG, "png", "image/png"},
        {kTypeJPEG, "jpeg", "image/jpeg"},
        {kTypeTIFF, "tiff", "image/tiff"},
        {kTypeHEIC, "heic", "image/heic"},
        {kTypeGIF, "gif", "image/gif"},
        {kTypeBMP, "bmp", "image/bmp"},
        {kTypeWebP, "webp", "image/webp"},
        {kTypePDF, "pdf", "application/pdf"},
        {kTypePSD, "psd", "image/vnd.adobe.photoshop"},
    };
    for (const auto& r : rows) {
        const auto* t = contentType(r.id);
        ASSERT_NE(t, nullptr) << r.id;
        EXPECT_EQ(t->preferredExtension(), r.ext);
        EXPECT_EQ(t->preferredMIMEType(), r.mime);
        EXPECT_EQ(contentTypeForMIMEType(r.mime), t);
    }
    ASSERT_NE(contentType(kTypeNativeDocument), nullptr);
}

TEST(ContentType, ExtensionLookupIgnoresCaseAndLeadingDot) {
    EXPECT_EQ(contentTypeForExtension("JPG")->identifier, kTypeJPEG);
    EXPECT_EQ(contentTypeForExtension(".tif")->identifier, kTypeTIFF);
    EXPECT_EQ(contentTypeForExtension("Psb")->identifier, kTypePSB);
    EXPECT_EQ(contentTypeForExtension(""), nullptr);
    EXPECT_EQ(contentTypeForExtension("xyz"), nullptr);
}

TEST(ContentType, ConformanceFollowsTheTableTransitively) {
    EXPECT_TRUE(conforms(kTypePNG, kTypeImage));
    EXPECT_TRUE(conforms(kTypeHEIC, kTypeHEIF));
    EXPECT_TRUE(conforms(kTypeHEIC, kTypeImage));
    EXPECT_TRUE(conforms(kTypeJPEG, kTypeData));
    EXPECT_TRUE(conforms(kTypePDF, kTypeCompositeContent));
    EXPECT_FALSE(conforms(kTypePDF, kTypeImage));
    EXPECT_FALSE(conforms(kTypeImage, kTypePNG));
    // An unknown identifier conforms to itself, but not even to kTypeData.
    EXPECT_TRUE(conforms("org.example.unknown", "org.example.unknown"));
    EXPECT_FALSE(conforms("org.example.unknown", kTypeData));
}
