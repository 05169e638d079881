/*
 * Checks the copy and paste of layers and alpha channels from both ends. A writer wraps one model
 * object, fnd::writeObject puts its types on a pasteboard either as data or as promises, and
 * readLayer or readAlphaChannel rebuilds a new object from the type it prefers. The first tests
 * look at which types a writer lists, when their bytes are made and what they hold. The next ones
 * send objects through a round trip and compare state, identifiers and pixels. The last ones feed
 * the readers with broken data and with image files encoded here as another program might, where
 * size, depth, row order and colour have to come out right.
 */
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/AdjustmentFilters/InvertFilter.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Layers/AdjustmentLayer.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Pasteboard/LayerPasteboard.hpp"
#include "QuorvinImageKit/Patterns/Pattern.hpp"

#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageDestination.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "QuorvinImageCore/Metadata/ImageMetadata.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace qiktest;
using fnd::MemoryPasteboard;
using fnd::PasteboardWriting;
using qik::AdjustmentLayer;
using qik::AlphaChannel;
using qik::ContentLayer;
using qik::GroupLayer;
using qik::ImageLayer;
namespace type = qik::pasteboardType;
namespace sys = fnd::pasteboardType;

using Types = std::vector<std::string>;

// Tells data written at once from promises, which a memory pasteboard hides.
class RecordingPasteboard final : public fnd::Pasteboard {
public:
    explicit RecordingPasteboard(std::string name) : m_inner(std::move(name)) {}
    // The two lists are emptied together with the contents, so they name just the types set since
    // the last clear and not those of an earlier write.
    void clearContents() override {
        written.clear();
        promised.clear();
        m_inner.clearContents();
    }
    void setData(std::string_view t, Data data) override {
        // The name is copied into a string, as the view need not outlive the call.
        written.emplace_back(t);
        m_inner.setData(t, std::move(data));
    }
    void setDataProvider(std::string_view t, DataProvider provider) override {
        // The provider is handed on without being called. Recording must not fulfil the promise,
        // or a test could no longer tell when the bytes are made.
        promised.emplace_back(t);
        m_inner.setDataProvider(t, std::move(provider));
    }
    [[nodiscard]] std::vector<std::string> types() const override { return m_inner.types(); }
    [[nodiscard]] std::optional<Data> data(std::string_view t) override { return m_inner.data(t); }
    [[nodiscard]] std::string name() const override { return m_inner.name(); }

    // Both lists keep the order of the calls. The tests compare whole lists, so a change in the
    // order of the types fails them just as a missing type does.
    Types written;
    Types promised;

private:
    MemoryPasteboard m_inner;
};

// The static type of the pointer picks the writer class: layers of any kind go in as ImageLayer,
// channels take the overload below.
std::shared_ptr<PasteboardWriting> writer(const std::shared_ptr<ImageLayer>& layer) {
    return std::make_shared<qik::LayerPasteboardWriter>(layer);
}
std::shared_ptr<PasteboardWriting> writer(const std::shared_ptr<AlphaChannel>& channel) {
    return std::make_shared<qik::AlphaChannelPasteboardWriter>(channel);
}

// Makes a full round trip through a pasteboard of its own. The result has the base type, so
// callers cast it to the kind they expect and get null if another kind came back. The pasteboard
// is gone on return, so the layer has to stand without it.
std::shared_ptr<ImageLayer> pasted(const std::shared_ptr<ImageLayer>& layer) {
    MemoryPasteboard pasteboard;
    fnd::writeObject(pasteboard, writer(layer));
    return qik::readLayer(pasteboard);
}

// Missing data gets a text of its own, since an empty string would look the same as data of zero
// bytes.
std::string layerPasteboardText(const std::optional<fnd::Pasteboard::Data>& data) {
    return data ? std::string(data->begin(), data->end()) : std::string("<none>");
}

