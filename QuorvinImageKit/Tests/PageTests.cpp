/*
 * Exercises a page from the outside: the clamping of its properties, what it reports to its
 * document, copying, pattern lookup, and the picture and thumbnail it renders. A recording
 * document behind a page container turns the page's callbacks into a list of words and a list of
 * change counts that a test compares. Undo groups are closed by hand with runLoopCycle(), so it
 * comes after a change and before undo() or a look at the action name. Pictures, thumbnails and
 * change counts arrive through the main queue, so tests of these pump it until a condition holds
 * or a time limit passes.
 */
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Page/PageCoding.hpp"
#include "QuorvinImageKit/Page/PageSelectionCommands.hpp"
#include "QuorvinImageKit/Thumbnails/ThumbnailRenderer.hpp"
#include "QuorvinImageKit/Tools/TestSupport/QuietDocument.hpp"

#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>

namespace {

using namespace qiktest;
using namespace std::chrono_literals;
using qik::Page;

// Records what a page tells its document.
class PageDocument : public QuietDocument {
public:
    // The callbacks append plain words to one list, so a test can compare their order as well as
    // their number; two calls of one kind leave two entries.
    void layerWasInserted(qik::ImageLayer&) override { log.push_back("inserted"); }
    void layerWillBeRemoved(qik::ImageLayer&) override { log.push_back("willRemove"); }
    void layerWasRemoved(qik::ImageLayer&) override { log.push_back("removed"); }
    void layerDidEnableOrDisableLayerMask(qik::ImageLayer&) override { log.push_back("maskSwitch"); }
    void pageDidChangeExtent(Page&) override { log.push_back("extent"); }
    void pageDidChangePreviewExtent(Page&) override { log.push_back("previewExtent"); }
    void pageDidChangeBitDepth(Page&) override { log.push_back("bitDepth"); }
    void pageDidChangeResolution(Page&) override { log.push_back("resolution"); }
    void pageDidChangeColorSpace(Page&) override { log.push_back("colorSpace"); }
    void pageDidChangeSelectionMask(Page&) override { log.push_back("selection"); }
    // Kept apart from log, because these reports arrive through the main queue after a group
    // closes, an undo or a redo, while the exact comparison of log expects the property and layer
    // callbacks alone.
    void updateChangeCount(qik::UndoManaged&, int change, bool discardable) override {
        changes.emplace_back(change, discardable);
    }
    std::vector<std::string> log;
    // Change value and discardable flag in order of arrival. The document test sees {0, false} for
    // a closed group, then 1 after undo and 5 after redo.
    std::vector<std::pair<int, bool>> changes;
};

// Tests use the doc, undo and pageList members directly: to read what was recorded, to close the
// container's own undo groups and to put a page in.
class PageLocalContainer : public PageListContainer<PageDocument> {
public:
    PageLocalContainer() : PageListContainer(true) {}
};

// Pins values that other tests build on without setting them, such as the white background that
// the render tests wait for.
TEST(Page, NewPageDefaults) {
    auto page = Page::make();
    EXPECT_EQ(page->size(), (qic::IntegralSize{1024, 768}));
    EXPECT_EQ(page->resolution(), 72);
    EXPECT_EQ(page->bitDepth(), 8);
    EXPECT_EQ(page->colorSpace(), cg::ColorSpace::sRGB());
    EXPECT_EQ(page->backgroundType(), qik::PageBackground::white);
    // The custom colour has a value, opaque green, even while the background type is white.
    EXPECT_EQ(page->customBackgroundColor(), (qic::PixelRGBA32{0, 1, 0, 1}));
    EXPECT_TRUE(page->isShowingLayerEffects());
    EXPECT_EQ(page->globalLightAngle(), 0);
    EXPECT_EQ(page->globalLightAltitude(), 30);
    EXPECT_EQ(page->rootLayer()->layerCount(), 0);
    // setRootLayer() forces the same mode on a replacement root, see ReplacingTheRootResetsIt.
    EXPECT_EQ(page->rootLayer()->blendMode(), qic::BlendMode::passThrough);
    EXPECT_TRUE(page->selectionMask()->isEmpty());
    EXPECT_TRUE(page->savedSelectionMasks().empty());
    EXPECT_EQ(page->outputImageExtent(), (cg::Rect{0, 0, 1024, 768}));
    EXPECT_FALSE(page->topLayer());
    EXPECT_FALSE(page->bottomLayer());
    // The transform turns the y axis over within the page height: y = 0 goes to 768 - 0 = 768.
    EXPECT_EQ(cg::apply(page->unflipTransform(), cg::Point{0, 0}), (cg::Point{0, 768}));
}

// Sides are held in 1 ... 32767 and the resolution in 1 ... 30000. A size is compared with the old
// one after clamping, so {0, 40000} given twice is {1, 32767} both times and the second call is no
// change.
TEST(Page, SizeAndResolutionAreClamped) {
    auto page = Page::make();
    Counter extent(Page::extentDidChangeNotification, page.get());
    page->setSize({0, 40000});
    EXPECT_EQ(page->size(), (qic::IntegralSize{1, 32767}));
    EXPECT_EQ(extent.count, 1);
    page->setSize({0, 40000});
    EXPECT_EQ(extent.count, 1) << "the same clamped size posts nothing";

    // Closes the group that holds the size change, so that the resolution change below becomes a
    // step of its own with its own name.
    page->undoManager()->runLoopCycle();
    page->setResolution(0.5);
    EXPECT_EQ(page->resolution(), 1);
    page->undoManager()->runLoopCycle();
    EXPECT_EQ(page->undoManager()->undoActionName(), "Change Resolution");
    page->setResolution(50000);
    EXPECT_EQ(page->resolution(), 30000);
    page->undoManager()->runLoopCycle();
    // Takes back just the step from 1 to 30000, because the cycle before it had closed the step
    // from 72 to 1. What comes back is the clamped 1, not the 0.5 that was asked for.
    page->undoManager()->undo();
    EXPECT_EQ(page->resolution(), 1);
    EXPECT_EQ(page->undoManager()->redoActionName(), "Change Resolution") << "undo keeps the group's name";
}

TEST(Page, UndoingAResolutionChangeSetsNoNewName) {
    auto page = Page::make();
    page->setResolution(300);
    page->undoManager()->runLoopCycle();
    // Renames the group after the change was recorded. If undoing ran through code that names the
    // action again, redo would read "Change Resolution" here.
    page->undoManager()->setActionName("Resize");
    page->undoManager()->undo();
    EXPECT_EQ(page->undoManager()->redoActionName(), "Resize");
}

// Angles wrap round the circle: 370 - 360 = 10 and -90 + 360 = 270. Altitudes are limited to 90
// instead, and setting the angle it already has posts nothing.
TEST(Page, GlobalLightIsNormalised) {
    auto page = Page::make();
    Counter will(qik::globalLightWillChangeNotification, page.get());
    Counter did(qik::globalLightDidChangeNotification, page.get());
    page->setGlobalLightAngle(370);
    EXPECT_EQ(page->globalLightAngle(), 10);
    EXPECT_EQ(will.count, 1);
    EXPECT_EQ(did.count, 1);
    page->setGlobalLightAngle(10);
    EXPECT_EQ(did.count, 1);
    page->setGlobalLightAngle(-90);
    EXPECT_EQ(page->globalLightAngle(), 270);
    page->setGlobalLightAltitude(120);
    EXPECT_EQ(page->globalLightAltitude(), 90);
    // Moves the altitude away from the 90 left by the check before, so that the next one cannot
    // pass on a leftover value. A negative altitude ends at 90 too, not at 0.
    page->setGlobalLightAltitude(10);
    page->setGlobalLightAltitude(-10);
    EXPECT_EQ(page->globalLightAltitude(), 90);
}

TEST(Page, CustomBackgroundColourIsStoredOpaque) {
    auto page = Page::make();
    Counter posted(qik::pageCustomBackgroundColorDidChangeNotification, page.get());
    page->setCustomBackgroundColor({1, 0, 0, 0.5});
    EXPECT_EQ(page->customBackgroundColor(), (qic::PixelRGBA32{1, 0, 0, 1}));
    // The first colour was stored as {1, 0, 0, 1}, its alpha of 0.5 replaced by 1. This one equals
    // the stored value, so the count stays at 1.
    page->setCustomBackgroundColor({1, 0, 0, 1});
    EXPECT_EQ(posted.count, 1);
    // The type is still the default white up to here; it has to be switched before
    // backgroundImage() can show the custom colour.
    page->setBackgroundType(qik::PageBackground::customColor);
    expectPixelNear(pixel(page->backgroundImage(), 5, 5), {1, 0, 0, 1});
    fnd::Notification n;
    // The page looks for the colour under the key "Color", as a PixelRGBA32.
    n.userInfo["Color"] = qic::PixelRGBA32{0, 0, 1, 1};
    page->takeCustomBackgroundColorFromNotification(n);
    EXPECT_EQ(page->customBackgroundColor(), (qic::PixelRGBA32{0, 0, 1, 1}));
}

// No comparison with the old value is made here, unlike in the size, angle and colour setters:
// assigning an empty value and then clearing it post once each, 1 + 1 = 2.
TEST(Page, ImportIssuesPostOnEveryAssignment) {
    auto page = Page::make();
    Counter posted(qik::propertiesDidChangeNotification, page.get());
    page->setImportIssues({});
    page->clearImportIssues();
    EXPECT_EQ(posted.count, 2);
}

TEST(PageBackground, ImagesAndStoredNames) {
    const auto space = cg::ColorSpace::displayP3();
    EXPECT_EQ(pixel(qik::image(qik::PageBackground::transparent, space, std::nullopt), 1, 1), (Px{0, 0, 0, 0}));
    // Without a colour to fill with, the custom kind gives clear pixels, the same as the
    // transparent kind.
    EXPECT_EQ(pixel(qik::image(qik::PageBackground::customColor, space, std::nullopt), 1, 1), (Px{0, 0, 0, 0}));
    expectPixelNear(pixel(qik::image(qik::PageBackground::customColor, space, qic::PixelRGBA32{1, 0, 0, 1}), 1, 1),
                    {1, 0, 0, 1});
    expectPixelNear(pixel(qik::image(qik::PageBackground::gray, space, std::nullopt), 1, 1), {0.5, 0.5, 0.5, 1});
    const fnd::PropertyListDecoder decoder;
    EXPECT_EQ(decoder.decodeValue<qik::PageBackground>(fnd::plist::Value("White")), qik::PageBackground::white);
    // Names are matched exactly, capitals included. A wrong case and an unknown name both throw
    // instead of falling back on a default.
    for (const char* bad : {"white", "Blue"}) {
        EXPECT_THROW((void)decoder.decodeValue<qik::PageBackground>(fnd::plist::Value(bad)), fnd::CocoaError);
    }
    // The lookup by number answers a value it does not know with an empty result, where decoding
    // throws.
    EXPECT_FALSE(qik::pageBackground(5));
    EXPECT_EQ(qik::pageBackgroundNamed("Custom Color"), qik::PageBackground::customColor);
}

// The new root is first given settings that would hide, clip, lock or fade the whole page, so each
// check below fails if setRootLayer() leaves its setting in place.
TEST(Page, ReplacingTheRootResetsIt) {
    auto page = Page::make();
    auto root = qik::GroupLayer::make();
    root->setTurnedOn(false);
    root->setClipped(true);
    root->setLocks(qik::EditingLocks::editingLocked);
    root->setOpacity(0.5);
    root->setBlendMode(qic::BlendMode::multiply);
    page->setRootLayer(root);
    EXPECT_TRUE(root->isTurnedOn());
    EXPECT_FALSE(root->isClipped());
    EXPECT_TRUE(root->locks().isEmpty());
    EXPECT_EQ(root->opacity(), 1);
    EXPECT_EQ(root->blendMode(), qic::BlendMode::passThrough);
    // Asked separately from the layer: a reset that missed the compositor would report
    // pass-through but still composite the group with multiply.
    EXPECT_EQ(root->layerCompositor()->groupBlendMode(), qic::BlendMode::passThrough);
    EXPECT_EQ(root->page(), page);
}

// item() finds the page itself and canvases inside its layers by identifier. Deletion is allowed
// as long as a layer is left: with one pixel layer it is refused, with a group beside it the group
// may go, but not both together.
TEST(Page, LookupsAndDeletion) {
    auto page = Page::make();
    EXPECT_EQ(page->item(page->identifier()), page.get());
    EXPECT_EQ(page->item("no such item"), nullptr);
    auto pixels = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 4, 4});
    // One pixel layer directly under the root does not make a page layered; the group added below
    // does.
    EXPECT_FALSE(page->isLayered());
    EXPECT_FALSE(page->canDeleteLayers({pixels}));
    EXPECT_EQ(page->item(canvasOf(*pixels).identifier()), &canvasOf(*pixels));
    auto group = qik::GroupLayer::make();
    page->rootLayer()->addLayer(group);
    EXPECT_TRUE(page->isLayered());
    EXPECT_TRUE(page->canDeleteLayers({group}));
    EXPECT_FALSE(page->canDeleteLayers({group, pixels}));
    // An empty list takes nothing away, so it is allowed.
    EXPECT_TRUE(page->canDeleteLayers({}));
    const auto all = page->allImageLayersAndAlphaChannels();
    ASSERT_EQ(all.size(), 4u) << "root, two layers, selection mask";
    EXPECT_EQ(all.back(), page->selectionMask());
}

