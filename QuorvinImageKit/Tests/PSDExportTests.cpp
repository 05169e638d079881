// Writing pages as PSD files, checked through the records written and by reading the file back.
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/PSD/PSDExport.hpp"

#include "QuorvinImageKit/PSD/PSDContainer.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/Log.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageKit/AdjustmentFilters/InvertFilter.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"
#include "QuorvinImageKit/PSD/PSDLayerEffects.hpp"
#include "QuorvinImageKit/Page/PageBackground.hpp"
#include "QuorvinImageKit/Tests/ErrorCodeTestSupport.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace qiktest;

// The new page has no layers, and its background, depth and title stay at their defaults, so a
// test whose result depends on one of these sets it itself.
std::shared_ptr<qik::Page> psdMakePage(std::int64_t width, std::int64_t height) {
    auto page = qik::Page::make();
    page->setSize({width, height});
    return page;
}

// Flattens the records to one string each, in file order, so that a test can compare a whole layer
// tree with a plain list. A divider gives up its name, because its position alone tells where a
// group begins; a group header keeps its name behind the word group.
std::vector<std::string> recordSummary(const qio::PSDWrapper& psd) {
    std::vector<std::string> out;
    for (const auto& record : psd.layers) {
        switch (record->type().kind()) {
        case qio::PSDLayerType::Kind::sectionDivider:
            out.push_back("divider");
            break;
        case qio::PSDLayerType::Kind::group:
            out.push_back("group " + record->name);
            break;
        default:
            out.push_back(record->name);
        }
    }
    return out;
}

// The records run from the bottom layer to the top. A group takes two records of its own: a
// divider below its children and the header, with the group's name and state, above them. Base
// plus a group of two therefore gives five records, with the header last.
TEST(PSDExportTest, GroupsAreWrittenAsDividerChildrenHeader) {
    auto page = psdMakePage(16, 16);
    pixelLayer(page, {1, 0, 0, 1}, {0, 0, 4, 4})->setTitle("Base");
    auto group = qik::GroupLayer::make();
    page->rootLayer()->addLayer(group);
    group->setTitle("Group");
    group->setExpanded(false);
    pixelLayer(page, {1, 0, 0, 1}, {0, 0, 4, 4}, group)->setTitle("Lower");
    pixelLayer(page, {0, 0, 1, 1}, {2, 2, 4, 4}, group)->setTitle("Upper");
    qio::PSDWrapper psd;
    qik::addPSDLayerRecords(*page->rootLayer(), psd, 8);
    EXPECT_EQ(recordSummary(psd), (std::vector<std::string>{"Base", "divider", "Lower", "Upper", "group Group"}));
    const auto& header = *psd.layers.back();
    EXPECT_FALSE(header.expanded);
    EXPECT_TRUE(header.pixelDataIrrelevantToAppearanceOfDocument);
    // The rectangle takes top, left, bottom, right, not origin and size: a layer at 2, 2 that is 4
    // by 4 ends at 6, 6. Index 3 is Upper, after Base, the divider and Lower.
    EXPECT_EQ(psd.layers[3]->contentsRect, qio::PSDMacRect(2, 2, 6, 6));
}

// A layer of a kind the writer does not know (none of the three it writes).
class ForeignLayer final : public qik::ImageLayer {
public:
    static std::shared_ptr<ForeignLayer> make() {
        std::shared_ptr<ForeignLayer> layer(new ForeignLayer());
        // The graph is set up once a shared_ptr owns the layer. Inside the constructor
        // shared_from_this would not work yet.
        layer->setUpRenderGraph();
        return layer;
    }
    [[nodiscard]] std::string_view layerTypeName() const override { return "ForeignLayer"; }
    [[nodiscard]] std::shared_ptr<qik::ImageLayer> copy() const override { return make(); }
};

// The caller gets a plain write error code, while the reason goes to the log. Both captures start
// before the export, so that a message printed to standard output instead of the log would show
// up.
TEST(PSDExportTest, AnUnknownLayerKindIsRefusedWithItsReasonInTheLogOnly) {
    auto page = psdMakePage(16, 16);
    page->rootLayer()->addLayer(ForeignLayer::make());
    qio::PSDWrapper psd;
    fnd::LogCapture log("com.quorvin-it.QuorvinImageKit:PSD");
    testing::internal::CaptureStdout();
    EXPECT_EQ(failure([&] { qik::addPSDLayerRecords(*page->rootLayer(), psd, 8); }),
              static_cast<int>(fnd::CocoaError::Code::fileWriteUnknown));
    // Fetching the text also ends the capture, so this has to run once for the CaptureStdout
    // above; otherwise later output of the test program would stay swallowed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Layer type cannot be saved to PSD."});
}

