// Reading PSD files into pages: files are written with the PSD framework's own writer, so
// that every record field is set exactly.
#include "QuorvinImageKit/PSD/PSDImport.hpp"

#include "QuorvinImageKit/AdjustmentFilters/InvertFilter.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/PSD/PSDTaggedBlocksFilter.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageCore/PixelModel/PixelRows.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/GradientDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/RectDescriptor.hpp"

#include <gtest/gtest.h>

#include <any>
#include <random>

namespace {

using namespace qiktest;
using qio::PSDLayerType;
using qio::PSDLayerWrapper;

// Page size of a Document built without arguments. The sides differ, so an import that swapped
// width and height would fail the page size check, and the layer rectangles used with this size
// fit inside 20 × 16.
constexpr std::int64_t kWidth = 20;
constexpr std::int64_t kHeight = 16;

// A colour buffer of one colour, top row first as the file stores it.
qic::AnyPixelBuffer colorBuffer(ci::Color color, std::int64_t width, std::int64_t height, int depth = 8) {
    // The image has its lower left corner at the origin, so the buffer covers exactly width ×
    // height pixels; where it lands on a page is decided by the record's rectangle alone.
    const cg::Rect rect{0, 0, static_cast<double>(width), static_cast<double>(height)};
    return qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, depth, solid(color, rect), rect, "test");
}

// A colour buffer whose top row is red and the rest blue: shows which way up pixels land.
qic::AnyPixelBuffer topRedBuffer(std::int64_t width, std::int64_t height) {
    const cg::Rect rect{0, 0, static_cast<double>(width), static_cast<double>(height)};
    // Buffers count rows from the bottom of their image: the top row has the largest y.
    const ci::Image image = solid({1, 0, 0, 1}, {0, static_cast<double>(height - 1), static_cast<double>(width), 1})
                                .compositedOver(solid({0, 0, 1, 1}, rect));
    return qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 8, image, rect, "test");
}

// One-channel buffer for layer masks: level 0 hides the layer under it and level 1 shows it. The
// level goes into red, green and blue alike, so the source image is a neutral grey.
qic::AnyPixelBuffer grayBuffer(double level, std::int64_t width, std::int64_t height) {
    const cg::Rect rect{0, 0, static_cast<double>(width), static_cast<double>(height)};
    return qic::PixelBufferFactory::make(cg::ColorSpaceModel::monochrome, 8, solid({level, level, level, 1}, rect),
                                         rect, "test");
}

// Makes a record with only its type and name set; the caller fills in rectangle, pixels, mask or
// tagged blocks before adding it. The wrapper is built for 8 bits per channel, so a test at
// another depth has to construct its own.
std::shared_ptr<PSDLayerWrapper> record(PSDLayerType type, std::string name = {}) {
    auto layer = std::make_shared<PSDLayerWrapper>(8);
    layer->setType(type);
    layer->name = std::move(name);
    return layer;
}

// The rectangle's members run top, left, bottom, right, in document pixels with rows counted down.
// The buffer takes its size from it, so the two agree: {50, 100, 52, 102} gives 2 × 2 pixels whose
// top left corner is at column 100, row 50.
std::shared_ptr<PSDLayerWrapper> psdPixelRecord(std::string name, ci::Color color, qio::PSDMacRect rect) {
    auto layer = record(PSDLayerType::regular(), std::move(name));
    layer->contentsRect = rect;
    layer->contentImage = colorBuffer(color, rect.right - rect.left, rect.bottom - rect.top);
    return layer;
}

// A PSD document held in memory. Records are added from the bottom of the layer stack upwards, and
// the imported root layer counts its children in the same order, so the first record of a flat
// file becomes layer(0).
struct Document {
    qio::PSDWrapper psd;
    Document(std::int64_t width = kWidth, std::int64_t height = kHeight, std::int64_t depth = 8) {
        psd.imageWidth = width;
        psd.imageHeight = height;
        psd.bitDepth = depth;
    }
    void add(std::shared_ptr<PSDLayerWrapper> layer) { psd.addLayerWrapper(std::move(layer)); }
    std::vector<std::uint8_t> bytes() {
        // The merged image is opaque green, a colour the layer records here do not use, so pixels
        // taken from it by mistake would show. It is also what a file without layer records is
        // imported from. Its depth follows the document's, not the default of 8.
        return psd.serializedRepresentationWithCompositeImage(
            colorBuffer({0, 1, 0, 1}, psd.imageWidth, psd.imageHeight, static_cast<int>(psd.bitDepth)));
    }
    // Writes the file and parses it again on each call, so a test sees only what survives
    // serialization. Every call returns new pages; changes made to pages from an earlier call are
    // not in them.
    std::vector<std::shared_ptr<qik::Page>> read() { return qik::readPSDPages(bytes()); }
};

// The page's composite at a pixel; pages count rows from the top, as the file does.
Px psdPagePixel(const qik::Page& page, double x, double yFromTop) {
    (void)page;
    // Adding one half samples the centre of the pixel instead of its corner, where neighbouring
    // pixels meet. The page is composited again for each sample, so layer changes made between two
    // samples count.
    return pixel(composite(page), x + 0.5, yFromTop + 0.5);
}

const Px kPSDRed{1, 0, 0, 1};
const Px kPSDBlue{0, 0, 1, 1};
const Px kClear{0, 0, 0, 0};