TEST(Page, TellsItsDocumentAboutChangesAndOutermostUndoGroups) {
    auto page = Page::make();
    auto container = std::make_shared<PageLocalContainer>();
    container->pageList.push_back(page);
    // Has to come before the changes, since the page reaches its document through the container.
    page->setPageContainer(container);
    page->setSize({10, 10});
    page->setBitDepth(16);
    page->setResolution(150);
    auto layer = qik::ContentLayer::make();
    page->rootLayer()->addLayer(layer);
    layer->setMaskTurnedOn(false);
    EXPECT_EQ(container->doc->log,
              (std::vector<std::string>{"extent", "bitDepth", "resolution", "inserted", "maskSwitch"}));
    // The changes above have already opened a group, so this one is nested and closing it leaves
    // the outer one open.
    page->undoManager()->beginUndoGrouping();
    page->setGlobalLightAngle(40);
    page->undoManager()->endUndoGrouping();
    // Reports come later through the main queue. Without this pumping the list would be empty
    // whether or not the nested group had been reported.
    dispatch::runMainFor(10ms);
    EXPECT_TRUE(container->doc->changes.empty()) << "a nested group closing is not reported";
    page->undoManager()->runLoopCycle();
    ASSERT_TRUE(dispatch::runMainUntil([&] { return !container->doc->changes.empty(); }, 2s));
    EXPECT_EQ(container->doc->changes.front(), (std::pair<int, bool>{0, false}));
    page->undoManager()->undo();
    // Waits for a number of entries and not for a list with something in it, since the earlier
    // reports stay in the list.
    ASSERT_TRUE(dispatch::runMainUntil([&] { return container->doc->changes.size() >= 2; }, 2s));
    EXPECT_EQ(container->doc->changes[1].first, 1);
    page->undoManager()->redo();
    ASSERT_TRUE(dispatch::runMainUntil([&] { return container->doc->changes.size() >= 3; }, 2s));
    EXPECT_EQ(container->doc->changes[2].first, 5);

    // Painting the selection mask is a selection change, also after its canvas is replaced.
    container->doc->log.clear();
    page->selectionMask()->canvas()->setPixels(solid({1, 1, 1, 1}, {0, 0, 2, 2}), {0, 0, 2, 2},
                                               qik::CoordinateSpace::page, 8);
    // The log was cleared just before the painting, so the first entry to arrive ends the wait.
    ASSERT_TRUE(dispatch::runMainUntil([&] { return !container->doc->log.empty(); }, 2s));
    // Holds on to the old canvas, so that it can still be painted after the mask has let go of it.
    auto oldCanvas = page->selectionMask()->canvas();
    page->selectionMask()->setCanvas(qik::PaintableMaskCanvas::make());
    // Taken after the replacement, which may add entries of its own.
    const std::size_t afterReplacement = container->doc->log.size();
    oldCanvas->setPixels(solid({1, 1, 1, 1}, {0, 0, 3, 3}), {0, 0, 3, 3}, qik::CoordinateSpace::page, 8);
    // Nothing should arrive, so there is no condition to wait for; the 20 ms give a wrong report
    // the time to show.
    dispatch::runMainFor(20ms);
    EXPECT_EQ(container->doc->log.size(), afterReplacement) << "the old canvas is no longer followed";
    page->selectionMask()->canvas()->setPixels(solid({1, 1, 1, 1}, {0, 0, 3, 3}), {0, 0, 3, 3},
                                               qik::CoordinateSpace::page, 8);
    ASSERT_TRUE(dispatch::runMainUntil([&] { return container->doc->log.size() > afterReplacement; }, 2s));
    EXPECT_EQ(container->doc->log.back(), "selection");

    // Renaming is recorded by the container.
    page->setTitle("Cover");
    // The rename is recorded by the container's undo manager and not by the page's, so it is the
    // container's cycle that has to end before the name is read.
    container->undo->runLoopCycle();
    EXPECT_EQ(container->undo->undoActionName(), "Rename Page");
    // A page that belongs to no container still has a placeholder title, with the number 1.
    EXPECT_EQ(Page::make()->placeholderTitle(), "Page 1");
}

