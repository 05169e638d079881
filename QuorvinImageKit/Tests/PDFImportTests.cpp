// PDF pages into pages of pixels: sizes at the import resolution, crop boxes, rotation,
// labels, annotations left out, and the bounds checked before anything is drawn.

#include "QuorvinImageKit/Import/PDFImport.hpp"

#include "ModelTestSupport.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Writes small PDFs in memory, imports them and checks the resulting pages or the error code. A
// test describes its pages with this struct, makePDF turns them into bytes, and pdfImportPages
// collects what the importer hands to its callback, while pdfImportErrorCode reduces a thrown
// error to a number. makePDF hands out object numbers first and writes the objects later, so the
// order in which it stores them must match the numbers it gave.
struct TestPage {
    std::string mediaBox = "0 0 595 842";
    std::string cropBox; // none: the media box
    int rotate = 0;
    std::string content = "";      // page content stream
    bool squareAnnotation = false; // a filled red square annotation over the whole page
};

// A PDF of the pages with a correct cross-reference table, labels "i", "ii", ... when
// `labels` is set, and a creation date when `date` is not empty.
imageio::Bytes makePDF(const std::vector<TestPage>& pages, bool labels = false, std::string date = {}) {
    std::vector<std::string> objects; // object n is objects[n - 1]
    const int pagesObject = 2;
    std::string kids;
    std::vector<std::string> pageObjects;
    // Object 1 is the catalog and 2 the page tree. A date takes number 3 for the information
    // dictionary, so pages start at 4 with a date and at 3 without one.
    int next = 3 + (date.empty() ? 0 : 1);
    for (const auto& page : pages) {
        // Numbers go out in the order page, content, annotation, appearance, and the objects are
        // pushed below in that same order. A first page with an annotation and no date gets 3, 4,
        // 5 and 6; a changed order would make the references point at the wrong objects.
        const int pageNumber = next++;
        const int contentNumber = next++;
        std::string annots;
        int annotNumber = 0, appearanceNumber = 0;
        if (page.squareAnnotation) {
            annotNumber = next++;
            appearanceNumber = next++;
            annots = " /Annots [" + std::to_string(annotNumber) + " 0 R]";
        }
        kids += std::to_string(pageNumber) + " 0 R ";
        std::string dict = "<< /Type /Page /Parent 2 0 R /MediaBox [" + page.mediaBox + "]";
        if (!page.cropBox.empty()) {
            dict += " /CropBox [" + page.cropBox + "]";
        }
        dict += " /Rotate " + std::to_string(page.rotate) + " /Contents " + std::to_string(contentNumber) + " 0 R" +
                annots + " /Resources << >> >>";
        pageObjects.push_back(dict);
        // The length counts the content alone; the line break before endstream is not part of it.
        pageObjects.push_back("<< /Length " + std::to_string(page.content.size()) + " >>\nstream\n" + page.content +
                              "\nendstream");
        if (page.squareAnnotation) {
            // The square is far larger than any page used with it; the form's bounding box clips
            // it to the media box.
            const std::string ap = "1 0 0 rg 0 0 100000 100000 re f";
            pageObjects.push_back("<< /Type /Annot /Subtype /Square /Rect [" + page.mediaBox +
                                  "] /C [1 0 0] /IC [1 0 0] /AP << /N " + std::to_string(appearanceNumber) +
                                  " 0 R >> >>");
            pageObjects.push_back("<< /Type /XObject /Subtype /Form /BBox [" + page.mediaBox + "] /Length " +
                                  std::to_string(ap.size()) + " >>\nstream\n" + ap + "\nendstream");
        }
    }
    std::string catalog = "<< /Type /Catalog /Pages 2 0 R";
    if (labels) {
        // One range starting at page index 0 with lowercase roman numerals labels the pages i, ii,
        // iii.
        catalog += " /PageLabels << /Nums [0 << /S /r >>] >>";
    }
    catalog += " >>";
    objects.push_back(catalog);
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    if (!date.empty()) {
        objects.push_back("<< /CreationDate (" + date + ") >>");
    }
    objects.insert(objects.end(), pageObjects.begin(), pageObjects.end());

    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the first byte of its
        // "n 0 obj" line, as the table requires.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // The table has one entry more than there are objects, because entry 0 is the head of the free
    // list.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[24];
        // A table entry must be exactly 20 bytes: ten digits, a space, five digits, a space, the
        // letter, and a two-character line end, here a space and a newline. The buffer of 24
        // leaves room for the closing null.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R" +
           (date.empty() ? std::string() : std::string(" /Info 3 0 R")) + " >>\nstartxref\n" + std::to_string(xref) +
           "\n%%EOF\n";
    (void)pagesObject;
    return imageio::Bytes(imageio::ByteVector(out.begin(), out.end()));
}