struct PageFixture : ::testing::Test {
    // GoogleTest builds a new fixture for each test, so every test starts with its own empty page
    // of 8 × 6. The two suite names are aliases of this one struct.
    std::shared_ptr<qik::Page> page = [] {
        auto p = qik::Page::make();
        p->setSize({8, 6});
        return p;
    }();
};

using LayerPasteboardWriting = PageFixture;

TEST_F(LayerPasteboardWriting, PictureIsOfferedOnlyWhenThereIsOne) {
    auto painted = pixelLayer(page, {1, 0, 0, 1}, {1, 1, 3, 2});
    auto empty = ContentLayer::make();
    auto group = GroupLayer::make();
    auto emptyGroup = GroupLayer::make();
    page->rootLayer()->addLayer(empty);
    page->rootLayer()->addLayer(group);
    page->rootLayer()->addLayer(emptyGroup);
    // The green block goes into the first group alone. That gives this group something to draw,
    // while the other group stays empty.
    pixelLayer(page, {0, 1, 0, 1}, {0, 0, 2, 2}, group);
    auto adjustment = AdjustmentLayer::make(qik::InvertFilter::make());
    page->rootLayer()->addLayer(adjustment);
    // The two channels differ in nothing but the page. With a page the channel lists a TIFF beside
    // its own type, without one it lists its own type alone.
    auto attached = AlphaChannel::make();
    attached->setPage(page);
    auto detached = AlphaChannel::make();

    const MemoryPasteboard general;
    const std::string tiff(sys::tiff);
    const std::string png(sys::png);
    struct Case {
        const char* name;
        std::shared_ptr<PasteboardWriting> object;
        Types types;
    } cases[] = {
        {"painted", writer(painted), {std::string(type::contentLayer), tiff, png}},
        {"empty", writer(empty), {std::string(type::contentLayer)}},
        {"group", writer(std::shared_ptr<ImageLayer>(group)), {std::string(type::groupLayer), tiff, png}},
        {"empty group", writer(std::shared_ptr<ImageLayer>(emptyGroup)), {std::string(type::groupLayer)}},
        {"adjustment", writer(std::shared_ptr<ImageLayer>(adjustment)), {std::string(type::adjustmentLayer)}},
        {"channel on a page", writer(attached), {std::string(type::alphaChannel), tiff}},
        {"channel without page", writer(detached), {std::string(type::alphaChannel)}},
    };
    for (const auto& c : cases) {
        // Comparing the vectors checks the order too: the own type comes first, then TIFF, then
        // PNG.
        EXPECT_EQ(c.object->writableTypes(general), c.types) << c.name;
    }
}

TEST_F(LayerPasteboardWriting, GeneralPasteboardGetsOwnTypeAndTIFFAtOncePNGPromisedADragOnlyPromises) {
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {1, 1, 3, 2});
    const auto object = writer(layer);
    // Neither type has to be among those listed: a layer does not list the plain string, yet the
    // writer has an option for it.
    for (const std::string_view t : {sys::png, sys::string}) {
        EXPECT_EQ(object->writingOptions(t, MemoryPasteboard()), PasteboardWriting::WritingOptions::promised) << t;
    }

    // The same writer object serves both pasteboards, which are of one class and differ in their
    // name. So it is the name that decides between writing at once and promising.
    RecordingPasteboard general{std::string(fnd::pasteboardName::general)};
    fnd::writeObject(general, object);
    EXPECT_EQ(general.written, (Types{std::string(type::contentLayer), std::string(sys::tiff)}));
    EXPECT_EQ(general.promised, (Types{std::string(sys::png)}));

    RecordingPasteboard drag{std::string(fnd::pasteboardName::drag)};
    fnd::writeObject(drag, object);
    EXPECT_TRUE(drag.written.empty());
    EXPECT_EQ(drag.promised, (Types{std::string(type::contentLayer), std::string(sys::tiff), std::string(sys::png)}));
    // A promise is made from the layer as it is when the drop target asks.
    layer->setTitle("Later");
    // This request runs the promise, after the title was changed. Bytes encoded back at the write
    // could not hold the new title.
    const auto data = drag.data(type::contentLayer);
    ASSERT_TRUE(data);
    auto read = qik::contentLayerFromPasteboard(*data, type::contentLayer);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->title(), std::optional<std::string>("Later"));
}