// A preview extent that is the page's own shows no pixel more or less: the page's picture
// stays current. One beyond the page is announced and rendered.
TEST(Page, APreviewExtentOfThePageItselfKeepsItsPicture) {
    auto page = Page::make();
    page->setSize({40, 30});
    const auto& cache = page->outputImageCache();
    // A picture must exist first, or the checks that it is kept would have nothing to keep.
    ASSERT_TRUE(dispatch::runMainUntil([&] { return cache->currentPicture().has_value(); }, 20s));
    page->setPreviewExtent(page->extent());
    EXPECT_TRUE(cache->currentPicture().has_value());
    page->setPreviewExtent(std::nullopt);
    EXPECT_TRUE(cache->currentPicture().has_value());
    // Goes 10 beyond the page on every side: -10 + 60 = 50 against a width of 40, and -10 + 50 =
    // 40 against a height of 30. The old picture is dropped at once; the new one arrives through
    // the main queue.
    page->setPreviewExtent(cg::Rect{-10, -10, 60, 50});
    EXPECT_FALSE(cache->currentPicture().has_value());
    ASSERT_TRUE(dispatch::runMainUntil([&] { return cache->currentPicture().has_value(); }, 20s));
    // The wider preview extent no longer counts after the resize: the next picture covers 30 by 30
    // from the origin, not 60 by 50.
    page->setSize({30, 30});
    EXPECT_FALSE(cache->currentPicture().has_value());
    ASSERT_TRUE(dispatch::runMainUntil([&] { return cache->currentPicture().has_value(); }, 20s));
    EXPECT_EQ(cache->currentPicture()->ciImage().extent(), (cg::Rect{0, 0, 30, 30}));
}