TEST(PSDImportTest, PixelLayerLandsWhereTheFilePlacesItTheRightWayUp) {
    Document doc;
    // A clear single pixel below the tested layer. It adds no colour to the composite but still
    // counts as a layer, which is why two layers are expected and \"Stripe\" is at index 1.
    doc.add(psdPixelRecord("Base", {0, 0, 0, 0}, {0, 0, 1, 1}));
    auto layer = record(PSDLayerType::regular(), "Stripe");
    layer->contentsRect = qio::PSDMacRect(2, 3, 6, 8); // top 2, left 3, 5 × 4
    layer->contentImage = topRedBuffer(5, 4);
    layer->opacity = 0.5;
    // Four-character codes are padded with spaces, so the blank after \"mul\" belongs to the key.
    // A key that is not known makes the import fail rather than fall back to normal blending.
    layer->blendMode = qio::PSDFourCharCode::literal("mul ");
    layer->visible = false;
    layer->clipping = true;
    layer->colorLabel = 3;
    doc.add(layer);
    const auto pages = doc.read();
    ASSERT_EQ(pages.size(), 1u);
    const auto& page = *pages[0];
    EXPECT_EQ(page.size(), (qic::IntegralSize{kWidth, kHeight}));
    EXPECT_TRUE(page.isLossilyImported());
    EXPECT_FALSE(page.undoManager()->canUndo());
    ASSERT_EQ(page.rootLayer()->layerCount(), 2);
    auto imported = std::dynamic_pointer_cast<qik::ContentLayer>(page.rootLayer()->layer(1));
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->title(), "Stripe");
    // The file stores opacity in one byte, and 0.5 × 255 = 127.5 has no exact byte. Either
    // neighbour, 127 or 128, is off by about 0.002, within the tolerance of one step.
    EXPECT_NEAR(imported->opacity(), 0.5, 1.0 / 255);
    EXPECT_EQ(imported->blendMode(), qic::BlendMode::multiply);
    EXPECT_FALSE(imported->isTurnedOn());
    EXPECT_TRUE(imported->isClipped());
    EXPECT_EQ(imported->colorLabel(), qik::ColorLabel::yellow);

    // The imported settings are undone before any pixel is sampled. A hidden, half opaque or
    // clipped layer would not show its plain red and blue, and the checks below are about position
    // and orientation only.
    imported->setTurnedOn(true);
    imported->setOpacity(1);
    imported->setBlendMode(qic::BlendMode::normal);
    imported->setClipped(false);
    // The rectangle covers columns 3 to 7 and rows 2 to 5. Row 2 is the red top row and the rows
    // below it are blue; column 2 and row 6 are the first pixels outside, to the left and below.
    expectPixelNear(psdPagePixel(page, 3, 2), kPSDRed);
    expectPixelNear(psdPagePixel(page, 7, 2), kPSDRed);
    expectPixelNear(psdPagePixel(page, 3, 3), kPSDBlue);
    expectPixelNear(psdPagePixel(page, 7, 5), kPSDBlue);
    expectPixelNear(psdPagePixel(page, 2, 2), kClear);
    expectPixelNear(psdPagePixel(page, 3, 6), kClear);
}

// The stored straight colour becomes the layer's buffer in place, premultiplied and turned
// over a band of rows at a time: its pixels and placement must be those of drawing the
// premultiplied, flipped image into a new buffer, at both depths and over several bands.
TEST(PSDImportTest, TranslucentPixelsLandAsADrawOfThemWould) {
    // Both depths run the same steps. Only the sample size and the channel type differ, and the
    // byte comparison at the end is exact for each.
    for (const int depth : {8, 16}) {
        SCOPED_TRACE(depth);
        constexpr std::int64_t width = 37;
        constexpr std::int64_t height = 300;
        const std::size_t sampleBytes = depth == 8 ? 1 : 2;
        // The fixed seed gives the same bytes on each run and platform, since the standard defines
        // this generator's output. A failure can therefore be repeated.
        std::mt19937 random(7);
        std::vector<std::any> channels;
        for (int c = 0; c < 4; ++c) {
            // Each channel is a plane of its own, one after the other: red, green, blue, then
            // alpha. At 16 bits a plane has two bytes for each sample, and both are random.
            std::vector<std::uint8_t> bytes(width * height * sampleBytes);
            for (auto& b : bytes) {
                b = static_cast<std::uint8_t>(random());
            }
            // Channel 3 is alpha. Clearing the other planes instead would make black pixels, not
            // transparent ones, and nothing would be trimmed.
            if (c == 3) {
                // A clear top row and a clear first column, so that the buffer is trimmed.
                std::fill_n(bytes.begin(), width * sampleBytes, 0);
                // One sample at the start of each row is cleared; at 16 bits both of its bytes
                // have to go, or a faint alpha would remain and keep the column from being
                // trimmed.
                for (std::int64_t y = 0; y < height; ++y) {
                    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(y * width * sampleBytes), sampleBytes, 0);
                }
            }
            if (depth == 8) {
                channels.emplace_back(qic::ChannelData<std::uint8_t>(std::move(bytes), qic::ChannelByteOrder::bigEndian,
                                                                     qic::ChannelDataCompressionType::none,
                                                                     qic::PredictionType::none));
            } else {
                channels.emplace_back(
                    qic::ChannelData<std::uint16_t>(std::move(bytes), qic::ChannelByteOrder::bigEndian,
                                                    qic::ChannelDataCompressionType::none, qic::PredictionType::none));
            }
        }
        // The page is larger than the layer on all sides: the layer spans columns 5 to 41 of 60
        // and rows 3 to 302 of 320, so no pixel is cut off at the page's edge.
        Document doc(60, 320, depth);
        auto layer = std::make_shared<PSDLayerWrapper>(depth);
        layer->setType(PSDLayerType::regular());
        layer->contentsRect = qio::PSDMacRect(3, 5, 3 + height, 5 + width);
        layer->contentImage =
            qic::PixelBufferFactory::make(channels, false, {width, height}, cg::ColorSpaceModel::rgb, depth);
        doc.add(layer);
        // The file is serialized once, and the import and the reference below both read these same
        // bytes. Any difference between them then comes from the import, not from the writing.
        const std::vector<std::uint8_t> bytes = doc.bytes();

        const auto pages = qik::readPSDPages(bytes);
        ASSERT_EQ(pages.size(), 1u);
        auto imported = std::dynamic_pointer_cast<qik::ContentLayer>(pages[0]->rootLayer()->layer(0));
        ASSERT_TRUE(imported);
        const auto& canvas = static_cast<const qik::PaintableCanvas&>(*imported->contentCanvas());

        const qio::PSDWrapper psd(bytes);
        ASSERT_EQ(psd.layers.size(), 1u);
        // The reference starts from the pixels as parsed from the file, before the import has
        // touched them: still straight colour and still with the top row first.
        const auto& stored = *psd.layers[0]->contentImage;
        auto drawn = qik::ContentLayer::make();
        auto& expected = static_cast<qik::PaintableCanvas&>(*drawn->contentCanvas());
        // Colour is multiplied by alpha first, then the rows are turned over, and last the image
        // is moved to the record's place, left 5 and top 3.
        const ci::Image image = qic::flippedVertically(stored->image().premultiplied()).offset(5, 3);
        expected.setPixels(image, image.extent(), qik::CoordinateSpace::pixelBuffer, depth);

        ASSERT_TRUE(canvas.pixelBuffer() && expected.pixelBuffer());
        // One column and one row are clear, so a 37 × 300 layer must end as a 36 × 299 buffer.
        EXPECT_EQ((*canvas.pixelBuffer())->size(), (qic::IntegralSize{width - 1, height - 1}));
        EXPECT_EQ((*canvas.pixelBuffer())->bitDepth(), depth);
        // The transform holds where the trimmed buffer lies. Equal bytes alone would not notice an
        // image shifted by the trimmed row or column.
        EXPECT_EQ(canvas.pixelBufferTransform(), expected.pixelBufferTransform());
        const qic::IntegralRect all{{0, 0}, (*expected.pixelBuffer())->size()};
        EXPECT_EQ(qic::copiedRows(*canvas.pixelBuffer(), all).bytes,
                  qic::copiedRows(*expected.pixelBuffer(), all).bytes);
    }
}