// Checks three stages of one export: the raw records in the file, the page model read back from
// the same bytes, and the rendered picture of both pages. A property lost in writing shows in the
// first stage, one lost in reading in the second.
TEST(PSDExportTest, RoundTripKeepsLayersPixelsAndMasks) {
    auto page = psdMakePage(20, 12);
    page->setBackgroundType(qik::PageBackground::transparent); // the file's top level, no artboard
    page->setGlobalLightAngle(30);
    // The fraction is there to show what the file keeps: 30.7 is stored as 30, so the altitude is
    // cut off and not rounded to 31.
    page->setGlobalLightAltitude(30.7);
    auto base = pixelLayer(page, {1, 0, 0, 1}, {2, 1, 6, 3});
    base->setTitle("Base");
    base->setLocks(qik::EditingLocks(4));
    auto masked = pixelLayer(page, {0, 0, 1, 1}, {0, 0, 20, 12});
    masked->setTitle("Masked");
    masked->setOpacity(0.6);
    masked->setBlendMode(qic::BlendMode::screen);
    masked->setHasLayerMask(true);
    masked->layerMask()->setBackgroundColor(qic::PixelGray32(0.f));
    // With a background of 0, the mask shows the blue layer at x from 10 to 20 and hides it in the
    // left half, where the red base lies.
    masked->layerMask()->setPixels(solid({1, 1, 1, 1}, {10, 0, 10, 12}), {10, 0, 10, 12}, qik::CoordinateSpace::page,
                                   8);
    auto invert = qik::AdjustmentLayer::make(qik::InvertFilter::make());
    page->rootLayer()->addLayer(invert);
    invert->setTitle("Invert");
    // An adjustment that is turned off must still be written and read back as such. It also leaves
    // the composite as it is, so the pixel comparison at the end sees the red and blue unchanged.
    invert->setTurnedOn(false);

    masked->effects()->setDropShadows({qik::LayerEffects::Glow::make(qik::LayerEffects::Glow::GlowType::dropShadow)});

    const auto bytes = qik::psdData({page}, false);
    qio::PSDWrapper file(bytes);
    EXPECT_FALSE(file.bigFile);
    ASSERT_EQ(file.layers.size(), 3u);
    // The stack's block, padded by the record's framing.
    const auto& stored = file.layers[1]->taggedData.at(qio::PSDFourCharCode::literal("lmfx"));
    const auto block = masked->effects()->taggedPSDData().at(qio::PSDFourCharCode::literal("lmfx"));
    // The three-iterator std::equal below reads as many bytes from the stored block as the
    // expected one has, so a shorter stored block must stop the test here.
    ASSERT_GE(stored.size(), block.size());
    EXPECT_TRUE(std::equal(block.begin(), block.end(), stored.begin()));
    EXPECT_TRUE(file.layers[2]->taggedData.contains(qio::PSDFourCharCode::literal("nvrt")));
    // The file counts the angle from another axis: 90 - 30 = 60. Reading turns it back, and the
    // page's 30 is expected again further down.
    EXPECT_EQ(file.globalLightAngle, 60);
    EXPECT_EQ(file.globalLightAltitude, 30);
    const auto pages = qik::readPSDPages(bytes);
    ASSERT_EQ(pages.size(), 1u);
    const auto& root = *pages[0]->rootLayer();
    ASSERT_EQ(root.layerCount(), 3);
    EXPECT_EQ(root.layer(0)->title(), "Base");
    EXPECT_EQ(root.layer(0)->locks().rawValue, 4);
    EXPECT_EQ(root.layer(1)->blendMode(), qic::BlendMode::screen);
    // The file holds opacity in one byte, so a value may come back up to one step of 1/255 away.
    EXPECT_NEAR(root.layer(1)->opacity(), 0.6, 1.0 / 255);
    ASSERT_TRUE(root.layer(1)->hasLayerMask());
    EXPECT_FLOAT_EQ(root.layer(1)->layerMask()->backgroundColor().gray(), 0.f);
    EXPECT_EQ(root.layer(1)->effects()->dropShadows().size(), 1u);
    // The cast checks the layer's kind: an adjustment read back as a pixel layer would give null
    // and end the test before it is dereferenced.
    auto adjustment = std::dynamic_pointer_cast<qik::AdjustmentLayer>(root.layer(2));
    ASSERT_TRUE(adjustment);
    EXPECT_TRUE(std::dynamic_pointer_cast<qik::InvertFilter>(adjustment->adjustmentFilter()));
    EXPECT_FALSE(adjustment->isTurnedOn());
    EXPECT_DOUBLE_EQ(pages[0]->globalLightAngle(), 30);
    // Pixels and mask in place: the written page renders as the original.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{3, 2}, {1, 1}, {12, 5}, {5, 10}}) {
        expectPixelNear(pixel(composite(*pages[0]), x + 0.5, y + 0.5), pixel(composite(*page), x + 0.5, y + 0.5),
                        2.0f / 255);
    }
}

// Other readers take a mask of no pixels for none: one that hides is written as pixels.
TEST(PSDExportTest, AMaskOfItsBackgroundAloneThatHidesIsWrittenAsPixels) {
    auto page = psdMakePage(20, 12);
    page->setBackgroundType(qik::PageBackground::transparent);
    // This mask has a background of 0 and no pixels, so it hides the whole layer.
    auto hidden = pixelLayer(page, {1, 0, 0, 1}, {2, 1, 6, 3});
    hidden->setHasLayerMask(true);
    hidden->layerMask()->setBackgroundColor(qic::PixelGray32(0.f));
    // The counterpart: its mask keeps the default background and must not gain pixels in the file.
    auto shown = pixelLayer(page, {0, 0, 1, 1}, {10, 4, 4, 4});
    shown->setHasLayerMask(true);
    auto invert = qik::AdjustmentLayer::make(qik::InvertFilter::make());
    page->rootLayer()->addLayer(invert);
    invert->setHasLayerMask(true);
    invert->layerMask()->setBackgroundColor(qic::PixelGray32(0.f));

    const auto bytes = qik::psdData({page}, false);
    const qio::PSDWrapper file(bytes);
    ASSERT_EQ(file.layers.size(), 3u);
    // Checks that a record has a real mask over the given rectangle, with default colour 0 and
    // black in each of its pixels. The ASSERT lines return from this lambda alone, so the calling
    // test goes on with its next case after a failure.
    const auto expectBlack = [](const qio::PSDLayerWrapper& record, const qio::PSDMacRect& rect) {
        ASSERT_TRUE(record.hasLayerMask);
        EXPECT_EQ(record.maskRect, rect);
        EXPECT_EQ(record.maskDefaultColor, 0);
        ASSERT_TRUE(record.maskImage);
        const ci::Image image = (**record.maskImage).image();
        const cg::Rect extent = image.extent();
        for (double y = extent.minY(); y < extent.maxY(); ++y) {
            for (double x = extent.minX(); x < extent.maxX(); ++x) {
                // A tolerance of 0 is possible because black has an exact value at any depth.
                expectPixelNear(pixel(image, x + 0.5, y + 0.5), {0, 0, 0, 1}, 0);
            }
        }
    };
    {
        SCOPED_TRACE("a pixel layer: its contents");
        // The layer's 6 by 3 pixels at 2, 1 fix the size of the written mask: hiding more than the
        // contents would change nothing.
        expectBlack(*file.layers[0], qio::PSDMacRect(cg::Rect{2, 1, 6, 3}));
    }
    {
        SCOPED_TRACE("an adjustment: the document");
        // An adjustment has no pixels that could give a rectangle, so its mask spans the whole 20
        // by 12 page.
        expectBlack(*file.layers[2], qio::PSDMacRect(cg::Rect{0, 0, 20, 12}));
    }
    // A white one hides nothing and stays without pixels.
    EXPECT_TRUE(file.layers[1]->maskRect.isEmpty());
    const auto pages = qik::readPSDPages(bytes);
    ASSERT_EQ(pages.size(), 1u);
    // The first point lies on the hidden red layer, the second on the blue one and the third on
    // neither. If the invert's mask were lost, the blue would come back inverted and the second
    // point would differ.
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{3, 2}, {11, 5}, {15, 10}}) {
        expectPixelNear(pixel(composite(*pages[0]), x + 0.5, y + 0.5), pixel(composite(*page), x + 0.5, y + 0.5),
                        2.0f / 255);
    }
}