// Properties are given values other than their defaults before copying, so that one which copy()
// passes over shows up as a default in the copy.
TEST(PageCopy, KeepsContentAndIdentifiersAndRecordsNothing) {
    auto page = Page::make();
    page->setSize({80, 60});
    page->setTitle("Sky");
    page->setColorLabel(qik::ColorLabel::red);
    page->setOrigin({7, -3});
    page->setResolution(300);
    page->setBackgroundType(qik::PageBackground::customColor);
    page->setCustomBackgroundColor({0, 128, 0, 255});
    page->setGlobalLightAngle(45);
    page->setGlobalLightAltitude(60);
    page->setLossilyImported(true);
    page->setPreviewExtent(cg::Rect{0, 0, 10, 10});
    auto group = qik::GroupLayer::make();
    page->rootLayer()->addLayer(group);
    auto bottom = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 40, 40});
    auto top = pixelLayer(page, {0, 0, 1, 1}, {20, 20, 20, 20}, group);
    top->setOpacity(0.5);
    auto& selection = *page->selectionMask()->canvas();
    selection.setPixels(solid({1, 1, 1, 1}, {0, 0, 5, 5}), {0, 0, 5, 5}, qik::CoordinateSpace::page, 8);
    // Two saved masks, with a title given to the second alone, show that the copy keeps their
    // order as well as their number.
    saveSelectionMask(*page);
    saveSelectionMask(*page);
    page->savedSelectionMasks()[1]->setTitle("Second");

    auto copy = page->copy();
    EXPECT_NE(copy, page);
    // Page and copy share their identifier, so only the objects themselves tell them apart.
    EXPECT_EQ(copy->identifier(), page->identifier());
    EXPECT_EQ(copy->title(), "Sky");
    EXPECT_EQ(copy->colorLabel(), qik::ColorLabel::red);
    EXPECT_EQ(copy->size(), page->size());
    EXPECT_EQ(copy->origin(), (qic::IntegralPoint{7, -3}));
    EXPECT_EQ(copy->resolution(), 300);
    EXPECT_EQ(copy->customBackgroundColor(), page->customBackgroundColor());
    EXPECT_EQ(copy->globalLightAngle(), 45);
    EXPECT_EQ(copy->globalLightAltitude(), 60);
    EXPECT_TRUE(copy->isLossilyImported());
    EXPECT_FALSE(copy->previewExtent()) << "a preview belongs to the page shown";
    // Would be true if copying filled the new page through recorded changes; undoing in the copy
    // could then take its own content away.
    EXPECT_FALSE(copy->undoManager()->canUndo());

    // The same tree with the same identifiers, new objects sharing the pixel buffers.
    ASSERT_EQ(copy->rootLayer()->layerCount(), 2);
    // The group was added first and has index 0, so the red layer is at 1.
    auto copiedBottom = std::dynamic_pointer_cast<qik::ContentLayer>(copy->rootLayer()->layer(1));
    ASSERT_TRUE(copiedBottom);
    EXPECT_NE(copiedBottom, bottom);
    EXPECT_EQ(copiedBottom->identifier(), bottom->identifier());
    EXPECT_EQ(copiedBottom->page(), copy);
    // Compares the addresses of the buffers, not their content: copying a page copies no pixels
    // until one side changes them.
    EXPECT_EQ(&**canvasOf(*copiedBottom).pixelBuffer(), &**canvasOf(*bottom).pixelBuffer());
    // At y = 30 the three points meet different stacks: x = 10 red alone, x = 30 the half-opaque
    // blue of the group over red, x = 60 the background.
    for (double x : {10.0, 30.0, 60.0}) {
        expectPixelNear(pixel(composite(*copy), x, 30), pixel(composite(*page), x, 30));
    }
    EXPECT_EQ(copy->selectionMask()->identifier(), page->selectionMask()->identifier());
    EXPECT_NE(copy->selectionMask(), page->selectionMask());
    EXPECT_EQ(copy->selectionMask()->page(), copy);
    expectPixelNear(pixel(copy->selectionMask()->canvas()->outputImage({}), 2, 2), {1, 1, 1, 1});
    ASSERT_EQ(copy->savedSelectionMasksCount(), 2);
    EXPECT_EQ(copy->savedSelectionMasks()[1]->title(), std::optional<std::string>("Second"));
    EXPECT_EQ(copy->savedSelectionMasks()[0]->page(), copy);

    // The two pages go their own ways.
    canvasOf(*copiedBottom).clearCanvas();
    // Clearing the copy must detach it from the shared buffer; emptying that buffer in place would
    // take the original's pixels too.
    EXPECT_TRUE(canvasOf(*bottom).pixelBuffer());
}