// Data of an artboard's tagged block: a descriptor with the board's rectangle in document pixels.
// Without a background the key is left out altogether, which is different from storing a value;
// the tests here use 2 for black and 5 for transparent.
std::vector<std::uint8_t> artboardBlock(qio::PSDMacRect rect, std::optional<std::int32_t> background) {
    qio::PSDDescriptor descriptor(qio::PSDUnifiedStringValue::string("artboard"));
    descriptor.set(qio::PSDUnifiedStringValue::string("artboardRect"), qio::psdDescriptor(rect));
    if (background) {
        descriptor.set(qio::PSDUnifiedStringValue::string("artboardBackgroundType"), *background);
    }
    return descriptor.data();
}

// An artboard record closes a group just as a group record does. It has to come after a section
// divider and the board's layers, or the import refuses the file.
std::shared_ptr<PSDLayerWrapper> artboardRecord(std::string name, qio::PSDMacRect rect,
                                                std::optional<std::int32_t> background = std::nullopt) {
    auto layer = record(PSDLayerType::artboard(), std::move(name));
    layer->taggedData[qio::PSDFourCharCode::literal("artb")] = artboardBlock(rect, background);
    return layer;
}

// Titles of the group's direct children, bottom first. Nested groups appear by their own title and
// are not entered; a layer without a title gives an empty string, so positions still match the
// layer indexes.
std::vector<std::string> titles(const qik::GroupLayer& group) {
    std::vector<std::string> out;
    for (std::int64_t i = 0; i < group.layerCount(); ++i) {
        out.push_back(group.layer(i)->title().value_or(""));
    }
    return out;
}

// Read bottom to top, a section divider opens a group and the group record that closes it comes
// last, with its name and settings. Here \"Inner\" closes the second divider and \"Outer\" the
// first, so each closing record belongs to the latest divider still open.
TEST(PSDImportTest, DividersAndGroupRecordsRebuildTheNesting) {
    Document doc;
    doc.add(psdPixelRecord("Bottom", {1, 0, 0, 1}, {0, 0, 4, 4}));
    doc.add(record(PSDLayerType::sectionDivider()));
    doc.add(psdPixelRecord("Inner lower", {1, 0, 0, 1}, {0, 0, 4, 4}));
    doc.add(record(PSDLayerType::sectionDivider()));
    doc.add(psdPixelRecord("Deepest", {1, 0, 0, 1}, {0, 0, 4, 4}));
    auto inner = record(PSDLayerType::group(), "Inner");
    // These settings sit on the closing record, yet they must reach the group that was opened by
    // the divider two records earlier. Pass-through is a blend mode that applies to groups.
    inner->expanded = false;
    inner->blendMode = qio::PSDFourCharCode::literal("pass");
    doc.add(inner);
    doc.add(psdPixelRecord("Inner upper", {1, 0, 0, 1}, {0, 0, 4, 4}));
    doc.add(record(PSDLayerType::group(), "Outer"));
    doc.add(psdPixelRecord("Top", {1, 0, 0, 1}, {0, 0, 4, 4}));
    const auto pages = doc.read();
    ASSERT_EQ(pages.size(), 1u);
    const auto& root = *pages[0]->rootLayer();
    EXPECT_EQ(titles(root), (std::vector<std::string>{"Bottom", "Outer", "Top"}));
    auto outer = std::dynamic_pointer_cast<qik::GroupLayer>(root.layer(1));
    ASSERT_TRUE(outer);
    EXPECT_EQ(titles(*outer), (std::vector<std::string>{"Inner lower", "Inner", "Inner upper"}));
    auto innerGroup = std::dynamic_pointer_cast<qik::GroupLayer>(outer->layer(1));
    ASSERT_TRUE(innerGroup);
    EXPECT_EQ(titles(*innerGroup), (std::vector<std::string>{"Deepest"}));
    EXPECT_FALSE(innerGroup->isExpanded());
    EXPECT_EQ(innerGroup->blendMode(), qic::BlendMode::passThrough);
}

// A divider that no group record closes is tolerated: its layers are lost and the file still
// opens. The opposite mismatch, a closing record with no divider, is refused as corrupt.
TEST(PSDImportTest, AnUnclosedDividerDropsItsGroupAndKeepsTheRest) {
    Document doc;
    doc.add(psdPixelRecord("Kept", {1, 0, 0, 1}, {0, 0, 4, 4}));
    doc.add(record(PSDLayerType::sectionDivider()));
    doc.add(psdPixelRecord("Lost", {1, 0, 0, 1}, {0, 0, 4, 4}));
    const auto pages = doc.read();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(titles(*pages[0]->rootLayer()), (std::vector<std::string>{"Kept"}));
}