// Four equal pages are laid out two to a row with a gap of 32: the second column starts at 1000 +
// 32 = 1032 and the second row at 800 + 32 = 832. Layer contents are written in document
// coordinates, but the pages in memory must have theirs back in page coordinates afterwards.
TEST(PSDExportTest, PagesBecomeArtboardsInRowsAndMoveBackAfterEachExport) {
    std::vector<std::shared_ptr<qik::Page>> pages;
    for (int i = 0; i < 4; ++i) {
        pages.push_back(psdMakePage(1000, 800));
        pages.back()->setTitle("Page " + std::to_string(i + 1));
    }
    pixelLayer(pages[3], {1, 0, 0, 1}, {10, 20, 5, 5})->setTitle("Mark");
    pages[3]->rootLayer()->layer(0)->setHasLayerMask(true);
    // The second round exports pages that already have the origins set by the first. Contents that
    // were not moved back exactly, or origins added twice, would show up as a shift here.
    for (int round = 0; round < 2; ++round) {
        const auto bytes = qik::psdData(pages, false);
        const std::vector<qic::IntegralPoint> origins{{0, 0}, {1032, 0}, {0, 832}, {1032, 832}};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(pages[i]->origin(), origins[i]);
        }
        EXPECT_EQ(pages[3]->rootLayer()->layer(0)->contentExtent(), (cg::Rect{10, 20, 5, 5})) << round;
        qio::PSDWrapper file(bytes);
        // The document ends where the last page does: 1032 + 1000 = 2032 wide and 832 + 800 = 1632
        // high, with no gap after the last column or row.
        EXPECT_EQ(file.imageWidth, 2032);
        EXPECT_EQ(file.imageHeight, 1632);
        // An artboard is stored like a group, with a divider and a header: two records for each of
        // the four pages, plus the one layer.
        EXPECT_EQ(file.layers.size(), 4u * 2 + 1);
        // The last record is the header of page 4, so its only layer is the one before it.
        const auto& mark = *file.layers[file.layers.size() - 2];
        // Top, left, bottom, right in the document: 832 + 20 = 852, 1032 + 10 = 1042, and 5 more
        // for each of the far edges.
        EXPECT_EQ(mark.contentsRect, qio::PSDMacRect(852, 1042, 857, 1047));
        const auto read = qik::readPSDPages(bytes);
        ASSERT_EQ(read.size(), 4u);
        EXPECT_EQ(read[3]->title(), "Page 4");
        EXPECT_EQ(read[3]->origin(), (qic::IntegralPoint{1032, 832}));
        // Reading takes the artboard's origin off again, so the layer is back at 10, 20 within its
        // page.
        EXPECT_EQ(read[3]->rootLayer()->layer(0)->contentExtent(), (cg::Rect{10, 20, 5, 5}));
    }
}

// A PSD file allows at most 30000 pixels a side; one more needs the large document format, which
// the writer chooses by itself. The widths sit on both sides of that limit, and a height of 1
// keeps the files small.
TEST(PSDExportTest, WidePagesAreWrittenAsLargeDocuments) {
    for (const auto& [width, big] : std::vector<std::pair<std::int64_t, bool>>{{30000, false}, {30001, true}}) {
        auto page = psdMakePage(width, 1);
        const qio::PSDWrapper file(qik::psdData({page}, false));
        EXPECT_EQ(file.bigFile, big) << width;
        EXPECT_EQ(file.imageWidth, width);
    }
    // The second argument asks for the large format outright, even for a page of 4 by 4.
    EXPECT_TRUE(qio::PSDWrapper(qik::psdData({psdMakePage(4, 4)}, true)).bigFile);
}

// The file's angle is 90 minus the page's, brought into the range above -180 up to 180. For -120
// that is 210, stored as -150; for 270 it is -180, stored as 180.
TEST(PSDExportTest, GlobalLightAngleConvention) {
    for (const auto& [page, file] :
         std::vector<std::pair<double, std::int64_t>>{{30, 60}, {120, -30}, {-120, -150}, {90, 0}, {270, 180}}) {
        EXPECT_EQ(qik::psdGlobalLightAngle(page), file) << page;
        // The way back yields angles from 0 up to 360, so -120 does not return as it was but as
        // 240, the same direction: 90 + 150.
        EXPECT_DOUBLE_EQ(qik::pageGlobalLightAngle(static_cast<double>(file)), std::fmod(page + 360, 360)) << page;
    }
}