// The PNG another program asks for after the copy shows what the TIFF written at the copy
// shows, the layer's effects included, however the layer changed in between.
TEST_F(LayerPasteboardWriting, ThePromisedPNGShowsThePictureOfTheCopy) {
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {2, 1, 3, 2});
    // The shadow makes the picture depend on more than the pixels of the canvas, so a PNG drawn
    // from the bare content would differ from the TIFF in size.
    layer->effects()->addDropShadowEffect();
    MemoryPasteboard general;
    fnd::writeObject(general, writer(layer));
    const auto tiff = general.data(sys::tiff);
    ASSERT_TRUE(tiff);
    // Paints the whole page area blue after the copy but before the PNG is asked for. A promise
    // that drew the layer as it is now would give a blue picture. That is the opposite of the drag
    // pasteboard, whose promise is meant to follow the layer.
    static_cast<qik::PaintableCanvas&>(*layer->contentCanvas())
        .setPixels(ci::Image::constant(ci::Color{0, 0, 1, 1}).cropped({0, 0, 8, 6}), {0, 0, 8, 6},
                   qik::CoordinateSpace::page, page->bitDepth());
    const auto png = general.data(sys::png);
    ASSERT_TRUE(png);
    const auto decode = [](const fnd::Pasteboard::Data& bytes) {
        const auto source = imageio::ImageSource::tryCreate(imageio::Bytes(bytes), {});
        EXPECT_TRUE(source && source->count() == 1);
        return source->createImage(0);
    };
    const imageio::Image fromTiff = decode(*tiff);
    const imageio::Image fromPng = decode(*png);
    // The shadow lies beside the block: the picture is larger than the block's 3 × 2.
    EXPECT_GT(fromTiff.width, 3u);
    // The sizes are asserted before the loop, which uses one x and y for both pictures and would
    // otherwise run past the smaller one.
    ASSERT_EQ(fromPng.width, fromTiff.width);
    ASSERT_EQ(fromPng.height, fromTiff.height);
    // With four components a pixel starts at x * 4 and its alpha is at offset 3, as the loop below
    // assumes.
    ASSERT_EQ(fromPng.componentsPerPixel, 4u);
    ASSERT_EQ(fromTiff.componentsPerPixel, 4u);
    ASSERT_EQ(fromPng.bitsPerComponent, fromTiff.bitsPerComponent);
    // TIFF keeps premultiplied colour, PNG straight: compared straight, within a level.
    for (std::uint32_t y = 0; y < fromPng.height; ++y) {
        const auto a = fromTiff.rowAs<std::uint8_t>(y);
        const auto b = fromPng.rowAs<std::uint8_t>(y);
        for (std::uint32_t x = 0; x < fromPng.width; ++x) {
            const int alpha = a[x * 4 + 3];
            ASSERT_EQ(alpha, b[x * 4 + 3]) << x << ", " << y;
            // Where alpha is 0 there is no colour left to compare, and the division below would be
            // by zero.
            for (int c = 0; c < 3 && alpha > 0; ++c) {
                // Undoes the premultiplication: a stored 100 at alpha 128 stands for 100 * 255 /
                // 128, about 199.
                const double straight = a[x * 4 + c] * 255.0 / alpha;
                // One stored level covers 255 / alpha straight levels, so the tolerance grows as
                // alpha falls: about 3 at alpha 128, but 26.5 at alpha 10. The extra 1 leaves room
                // for the rounding of the PNG value.
                EXPECT_NEAR(straight, b[x * 4 + c], 255.0 / alpha + 1) << x << ", " << y << " component " << c;
            }
        }
    }
}