// Each flag is tried alone, and 7 tries the three low ones together. The highest flag, 0x80000000,
// is the sign bit of a 32-bit integer; held in 64 bits it stays positive, so a value widened with
// its sign would not match.
TEST(PSDImportTest, LockBitsMapOneToOne) {
    for (const std::int64_t bits :
         {std::int64_t{1}, std::int64_t{2}, std::int64_t{4}, std::int64_t{0x80000000}, std::int64_t{7}}) {
        Document doc;
        auto layer = psdPixelRecord("Locked", {1, 0, 0, 1}, {0, 0, 4, 4});
        layer->lockFlags = bits;
        doc.add(layer);
        const auto pages = doc.read();
        EXPECT_EQ(pages[0]->rootLayer()->layer(0)->locks().rawValue, bits) << bits;
    }
}

// Opening records nothing: no step to undo, registration back on, and the first change made
// afterwards is an ordinary step of its own (the setters' discardable marks of the import do
// not carry over to it).
TEST(PSDImportTest, OpenedPagesStartWithAnEmptyUndoHistory) {
    Document plain;
    // Visibility, colour label and locks are set away from their defaults, so the import has to
    // call setters that could register undo steps.
    auto hidden = psdPixelRecord("Hidden", {1, 0, 0, 1}, {0, 0, 4, 4});
    hidden->visible = false;
    hidden->colorLabel = 3;
    hidden->lockFlags = 1;
    plain.add(hidden);
    // All layers of this document lie in an artboard, so the page that is checked is one made from
    // an artboard, not the main page. Both ways of making a page have to leave a clean history.
    Document artboards(1000, 1000);
    artboards.add(record(PSDLayerType::sectionDivider()));
    artboards.add(psdPixelRecord("Corner", {1, 0, 0, 1}, {50, 100, 52, 102}));
    artboards.add(artboardRecord("First", {50, 100, 842, 612}, 2));
    for (Document* doc : {&plain, &artboards}) {
        for (const auto& page : doc->read()) {
            SCOPED_TRACE(page->title());
            fnd::UndoManager& um = *page->undoManager();
            EXPECT_FALSE(um.canUndo());
            EXPECT_TRUE(um.isUndoRegistrationEnabled());
            page->rootLayer()->layer(0)->setOpacity(0.25);
            // Foundation closes an undo group at the end of a run loop pass, so the cycle has to
            // run before the steps are counted. The count of 1 then stands for the opacity change
            // alone.
            um.runLoopCycle();
            EXPECT_EQ(um.undoCount(), 1u);
            EXPECT_FALSE(um.undoActionIsDiscardable());
        }
    }
}

TEST(PSDImportTest, RefusedFiles) {
    struct Case {
        const char* what;
        // The document is passed by reference, so a case can add records to it or, as the 32-bit
        // case does, replace it with one of another depth.
        std::function<void(Document&)> build;
        std::function<void(const std::exception&)> check;
    };
    // Builds a check for one error code of the kit. The cast tests the error's type first, so an
    // error of another kind with the same number does not pass; ASSERT_TRUE returns from the
    // lambda only, and the remaining cases still run.
    const auto kitCode = [](int code) {
        return [code](const std::exception& e) {
            const auto* error = dynamic_cast<const qik::ImageKitError*>(&e);
            ASSERT_TRUE(error) << e.what();
            EXPECT_EQ(error->code(), code);
        };
    };
    // Broken structure is reported as Cocoa's corrupt-file read error, 259, and not as an error of
    // the kit, which is used for files that are valid but not supported.
    const auto corrupt = [](const std::exception& e) {
        const auto* error = dynamic_cast<const fnd::CocoaError*>(&e);
        ASSERT_TRUE(error) << e.what();
        EXPECT_EQ(error->rawCode(), 259);
    };
    const std::vector<Case> cases = {
        {"32-bit", [](Document& d) { d = Document(kWidth, kHeight, 32); }, kitCode(102)},
        {"group without divider", [](Document& d) { d.add(record(PSDLayerType::group(), "G")); }, corrupt},
        {"artboard without divider",
         [](Document& d) {
             d.add(psdPixelRecord("A", {1, 0, 0, 1}, {0, 0, 4, 4}));
             d.add(artboardRecord("Board", {0, 0, 8, 8}));
         },
         corrupt},
        {"more closing than opening records",
         [](Document& d) {
             // \"G\" uses up the only divider, so \"H\" has nothing left to close. A count of
             // group records alone would not catch this; the import has to keep track of the
             // dividers still open.
             d.add(record(PSDLayerType::sectionDivider()));
             d.add(record(PSDLayerType::group(), "G"));
             d.add(record(PSDLayerType::group(), "H"));
         },
         corrupt},
        {"unknown blend key",
         [](Document& d) {
             auto layer = psdPixelRecord("A", {1, 0, 0, 1}, {0, 0, 4, 4});
             layer->blendMode = qio::PSDFourCharCode::literal("zzzz");
             d.add(layer);
         },
         corrupt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new document, so records added by one case cannot cause the
        // error expected of the next.
        Document doc;
        c.build(doc);
        try {
            (void)doc.read();
            // Reached only when the read did not throw. Without this line a file that opens by
            // mistake would pass the test.
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            c.check(e);
        }
    }
}

TEST(PSDImportTest, DocumentSizeLimits) {
    // Parsed records: the writer's merged image of such a size is beside the point here.
    struct Case {
        std::int64_t width, height;
        bool fits;
    };
    // The limit holds for each side by itself: 32768 is refused even when the other side is 4, and
    // 32767 is accepted. The small other side keeps the total number of pixels low, so it is not
    // the area that is refused.
    for (const auto& c : std::vector<Case>{{40000, 4, false}, {4, 32768, false}, {32767, 1, true}}) {
        Document doc(c.width, c.height);
        // With no records at all the import would turn to the merged image, which this document
        // does not have. A lone divider makes the list non-empty and adds no layer, as an unclosed
        // group is dropped.
        doc.psd.layers.push_back(record(PSDLayerType::sectionDivider()));
        if (c.fits) {
            EXPECT_EQ(qik::pagesFromPSD(doc.psd).at(0)->size().width, c.width);
            continue;
        }
        try {
            (void)qik::pagesFromPSD(doc.psd);
            ADD_FAILURE() << c.width << " x " << c.height;
        } catch (const qik::ImageKitError& e) {
            EXPECT_EQ(e.code(), 101);
        }
    }
}

// The green expected here is the merged image written by Document::bytes. Opposite corners are
// sampled, (0, 0) and (19, 15), to show that the layer covers the whole page.
TEST(PSDImportTest, WithoutRecordsTheMergedImageBecomesOnePixelLayer) {
    Document doc;
    const auto pages = doc.read();
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0]->rootLayer()->layerCount(), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<qik::ContentLayer>(pages[0]->rootLayer()->layer(0)));
    expectPixelNear(psdPagePixel(*pages[0], 0, 0), {0, 1, 0, 1});
    expectPixelNear(psdPagePixel(*pages[0], kWidth - 1, kHeight - 1), {0, 1, 0, 1});
}