// psd-tools, an independent reader, sees the same tree: one line per layer, indented by depth.
TEST(PSDExportTest, AnIndependentReaderSeesTheSameLayers) {
    const std::filesystem::path python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) {
        GTEST_SKIP() << "no " << python;
    }
    std::vector<std::shared_ptr<qik::Page>> pages{psdMakePage(40, 30), psdMakePage(20, 30)};
    pixelLayer(pages[0], {1, 0, 0, 1}, {0, 0, 8, 8})->setTitle("Base");
    auto group = qik::GroupLayer::make();
    pages[0]->rootLayer()->addLayer(group);
    group->setTitle("Group");
    pixelLayer(pages[0], {0, 1, 0, 1}, {4, 4, 8, 8}, group)->setTitle("Inside");
    pixelLayer(pages[1], {0, 0, 1, 1}, {1, 1, 3, 3})->setTitle("Second");
    pages[0]->setTitle("One");
    pages[1]->setTitle("Two");
    const auto bytes = qik::psdData(pages, false);
    // The process id keeps test programs that run at the same time from writing to the same file.
    const auto path = std::filesystem::temp_directory_path() / ("qv-psd-export-" + std::to_string(::getpid()) + ".psd");
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before Python opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string script = "from psd_tools import PSDImage\n"
                               "def walk(g, d):\n"
                               "    for l in g:\n"
                               "        print('  ' * d + l.kind + ' ' + l.name + ' %d %d' % (l.left, l.top))\n"
                               "        if l.is_group(): walk(l, d + 1)\n"
                               "walk(PSDImage.open('" +
                               path.string() + "'), 0)\n";
    // The script travels in an environment variable, and the shell expands it inside double
    // quotes. Its own quotes and line breaks then reach Python untouched, with no escaping.
    const std::string command = python.string() + " -c \"$QV_SCRIPT\" 2>/dev/null";
    setenv("QV_SCRIPT", script.c_str(), 1);
    std::string output;
    // If the pipe cannot be opened, the output stays empty and the test is skipped below.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        // A line longer than the buffer arrives in several pieces; appending them puts it together
        // again.
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            output += buffer;
        }
        pclose(pipe);
    }
    // Removed before any check, so that neither a skip nor a failed comparison leaves the file
    // behind.
    std::filesystem::remove(path);
    // The error output is discarded, so a Python that cannot import psd-tools leaves nothing to
    // read here.
    if (output.empty()) {
        GTEST_SKIP() << "psd-tools is not installed";
    }
    // The numbers are left and top in the document. The group has no position of its own and
    // reports that of its child, 4, 4. The second page is placed under the first, at 30 + 32 = 62,
    // and its layer at 1, 62 + 1.
    EXPECT_EQ(output, "artboard One 0 0\n"
                      "  pixel Base 0 0\n"
                      "  group Group 4 4\n"
                      "    pixel Inside 4 4\n"
                      "artboard Two 0 62\n"
                      "  pixel Second 1 63\n");
}

// Appends a saved selection to the page that selects just the given rectangle: the background is 0
// and the pixels are 1. The rectangle is in page coordinates. The channel is returned so that a
// test can look at it again after an export.
std::shared_ptr<qik::AlphaChannel> savedSelection(const std::shared_ptr<qik::Page>& page, const cg::Rect& white,
                                                  std::string title) {
    auto channel = qik::AlphaChannel::make();
    page->addSavedSelectionMask(channel, page->savedSelectionMasksCount());
    channel->setTitle(std::move(title));
    channel->setBackgroundColor(qic::PixelGray32(0.f));
    channel->canvas()->setPixels(solid({1, 1, 1, 1}, white), white, qik::CoordinateSpace::page, 8);
    return channel;
}

// All pages of a file share one list of alpha channels, so each channel must find its page again
// when read. The second page's channels also have to move with its artboard and back.
TEST(PSDExportTest, SelectionsTravelAsAlphaChannelsOfTheirPages) {
    std::vector<std::shared_ptr<qik::Page>> pages{psdMakePage(20, 10), psdMakePage(20, 10)};
    pixelLayer(pages[0], {1, 0, 0, 1}, {0, 0, 4, 4});
    savedSelection(pages[0], {0, 0, 5, 5}, "First");
    auto second = savedSelection(pages[1], {10, 5, 5, 5}, "Second");
    // An unselected background makes this page's current selection differ from the default, so it
    // is written too. Together with the two saved ones that makes the three channels expected
    // below.
    pages[1]->selectionMask()->setBackgroundColor(qic::PixelGray32(0.f));
    const cg::Rect before = second->contentExtent();
    const auto bytes = qik::psdData(pages, false);
    // As with layers, the export must leave the channel where it was on its own page.
    EXPECT_EQ(second->contentExtent(), before);
    const qio::PSDWrapper file(bytes);
    ASSERT_TRUE(file.alphaChannels);
    EXPECT_EQ(file.alphaChannels->size(), 3u); // the first page's selection is uniformly 1 and left out

    const auto read = qik::readPSDPages(bytes);
    ASSERT_EQ(read.size(), 2u);
    ASSERT_EQ(read[0]->savedSelectionMasks().size(), 1u);
    ASSERT_EQ(read[1]->savedSelectionMasks().size(), 1u);
    EXPECT_EQ(read[0]->savedSelectionMasks()[0]->title(), "First");
    const auto& moved = *read[1]->savedSelectionMasks()[0];
    EXPECT_EQ(moved.title(), "Second");
    // The default selection is empty with a background of 1. Either part being different shows
    // that the selection of the second page was restored.
    EXPECT_FALSE(read[1]->selectionMask()->isEmpty() && read[1]->selectionMask()->backgroundColor().gray() == 1.f);
    const ci::Image mask = moved.canvas()->outputImage(qic::RenderContext{}).ciImage();
    // The white square spans 10 to 15 across and 5 to 10 down, in coordinates of the page. The
    // first point is its middle and the second lies outside; a channel left at the artboard's
    // place would fail the first.
    EXPECT_NEAR(pixel(mask, 12.5, 7.5)[0], 1, 1.0 / 255);
    EXPECT_NEAR(pixel(mask, 2.5, 2.5)[0], 0, 1.0 / 255);
}

// Page indexes count from 0, so with one artboard the sole valid one is 0. The test exports a good
// file, changes the index to 1 in the parsed properties and expects the import to refuse it.
TEST(PSDExportTest, AChannelForAMissingArtboardIsCorrupt) {
    std::vector<std::shared_ptr<qik::Page>> pages{psdMakePage(20, 10)};
    pages[0]->setBackgroundType(qik::PageBackground::white); // one artboard
    savedSelection(pages[0], {0, 0, 5, 5}, "Only");
    qio::PSDWrapper file(qik::psdData(pages, false));
    auto* info = file.propertiesDictionary.find("Alpha Channel Info")->getIf<fnd::plist::Array>();
    // Guards the indexing below, and makes sure that there is exactly one entry to damage.
    ASSERT_TRUE(info && info->size() == 1);
    (*info)[0].getIf<fnd::plist::Dictionary>()->set("Page Index", std::int64_t{1});
    try {
        (void)qik::pagesFromPSD(file);
        // Reached when the import accepts the index. The try block is used because the code of the
        // error matters, not just its type.
        ADD_FAILURE() << "no error";
    } catch (const qio::PSDError& e) {
        EXPECT_EQ(e.code(), qio::PSDErrorCode::readCorruptFile);
    }
}