TEST_F(LayerPasteboardWriting, UnlistedTypesAreStillAnswered) {
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {1, 1, 3, 2});
    const auto untitled = writer(layer);
    // A layer without a title has no text to give, so the answer is no data rather than an empty
    // string.
    EXPECT_FALSE(untitled->pasteboardPropertyList(sys::string));
    layer->setTitle("Sunset");
    // The writer was made before the title was set. It reads the layer when asked and keeps no
    // copy from its construction.
    EXPECT_EQ(layerPasteboardText(untitled->pasteboardPropertyList(sys::string)), "Sunset");
    const auto png = untitled->pasteboardPropertyList(sys::png);
    ASSERT_TRUE(png);
    // The type is detected from the bytes themselves, so data of another format under the PNG name
    // would fail here.
    EXPECT_EQ(imageio::ImageSource::detectType(*png), imageio::kTypePNG);
    EXPECT_FALSE(untitled->pasteboardPropertyList("application/x-unknown"));

    auto channel = AlphaChannel::make();
    channel->setPage(page);
    channel->setTitle("Sky");
    EXPECT_EQ(layerPasteboardText(writer(channel)->pasteboardPropertyList(sys::string)), "Sky");
    // A channel lists TIFF as its one picture type, yet a direct request for PNG is met as well.
    EXPECT_TRUE(writer(channel)->pasteboardPropertyList(sys::png));

    auto adjustment = AdjustmentLayer::make(qik::InvertFilter::make());
    adjustment->setTitle("Invert");
    page->rootLayer()->addLayer(adjustment);
    const auto object = writer(std::shared_ptr<ImageLayer>(adjustment));
    // An adjustment layer answers with its own type alone. Even its title is not given as text,
    // unlike that of a content layer or a channel.
    for (const std::string_view t : {sys::string, sys::tiff, sys::png}) {
        EXPECT_FALSE(object->pasteboardPropertyList(t)) << t;
    }
    EXPECT_TRUE(object->pasteboardPropertyList(type::adjustmentLayer));
}

using LayerPasteboardReading = PageFixture;

TEST_F(LayerPasteboardReading, PastedContentLayerKeepsItsIdentifierPropertiesAndPixels) {
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {2, 1, 3, 2});
    layer->setTitle("Red");
    layer->setFillOpacity(0.4);
    layer->setClipped(true);
    layer->setColorLabel(qik::ColorLabel::green);
    layer->setLocks(qik::EditingLocks::positionLocked);
    layer->addLayerMask(ImageLayer::NewLayerMaskType::hidingAll);

    auto read = std::dynamic_pointer_cast<ContentLayer>(pasted(layer));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->identifier(), layer->identifier());
    // The canvas and the mask have no free identifiers: each is the layer's identifier with a
    // fixed ending. A layer "A" has the canvas "A- Content" and the mask "A- Mask", with no space
    // before the dash.
    EXPECT_EQ(read->contentCanvas()->identifier(), layer->identifier() + "- Content");
    EXPECT_EQ(read->layerMask()->identifier(), layer->identifier() + "- Mask");
    EXPECT_TRUE(read->hasLayerMask());
    EXPECT_EQ(read->title(), std::optional<std::string>("Red"));
    EXPECT_DOUBLE_EQ(read->fillOpacity(), 0.4);
    EXPECT_TRUE(read->isClipped());
    EXPECT_EQ(read->colorLabel(), qik::ColorLabel::green);
    EXPECT_EQ(read->locks(), qik::EditingLocks::positionLocked);
    // A pasted layer belongs to no page until the caller adds it to one, which is done here before
    // any pixels are compared.
    EXPECT_FALSE(read->page());
    page->rootLayer()->addLayer(read);
    const auto& context = qic::RenderContext::defaultContext();
    // The block covers x from 2 to 5 and y from 1 to 3, so the first point lies inside it and the
    // other two outside. Turned upside down in the page of height 6 it would cover y from 3 to 5
    // and show at (2, 4).
    for (const auto& [x, y] : {std::pair{3, 2}, std::pair{2, 4}, std::pair{1, 1}}) {
        expectPixelNear(pixel(read->contentCanvas()->outputImage(context), x, y),
                        pixel(layer->contentCanvas()->outputImage(context), x, y));
    }
    EXPECT_EQ(read->contentExtent(), layer->contentExtent());
}