TEST(PSDImportTest, LayerMaskKeepsItsDefaultGreyOutsideItsImage) {
    Document doc;
    auto layer = psdPixelRecord("Masked", {1, 0, 0, 1}, {0, 0, 8, 8});
    layer->hasLayerMask = true;
    // The default colour applies wherever the mask's own image does not reach. With 1 the layer is
    // shown there, so only the image's black pixels hide anything.
    layer->maskDefaultColor = 1;
    layer->maskRect = qio::PSDMacRect(0, 0, 4, 8); // the top half hidden
    layer->maskImage = grayBuffer(0, 8, 4);
    layer->maskHasUserMaskDensity = true;
    layer->userMaskDensity = 0.5;
    doc.add(layer);
    // A mask without rectangle or image, and switched off. The import must keep it as a turned-off
    // mask rather than leave it out, or a user could not turn it on again.
    auto plain = psdPixelRecord("Unmasked pixels", {1, 0, 0, 1}, {10, 10, 12, 12});
    plain->hasLayerMask = true;
    plain->maskDisabled = true;
    doc.add(plain);
    const auto pages = doc.read();
    const auto& masked = pages[0]->rootLayer()->layer(0);
    ASSERT_TRUE(masked->hasLayerMask());
    EXPECT_TRUE(masked->isMaskTurnedOn());
    EXPECT_NEAR(masked->layerMask()->density(), 0.5, 1.0 / 255);
    // At half density a black mask pixel hides only half of the layer, so row 1 would come out
    // half red. Full density is restored to see the mask's own values: row 1 lies in its image,
    // row 6 below it.
    masked->layerMask()->setDensity(1);
    expectPixelNear(psdPagePixel(*pages[0], 2, 1), kClear);
    expectPixelNear(psdPagePixel(*pages[0], 2, 6), kPSDRed);
    EXPECT_TRUE(pages[0]->rootLayer()->layer(1)->hasLayerMask());
    EXPECT_FALSE(pages[0]->rootLayer()->layer(1)->isMaskTurnedOn());
}

TEST(PSDImportTest, FillAndAdjustmentRecords) {
    Document doc;
    auto invert = record(PSDLayerType::adjustmentLayer(qio::PSDAdjustmentLayerType::invert), "Invert");
    // The block is present but empty. Invert has no settings to store, and the record is still
    // expected to become a working filter.
    invert->taggedData[qio::PSDFourCharCode::literal("nvrt")] = {};
    doc.add(invert);
    auto levels = record(PSDLayerType::adjustmentLayer(qio::PSDAdjustmentLayerType::levels), "Levels");
    const std::vector<std::uint8_t> levelsBlock{0, 2, 0, 0, 0, 0, 0, 9};
    levels->taggedData[qio::PSDFourCharCode::literal("levl")] = levelsBlock;
    doc.add(levels);
    const auto pages = doc.read();
    const auto& root = *pages[0]->rootLayer();
    ASSERT_EQ(root.layerCount(), 2);
    auto invertLayer = std::dynamic_pointer_cast<qik::AdjustmentLayer>(root.layer(0));
    ASSERT_TRUE(invertLayer);
    EXPECT_TRUE(std::dynamic_pointer_cast<qik::InvertFilter>(invertLayer->adjustmentFilter()));
    auto levelsLayer = std::dynamic_pointer_cast<qik::AdjustmentLayer>(root.layer(1));
    ASSERT_TRUE(levelsLayer);
    // A levels record is not turned into a filter with settings of its own here. Its block is
    // carried along unread, and the comparison below checks that the bytes under its key are
    // unchanged.
    auto kept = std::dynamic_pointer_cast<qik::PSDTaggedBlocksFilter>(levelsLayer->adjustmentFilter());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->taggedPSDData().at(qio::PSDFourCharCode::literal("levl")), levelsBlock);
    EXPECT_EQ(levelsLayer->title(), "Levels");
}

// A black-to-white gradient fill record, aligned with its layer and not dithered; with a
// mask rectangle, the layer shows only that rectangle.
std::shared_ptr<PSDLayerWrapper> gradientFillRecord(std::string_view type, double angle,
                                                    std::optional<qio::PSDMacRect> shown = std::nullopt) {
    using Key = qio::PSDUnifiedStringValue;
    qio::PSDDescriptor d;
    d.set(Key::fourCharCode("Grad"), qio::psdDescriptor(qic::ColorGradient()));
    d.set(Key::fourCharCode("Type"), qio::PSDEnumerated{Key::fourCharCode("GrdT"), Key::fourCharCode(type)});
    d.set(Key::fourCharCode("Dthr"), false);
    d.set(Key::fourCharCode("Angl"), qio::PSDUnitFloat{qio::PSDUnitFloat::Unit::angle, angle});
    auto layer = record(PSDLayerType::adjustmentLayer(qio::PSDAdjustmentLayerType::gradientFill), "Gradient");
    layer->taggedData[qio::PSDFourCharCode::literal("GdFl")] = d.data();
    // The default colour 0 hides everything outside the rectangle and the white image shows
    // everything inside it. The mask rectangle therefore also tells the import which area the
    // gradient is laid out in.
    if (shown) {
        layer->hasLayerMask = true;
        layer->maskDefaultColor = 0;
        layer->maskRect = *shown;
        layer->maskImage = grayBuffer(1, shown->right - shown->left, shown->bottom - shown->top);
    }
    return layer;
}