// The program's own keys name the running application; a process without a bundle
// identifier or version leaves them out.
TEST(PSDExportTest, CreatorKeysNameTheRunningApplication) {
    // The main bundle is shared by the whole process. It is kept here and put back right after the
    // two exports, before the checks, so that other tests do not see the replacements.
    const auto saved = fnd::Bundle::main();
    fnd::Bundle::setMain(std::make_shared<fnd::Bundle>(
        fnd::plist::Dictionary{{std::string(fnd::bundleIdentifierKey), std::string("com.example.editor")},
                               {std::string(fnd::bundleShortVersionStringKey), std::string("2.5")}},
        std::vector<std::filesystem::path>{}));
    qio::PSDWrapper file(qik::psdData({psdMakePage(4, 4)}, false));
    fnd::Bundle::setMain(std::make_shared<fnd::Bundle>(fnd::plist::Dictionary{}, std::vector<std::filesystem::path>{}));
    qio::PSDWrapper anonymous(qik::psdData({psdMakePage(4, 4)}, false));
    fnd::Bundle::setMain(saved);

    // Gives nullopt both for a key that is absent and for a value that is not a string, so the
    // comparisons below also check the stored type.
    const auto text = [](const qio::PSDWrapper& psd, std::string_view key) -> std::optional<std::string> {
        const auto* value = psd.propertiesDictionary.find(key);
        return value && value->getIf<std::string>() ? std::optional(*value->getIf<std::string>()) : std::nullopt;
    };
    EXPECT_EQ(text(file, "Creator Application"), "com.example.editor");
    EXPECT_EQ(text(file, "Creator Application Version"), "2.5");
    // The format version does not come from the bundle, so it is the same with and without an
    // application.
    EXPECT_EQ(text(file, "File Format Version"), "1.0");
    EXPECT_FALSE(text(anonymous, "Creator Application"));
    EXPECT_FALSE(text(anonymous, "Creator Application Version"));
    EXPECT_EQ(text(anonymous, "File Format Version"), "1.0");
}

TEST(PSDExportTest, MetadataOfTheFirstPixelLayerTravelsWithoutLocationUnlessAsked) {
    const std::string packet = R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:exif="http://ns.adobe.com/exif/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/">
<exif:GPSLatitude>48,51.5N</exif:GPSLatitude>
<dc:rights><rdf:Alt><rdf:li xml:lang="x-default">Someone</rdf:li></rdf:Alt></dc:rights>
</rdf:Description></rdf:RDF></x:xmpmeta>
<?xpacket end="w"?>)";
    const auto metadata =
        qic::ImageMetadata::fromXMPData({reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size()});
    // Without a latitude in the parsed packet, the later check that the location is gone would
    // pass for no reason.
    ASSERT_TRUE(metadata && metadata->displayGPSLatitude());
    auto page = psdMakePage(8, 8);
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 4, 4});
    // The cast to a reference throws std::bad_cast if the canvas cannot hold metadata, so a wrong
    // canvas kind cannot pass unnoticed.
    dynamic_cast<qic::ImageMetadataOwner&>(*layer->contentCanvas()).setMetadata(metadata);

    // One export and import with the two switches: whether metadata is written at all, and whether
    // its location goes along.
    const auto read = [&](bool include, bool location) {
        const auto pages = qik::readPSDPages(qik::psdData({page}, false, include, location));
        // The owner belongs to the pages of this call and goes away with them, so the lambda
        // returns the metadata by value.
        const auto* owner = qik::firstMetadataOwner(*pages.at(0)->rootLayer());
        return owner ? owner->metadata() : std::nullopt;
    };
    const auto withLocation = read(true, true);
    ASSERT_TRUE(withLocation);
    EXPECT_TRUE(withLocation->displayGPSLatitude());
    EXPECT_EQ(withLocation->copyright(), "Someone");
    const auto withoutLocation = read(true, false);
    ASSERT_TRUE(withoutLocation);
    EXPECT_FALSE(withoutLocation->displayGPSLatitude());
    EXPECT_EQ(withoutLocation->copyright(), "Someone");
    // Leaving out metadata wins over asking for its location.
    const auto none = read(false, true);
    EXPECT_FALSE(none && none->copyright());
    // The document's metadata itself is left as it was.
    EXPECT_TRUE(dynamic_cast<qic::ImageMetadataOwner&>(*layer->contentCanvas()).metadata()->displayGPSLatitude());
}

} // namespace

namespace {

// Takes the container versions of export and import. Opening a file is not an edit, so the undo
// manager must have nothing to offer afterwards.
TEST(PSDContainerTest, ExportedPagesReadBackIntoAContainerWithNothingToUndo) {
    auto container = qik::PageContainer::make();
    for (int i = 0; i < 2; ++i) {
        auto page = psdMakePage(30, 20);
        pixelLayer(page, {1, 0, 0, 1}, {1, 1, 5, 5})->setTitle("Layer " + std::to_string(i));
        container->addPage(page, container->count());
    }
    const auto bytes = qik::psdData(*container, false);
    auto opened = qik::PageContainer::make();
    qik::readPSD(*opened, bytes);
    ASSERT_EQ(opened->count(), 2);
    EXPECT_FALSE(opened->undoManager()->canUndo());
    EXPECT_EQ((*opened)[1]->rootLayer()->layer(0)->title(), "Layer 1");
    // Two pages sharing one root layer would show the same layers, and an edit to one would change
    // both.
    EXPECT_NE((*opened)[0]->rootLayer(), (*opened)[1]->rootLayer());

    // A failing read adds nothing.
    auto broken = bytes;
    // Half of a valid file still begins like a good one, so the read fails on the missing rest.
    broken.resize(bytes.size() / 2);
    EXPECT_ANY_THROW(qik::readPSD(*opened, broken));
    // Still the two pages of the first read: a failing one must not leave some of its pages
    // behind.
    EXPECT_EQ(opened->count(), 2);
    // A read that fails must not leave registration switched off, or later edits could no longer
    // be undone.
    EXPECT_TRUE(opened->undoManager()->isUndoRegistrationEnabled());
}

} // namespace