// The copied channel and its canvas are new objects under the old identifiers. The copy belongs to
// no page and has its own undo manager, where the setters called on the original have left
// nothing.
TEST(PageCopy, ChannelCopiesStartWithoutHistory) {
    auto channel = qik::AlphaChannel::make();
    channel->setTitle("Matte");
    channel->setLocks(qik::EditingLocks::positionLocked);
    channel->setContentType(qik::AlphaChannel::ContentType::hairMatte);
    channel->setBackgroundColor(qic::PixelGray32{1});
    // The channel is on no page, so the rectangle is given in the pixel buffer's own space.
    channel->canvas()->setPixels(solid({0, 0, 0, 1}, {0, 0, 4, 4}), {0, 0, 4, 4}, qik::CoordinateSpace::pixelBuffer, 8);
    auto copy = channel->copy();
    EXPECT_EQ(copy->identifier(), channel->identifier());
    EXPECT_EQ(copy->title(), channel->title());
    EXPECT_EQ(copy->locks(), qik::EditingLocks::positionLocked);
    EXPECT_EQ(copy->contentType(), qik::AlphaChannel::ContentType::hairMatte);
    EXPECT_EQ(copy->backgroundColor(), qic::PixelGray32{1});
    EXPECT_NE(copy->canvas(), channel->canvas());
    EXPECT_EQ(copy->canvas()->identifier(), channel->canvas()->identifier());
    EXPECT_TRUE(copy->canvas()->pixelBuffer());
    EXPECT_FALSE(copy->page());
    EXPECT_FALSE(copy->usesGlobalUndoManager());
    EXPECT_FALSE(copy->undoManager()->canUndo());
}