TEST_F(LayerPasteboardReading, PastedGroupKeepsChildOrderExpansionAndItsPatternFill) {
    auto group = GroupLayer::make();
    page->rootLayer()->addLayer(group);
    group->setExpanded(false);
    // Added first, so it has index 0 and the fill layer index 1. The checks below rely on this
    // order.
    auto bottom = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 2, 2}, group);
    auto fill = ContentLayer::make();
    auto canvas = qik::FillCanvas::make();
    // No pattern is assigned here. The last check reads the identifier of this generator's
    // pattern, so it counts on the generator having one as soon as its type is pattern.
    canvas->fillGenerator()->setContentType(qik::FillGenerator::ContentType::pattern);
    fill->setContentCanvas(canvas);
    group->addLayer(fill);

    auto read = std::dynamic_pointer_cast<GroupLayer>(pasted(group));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->identifier(), group->identifier());
    EXPECT_FALSE(read->isExpanded());
    ASSERT_EQ(read->layerCount(), 2);
    EXPECT_EQ(read->layer(0)->identifier(), bottom->identifier());
    EXPECT_EQ(read->layer(1)->identifier(), fill->identifier());
    // The pattern travelled inside the data: the reader has no pattern table.
    const auto readFill = std::dynamic_pointer_cast<ContentLayer>(read->layer(1));
    ASSERT_TRUE(readFill);
    const auto* readCanvas = dynamic_cast<const qik::FillCanvas*>(readFill->contentCanvas().get());
    ASSERT_TRUE(readCanvas);
    ASSERT_TRUE(readCanvas->fillGenerator()->pattern());
    EXPECT_EQ(readCanvas->fillGenerator()->pattern()->identifier(), canvas->fillGenerator()->pattern()->identifier());
}

TEST_F(LayerPasteboardReading, PastedAdjustmentLayerAndChannelKeepTheirState) {
    auto filter = qik::InvertFilter::make();
    auto adjustment = AdjustmentLayer::make(filter);
    page->rootLayer()->addLayer(adjustment);
    adjustment->setOpacity(0.5);
    auto readAdjustment = std::dynamic_pointer_cast<AdjustmentLayer>(pasted(adjustment));
    ASSERT_TRUE(readAdjustment);
    EXPECT_EQ(readAdjustment->identifier(), adjustment->identifier());
    EXPECT_DOUBLE_EQ(readAdjustment->opacity(), 0.5);
    // Null would also differ from the original filter, so the comparison below means something
    // only after this.
    ASSERT_TRUE(readAdjustment->adjustmentFilter());
    // The pasted layer has a filter object of its own. With a shared one, a change made through
    // one layer would show in the other.
    EXPECT_NE(readAdjustment->adjustmentFilter(), filter);

    auto channel = AlphaChannel::make();
    channel->setPage(page);
    channel->setTitle("Sky");
    channel->setContentType(AlphaChannel::ContentType::skyMatte);
    channel->setLocks(qik::EditingLocks::contentLocked);
    MemoryPasteboard pasteboard;
    fnd::writeObject(pasteboard, writer(channel));
    // Channels have their own reader, as they are not layers and readLayer has no way to return
    // one.
    auto read = qik::readAlphaChannel(pasteboard);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->identifier(), channel->identifier());
    EXPECT_EQ(read->canvas()->identifier(), channel->identifier() + "- Mask");
    EXPECT_EQ(read->title(), std::optional<std::string>("Sky"));
    EXPECT_EQ(read->contentType(), AlphaChannel::ContentType::skyMatte);
    EXPECT_EQ(read->locks(), qik::EditingLocks::contentLocked);
    EXPECT_FALSE(read->page());
}