// The authoring editor puts a gradient's end points on whole pixels, rounded down, and
// evaluates it at pixel corners: a reflected 30° gradient on 4 × 4 pixels runs from (2, 2)
// to (4, 0), so its bands follow the diagonal; the model keeps those points moved by half a
// pixel to evaluate at pixel centres.
TEST(PSDImportTest, GradientFillEndPointsLieOnThePixelGridOfTheFile) {
    struct Case {
        std::int64_t width, height;
        std::string_view type;
        double angle;
        cg::Point from, to; // page pixels, rows from the top
        std::optional<qio::PSDMacRect> shown = std::nullopt;
    };
    // Angles run counter-clockwise while rows count down, so 90° goes from the bottom row up. For
    // the 10 × 6 page at 0° the file's points are (0, 3) and (10, 3), and half a pixel more gives
    // (0.5, 3.5) and (10.5, 3.5). On 9 × 9 the centre 4.5 is rounded down to 4 and then moved back
    // to 4.5.
    const Case cases[] = {
        {4, 4, "Rflc", 30, {2.5, 2.5}, {4.5, 0.5}},
        {10, 6, "Lnr ", 0, {0.5, 3.5}, {10.5, 3.5}},
        {10, 6, "Lnr ", 90, {5.5, 6.5}, {5.5, 0.5}},
        {9, 9, "Rdl ", -45, {4.5, 4.5}, {9.5, 9.5}},
        // Laid out in the 6 × 3 rectangle the mask shows, from (2, 1): the middle row is 2.5.
        {20, 16, "Lnr ", 0, {2.5, 2.5}, {8.5, 2.5}, qio::PSDMacRect(1, 2, 4, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.angle << "°");
        Document doc(c.width, c.height);
        doc.add(gradientFillRecord(c.type, c.angle, c.shown));
        const auto pages = doc.read();
        const auto layer = std::dynamic_pointer_cast<qik::ContentLayer>(pages[0]->rootLayer()->layer(0));
        ASSERT_TRUE(layer);
        const auto fill = std::dynamic_pointer_cast<qik::FillCanvas>(layer->contentCanvas());
        ASSERT_TRUE(fill);
        const auto& generator = *fill->fillGenerator();
        // The tolerance only allows for floating-point rounding. A missed half-pixel shift or a
        // missed rounding down moves a point by half a pixel and fails.
        EXPECT_NEAR(generator.absoluteGradientFromPoint().x, c.from.x, 1e-9);
        EXPECT_NEAR(generator.absoluteGradientFromPoint().y, c.from.y, 1e-9);
        EXPECT_NEAR(generator.absoluteGradientToPoint().x, c.to.x, 1e-9);
        EXPECT_NEAR(generator.absoluteGradientToPoint().y, c.to.y, 1e-9);
    }
    // The 4 × 4 case drawn: level |column − row| / 4 at every pixel.
    Document doc(4, 4);
    doc.add(gradientFillRecord("Rflc", 30));
    const auto pages = doc.read();
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // A pixel centre lies at (column − 2, row − 2) from the start point, and the gradient
            // runs along (2, −2). The projection is (2(column − 2) − 2(row − 2)) / 8 = (column −
            // row) / 4, and reflecting takes its absolute value: column 3, row 0 gives 0.75.
            const float level = static_cast<float>(std::abs(column - row)) / 4;
            expectPixelNear(psdPagePixel(*pages[0], column, row), {level, level, level, 1}, 2.0f / 255);
        }
    }
}

// A fill the model cannot make (a noise gradient) keeps the pixels the file stores for it,
// with the record's name, blend mode, opacity and mask, and the records after it still open.
TEST(PSDImportTest, UnmakeableFillBecomesAPixelLayerOfItsStoredPixels) {
    using Key = qio::PSDUnifiedStringValue;
    auto noise = qio::psdDescriptor(qic::ColorGradient());
    // The descriptor starts as an ordinary gradient and only its form is overwritten to say noise.
    // The import has to look at the form, as the colour stops left in place would otherwise make a
    // valid gradient.
    noise->set(Key::fourCharCode("GrdF"), qio::PSDEnumerated{Key::fourCharCode("GrdF"), Key::fourCharCode("ClNs")});
    qio::PSDDescriptor d;
    d.set(Key::fourCharCode("Grad"), noise);
    auto fill = record(PSDLayerType::adjustmentLayer(qio::PSDAdjustmentLayerType::gradientFill), "Noise");
    fill->taggedData[qio::PSDFourCharCode::literal("GdFl")] = d.data();
    fill->contentsRect = qio::PSDMacRect(2, 2, 6, 6);
    fill->contentImage = colorBuffer({1, 0, 0, 1}, 4, 4);
    fill->blendMode = qio::PSDFourCharCode::literal("mul ");
    fill->opacity = 0.5;
    fill->hasLayerMask = true;
    fill->maskDefaultColor = 1;
    fill->maskRect = qio::PSDMacRect(2, 2, 4, 6); // the top two rows hidden
    fill->maskImage = grayBuffer(0, 4, 2);
    Document doc;
    doc.add(fill);
    doc.add(psdPixelRecord("After", {0, 0, 1, 1}, {10, 10, 12, 12}));
    const auto pages = doc.read();
    const auto& root = *pages[0]->rootLayer();
    ASSERT_EQ(root.layerCount(), 2);
    const auto layer = std::dynamic_pointer_cast<qik::ContentLayer>(root.layer(0));
    ASSERT_TRUE(layer);
    // FillCanvas is one kind of canvas a content layer can have, so the cast above does not tell a
    // fill from pixels. This one shows that the fill was given up.
    EXPECT_FALSE(std::dynamic_pointer_cast<qik::FillCanvas>(layer->contentCanvas()));
    EXPECT_EQ(layer->title(), "Noise");
    EXPECT_EQ(layer->blendMode(), qic::BlendMode::multiply);
    EXPECT_NEAR(layer->opacity(), 0.5, 1.0 / 255);
    ASSERT_TRUE(layer->hasLayerMask());
    EXPECT_EQ(root.layer(1)->title(), "After");
    layer->setBlendMode(qic::BlendMode::normal);
    layer->setOpacity(1);
    // The pixels cover rows and columns 2 to 5, and the mask hides rows 2 and 3. Row 2 is
    // therefore clear, row 4 is red through the mask's default colour, and column 7 lies outside
    // the stored pixels.
    expectPixelNear(psdPagePixel(*pages[0], 3, 2), kClear);
    expectPixelNear(psdPagePixel(*pages[0], 3, 4), kPSDRed);
    expectPixelNear(psdPagePixel(*pages[0], 7, 4), kClear);
    expectPixelNear(psdPagePixel(*pages[0], 10, 10), kPSDBlue);
}