// Returns the pages in the order the importer delivers them; the shared pointers keep them alive
// after the import ends. The creation date is passed on only when the caller gives a place for it.
std::vector<std::shared_ptr<qik::Page>> pdfImportPages(const imageio::Bytes& data, double resolution = 300,
                                                       std::optional<fnd::Date>* date = nullptr) {
    std::vector<std::shared_ptr<qik::Page>> pages;
    const auto created = qik::importPDF(
        {data, "file.pdf", false}, [&](const std::shared_ptr<qik::Page>& page) { pages.push_back(page); }, resolution);
    if (date) {
        *date = created;
    }
    return pages;
}

// Both error types are folded into one number, and 0 means that nothing was thrown. An exception
// of another type is not caught and fails the test.
int pdfImportErrorCode(const qik::ImportFile& file) {
    try {
        (void)qik::importPDF(file, [](const std::shared_ptr<qik::Page>&) {});
    } catch (const fnd::CocoaError& error) {
        return error.rawCode();
    } catch (const qik::ImageKitError& error) {
        return error.code();
    }
    return 0;
}

qiktest::Px pdfPagePixel(const qik::Page& page, double x, double y) {
    // The cast is unchecked, so the page's first layer must be a content layer.
    const auto& layer = static_cast<const qik::ContentLayer&>(*page.rootLayer()->layer(0));
    return qiktest::pixel(*qiktest::canvasOf(layer).pixelBufferImage(qik::CoordinateSpace::page), x, y);
}

TEST(PDFImport, PageSizesFollowTheCropBoxTheRotationAndTheResolution) {
    struct Case {
        TestPage page;
        double resolution;
        qic::IntegralSize size;
    };
    // Sizes are points × resolution / 72, rounded up: 595 × 300 / 72 = 2479.2 gives 2480 and 842
    // gives 3509. With the rotation of 90, 100 × 50 points become 417 × 209 pixels and then swap
    // to 209 × 417.
    for (const Case& c : {
             Case{{}, 300, {2480, 3509}},
             Case{{}, 72, {595, 842}},
             // An inset of 72 points on each side: 600 pixels smaller each way than the 1200 of the media box.
             Case{{.mediaBox = "0 0 288 288", .cropBox = "72 72 216 216"}, 300, {600, 600}},
             Case{{.mediaBox = "0 0 288 288"}, 300, {1200, 1200}},
             Case{{.mediaBox = "0 0 100 50", .rotate = 90}, 300, {209, 417}},
             Case{{.rotate = 270}, 72, {842, 595}},
         }) {
        SCOPED_TRACE(c.page.cropBox + " rotate " + std::to_string(c.page.rotate));
        const auto pages = pdfImportPages(makePDF({c.page}), c.resolution);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0]->size(), c.size);
        EXPECT_DOUBLE_EQ(pages[0]->resolution(), c.resolution);
    }
}