TEST(LayerPasteboardCorruptData, GivesNoObject) {
    // Starts like a binary property list and then breaks off after two more bytes, so a reader
    // that looked at the header alone would take it.
    const fnd::Pasteboard::Data garbage{'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xff, 0x01};
    // This one is a valid property list that holds a string. It gets past the parsing and has to
    // be refused when the layer is decoded.
    const auto wrongKind = fnd::PropertyListEncoder().encode(std::string("not a layer"));
    // Each reader must answer these three inputs with null. An exception that got out would fail
    // the test too.
    for (const auto& data : {garbage, wrongKind, fnd::Pasteboard::Data{}}) {
        EXPECT_FALSE(qik::contentLayerFromPasteboard(data, type::contentLayer));
        EXPECT_FALSE(qik::groupLayerFromPasteboard(data, type::groupLayer));
        EXPECT_FALSE(qik::adjustmentLayerFromPasteboard(data, type::adjustmentLayer));
        EXPECT_FALSE(qik::alphaChannelFromPasteboard(data, type::alphaChannel));
        // Image data that does not decode gives nothing either.
        EXPECT_FALSE(qik::contentLayerFromPasteboard(data, sys::tiff));
        EXPECT_FALSE(qik::alphaChannelFromPasteboard(data, sys::png));
    }
    // Only the own type is read by groups and adjustment layers.
    auto group = GroupLayer::make();
    const auto groupData = fnd::PropertyListEncoder().encode(static_cast<const ImageLayer&>(*group));
    // Shows that the bytes are good, so the refusal in the next check can only come from the type
    // name.
    EXPECT_TRUE(qik::groupLayerFromPasteboard(groupData, type::groupLayer));
    EXPECT_FALSE(qik::groupLayerFromPasteboard(groupData, sys::tiff));
}

// A file another program put on the pasteboard: rows top first.
fnd::Pasteboard::Data foreignFile(std::string_view fileType, std::uint32_t bits, imageio::ColorModel model,
                                  const std::vector<std::uint16_t>& samples, std::uint32_t width,
                                  const std::optional<qic::ImageMetadata>& metadata = std::nullopt) {
    imageio::Image image;
    image.width = width;
    // Monochrome has one component and any other model three, so these files carry no alpha.
    image.componentsPerPixel = model == imageio::ColorModel::monochrome ? 1 : 3;
    // The height follows from the number of samples: 12 samples of 3 components at width 2 make 2
    // rows. The list has to fill whole rows, because the division drops a remainder while the loop
    // below still copies every sample.
    image.height = static_cast<std::uint32_t>(samples.size() / image.componentsPerPixel / width);
    image.bitsPerComponent = bits;
    image.colorModel = model;
    image.bytesPerRow = std::size_t(width) * image.componentsPerPixel * bits / 8;
    std::vector<std::uint8_t> bytes(image.bytesPerRow * image.height);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (bits == 16) {
            // At 16 bits a sample takes two bytes in the byte order of the machine. At 8 bits it
            // is narrowed to one, so values must then stay within 255.
            std::memcpy(bytes.data() + 2 * i, &samples[i], 2);
        } else {
            bytes[i] = static_cast<std::uint8_t>(samples[i]);
        }
    }
    image.pixels = imageio::Bytes(std::span<const std::uint8_t>(bytes));
    auto destination = imageio::ImageDestination::create(fileType, 1);
    if (metadata) {
        destination->addImageAndMetadata(image, metadata->rawMetadata());
    } else {
        destination->addImage(image);
    }
    // Finalizing comes before data() is read. A failure is recorded with EXPECT, since ASSERT
    // cannot leave a function that returns a value.
    EXPECT_TRUE(destination->finalize());
    return destination->data();
}

qic::ImageMetadata titled(std::string_view title) {
    // The title goes into the XML as it is, without escaping, so it must not contain characters
    // such as & or <.
    const std::string packet =
        std::string(R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">
<dc:title><rdf:Alt><rdf:li xml:lang="x-default">)") +
        std::string(title) +
        "</rdf:li></rdf:Alt></dc:title>\n</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
    auto metadata =
        qic::ImageMetadata::fromXMPData({reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size()});
    EXPECT_TRUE(metadata);
    // After a failure recorded above, the caller still gets an empty metadata object to go on
    // with.
    return metadata.value_or(qic::ImageMetadata());
}