// The free usedPatterns() looks through the whole layer tree, nested groups included, while the
// method of a layer or canvas answers for itself alone.
TEST(PagePatterns, ThePatternsOfFillLayersWhereverTheyAre) {
    auto page = Page::make();
    EXPECT_TRUE(usedPatterns(*page).empty());
    pixelLayer(page, {1, 0, 0, 1}, {0, 0, 4, 4});
    auto group = qik::GroupLayer::make();
    page->rootLayer()->addLayer(group);
    auto fill = qik::ContentLayer::make();
    auto canvas = qik::FillCanvas::make();
    // No pattern is set here: the generator has one to offer once it is of this type, and it is
    // read back below.
    canvas->fillGenerator()->setContentType(qik::FillGenerator::ContentType::pattern);
    fill->setContentCanvas(canvas);
    group->addLayer(fill);
    EXPECT_TRUE(
        canvasOf(*std::static_pointer_cast<qik::ContentLayer>(page->rootLayer()->layer(0))).usedPatterns().empty());
    EXPECT_TRUE(group->usedPatterns().empty()) << "a group's own are its mask's";
    const auto& pattern = canvas->fillGenerator()->pattern();
    ASSERT_TRUE(pattern);
    const auto used = usedPatterns(*page);
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used.begin()->first, pattern->identifier());
    EXPECT_EQ(fill->usedPatterns().size(), 1u);
    EXPECT_EQ(usedPatterns(*page->copy()).size(), 1u);
}