TEST(PDFImport, EveryPageIsAWhiteLossyPixelPageTitledByItsLabel) {
    // Black fills the lower-left 100 x 100 points of each page (PDF space counts from the bottom).
    const TestPage page{.mediaBox = "0 0 200 100", .content = "0 0 0 rg 0 0 100 100 re f"};
    std::optional<fnd::Date> date;
    // At 72 dots per inch a point is one pixel, so x = 10 falls in the black 100 points and x =
    // 150 in the empty part.
    const auto pages = pdfImportPages(makePDF({page, page, page}, true, "D:20240102030405Z"), 72, &date);
    ASSERT_EQ(pages.size(), 3u);
    const std::vector<std::string> labels = {"i", "ii", "iii"};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto& p = *pages[i];
        EXPECT_EQ(p.title(), labels[i]);
        EXPECT_TRUE(p.isLossilyImported());
        EXPECT_EQ(p.backgroundType(), qik::PageBackground::white);
        EXPECT_EQ(p.rootLayer()->layerCount(), 1);
        // Building the page must leave no step to undo, yet undo registration has to be on again
        // for the user's edits.
        EXPECT_FALSE(p.undoManager()->canUndo());
        EXPECT_TRUE(p.undoManager()->isUndoRegistrationEnabled());
        qiktest::expectPixelNear(pdfPagePixel(p, 10, 50), {0, 0, 0, 1}, 0.02f);
        qiktest::expectPixelNear(pdfPagePixel(p, 150, 50), {1, 1, 1, 1}, 0.02f);
    }
    ASSERT_TRUE(date);
    // 1704164645 seconds is 2 January 2024, 03:04:05 UTC, the date written into the file.
    EXPECT_NEAR(date->timeIntervalSince1970(), 1704164645, 1);

    std::optional<fnd::Date> none;
    const auto unlabelled = pdfImportPages(makePDF({page}), 72, &none);
    ASSERT_EQ(unlabelled.size(), 1u);
    EXPECT_FALSE(none);
}

TEST(PDFImport, TheCropBoxShowsTheInnerPartAndAnnotationsAreLeftOut) {
    // Black in the media box's margin left of x = 72, white inside; a red annotation over all.
    const TestPage page{.mediaBox = "0 0 300 300",
                        .cropBox = "72 72 228 228",
                        .content = "0 0 0 rg 0 0 72 300 re f",
                        .squareAnnotation = true};
    const auto pages = pdfImportPages(makePDF({page}), 72);
    ASSERT_EQ(pages.size(), 1u);
    // The crop box runs from 72 to 228, which is 156 points and as many pixels at this resolution.
    EXPECT_EQ(pages[0]->size(), (qic::IntegralSize{156, 156}));
    // Page x = 2 is x = 74 in the media box, just right of the black margin. An import that
    // ignored the crop's origin would show black here, and one that drew the annotation would show
    // red.
    qiktest::expectPixelNear(pdfPagePixel(*pages[0], 2, 78), {1, 1, 1, 1}, 0.02f);
    qiktest::expectPixelNear(pdfPagePixel(*pages[0], 150, 150), {1, 1, 1, 1}, 0.02f);
}

TEST(PDFImport, ErrorsOfInputAndBounds) {
    EXPECT_EQ(pdfImportErrorCode({std::nullopt, "x.pdf", false}), 259);
    // The PDF itself is well formed, so the refusal comes from the flag alone.
    EXPECT_EQ(pdfImportErrorCode({makePDF({{}}), "x.pdf", true}), 259);
    EXPECT_EQ(pdfImportErrorCode({imageio::Bytes(imageio::ByteVector{'%', 'P', 'D', 'F'}), {}, false}), 259);
    // 7900 points at 300 dpi are 32917 pixels: too wide for a page.
    EXPECT_EQ(pdfImportErrorCode({makePDF({{.mediaBox = "0 0 7900 100"}}), {}, false}), 259);
    // A million points would be a bitmap of four million pixels a side: refused undrawn.
    EXPECT_EQ(pdfImportErrorCode({makePDF({{.mediaBox = "0 0 1000000 100"}}), {}, false}), 700);
}

} // namespace