namespace {

// A fill layer carries its block and its rendered fill: over the page, or only over its
// mask's pixels where the mask's background hides the rest; a reader that regenerates the
// fill from its block draws the same picture.
TEST(PSDExportTest, FillLayersCarryTheirRenderedFillOverWhereTheyShow) {
    for (const bool shaped : {false, true}) {
        SCOPED_TRACE(shaped);
        auto page = psdMakePage(8, 6);
        page->setBackgroundType(qik::PageBackground::transparent);
        auto layer = qik::ContentLayer::make();
        auto canvas = qik::FillCanvas::make();
        canvas->fillGenerator()->setColor(qic::PixelRGBA32(1.0f, 0.5f, 0.0f, 1.0f));
        layer->setContentCanvas(canvas);
        page->rootLayer()->addLayer(layer);
        if (shaped) {
            page->undoManager()->disableUndoRegistration();
            layer->setHasLayerMask(true);
            layer->layerMask()->setBackgroundColor(qic::PixelGray32(0.0f));
            // The mask's pixels cover x from 2 to 5 and y from 1 to 3. As the background hides the
            // rest, this is all of the fill that can be seen.
            layer->layerMask()->setPixels(solid({1, 1, 1, 1}, {2, 1, 3, 2}), {2, 1, 3, 2}, qik::CoordinateSpace::page,
                                          8);
            page->undoManager()->enableUndoRegistration();
        }
        const auto bytes = qik::psdData({page}, false);
        const qio::PSDWrapper read(bytes);
        ASSERT_EQ(read.layers.size(), 1u);
        const auto& record = *read.layers[0];
        EXPECT_TRUE(record.taggedData.contains(qio::PSDFourCharCode::literal("SoCo")));
        // Top, left, bottom, right again: the masked fill is written as 1, 2, 3, 5 and the other
        // over the full page, 6 high and 8 wide.
        EXPECT_EQ(record.contentsRect, shaped ? qio::PSDMacRect(1, 2, 3, 5) : qio::PSDMacRect(0, 0, 6, 8));
        ASSERT_TRUE(record.contentImage);
        // Gives null if the buffer has another pixel type, which is checked before the first pixel
        // is read.
        const auto* pixels = record.contentImage->as<qic::SurfacePixelBuffer<qic::PixelARGB8>>();
        ASSERT_NE(pixels, nullptr);
        const auto pixel = *pixels->subscript(0, 0);
        EXPECT_EQ(pixel.redComponent, 255);
        // Half of 255 is 127.5, which may be rounded to either side.
        EXPECT_NEAR(pixel.greenComponent, 128, 1);
        EXPECT_EQ(pixel.blueComponent, 0);
        EXPECT_EQ(pixel.alphaComponent, 255);
        // Read back, the layer is a fill again and renders as before.
        const auto pages = qik::pagesFromPSD(read);
        ASSERT_EQ(pages.size(), 1u);
        const auto back = std::dynamic_pointer_cast<qik::ContentLayer>(pages[0]->rootLayer()->layer(0));
        ASSERT_TRUE(back);
        EXPECT_TRUE(dynamic_cast<const qik::FillCanvas*>(back->contentCanvas().get()));
    }
}

} // namespace

namespace {

// Premultiplied ARGB noise whose alpha runs over every level, zero included.
ci::Image premultipliedNoise(std::int64_t width, std::int64_t height) {
    std::vector<std::byte> bytes(static_cast<std::size_t>(width * height * 4));
    // The fixed seed makes the noise the same in each run. The pinned hashes depend on it, so the
    // seed, the constants and the order of the draws must stay.
    std::uint32_t state = 12345;
    const auto next = [&state] {
        // A linear congruential generator modulo 2^32, by the wrap-around of unsigned arithmetic.
        // The top 8 bits are used because the low bits of such a generator repeat after short
        // periods.
        state = state * 1664525u + 1013904223u;
        return state >> 24;
    };
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t a = next();
        bytes[i] = std::byte(a);
        for (std::size_t c = 1; c < 4; ++c) {
            // Premultiplied colour may not exceed its alpha: with an alpha of 100, the remainder
            // by 101 gives 0 to 100. An alpha of 0 forces black and takes no number from the
            // sequence.
            bytes[i + c] = std::byte(a == 0 ? 0 : next() % (a + 1));
        }
    }
    return ci::Image::fromBitmap(bytes, static_cast<std::size_t>(width * 4), width, height, ci::Format::ARGB8);
}

} // namespace

// Layers placed at whole pixels are written from their own pixels, not rendered again: the
// bytes must be those of the render (straight colour, rows top first), wherever the layer sits.
TEST(PSDExportTest, PixelLayersAreWrittenAsTheirRenderWouldBe) {
    struct Case {
        double x, y;
        int depth;
    };
    // The cases are an unshifted layer, a shifted one, one reaching over the left edge of the
    // page, one at half a pixel, which cannot be copied and needs a render, and one at 16 bits.
    for (const Case c : {Case{0, 0, 8}, Case{3, 5, 8}, Case{-2, 1, 8}, Case{1.5, 0, 8}, Case{2, 2, 16}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " depth " << c.depth);
        auto page = psdMakePage(40, 30);
        page->setBackgroundType(qik::PageBackground::transparent);
        page->setBitDepth(c.depth);
        page->undoManager()->disableUndoRegistration();
        auto layer = qik::ContentLayer::make();
        page->rootLayer()->addLayer(layer);
        // A new content layer starts with a paintable canvas, which this unchecked cast relies on.
        auto& canvas = static_cast<qik::PaintableCanvas&>(*layer->contentCanvas());
        canvas.setPixels(premultipliedNoise(33, 21).offset(c.x, c.y), {c.x, c.y, 33, 21}, qik::CoordinateSpace::page,
                         c.depth);
        page->undoManager()->enableUndoRegistration();

        // The expected picture is built without the exporter: the canvas's stored buffer, moved to
        // its place by the canvas's own transform.
        const ci::Image placed = canvas.pixelBufferTransform().transform((*canvas.pixelBuffer())->image());
        const auto expected =
            qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, c.depth,
                                          qic::flippedVertically(placed).unpremultiplied(), placed.extent(), "")
                ->compressedChannels(false, qic::ChannelDataCompressionType::none, qic::PredictionType::none,
                                     qic::IneffectiveCompression::keep);

        const qio::PSDWrapper read(qik::psdData({page}, false));
        ASSERT_EQ(read.layers.size(), 1u);
        const auto& record = *read.layers[0];
        ASSERT_TRUE(record.contentImage);
        // Taken with the same uncompressed settings as the expected channels, so a difference
        // comes from the pixels and not from packing.
        const auto actual = (*record.contentImage)
                                ->compressedChannels(false, qic::ChannelDataCompressionType::none,
                                                     qic::PredictionType::none, qic::IneffectiveCompression::keep);
        // Stops before the loop indexes both lists with one counter.
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i) {
            EXPECT_EQ(actual[i].data(), expected[i].data()) << "channel " << i;
        }
    }
}