TEST(LayerPasteboardForeignImages, TIFFBecomesAPixelLayerWithItsValuesTopRowAndMetadata) {
    // 2 × 2: a red top row over a blue bottom row.
    const auto tiff = foreignFile(imageio::kTypeTIFF, 8, imageio::ColorModel::rgb,
                                  {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255}, 2, titled("Sunset"));
    MemoryPasteboard pasteboard;
    pasteboard.setData(sys::tiff, tiff);
    auto layer = std::dynamic_pointer_cast<ContentLayer>(qik::readLayer(pasteboard));
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->contentExtent(), (cg::Rect{0, 0, 2, 2}));
    ASSERT_TRUE(canvasOf(*layer).metadata());
    EXPECT_EQ(canvasOf(*layer).metadata()->titles(), (std::optional<std::vector<std::string>>({"Sunset"})));
    EXPECT_EQ((*canvasOf(*layer).pixelBuffer())->bitDepth(), 8);

    // In a page the top file row is the top of the layer.
    auto page = qik::Page::make();
    page->setSize({2, 2});
    page->rootLayer()->addLayer(layer);
    // The model paints its own red strip over y from 0 to 1, and the colour read there is the
    // expected one. So both sides pass through the same rendering, and a layer with its rows
    // swapped would show blue instead.
    auto reference = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 2, 1});
    const auto expected = pixel(reference->outputImage(qic::RenderContext::defaultContext()), 0.5, 0.5);
    reference->setTurnedOn(false);
    const auto out = layer->outputImage(qic::RenderContext::defaultContext());
    expectPixelNear(pixel(out, 0.5, 0.5), expected);
}

TEST(LayerPasteboardForeignImages, DeepImagesEnterAtSixteenBitsAndChannelsTakeGreyValues) {
    const auto deep = foreignFile(imageio::kTypePNG, 16, imageio::ColorModel::monochrome, {0x8000, 0x8000}, 2);
    auto layer = qik::contentLayerFromPasteboard(deep, sys::png);
    ASSERT_TRUE(layer);
    // The buffer keeps the depth of the file. At 8 bits the lower half of each sample would be
    // lost.
    EXPECT_EQ((*canvasOf(*layer).pixelBuffer())->bitDepth(), 16);

    const auto grey = foreignFile(imageio::kTypePNG, 8, imageio::ColorModel::monochrome, {64, 64, 64, 64}, 2);
    auto channel = qik::alphaChannelFromPasteboard(grey, sys::png);
    ASSERT_TRUE(channel);
    auto page = qik::Page::make();
    page->setSize({2, 2});
    channel->setPage(page);
    const auto out = channel->canvas()->outputImage(qic::RenderContext::defaultContext());
    const auto value = pixel(out, 0.5, 0.5);
    // The grey is taken over as the channel's value, 64 / 255 or about 0.251, with a tolerance of
    // one and a half levels of 8 bits. Had it been converted from sRGB to linear light it would be
    // about 0.05.
    EXPECT_NEAR(value[0], 64.0 / 255, 1.5 / 255);
}