TEST(PSDImportTest, ArtboardsBecomePagesAndTheEmptyMainPageIsDropped) {
    Document doc(1000, 1000);
    doc.add(record(PSDLayerType::sectionDivider()));
    // Layer rectangles stay in document pixels even inside an artboard. This one starts at the
    // board's corner, column 100 and row 50, and so has to land at (0, 0) of the board's page.
    doc.add(psdPixelRecord("Corner", {1, 0, 0, 1}, {50, 100, 52, 102}));
    doc.add(artboardRecord("First", {50, 100, 842, 612}, 2));
    doc.add(record(PSDLayerType::sectionDivider()));
    doc.add(artboardRecord("Second", {0, 0, 10, 10}, 5));
    const auto pages = doc.read();
    ASSERT_EQ(pages.size(), 2u);
    const auto& first = *pages[0];
    EXPECT_EQ(first.title(), "First");
    // Width is 612 − 100 = 512 and height is 842 − 50 = 792. The rectangle's top left corner, not
    // its size, becomes the page's origin, with x first although the file puts the top first.
    EXPECT_EQ(first.size(), (qic::IntegralSize{512, 792}));
    EXPECT_EQ(first.origin(), (qic::IntegralPoint{100, 50}));
    EXPECT_EQ(first.backgroundType(), qik::PageBackground::black);
    EXPECT_TRUE(first.isLossilyImported());
    expectPixelNear(psdPagePixel(first, 0, 0), kPSDRed);
    // The layer is only two pixels wide, so column 2 shows the page behind it, which is black
    // because the board's background type is 2.
    expectPixelNear(psdPagePixel(first, 2, 0), {0, 0, 0, 1});
    EXPECT_EQ(pages[1]->title(), "Second");
    EXPECT_EQ(pages[1]->backgroundType(), qik::PageBackground::transparent);
    EXPECT_NE(pages[0]->rootLayer(), pages[1]->rootLayer());
}

// A single layer outside the artboards is enough to keep the main page, and it comes first even
// though pages made from boards follow in file order. An empty main page is dropped only when
// there are artboards; the size limit test gets one back.
TEST(PSDImportTest, MainPageWithContentStaysBeforeItsArtboards) {
    Document doc(100, 100);
    doc.add(psdPixelRecord("Loose", {1, 0, 0, 1}, {0, 0, 4, 4}));
    doc.add(record(PSDLayerType::sectionDivider()));
    doc.add(artboardRecord("Board", {0, 0, 10, 10}));
    const auto pages = doc.read();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(titles(*pages[0]->rootLayer()), (std::vector<std::string>{"Loose"}));
    EXPECT_EQ(pages[1]->title(), "Board");
}

TEST(PSDImportTest, GlobalLightAngleAndSettings) {
    // The three values follow 90 − angle, wrapped into one turn: 90 − 120 = −30 becomes 330, 90 −
    // (−30) = 120 and 90 − 90 = 0. The altitude is passed on unchanged.
    EXPECT_DOUBLE_EQ(qik::pageGlobalLightAngle(120), 330);
    EXPECT_DOUBLE_EQ(qik::pageGlobalLightAngle(-30), 120);
    EXPECT_DOUBLE_EQ(qik::pageGlobalLightAngle(90), 0);
    Document doc;
    doc.psd.globalLightAngle = 120;
    doc.psd.globalLightAltitude = 42;
    doc.psd.enableLayerEffects = false;
    doc.add(psdPixelRecord("A", {1, 0, 0, 1}, {0, 0, 4, 4}));
    const auto pages = doc.read();
    EXPECT_DOUBLE_EQ(pages[0]->globalLightAngle(), 330);
    EXPECT_DOUBLE_EQ(pages[0]->globalLightAltitude(), 42);
    EXPECT_FALSE(pages[0]->isShowingLayerEffects());
}

TEST(PSDImportTest, BackgroundKeysAreReadOnlyUpToVersionOne) {
    struct Case {
        std::optional<std::string> version;
        qik::PageBackground expected;
    };
    for (const auto& c : std::vector<Case>{{"1.1", qik::PageBackground::transparent},
                                           {"1.0", qik::PageBackground::black},
                                           {"0.9", qik::PageBackground::black},
                                           {std::nullopt, qik::PageBackground::transparent}}) {
        Document doc;
        // The background key is set in each case, so only the version decides whether it is read.
        // A file without a version is treated like a newer one and its background is ignored.
        if (c.version) {
            doc.psd.propertiesDictionary.set("File Format Version", *c.version);
        }
        doc.psd.propertiesDictionary.set("Document Background", std::string("Black"));
        doc.add(psdPixelRecord("A", {1, 0, 0, 1}, {0, 0, 4, 4}));
        EXPECT_EQ(doc.read()[0]->backgroundType(), c.expected) << c.version.value_or("none");
    }
    // Once the version allows the key to be read, a name that is not known fails the whole file
    // instead of giving a default background.
    Document unknown;
    unknown.psd.propertiesDictionary.set("File Format Version", std::string("1.0"));
    unknown.psd.propertiesDictionary.set("Document Background", std::string("Plaid"));
    unknown.add(psdPixelRecord("A", {1, 0, 0, 1}, {0, 0, 4, 4}));
    EXPECT_THROW((void)unknown.read(), fnd::CocoaError);
}