namespace {

// FNV-1a over the file, with the bytes of the resources that carry the program's name or
// the time (ICC profile, version info, XMP) left out: the rest is the writer's own and must not change when
// only the way it is made does.
std::uint64_t psdLayoutHash(const std::vector<std::uint8_t>& bytes) {
    // PSD numbers are big-endian. Access through at() turns a truncated or misread file into an
    // exception instead of a read past the end.
    const auto be32 = [&](std::size_t at) {
        return (std::uint32_t{bytes.at(at)} << 24) | (std::uint32_t{bytes.at(at + 1)} << 16) |
               (std::uint32_t{bytes.at(at + 2)} << 8) | std::uint32_t{bytes.at(at + 3)};
    };
    std::vector<std::pair<std::size_t, std::size_t>> skipped;
    // The file header is 26 bytes long. After it come the colour mode data and the image
    // resources, each led by a 4-byte length.
    std::size_t at = 26;
    at += 4 + be32(at);
    const std::size_t resourcesEnd = at + 4 + be32(at);
    at += 4;
    while (at < resourcesEnd) {
        const auto id = static_cast<std::uint16_t>((bytes.at(at + 4) << 8) | bytes.at(at + 5));
        // The name is a length byte and its characters, padded to an even size. An empty name
        // takes 1 byte, padded to 2, so the data length is at offset 8 and the body at offset 12
        // of the resource.
        std::size_t name = 1 + bytes.at(at + 6);
        name += name % 2;
        const std::size_t length = be32(at + 6 + name);
        const std::size_t body = at + 10 + name;
        if (id == 1039 || id == 1057 || id == 1060) {
            // Just the body is left out; the id and the length in front of it still count towards
            // the hash.
            skipped.emplace_back(body, body + length);
        }
        // A body of odd length is followed by one padding byte that its length does not include.
        // Missing it would put the walk one byte off for all later resources.
        at = body + length + length % 2;
    }
    // The 64-bit offset basis of FNV-1a; the multiplier below is its prime. The byte is mixed in
    // before the multiplication, which is what tells FNV-1a from FNV-1.
    std::uint64_t hash = 14695981039346656037ull;
    std::size_t next = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (next < skipped.size() && i == skipped[next].first) {
            // The ranges were collected in file order, so one index is enough. For a body from 100
            // to 140, i becomes 139 and the loop's increment lands on 140. An empty body sets i
            // back by one and skips nothing.
            i = skipped[next++].second - 1;
            continue;
        }
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    return hash;
}

// A page of every kind of content the writer handles: noise at whole and at fractional
// pixels (straight copies and renders), flat colour that packs into runs, a colour and a
// masked gradient fill, a group, an adjustment, a drop shadow and a saved selection.
std::shared_ptr<qik::Page> psdEveryContentPage(int depth, qik::PageBackground background, std::int64_t width,
                                               std::int64_t height) {
    auto page = psdMakePage(width, height);
    page->setBackgroundType(background);
    page->setBitDepth(depth);
    page->undoManager()->disableUndoRegistration();
    // The first layer sits at whole pixels and the second at half a pixel, which takes it down the
    // other path through the writer.
    for (const double x : {0.0, 3.5}) {
        auto layer = qik::ContentLayer::make();
        page->rootLayer()->addLayer(layer);
        canvasOf(*layer).setPixels(premultipliedNoise(33, 21).offset(x, 2), {x, 2, 33, 21}, qik::CoordinateSpace::page,
                                   depth);
        layer->setOpacity(0.75);
    }
    auto flat = pixelLayer(page, {0.2f, 0.4f, 0.6f, 0.5f}, {5, 4, 30, 20});
    flat->effects()->setDropShadows({qik::LayerEffects::Glow::make(qik::LayerEffects::Glow::GlowType::dropShadow)});
    auto group = qik::GroupLayer::make();
    page->rootLayer()->addLayer(group);
    for (const auto type : {qik::FillGenerator::ContentType::color, qik::FillGenerator::ContentType::gradient}) {
        auto layer = qik::ContentLayer::make();
        auto canvas = qik::FillCanvas::make();
        canvas->fillGenerator()->setContentType(type);
        canvas->fillGenerator()->setColor(qic::PixelRGBA32(0.9f, 0.3f, 0.1f, 1.0f));
        layer->setContentCanvas(canvas);
        layer->setOpacity(0.4);
        group->addLayer(layer);
        // Just the gradient gets a mask, so the plain colour next to it is written over the whole
        // page.
        if (type == qik::FillGenerator::ContentType::gradient) {
            layer->setHasLayerMask(true);
            layer->layerMask()->setBackgroundColor(qic::PixelGray32(0.0f));
            layer->layerMask()->setPixels(solid({1, 1, 1, 1}, {6, 3, 20, 12}), {6, 3, 20, 12},
                                          qik::CoordinateSpace::page, depth);
        }
    }
    page->rootLayer()->addLayer(qik::AdjustmentLayer::make(qik::InvertFilter::make()));
    savedSelection(page, {4, 4, 9, 7}, "Kept");
    page->undoManager()->enableUndoRegistration();
    return page;
}

} // namespace