// Pumps the main queue until the page's picture shows `expected` at the point.
bool waitForPicture(const Page& page, double x, double y, Px expected) {
    // False means that the picture still differed after 5 seconds; the caller decides whether the
    // test can go on.
    return dispatch::runMainUntil(
        [&] {
            const Px p = pixel(page.outputImage(qic::RenderContext::defaultContext()), x, y);
            // One 8-bit step, 1 / 255 or about 0.004, is allowed in each component, so rounding
            // cannot keep the wait going.
            for (std::size_t i = 0; i < 4; ++i) {
                if (std::abs(p[i] - expected[i]) > 1.0f / 255) {
                    return false;
                }
            }
            return true;
        },
        5s);
}

TEST(PageRender, PixelWritesAndTheirUndoReachThePicture) {
    auto page = Page::make();
    page->setSize({64, 64});
    int broadcasts = 0;
    class Viewer : public qic::ImageConsumer {
    public:
        explicit Viewer(int& n) : count(n) {}
        void invalidateInputImage(qic::ImageProvider&, const cg::Rect&) override { ++count; }
        int& count;
    };
    // Held in a local, so the viewer lives through the test whichever way the page refers to it.
    auto viewer = std::make_shared<Viewer>(broadcasts);
    page->addImageConsumer(viewer);
    auto layer = qik::ContentLayer::make();
    page->rootLayer()->addLayer(layer);
    ASSERT_TRUE(waitForPicture(*page, 10, 10, {1, 1, 1, 1})) << "the white background";
    canvasOf(*layer).setPixels(solid({1, 0, 0, 1}, {0, 0, 32, 32}), {0, 0, 32, 32}, qik::CoordinateSpace::page, 8);
    // Closes the undo group of the write; it would otherwise still be open when undo() is called
    // below.
    page->undoManager()->runLoopCycle();
    ASSERT_TRUE(waitForPicture(*page, 10, 10, {1, 0, 0, 1}));
    // The painted square ends at 32, so this point lies outside and stays white.
    EXPECT_TRUE(waitForPicture(*page, 40, 40, {1, 1, 1, 1}));
    EXPECT_GT(broadcasts, 0) << "the page tells its consumers";
    page->undoManager()->undo();
    EXPECT_TRUE(waitForPicture(*page, 10, 10, {1, 1, 1, 1}));
    page->undoManager()->redo();
    EXPECT_TRUE(waitForPicture(*page, 10, 10, {1, 0, 0, 1}));
    layer->setOpacity(0.5);
    // Half red over white: red is 0.5 × 1 + 0.5 × 1 = 1, green and blue are 0.5 × 0 + 0.5 × 1 =
    // 0.5.
    EXPECT_TRUE(waitForPicture(*page, 10, 10, {1, 0.5, 0.5, 1}));
    page->setBackgroundType(qik::PageBackground::black);
    EXPECT_TRUE(waitForPicture(*page, 40, 40, {0, 0, 0, 1}));
}