// A palette PNG, as many programs copy a flat drawing: each index takes its table entry's
// colour and alpha.
TEST(LayerPasteboardForeignImages, PalettePicturesEnterWithTheirTablesColours) {
    imageio::Image image;
    image.width = 3;
    image.height = 1;
    image.componentsPerPixel = 1;
    image.bitsPerComponent = 8;
    image.colorModel = imageio::ColorModel::indexed;
    image.bytesPerRow = 3;
    // Two entries of four bytes: opaque red, then blue at alpha 128. The colour is straight here,
    // not yet multiplied by alpha.
    image.colorTable = {255, 0, 0, 255, 0, 0, 255, 128};
    const std::vector<std::uint8_t> indices{0, 1, 1};
    image.pixels = imageio::Bytes(std::span<const std::uint8_t>(indices));
    auto destination = imageio::ImageDestination::create(imageio::kTypePNG, 1);
    destination->addImage(image);
    ASSERT_TRUE(destination->finalize());
    auto layer = qik::contentLayerFromPasteboard(destination->data(), sys::png);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->contentExtent(), (cg::Rect{0, 0, 3, 1}));
    auto page = qik::Page::make();
    page->setSize({3, 1});
    page->rootLayer()->addLayer(layer);
    const auto out = layer->outputImage(qic::RenderContext::defaultContext());
    expectPixelNear(pixel(out, 0.5, 0.5), {1, 0, 0, 1});
    // The third pixel uses entry 1. Rendered colour is premultiplied, so full blue at alpha 128
    // gives 128 / 255 for both blue and alpha.
    expectPixelNear(pixel(out, 2.5, 0.5), {0, 0, 128.0 / 255, 128.0 / 255});
}

TEST(LayerPasteboardForeignImages, ChannelPictureComesBackTheRightWayUp) {
    auto page = qik::Page::make();
    page->setSize({4, 4});
    auto source = AlphaChannel::make();
    source->setPage(page);
    source->setBackgroundColor(qic::PixelGray32{0.0f});
    // White fills one of the four rows and the background is black, so the picture differs between
    // top and bottom and a flip can be seen.
    source->canvas()->setPixels(solid(ci::Color::white(), {0, 0, 4, 1}), {0, 0, 4, 1}, qik::CoordinateSpace::page, 8);
    const auto tiff = writer(source)->pasteboardPropertyList(sys::tiff);
    ASSERT_TRUE(tiff);
    auto read = qik::alphaChannelFromPasteboard(*tiff, sys::tiff);
    ASSERT_TRUE(read);
    // The channel read back gets the same page as the source, so the two are drawn over the same
    // area.
    read->setPage(page);
    const auto& context = qic::RenderContext::defaultContext();
    // One point lies in the white row and the other at the opposite edge. A flip would swap the
    // two values, and a channel of one flat value would fail at one of them.
    for (const double y : {0.5, 3.5}) {
        expectPixelNear(pixel(read->canvas()->outputImage(context), 1.5, y),
                        pixel(source->canvas()->outputImage(context), 1.5, y));
    }
}

TEST(LayerPasteboardForeignImages, PrivateTypeWinsOverPNGAndPNGOverTIFF) {
    auto page = qik::Page::make();
    page->setSize({4, 4});
    auto layer = pixelLayer(page, {1, 0, 0, 1}, {0, 0, 2, 2});
    layer->setTitle("Own");
    MemoryPasteboard pasteboard;
    fnd::writeObject(pasteboard, writer(layer));
    // All three types are present, so the reader really has a choice to make. The equal identifier
    // then shows that it took the layer's own data and not a picture.
    ASSERT_EQ(pasteboard.types().size(), 3u);
    auto read = qik::readLayer(pasteboard);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->identifier(), layer->identifier());

    MemoryPasteboard foreign;
    foreign.setData(sys::png, foreignFile(imageio::kTypePNG, 8, imageio::ColorModel::rgb, {0, 255, 0}, 1));
    // Six samples at width 2 make a single row, so the TIFF is 2 × 1 against the PNG's 1 × 1. The
    // extent alone tells which file was read.
    foreign.setData(sys::tiff, foreignFile(imageio::kTypeTIFF, 8, imageio::ColorModel::rgb, {0, 0, 255, 0, 0, 255}, 2));
    auto fromPng = std::dynamic_pointer_cast<ContentLayer>(qik::readLayer(foreign));
    ASSERT_TRUE(fromPng);
    EXPECT_EQ(fromPng->contentExtent(), (cg::Rect{0, 0, 1, 1}));
    // Channels are read from the same pasteboard, to show that they prefer PNG to TIFF just as
    // layers do.
    auto channel = qik::readAlphaChannel(foreign);
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->canvas()->contentExtent().size.width, 1) << "the PNG's one pixel, not the TIFF's two";
}

} // namespace