// The bytes of saved files, pinned: however the writer makes them, a file comes out as it
// did. The documents cover 8 and 16 bits, transparent and opaque composites, artboards,
// runs and raw rows, and a document too small to compress. (Last changed when a straight
// gradient's interpolation setting became 0 instead of 4096; nothing else moved.)
TEST(PSDExportTest, SavedBytesStayAsTheyWere) {
    struct Case {
        const char* name;
        int depth;
        qik::PageBackground background;
        std::int64_t width, height;
        int pages;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {"8-bit transparent", 8, qik::PageBackground::transparent, 48, 32, 1, 10570789180922154536ull},
        {"8-bit white artboard", 8, qik::PageBackground::white, 48, 32, 1, 9822595328987633346ull},
        {"8-bit two artboards", 8, qik::PageBackground::transparent, 40, 30, 2, 14172195303782205217ull},
        {"16-bit transparent", 16, qik::PageBackground::transparent, 48, 32, 1, 15602219566878477583ull},
        {"16-bit white artboard", 16, qik::PageBackground::white, 48, 32, 1, 17139446489286807229ull},
        {"8-bit tiny", 8, qik::PageBackground::transparent, 8, 8, 1, 10805576712939988449ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<qik::Page>> pages;
        for (int i = 0; i < c.pages; ++i) {
            // Each further page is 8 wider, so the two artboards are 40 and 48 across and a mix-up
            // of their sizes would change the file.
            pages.push_back(psdEveryContentPage(c.depth, c.background, c.width + 8 * i, c.height));
        }
        const auto bytes = qik::psdData(pages, false);
        EXPECT_EQ(psdLayoutHash(bytes), c.hash) << c.name;
        // Saving moves contents to their artboards and back. A second save with the same hash
        // shows that the first left nothing behind in the pages that reaches the file.
        EXPECT_EQ(psdLayoutHash(qik::psdData(pages, false)), psdLayoutHash(bytes)) << "a second save of " << c.name;
    }
}

namespace {

// The buffer's planes, as a file would store them uncompressed.
std::vector<std::vector<std::uint8_t>> planesOf(const qic::AnyPixelBuffer& buffer) {
    std::vector<std::vector<std::uint8_t>> planes;
    for (const auto& channel :
         buffer->compressedChannels(false, qic::ChannelDataCompressionType::none, qic::PredictionType::none,
                                    qic::IneffectiveCompression::keep)) {
        planes.push_back(channel.data());
    }
    return planes;
}

} // namespace

// Gradient fills are rendered once for the merged image and their own channels: both must
// be what each would have drawn alone, byte for byte, whatever the fill's gradient, dither,
// feather, mask, opacity and blend, over pixels and at both depths. A white page keeps the
// stored composite unmatted, so it is compared whole.
TEST(PSDExportTest, FillsRenderedOnceGiveWhatEachRenderWouldHave) {
    struct Case {
        const char* name;
        qic::GradientType type;
        bool dithered;
        double feather;
        bool masked;
    };
    const Case cases[] = {
        {"linear", qic::GradientType::linear, false, 0, false},
        {"dithered radial, masked", qic::GradientType::radial, true, 0, true},
        {"feathered angle", qic::GradientType::angle, true, 3.5, false},
    };
    for (const int depth : {8, 16}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(depth) + " bits");
            auto page = psdMakePage(40, 30);
            page->undoManager()->disableUndoRegistration();
            page->setBitDepth(depth);
            page->setBackgroundType(qik::PageBackground::white);
            auto below = qik::ContentLayer::make();
            page->rootLayer()->addLayer(below);
            // Noise below the fill makes the multiply blend differ from pixel to pixel, so a wrong
            // blend or backdrop cannot hide behind a flat colour.
            static_cast<qik::PaintableCanvas&>(*below->contentCanvas())
                .setPixels(premultipliedNoise(40, 30), {0, 0, 40, 30}, qik::CoordinateSpace::page, depth);
            auto layer = qik::ContentLayer::make();
            layer->setTitle("fill");
            auto canvas = qik::FillCanvas::make();
            canvas->fillGenerator()->setContentType(qik::FillGenerator::ContentType::gradient);
            canvas->fillGenerator()->setGradientType(c.type);
            canvas->fillGenerator()->setDitheringGradient(c.dithered);
            layer->setContentCanvas(canvas);
            page->rootLayer()->addLayer(layer);
            canvas->setFeather(c.feather);
            layer->setOpacity(0.6);
            layer->setBlendMode(qic::BlendMode::multiply);
            if (c.masked) {
                layer->setHasLayerMask(true);
                // Grey of one half lets the fill through partly inside the rectangle, while the
                // mask's default background applies outside it.
                layer->layerMask()->setPixels(solid({0.5, 0.5, 0.5, 1}, {5, 4, 20, 10}), {5, 4, 20, 10},
                                              qik::CoordinateSpace::page, 8);
            }
            page->undoManager()->enableUndoRegistration();
            const cg::Rect rect = page->extent();
            // Brings a rendered image into the form of the file's channels: straight colour, rows
            // from the top, at the page's depth and over the whole page.
            const auto rendered = [&](const ci::Image& image) {
                return planesOf(qic::PixelBufferFactory::make(
                    cg::ColorSpaceModel::rgb, depth, qic::flippedVertically(image.unpremultiplied()), rect, ""));
            };
            qic::RenderContext context;
            // The page's own background goes into the render, as the stored composite shows the
            // white behind the layers.
            context.background = qic::Image::image(page->backgroundImage());
            // Compositing over a clear image of the page's size gives the result the full page
            // extent, even where the layers draw nothing.
            const auto merged = rendered(page->rootLayer()->outputImage(context).ciImage().cropped(rect).compositedOver(
                ci::Image::clear().cropped(rect)));
            // The fill's own channels come from the canvas alone. Opacity, blend mode and mask
            // belong to the layer and are stored beside the pixels, so they must not be drawn in.
            const auto fill = rendered(canvas->outputImage({}).ciImage().cropped(rect));

            const qio::PSDWrapper read(qik::psdData({page}, false));
            const auto composite = read.compositeImage();
            ASSERT_TRUE(composite);
            EXPECT_EQ(planesOf(*composite), merged);
            // Looked up by title, because the artboard of a white page adds records of its own and
            // shifts the positions.
            const auto record =
                std::find_if(read.layers.begin(), read.layers.end(), [](const auto& r) { return r->name == "fill"; });
            ASSERT_NE(record, read.layers.end());
            ASSERT_TRUE((*record)->contentImage);
            EXPECT_EQ(planesOf(*(*record)->contentImage), fill);
        }
    }
}