TEST(PageRender, ThumbnailIsPublishedOnceAfterABurst) {
    auto page = Page::make();
    page->setSize({1000, 500});
    // The first call returns at once with a placeholder in the page's 2:1 shape. The rendered
    // thumbnail, at most 128 wide, follows later with a notification.
    const cg::Image placeholder = page->thumbnail();
    EXPECT_EQ(placeholder.width(), 192u);
    EXPECT_EQ(placeholder.height(), 96u);
    Counter published(qik::thumbnailDidChangeNotification, page.get());
    ASSERT_TRUE(dispatch::runMainUntil([&] { return published.count > 0; }, 5s));
    const cg::Image thumb = page->thumbnail();
    EXPECT_LE(thumb.width(), 128u);
    // Counts from here, since more than one publication may have happened by now.
    const int before = published.count;
    for (int i = 0; i < 3; ++i) {
        page->scheduleThumbnailUpdate();
    }
    // Wait for the first publication however loaded the machine is, then give a burst that
    // was not coalesced the time to show its extra publications.
    ASSERT_TRUE(dispatch::runMainUntil([&] { return published.count > before; }, 10s));
    dispatch::runMainFor(400ms);
    EXPECT_EQ(published.count, before + 1);
}

// The page's thumbnail is its published picture averaged down, never rendered at full size:
// within 128 × 128, the right way up, and on its flat areas what the picture scaled and
// rendered gives.
TEST(PageRender, TheThumbnailIsThePublishedPictureAveragedDown) {
    auto page = Page::make();
    // Reduces by exactly 4, to 128 by 64, so the edges between the quarters fall on whole
    // thumbnail pixels.
    page->setSize({512, 256});
    // Red and blue lie in opposite quarters and the background fills the other two, so turning the
    // thumbnail over either way changes the sampled colours.
    pixelLayer(page, ci::Color{1, 0, 0, 1}, {0, 128, 256, 128});
    pixelLayer(page, ci::Color{0, 0, 1, 1}, {256, 0, 256, 128});
    // The thumbnail is made from the published picture, so that has to be there before the update
    // is asked for.
    ASSERT_TRUE(dispatch::runMainUntil([&] { return page->outputImageCache()->currentPicture().has_value(); }, 20s));
    Counter published(qik::thumbnailDidChangeNotification, page.get());
    page->scheduleThumbnailUpdate();
    ASSERT_TRUE(dispatch::runMainUntil([&] { return published.count > 0; }, 10s));
    const cg::Image thumb = page->thumbnail();
    ASSERT_EQ(thumb.width(), 128u);
    ASSERT_EQ(thumb.height(), 64u);

    const ci::Image picture = page->outputImageCache()->currentPicture()->ciImage().cropped(page->extent());
    // The reference goes the long way: turned over within the page, scaled down to fit and
    // rendered.
    const cg::Image reference = qik::thumbnailImage(
        qik::qik_proportionallyScaledDown(qic::flippedVerticallyWithin(picture, page->extent()), {128, 128}),
        {128, 128});
    ASSERT_EQ(reference.width(), thumb.width());
    ASSERT_EQ(reference.height(), thumb.height());
    const auto at = [](const cg::Image& image, std::size_t x, std::size_t y) {
        // Rows may be longer than width × 4 bytes, so the row start comes from bytesPerRow(). The
        // bytes become int, which lets the differences below go negative.
        const auto* p = image.bytes().data() + y * image.bytesPerRow() + x * 4;
        return std::array<int, 4>{int(p[0]), int(p[1]), int(p[2]), int(p[3])};
    };
    // One point in each quarter, away from the edges between them.
    for (const auto& [x, y] : {std::pair{20, 16}, std::pair{100, 16}, std::pair{20, 48}, std::pair{100, 48}}) {
        // The edges run at x = 64 and y = 32, so each point is at least 16 pixels away from them.
        const auto got = at(thumb, std::size_t(x), std::size_t(y));
        const auto expected = at(reference, std::size_t(x), std::size_t(y));
        for (std::size_t c = 0; c < 4; ++c) {
            // Averaging and filtered scaling round differently, hence two steps of 255.
            EXPECT_LE(std::abs(got[c] - expected[c]), 2) << x << ", " << y << " component " << c;
        }
    }
    EXPECT_NE(at(thumb, 20, 16), at(thumb, 20, 48)) << "the quarters differ, so a turned-over thumbnail shows";
    EXPECT_NE(at(thumb, 20, 16), at(thumb, 100, 16));
}

TEST(PageRender, APageReleasedBeforeItsThumbnailPublishesNothing) {
    auto page = Page::make();
    Counter published(qik::thumbnailDidChangeNotification, page.get());
    (void)page->thumbnail();
    // Lets go of the page while its thumbnail may still be on the way; the 300 ms of pumping give
    // a late notification the time to show.
    page.reset();
    dispatch::runMainFor(300ms);
    EXPECT_EQ(published.count, 0);
}

} // namespace