// A keyed archive of a colour as other versions stored "Custom Background Color".
fnd::plist::Data archivedColor(std::int64_t kind, std::string_view componentsKey, std::string components) {
    using fnd::plist::Array;
    using fnd::plist::Dictionary;
    // References in a keyed archive are indexes into its \"$objects\" list. Index 0 is the null
    // entry, 1 the colour and 2 its class, so the order of that list must match the numbers used
    // here.
    const auto uid = [](std::int64_t index) { return Dictionary{{"CF$UID", index}}; };
    // The archive holds the components as the bytes of a C string, so the terminating zero is part
    // of the data and the reader has to cope with it.
    components.push_back('\0');
    const Dictionary color{
        {"NSColorSpace", kind},
        {std::string(componentsKey), fnd::plist::Data(std::vector<std::uint8_t>(components.begin(), components.end()))},
        {"$class", uid(2)}};
    const Dictionary archive{
        {"$archiver", std::string("NSKeyedArchiver")},
        {"$version", std::int64_t{100000}},
        {"$top", Dictionary{{"root", uid(1)}}},
        {"$objects", Array{std::string("$null"), color,
                           Dictionary{{"$classname", std::string("NSColor")},
                                      {"$classes", Array{std::string("NSColor"), std::string("NSObject")}}}}},
    };
    return fnd::plist::Data(fnd::plist::binaryData(archive));
}

TEST(PSDImportTest, CustomBackgroundColourAsTextOrAsAnArchivedColour) {
    struct Case {
        const char* what;
        fnd::plist::Value value;
        Px expected;
    };
    const Px unchanged{0, 1, 0, 1}; // a new page's custom colour
    // Alpha in an archive is ignored: 0.5 still gives an opaque colour. A white component is
    // spread over red, green and blue. Colours that cannot be read leave the page's own custom
    // colour and raise no error, unlike an unknown background name.
    const std::vector<Case> cases{
        {"text",
         std::string(qic::PixelRGBA32(0.25f, 0.5f, 0.75f, 1.f).stringRepresentation()),
         {0.25f, 0.5f, 0.75f, 1}},
        {"archived RGB", archivedColor(2, "NSRGB", "0.2 0.4 0.6"), {0.2f, 0.4f, 0.6f, 1}},
        {"archived RGB with alpha", archivedColor(1, "NSRGB", "0.2 0.4 0.6 0.5"), {0.2f, 0.4f, 0.6f, 1}},
        {"archived white", archivedColor(4, "NSWhite", "0.5"), {0.5f, 0.5f, 0.5f, 1}},
        {"archived CMYK", archivedColor(5, "NSCMYK", "0 0 0 1"), unchanged},
        {"components that are no numbers", archivedColor(2, "NSRGB", "0.2 x 0.6"), unchanged},
        {"no archive", fnd::plist::Data(std::vector<std::uint8_t>{1, 2, 3}), unchanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Document doc;
        // Without a version of at most 1.0 the colour key would not be read at all, and every case
        // would give the unchanged colour.
        doc.psd.propertiesDictionary.set("File Format Version", std::string("1.0"));
        doc.psd.propertiesDictionary.set("Custom Background Color", c.value);
        doc.add(psdPixelRecord("A", {1, 0, 0, 1}, {0, 0, 4, 4}));
        // The colour is copied out within this statement, because the pages returned by the read
        // are gone at its end.
        const auto color = doc.read()[0]->customBackgroundColor();
        expectPixelNear({color.red(), color.green(), color.blue(), color.alpha()}, c.expected, 2.0f / 255);
    }
}

TEST(PSDImportTest, EffectsAreReadFromTheNewestBlockOfARecord) {
    // The effects version, then a descriptor holding one effect of the class under its key.
    const auto block = [](std::string_view kind) {
        qio::PSDDescriptor d;
        d.set(qio::PSDUnifiedStringValue::fourCharCode(kind),
              std::make_shared<qio::PSDDescriptor>(qio::PSDUnifiedStringValue::fourCharCode(kind)));
        std::vector<std::uint8_t> bytes(4, 0);
        const auto data = d.data();
        bytes.insert(bytes.end(), data.begin(), data.end());
        return bytes;
    };
    Document doc;
    auto both = psdPixelRecord("Both", {1, 0, 0, 1}, {0, 0, 4, 4});
    // The two blocks hold different effects, so the result tells which one was read: a drop shadow
    // and no outer glow means \"lmfx\" won and \"lfx2\" was not merged into it.
    both->taggedData[qio::PSDFourCharCode::literal("lmfx")] = block("DrSh");
    both->taggedData[qio::PSDFourCharCode::literal("lfx2")] = block("OrGl");
    doc.add(both);
    auto old = psdPixelRecord("Old", {1, 0, 0, 1}, {0, 0, 4, 4});
    // A record with only the oldest kind of block opens without effects and without an error,
    // whatever that block holds.
    old->taggedData[qio::PSDFourCharCode::literal("lrFX")] = {0, 0, 0, 1};
    doc.add(old);
    const auto pages = doc.read();
    const auto& read = *pages[0]->rootLayer()->layer(0)->effects();
    EXPECT_EQ(read.dropShadows().size(), 1u);
    EXPECT_FALSE(read.outerGlow());
    EXPECT_EQ(pages[0]->rootLayer()->layer(1)->effects()->allEffectsCount(), 0u);

    // A block that does not read fails the file with its error.
    Document bad;
    auto broken = psdPixelRecord("Broken", {1, 0, 0, 1}, {0, 0, 4, 4});
    // Four bytes with the value 1 where an accepted block starts with the version 0, and no
    // descriptor after them. The error must be the one for an unsupported version, which shows
    // that the version is checked before the descriptor is parsed.
    broken->taggedData[qio::PSDFourCharCode::literal("lmfx")] = {0, 0, 0, 1};
    bad.add(broken);
    try {
        (void)bad.read();
        ADD_FAILURE() << "opened";
    } catch (const qio::PSDError& e) {
        EXPECT_EQ(e.code(), qio::PSDErrorCode::readUnsupportedContentVersion);
    }
}

} // namespace
