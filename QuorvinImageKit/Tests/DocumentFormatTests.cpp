/*
 * Tests how pages and documents are written and read back: as property-list dictionaries, as the
 * binary native file, and as flat images, PDFs and thumbnails. Many cases build a small document
 * in memory, encode it to a dictionary, change an entry and decode it again, judging a failure by
 * the number or text the helpers turn it into. Larger cases compare layers' pixel rows, or hold
 * saved previews against separate renders, byte for byte or within a few levels. Cases that depend
 * on a page's published picture first run the main queue until it appears. Some files are also
 * read back by exiv2 or Python, and those cases are skipped when the tool is missing.
 */
#include "ModelTestSupport.hpp"

#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Editing/Identifiable.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/GroupLayer.hpp"
#include "QuorvinImageKit/Page/PageCoding.hpp"
#include "QuorvinImageKit/Page/PageFileRepresentation.hpp"
#include "QuorvinImageKit/Page/PageRendering.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/AtomicFile.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/imageio/ContentType.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "Platform/pdf/PDFDocument.hpp"
#include "QuorvinImageCore/Errors/ImageCoreError.hpp"
#include "QuorvinImageCore/ImageGraph/AsyncImageCacheNode.hpp"
#include "QuorvinImageCore/ImageGraph/ImageAccumulator.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/PixelModel/ImageEncodings.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageCore/PixelModel/ReusedPlanes.hpp"
#include "QuorvinToolKit/Decoding/QuorvinToolKitError.hpp"

#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace {

using namespace qiktest;
using fnd::plist::Array;
using fnd::plist::Dictionary;
using fnd::plist::Value;
using qik::Page;
using qik::PageContainer;

// The code of whatever a read throws: framework codes, Cocoa codes, or -1 for a decoding error.
int failureCode(const std::function<void()>& f) {
    // An exception of a type not listed here passes through to the test, which then fails instead
    // of matching some expected code.
    try {
        f();
    } catch (const qik::ImageKitError& e) {
        return e.code();
    } catch (const fnd::CocoaError& e) {
        return static_cast<int>(e.code());
    } catch (const fnd::DecodingError&) {
        return -1;
    } catch (const qtk::QuorvinToolKitError&) {
        // Toolkit errors share this one number, so a case expecting -2 checks the kind of error
        // but not which one it was.
        return -2;
    }
    // Zero stands for a read that threw nothing; the case tables use it for values that must be
    // accepted.
    return 0;
}

// The default 40 by 30 comes back as the expected extent in the optional-keys test and in the
// Python script, so changing it means changing both.
std::shared_ptr<Page> pageWithLayer(qic::IntegralSize size = {40, 30}) {
    auto page = Page::make();
    // Registration is off for the size change alone; the layer below is added with it on again.
    page->undoManager()->disableUndoRegistration();
    page->setSize(size);
    page->undoManager()->enableUndoRegistration();
    pixelLayer(page, ci::Color{1, 0, 0, 1}, {0, 0, 10, 10});
    return page;
}

// Relies on a page encoding to a dictionary at the top level. The result is a value of its own, so
// a test can set or erase keys without touching the page.
Dictionary pageForm(const Page& page) { return *fnd::PropertyListEncoder{}.encodeValue(page).getIf<Dictionary>(); }

std::shared_ptr<Page> decodePage(const Dictionary& form) {
    fnd::PropertyListDecoder decoder;
    // A page decoded on its own has no container reading around it, so the coding context is
    // supplied here. A new one is made per call, and nothing carries over between cases.
    decoder.userInfo[std::string(qik::PageContainerCodingContext::codingContextKey)] =
        std::make_shared<qik::PageContainerCodingContext>();
    return decoder.decodeValue<std::shared_ptr<Page>>(Value(form));
}

// The page count decides the preview's form when the document is encoded: JPEG for one page, PDF
// for two.
std::shared_ptr<PageContainer> document(int pages) {
    auto container = PageContainer::make();
    for (int i = 0; i < pages; ++i) {
        container->addPage(pageWithLayer());
    }
    return container;
}

Dictionary documentForm(const PageContainer& container) {
    return *fnd::PropertyListEncoder{}.encodeValue(container).getIf<Dictionary>();
}

// Goes straight from dictionary to document, without the binary file. The side-by-side test uses
// it as the in-order reading that fromNativeFileData has to agree with.
std::shared_ptr<PageContainer> decodeDocument(const Dictionary& form) {
    fnd::PropertyListDecoder decoder;
    decoder.userInfo[std::string(qik::PageContainerCodingContext::codingContextKey)] =
        std::make_shared<qik::PageContainerCodingContext>();
    return decoder.decodeValue<std::shared_ptr<PageContainer>>(Value(form));
}

bool startsWith(const fnd::plist::Data& data, std::string_view prefix) {
    // The size test comes first so that std::equal cannot run past the end of short data. The cast
    // matters for prefixes such as "\xFF\xD8": where char is signed, 0xFF is -1 and would not
    // equal the byte 255.
    return data.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), data.data(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

TEST(PageCoding, ReadsExtentDepthResolutionAndLightWithTheirLimits) {
    // Encoded once; each case below alters its own copy, so one case's change cannot leak into the
    // next.
    const Dictionary base = pageForm(*pageWithLayer());
    struct Case {
        const char* name;
        std::function<void(Dictionary&)> change;
        int code; // 0: reads
    };
    // Builds the stored shape of an extent: an array of two arrays, origin first and size second,
    // with the numbers as doubles.
    auto extent = [](double x, double y, double w, double h) {
        return Value(Array{Value(Array{Value(x), Value(y)}), Value(Array{Value(w), Value(h)})});
    };
    // Limits are tested from both sides: a side of 32767 reads and 32768 gives 101, a resolution
    // of 30000 reads and 30001 gives 105. A missing required key is a decoding error, -1, while a
    // present but unacceptable value has a code of its own.
    const Case cases[] = {
        {"largest side", [&](Dictionary& d) { d.set("Extent", extent(0, 0, 32767, 32767)); }, 0},
        {"too wide", [&](Dictionary& d) { d.set("Extent", extent(0, 0, 32768, 10)); }, 101},
        {"below one", [&](Dictionary& d) { d.set("Extent", extent(0, 0, 0.5, 10)); }, 101},
        {"no extent", [](Dictionary& d) { d.erase("Extent"); }, -1},
        {"depth 32", [](Dictionary& d) { d.set("Depth", Value(std::int64_t{32})); }, 102},
        {"no depth", [](Dictionary& d) { d.erase("Depth"); }, -1},
        {"resolution 30000", [](Dictionary& d) { d.set("Resolution", Value(30000.0)); }, 0},
        {"resolution 30001", [](Dictionary& d) { d.set("Resolution", Value(30001.0)); }, 105},
        {"resolution 0.5", [](Dictionary& d) { d.set("Resolution", Value(0.5)); }, 105},
        {"altitude 90", [](Dictionary& d) { d.set("Global Light Altitude", Value(90.0)); }, 0},
        {"altitude 90.5", [](Dictionary& d) { d.set("Global Light Altitude", Value(90.5)); }, -2},
        {"bad profile",
         [](Dictionary& d) {
             // Three bytes cannot hold a colour profile. A missing profile, by contrast, is
             // accepted and replaced by a default, as the next test shows.
             d.set("Color Space", Value(fnd::plist::Data(std::vector<std::uint8_t>{1, 2, 3})));
         },
         259},
        {"no layers", [](Dictionary& d) { d.set("Layers", Value(Array{})); }, 259},
        {"unknown layer type",
         [](Dictionary& d) {
             // The layer holds nothing but its type, and 104 is expected instead of -1, so the
             // type has to be judged before any missing layer key is reported.
             d.set("Layers", Value(Array{Value(Dictionary{{"Type", "Vector"}})}));
         },
         104},
    };
    for (const auto& c : cases) {
        Dictionary form = base;
        c.change(form);
        EXPECT_EQ(failureCode([&] { (void)decodePage(form); }), c.code) << c.name;
    }
}

TEST(PageCoding, RoundsSizeUpTruncatesOriginAndTakesReaderDefaults) {
    Dictionary form = pageForm(*pageWithLayer());
    // The width 100.2 is rounded up to 101 and the height 50.0 stays 50. The origin is cut towards
    // zero: -3.7 becomes -3, where rounding down would give -4, and 2.9 becomes 2.
    form.set("Extent", Value(Array{Value(Array{Value(-3.7), Value(2.9)}), Value(Array{Value(100.2), Value(50.0)})}));
    form.erase("Color Space");
    form.erase("Resolution");
    auto page = decodePage(form);
    EXPECT_EQ(page->size(), (qic::IntegralSize{101, 50}));
    EXPECT_EQ(page->origin(), (qic::IntegralPoint{-3, 2}));
    // Both keys were erased above, so device RGB here and 72 below are the reader's own defaults,
    // not stored values.
    EXPECT_EQ(page->colorSpace(), cg::ColorSpace::deviceRGB());
    EXPECT_EQ(page->resolution(), 72);
    // Decoding sets size, origin and layers, yet none of that may appear to the user as a step to
    // undo.
    EXPECT_FALSE(page->undoManager()->canUndo());
    EXPECT_EQ(page->rootLayer()->layerCount(), 1);
}

TEST(PageCoding, WritesOptionalKeysOnlyAwayFromDefaults) {
    auto page = pageWithLayer();
    Dictionary plain = pageForm(*page);
    for (const char* key : {"Title", "Color Label", "Is Showing Layer Effects", "Global Light Angle",
                            "Global Light Altitude", "Selection Mask", "Saved Selections"}) {
        EXPECT_EQ(plain.find(key), nullptr) << key;
    }
    // The comparison is with doubles, 40.0 and 30.0, although the page's size is integral: the
    // stored type is part of the format.
    EXPECT_EQ(*plain.find("Extent"),
              Value(Array{Value(Array{Value(0.0), Value(0.0)}), Value(Array{Value(40.0), Value(30.0)})}));

    struct Case {
        double angle;
        double altitude;
        bool writesAngle;
        bool writesAltitude;
    };
    // The defaults are angle 0 and altitude 30. An altitude of 30 is still written when the angle
    // is 120, so a changed angle brings both keys; a changed altitude, 45 with angle 0, brings its
    // own key alone.
    for (const Case c : {Case{120, 30, true, true}, Case{0, 45, false, true}, Case{0, 30, false, false}}) {
        // One page serves all three cases, so both values are set on each pass, including back to
        // the defaults in the last one.
        page->setGlobalLightAngle(c.angle);
        page->setGlobalLightAltitude(c.altitude);
        page->setShowingLayerEffects(false);
        const Dictionary form = pageForm(*page);
        EXPECT_EQ(form.find("Global Light Angle") != nullptr, c.writesAngle) << c.angle << " " << c.altitude;
        EXPECT_EQ(form.find("Global Light Altitude") != nullptr, c.writesAltitude) << c.angle << " " << c.altitude;
        EXPECT_EQ(*form.find("Is Showing Layer Effects"), Value(false));
        const auto back = decodePage(form);
        // In the last case neither light key was written, so these two checks also show that the
        // reader fills in the same defaults that the writer left out.
        EXPECT_EQ(back->globalLightAngle(), c.angle);
        EXPECT_EQ(back->globalLightAltitude(), c.altitude);
        EXPECT_FALSE(back->isShowingLayerEffects());
    }
}

TEST(NativeDocument, VersionsAreComparedAsText) {
    const Dictionary base = documentForm(*document(1));
    // Text up to "1.0" is accepted and anything sorting after it gives 100. "1" and the empty text
    // are prefixes of "1.0" and sort before it; "10" sorts after it because '0' follows '.' in the
    // second place, and "1.0.1" because it is longer.
    const std::pair<const char*, int> cases[] = {{"1.0", 0},     {"0.9", 0},   {"1", 0},     {"", 0},
                                                 {"1.0.1", 100}, {"1.1", 100}, {"2.0", 100}, {"10", 100}};
    for (const auto& [version, code] : cases) {
        Dictionary form = base;
        form.set("Version", Value(version));
        EXPECT_EQ(failureCode([&] { (void)decodeDocument(form); }), code) << version;
    }
    // An empty version reads, but a missing key does not: it is a decoding error before any
    // comparison takes place.
    Dictionary noVersion = base;
    noVersion.erase("Version");
    EXPECT_EQ(failureCode([&] { (void)decodeDocument(noVersion); }), -1);
}

TEST(NativeDocument, PagesAreRequiredAndOptionalKeysMayBeMissing) {
    Dictionary form = documentForm(*document(1));
    Dictionary empty = form;
    // A list without pages is refused with 259, while a missing list, below, is reported as a key
    // not found.
    empty.set("Pages", Value(Array{}));
    EXPECT_EQ(failureCode([&] { (void)decodeDocument(empty); }), 259);
    Dictionary missing = form;
    missing.erase("Pages");
    // Caught by hand instead of through failureCode, which would reduce the error to -1 and lose
    // the kind that is checked here.
    try {
        (void)decodeDocument(missing);
        // Reached when the decode returns normally; without it a document that read without pages
        // would pass unnoticed.
        ADD_FAILURE() << "read without pages";
    } catch (const fnd::DecodingError& e) {
        EXPECT_EQ(e.kind(), fnd::DecodingError::Kind::keyNotFound);
    }
    form.erase("Type");
    form.erase("Creation Date");
    // Taken before the decode: a missing creation date is replaced by the time of reading, which
    // can then be no earlier than this.
    const auto before = fnd::Date::now();
    const auto container = decodeDocument(form);
    EXPECT_GE(container->creationDate().timeIntervalSinceReferenceDate, before.timeIntervalSinceReferenceDate);
}

TEST(NativeDocument, RoundTripsThroughTheBinaryFileWithNothingToUndo) {
    // Each page is given a different change, a title on the first and a resolution on the second,
    // so pages that were swapped or merged would be noticed.
    auto original = document(2);
    (*original)[0]->setTitleQuietly("Sky");
    (*original)[1]->setResolution(300);
    const auto bytes = original->nativeFileData();
    const auto read = PageContainer::fromNativeFileData(bytes);
    ASSERT_EQ(read->count(), 2);
    EXPECT_EQ((*read)[0]->title(), "Sky");
    EXPECT_EQ((*read)[1]->resolution(), 300);
    // Identifiers are stored, not made anew on reading.
    EXPECT_EQ((*read)[0]->identifier(), (*original)[0]->identifier());
    EXPECT_EQ(read->creationDate(), original->creationDate());
    EXPECT_FALSE(read->undoManager()->canUndo());
    for (const auto& page : *read) {
        EXPECT_FALSE(page->undoManager()->canUndo());
        // Each page must point back to the very container that was returned, not to some other
        // object used while decoding.
        EXPECT_EQ(page->pageContainer(), read);
    }
}

// Eight 16-bit layers of different tints over smaller rectangles, each with a gradient so
// that every row differs, as the save benchmark's document but smaller.
// A document of one 16-bit page of `width` × `height`, whose layers `fill` adds with undo off.
std::shared_ptr<PageContainer> sixteenBitDocument(std::int64_t width, std::int64_t height,
                                                  const std::function<void(Page&, const cg::Rect&)>& fill) {
    // Registration stays off while fill runs, so the layers it adds leave no undo steps. Size and
    // depth are set before fill is called, and it receives the whole page as a rectangle at the
    // origin.
    auto page = Page::make();
    page->undoManager()->disableUndoRegistration();
    page->setSize({width, height});
    page->setBitDepth(16);
    fill(*page, cg::Rect{0, 0, static_cast<double>(width), static_cast<double>(height)});
    page->undoManager()->enableUndoRegistration();
    auto container = PageContainer::make();
    container->addPage(page);
    return container;
}

// Layer i's pixels: a tint over a rectangle inset by i steps, blurred so that every row differs.
void addRampLayer(qik::GroupLayer& parent, const cg::Rect& rect, int i, float tint, double insetX, double insetY) {
    // On the 240 by 160 page with steps of 10 and 7, layer 2 is inset by 20 and 14, which leaves
    // 200 by 132, and is blurred with radius 5. Layer 7 still has 100 by 62; from 12 layers' worth
    // of steps the height would be used up.
    auto layer = qik::ContentLayer::make();
    parent.addLayer(layer);
    const ci::Image ramp = ci::Image::constant(ci::Color{tint, 0.2f, 1 - tint, 1})
                               .cropped(rect.insetBy(insetX * i, insetY * i))
                               .applyingFilter("CIGaussianBlur", {{"inputRadius", 3.0 + i}});
    // The pixels are handed over for the whole page rectangle, not just the inset one, so the
    // blur's spread beyond the tint is included.
    canvasOf(*layer).setPixels(ramp, rect, qik::CoordinateSpace::page, 16);
}

std::shared_ptr<PageContainer> layeredDocument() {
    return sixteenBitDocument(240, 160, [](Page& page, const cg::Rect& rect) {
        // Dividing by 8 gives tints from 0 to 0.875, a different one per layer, so layers read
        // back in the wrong order cannot compare equal.
        for (int i = 0; i < 8; ++i) {
            addRampLayer(*page.rootLayer(), rect, i, static_cast<float>(i) / 8, 10, 7);
        }
    });
}

// Takes the rows of a 16-bit canvas as plain bytes, so that two canvases can be compared whatever
// their row stride.
std::vector<std::byte> canvasBytes(const qik::ContentLayer& layer) {
    const auto& buffer = canvasOf(layer).pixelBuffer();
    if (!buffer) {
        // A layer without a pixel buffer gives an empty result. Two such layers would compare
        // equal, so a caller should check that what it expects is not empty.
        return {};
    }
    const cg::Image raster = (*buffer)->cgImage();
    std::vector<std::byte> bytes;
    for (std::size_t y = 0; y < raster.height(); ++y) {
        // Eight bytes per pixel, that is four channels of 16 bits, so this holds for 16-bit
        // canvases and not for 8-bit ones. Any padding at the end of a row is left out, since its
        // bytes carry no picture.
        const auto row = raster.bytes().subspan(y * raster.bytesPerRow(), raster.width() * 8);
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    return bytes;
}

// The index counts the root's direct children and must name a content layer; a group there would
// make the cast null.
std::vector<std::byte> canvasBytes(const Page& page, std::int64_t index) {
    return canvasBytes(*std::dynamic_pointer_cast<qik::ContentLayer>(page.rootLayer()->layer(index)));
}

TEST(NativeDocument, SavedFileOpensPixelForPixelAndAFailedSaveKeepsTheOldFile) {
    const auto original = layeredDocument();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("native-save-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "document.bin";
    const std::vector<std::uint8_t> saved = original->nativeFileData();
    fnd::writeFileAtomically(file, saved);

    // Read from the bytes in memory; the file on disk is compared with the same bytes at the end,
    // and that ties the two together.
    const auto read = PageContainer::fromNativeFileData(saved);
    const Page& before = *(*original)[0];
    const Page& after = *(*read)[0];
    ASSERT_EQ(after.rootLayer()->layerCount(), 8);
    for (std::int64_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const auto expected = canvasBytes(before, i);
        // Guards the comparison below: two empty results would match and prove nothing about the
        // pixels.
        ASSERT_FALSE(expected.empty());
        // Compared inside EXPECT_TRUE, so a mismatch does not print whole canvases.
        EXPECT_TRUE(canvasBytes(after, i) == expected);
    }

    // A second save whose writer fails half-way through the new contents.
    (*original)[0]->setResolution(300);
    const std::vector<std::uint8_t> changed = original->nativeFileData();
    // If the changed document encoded to the same bytes, the check that the old file survived
    // could not tell old contents from new.
    ASSERT_NE(changed, saved);
    // The writer callback puts out half of the new contents and then throws. The error has to
    // reach the caller, and the file under its final name must not have been touched by then.
    EXPECT_ANY_THROW(fnd::writeFileAtomically(file, [&](fnd::plist::OutputStream& out) {
        out.write(std::span(changed).first(changed.size() / 2));
        throw std::runtime_error("the disk went away");
    }));
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> onDisk{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(onDisk == saved) << "the old file is left byte for byte";
    // The one entry allowed is document.bin itself; a leftover temporary file would make the count
    // two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1)
        << "no temporary file is left behind";
    std::filesystem::remove_all(folder);
}

// Layers large enough for an open to decode them side by side: five 16-bit layers and a
// group of two between the third and the fifth, one layer with a mask; every row differs.
std::shared_ptr<PageContainer> largeLayeredDocument() {
    return sixteenBitDocument(640, 480, [](Page& page, const cg::Rect& rect) {
        qik::GroupLayer& root = *page.rootLayer();
        const auto add = [&](qik::GroupLayer& parent, int i) {
            // The tint divides by 7, so layers 0 to 6 differ. At layer 6 the insets are 72 and 54,
            // which still leaves 496 by 372, enough to keep each layer large.
            addRampLayer(parent, rect, i, static_cast<float>(i) / 7, 12, 9);
        };
        add(root, 0);
        add(root, 1);
        // Index 1 is the layer added just before. Its mask is a further stored buffer, which the
        // order check in the side-by-side test has to filter out.
        root.layer(1)->addLayerMask(qik::ImageLayer::NewLayerMaskType::revealingAll);
        add(root, 2);
        // The group lands at index 3 of the root, so the root has six children: layers 0, 1 and 2,
        // the group, then layers 5 and 6. The damage cases rely on these positions.
        auto group = qik::GroupLayer::make();
        root.addLayer(group);
        add(*group, 3);
        add(*group, 4);
        add(root, 5);
        add(root, 6);
    });
}

// The page's layers depth first: kind, identifier, mask, and a content layer's pixel rows.
struct StoredLayer {
    std::string kind;
    std::string identifier;
    bool hasMask = false;
    // Stays empty for a group, which has no canvas of its own.
    std::vector<std::byte> pixels;
    // Compares all four fields, so a single == over two lists covers kind, identity, mask and
    // pixels. Nesting depth is not recorded; it shows through the order and the group entries.
    friend bool operator==(const StoredLayer&, const StoredLayer&) = default;
};

void appendLayers(const qik::GroupLayer& group, std::vector<StoredLayer>& layers) {
    for (const auto& layer : group.layers()) {
        StoredLayer stored{std::string(layer->layerTypeName()), layer->identifier(), layer->hasLayerMask(), {}};
        if (const auto* content = dynamic_cast<const qik::ContentLayer*>(layer.get())) {
            stored.pixels = canvasBytes(*content);
        }
        // The group is stored before its children are visited, which gives the depth-first order;
        // the recursion must stay after this line.
        layers.push_back(std::move(stored));
        if (const auto* child = dynamic_cast<const qik::GroupLayer*>(layer.get())) {
            appendLayers(*child, layers);
        }
    }
}

// Looks at the first page alone, which is enough for the one-page documents built above.
std::vector<StoredLayer> storedLayers(const PageContainer& container) {
    std::vector<StoredLayer> layers;
    appendLayers(*container[0]->rootLayer(), layers);
    return layers;
}

// Returns a reference into the form, so a change made through it changes the form itself. It
// expects the form to hold a page with a layer list.
Value& storedLayerValue(Dictionary& form) {
    Value& page = (*form.find("Pages")->getIf<Array>())[0];
    return *page.getIf<Dictionary>()->find("Layers");
}

Array& storedLayerList(Dictionary& form) { return *storedLayerValue(form).getIf<Array>(); }

// The layer must be a pixel layer: the path runs through its Content, whereas a group keeps its
// children under Layers.
Dictionary& storedPixelBuffer(Value& layer) {
    return *layer.getIf<Dictionary>()->find("Content")->getIf<Dictionary>()->find("Pixel Buffer")->getIf<Dictionary>();
}

// What an open throws, as its kind, its code and its text; empty when it reads.
std::string openFailure(const std::function<void()>& open) {
    // The specific types come before std::exception, which would otherwise swallow those derived
    // from it. Anything else, such as the zlib failure, falls to the last handler and starts with
    // "other".
    try {
        open();
    } catch (const qic::ImageCoreError& e) {
        return "core " + std::to_string(e.ordinal()) + " " + e.what();
    } catch (const qik::ImageKitError& e) {
        return "kit " + std::to_string(e.code()) + " " + e.what();
    } catch (const fnd::DecodingError& e) {
        return std::string("decoding ") + e.what();
    } catch (const std::exception& e) {
        return std::string("other ") + e.what();
    }
    return {};
}

TEST(NativeDocument, LayersDecodedSideBySideOpenAsTheyReadInOrder) {
    const auto original = largeLayeredDocument();
    const std::vector<std::uint8_t> saved = original->nativeFileData();
    Dictionary form = documentForm(*original);
    // The reading's order, pixel layers' contents among them: a group's children after it.
    {
        std::vector<const Value*> records;
        // The records are pointers into form, so they are valid just as long as form is left
        // unchanged; the block ends their life before the damage cases start.
        ASSERT_TRUE(qik::ImageLayer::storedPixelBufferRecords(storedLayerValue(form), records));
        const Array& layers = storedLayerList(form);
        const Array& children = *layers[3].getIf<Dictionary>()->find("Layers")->getIf<Array>();
        std::vector<const Value*> contents;
        for (const Value* layer :
             {&layers[0], &layers[1], &layers[2], &children[0], &children[1], &layers[4], &layers[5]}) {
            // Addresses are collected, not copies: the comparison below is about which stored
            // value comes when, and equal contents elsewhere would not count.
            contents.push_back(layer->getIf<Dictionary>()->find("Content")->getIf<Dictionary>()->find("Pixel Buffer"));
        }
        // The records may include buffers other than the layers' own contents, such as that of the
        // mask on the second layer. Dropping them leaves the order of the rest untouched.
        std::erase_if(records, [&](const Value* r) { return std::ranges::find(contents, r) == contents.end(); });
        EXPECT_EQ(records, contents);
    }
    // Four workers: three layers at a time.
    tbb::task_arena arena(4);
    // The open runs inside the arena so that its parallel work is bound to four workers, whatever
    // the machine has.
    const auto opened = arena.execute([&] { return PageContainer::fromNativeFileData(saved); });
    // The same document read from its dictionary, as the measure for the parallel open.
    const auto inOrder = decodeDocument(form);
    const auto layers = storedLayers(*opened);
    // Seven pixel layers and the group.
    ASSERT_EQ(layers.size(), 8u);
    EXPECT_TRUE(layers == storedLayers(*original));
    EXPECT_TRUE(layers == storedLayers(*inOrder));

    // Damage in the third layer is reported as reading in order reports it, whatever the
    // layers after it hold, and nothing decoded ahead is kept.
    const auto damageStream = [](Value& layer) {
        // Works on the second entry of the channel list, so the first channel still decodes and
        // the failure arises part-way through the layer.
        Dictionary& green = *(*storedPixelBuffer(layer).find("Channels")->getIf<Array>())[1].getIf<Dictionary>();
        const auto& stored = *green.find("Data")->getIf<fnd::plist::Data>();
        // Copied out before the change, because setting Data below replaces the value that stored
        // refers to.
        std::vector<std::uint8_t> bytes(stored.data(), stored.data() + stored.size());
        // Alters up to eight bytes from the middle of the stream and leaves its start and length
        // alone. The upper bound keeps a very short stream in range: with 5 bytes, indexes 2 to 4
        // are changed.
        for (std::size_t i = bytes.size() / 2; i < std::min(bytes.size(), bytes.size() / 2 + 8); ++i) {
            // XOR with a value other than zero changes each byte it touches, whatever was there
            // before.
            bytes[i] ^= 0x5A;
        }
        green.set("Data", Value(fnd::plist::Data(std::move(bytes))));
    };
    const auto unsupportedDepth = [](Value& layer) { storedPixelBuffer(layer).set("Bit Depth", Value(12)); };
    const auto missingSize = [](Value& layer) { storedPixelBuffer(layer).erase("Size"); };
    const auto unknownKind = [](Value& layer) { layer.getIf<Dictionary>()->set("Type", Value("Vector")); };
    using Change = std::function<void(Value&)>;
    struct Case {
        const char* name;
        // A null change leaves that layer as it was saved.
        Change third;
        Change fifth;
        std::string expected; // the start of the failure
    };
    // The mixed cases put a different fault in a later layer. Decoded side by side, the later one
    // may fail first, yet the earlier layer's error has to be the one reported: an unsupported
    // depth in the third and a damaged stream in the fifth must give "core 6".
    const Case cases[] = {
        {"damaged stream", damageStream, nullptr, "other zlib stream is damaged"},
        {"unsupported depth", unsupportedDepth, nullptr, "core 6"},
        {"missing size", missingSize, nullptr, "decoding"},
        {"damaged stream before an unsupported depth", damageStream, unsupportedDepth, "other zlib stream is damaged"},
        {"unsupported depth before a damaged stream", unsupportedDepth, damageStream, "core 6"},
        {"unknown kind before a damaged stream", unknownKind, damageStream, "kit 104"},
        {"a damaged stream after the group", nullptr, damageStream, "other zlib stream is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case, so damage does not pile up from one case to the next.
        Dictionary damaged = form;
        Array& list = storedLayerList(damaged);
        if (c.third) {
            // Index 2 is the third child of the root, and index 4 below is the fifth, the first
            // layer after the group.
            c.third(list[2]);
        }
        if (c.fifth) {
            c.fifth(list[4]);
        }
        // Written out as a real file again, so the damage reaches the decoder by the same way as a
        // user's document would.
        const std::vector<std::uint8_t> bytes = fnd::plist::binaryData(Value(damaged));
        const std::string failure =
            openFailure([&] { arena.execute([&] { (void)PageContainer::fromNativeFileData(bytes); }); });
        // The table fixes just the start of the text; the next check holds the whole of it against
        // the in-order reading.
        EXPECT_TRUE(failure.starts_with(c.expected)) << failure;
        EXPECT_EQ(failure, openFailure([&] { (void)decodeDocument(damaged); }));
        // Planes decoded ahead for layers that were then given up must not stay in the pool for
        // reuse.
        EXPECT_EQ(qic::ReusedPlanes::keptBytes(), 0u);
    }
}

TEST(NativeDocument, PreviewIsJPEGForOnePageAndPDFForMore) {
    const Dictionary one = documentForm(*document(1));
    ASSERT_NE(one.find("Preview"), nullptr);
    // A JPEG file starts with the bytes FF D8 and a PDF with %PDF, so the first bytes are enough
    // to tell the preview's format.
    EXPECT_TRUE(startsWith(*one.find("Preview")->getIf<fnd::plist::Data>(), "\xFF\xD8"));
    const Dictionary two = documentForm(*document(2));
    ASSERT_NE(two.find("Preview"), nullptr);
    EXPECT_TRUE(startsWith(*two.find("Preview")->getIf<fnd::plist::Data>(), "%PDF"));
    ASSERT_NE(two.find("Thumbnail"), nullptr);
    // The thumbnail stays a JPEG even when the preview is a PDF.
    EXPECT_TRUE(startsWith(*two.find("Thumbnail")->getIf<fnd::plist::Data>(), "\xFF\xD8"));
    EXPECT_EQ(*two.find("Type"), Value("Image Document"));
    EXPECT_EQ(*two.find("Version"), Value("1.0"));
}

// A one-page save renders the page once for its preview and thumbnail: both must still be
// what the JPEG export and the thumbnail give on their own.
TEST(NativeDocument, OnePagePreviewAndThumbnailMatchTheirOwnRenders) {
    auto container = PageContainer::make();
    // Wider than 512, so the thumbnail has to be scaled down: 512 / 700 × 300 is 219.4, and a
    // height of 219 is expected below.
    auto page = pageWithLayer({700, 300});
    pixelLayer(page, ci::Color{0, 0.5, 1, 0.5}, {100, 50, 400, 200});
    container->addPage(page);
    const Dictionary form = documentForm(*container);
    ASSERT_NE(form.find("Preview"), nullptr);
    ASSERT_NE(form.find("Thumbnail"), nullptr);
    // The type, flags and 0.7 must match those the save uses, since the encoded bytes themselves
    // are compared.
    EXPECT_TRUE(*form.find("Preview")->getIf<fnd::plist::Data>() ==
                fnd::plist::Data(container->outputImageFileRepresentation("public.jpeg", false, false, 0.7)));

    const auto decode = [](std::span<const std::uint8_t> jpeg) {
        const auto source =
            imageio::ImageSource::create(imageio::Bytes(std::vector<std::uint8_t>(jpeg.begin(), jpeg.end())));
        // An unreadable file gives an empty image, whose width of 0 then fails the size assertions
        // before any row is read.
        return source ? source->createImage(0) : imageio::Image{};
    };
    const auto savedThumbnail = form.find("Thumbnail")->getIf<fnd::plist::Data>();
    ASSERT_NE(savedThumbnail, nullptr);
    // Both average the same full-size file buffer down.
    EXPECT_TRUE(*savedThumbnail == fnd::plist::Data(*container->thumbnailJPEG()));

    // What the page's own render gives when it is scaled down and drawn: the thumbnail agrees
    // with it wherever the picture is flat (an upside-down or shifted thumbnail would not).
    const ci::Image scaled = qik::qik_proportionallyScaledDown(qik::detail::renderedPage(*page), {512, 512});
    const ci::Image upright = qic::flippedVertically(scaled);
    const qic::PixelBuffer<qic::PixelARGB8> drawn(upright, upright.extent().integral(), "");
    const cg::ColorSpace sRGB = cg::ColorSpace::sRGB();
    // Takes the same steps outside the save: the drawn page is converted from its own colour space
    // to sRGB and then encoded, so the reference goes through JPEG loss as well.
    const auto reference =
        qic::jpegRepresentation(drawn.converted(page->colorSpace(), sRGB, cg::RenderingIntent::defaultIntent)
                                    .cgImage(sRGB, cg::RenderingIntent::defaultIntent),
                                0.5);
    ASSERT_TRUE(reference);
    const imageio::Image saved = decode(savedThumbnail->bytes());
    const imageio::Image expected = decode(*reference);
    ASSERT_EQ(saved.width, 512u);
    ASSERT_EQ(expected.width, saved.width);
    // The scaled render rounds its partial last row out (220); the thumbnail has the height
    // thumbnailSize gives (219).
    ASSERT_EQ(saved.height, std::uint32_t(PageContainer::thumbnailSize(page->size()).height));
    // One row of difference is allowed, 220 against 219, for the rounding described above; the
    // comparison below stays within the smaller height.
    ASSERT_LE(std::abs(int(expected.height) - int(saved.height)), 1);
    ASSERT_EQ(expected.componentsPerPixel, saved.componentsPerPixel);
    const std::size_t n = saved.componentsPerPixel;
    const auto at = [&](const imageio::Image& image, std::uint32_t x, std::uint32_t y, std::size_t c) {
        return int(image.row(y)[x * n + c]);
    };
    int flat = 0;
    int largest = 0;
    // The margin of 3 keeps the 7 by 7 neighbourhood inside both images: the first row looked at
    // is 3, whose neighbourhood starts at row 0.
    for (std::uint32_t y = 3; y + 3 < std::min(saved.height, expected.height); ++y) {
        for (std::uint32_t x = 3; x + 3 < saved.width; ++x) {
            // A pixel counts as flat when no channel within 3 pixels of it differs from it by more
            // than 2 levels in the reference. Near edges, the slight difference in scale and the
            // JPEG loss would give larger differences that say nothing about the thumbnail.
            bool isFlat = true;
            for (std::uint32_t v = y - 3; v <= y + 3 && isFlat; ++v) {
                for (std::uint32_t u = x - 3; u <= x + 3 && isFlat; ++u) {
                    for (std::size_t c = 0; c < n; ++c) {
                        isFlat = isFlat && std::abs(at(expected, u, v, c) - at(expected, x, y, c)) <= 2;
                    }
                }
            }
            if (!isFlat) {
                continue;
            }
            ++flat;
            for (std::size_t c = 0; c < n; ++c) {
                largest = std::max(largest, std::abs(at(saved, x, y, c) - at(expected, x, y, c)));
            }
        }
    }
    // More than half of the 112128 pixels, that is over 56064, must be flat. Without this, a
    // picture with no flat part would leave largest at 0 and pass with nothing compared.
    EXPECT_GT(flat, 512 * 219 / 2);
    EXPECT_LE(largest, 4);
}

// A page on screen has a published picture of all of it: the save takes the preview from it
// instead of compositing the layers again, and the pixels are those of the page's own render.
TEST(NativeDocument, APageOnScreenGivesThePreviewOfItsOwnRender) {
    using namespace std::chrono_literals;
    for (const int depth : {8, 16}) {
        SCOPED_TRACE(depth);
        auto container = PageContainer::make();
        auto page = Page::make();
        page->undoManager()->disableUndoRegistration();
        page->setSize({300, 200});
        page->setBitDepth(depth);
        page->undoManager()->enableUndoRegistration();
        pixelLayer(page, ci::Color{0.9f, 0.3f, 0.1f, 1}, {0, 0, 200, 120});
        // Partly transparent and overlapping the first layer, so the picture depends on real
        // blending and not just on copying one layer.
        pixelLayer(page, ci::Color{0, 0.5f, 1, 0.37f}, {60, 40, 220, 150});
        container->addPage(page);
        // The picture is published asynchronously, so the main queue is run until it is there, for
        // at most 20 seconds. Asserted, because without a picture the test would exercise a
        // different path.
        ASSERT_TRUE(
            dispatch::runMainUntil([&] { return page->outputImageCache()->currentPicture().has_value(); }, 20s));
        const auto pictures = container->savedPictures();
        ASSERT_TRUE(pictures.preview);
        ASSERT_TRUE(pictures.thumbnail);
        EXPECT_TRUE(*pictures.preview == container->outputImageFileRepresentation("public.jpeg", false, false, 0.7));
        EXPECT_TRUE(*pictures.thumbnail == *container->thumbnailJPEG());
    }
}

// Every save and autosave takes a snapshot on the main thread; a page of thousands of layers
// copied in its square (each copy checked against the group filled so far: 8000 layers saved
// in over two minutes). The copies keep their sources' identifiers.
TEST(NativeDocument, ASnapshotOfManyLayersTakesLinearTime) {
    auto container = PageContainer::make();
    auto page = Page::make();
    page->undoManager()->disableUndoRegistration();
    page->setSize({16, 16});
    constexpr std::int64_t layers = 8000;
    {
        // The guard's life ends with the inner block. Filling the page takes advantage of it, but
        // the snapshot timed below has to be fast without it.
        const qik::DeferredUniqueIDs uniqueIDs;
        for (std::int64_t i = 0; i < layers; ++i) {
            page->rootLayer()->addLayer(qik::ContentLayer::make());
        }
    }
    container->addPage(page);
    const auto start = std::chrono::steady_clock::now();
    const auto snapshot = container->snapshot();
    // Tens of milliseconds in a release build; minutes before.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 30.0);
    ASSERT_EQ((*snapshot)[0]->rootLayer()->layerCount(), layers);
    // Samples the first, middle and last layer, 0, 4000 and 7999, which is enough to notice
    // identifiers replaced or shifted.
    for (std::int64_t i : {std::int64_t(0), layers / 2, layers - 1}) {
        EXPECT_EQ((*snapshot)[0]->rootLayer()->layer(i)->identifier(), page->rootLayer()->layer(i)->identifier());
    }
}

// The application saves a snapshot taken on the main thread. It holds the picture of a page on
// screen, and the save writes the preview and thumbnail from that picture, byte for byte what
// the page's own render gives, never by compositing the copied layers (hidden in the copies
// here, which a composite would show). The original painted afterwards, twice so that both of
// its rasters are written again, leaves the held picture as it was.
TEST(NativeDocument, ASnapshotWritesItsPreviewFromThePictureItHeldWhenTaken) {
    using namespace std::chrono_literals;
    auto container = PageContainer::make();
    auto page = Page::make();
    page->undoManager()->disableUndoRegistration();
    page->setSize({300, 200});
    page->undoManager()->enableUndoRegistration();
    pixelLayer(page, ci::Color{0.9f, 0.3f, 0.1f, 1}, {0, 0, 200, 120});
    pixelLayer(page, ci::Color{0, 0.5f, 1, 0.37f}, {60, 40, 220, 150});
    container->addPage(page);
    // Used before the snapshot and again after each painting, to know when the page's current
    // picture is ready.
    const auto published = [&] { return page->outputImageCache()->currentPicture().has_value(); };
    ASSERT_TRUE(dispatch::runMainUntil(published, 20s));
    // Taken while the page is unchanged; the page is painted over later, so these bytes could not
    // be produced again at the end.
    const auto expectedPreview = container->outputImageFileRepresentation("public.jpeg", false, false, 0.7);
    const auto expectedThumbnail = container->thumbnailJPEG();
    ASSERT_TRUE(expectedThumbnail);

    const auto snapshot = container->snapshot();
    // An ordinary copy serves as the control: it holds no picture, so its preview has to come from
    // its layers.
    const auto plain = container->copy();
    ASSERT_TRUE((*snapshot)[0]->heldPicture());
    EXPECT_FALSE((*plain)[0]->heldPicture());
    for (const auto& copy : {snapshot, plain}) {
        // Hides the upper, half-transparent layer in both copies, so that compositing either one
        // gives a visibly different picture.
        copy->operator[](0)->rootLayer()->layer(1)->setTurnedOn(false);
    }
    for (const auto& color : {ci::Color{0, 1, 0, 1}, ci::Color{1, 0, 1, 1}}) {
        pixelLayer(page, color, {0, 0, 300, 200});
        // Painting must withdraw the published picture at once; otherwise the wait below would end
        // on the old one and the raster might not have been written again.
        ASSERT_FALSE(published());
        ASSERT_TRUE(dispatch::runMainUntil(published, 20s));
    }

    const auto fromLayers = plain->savedPictures();
    ASSERT_TRUE(fromLayers.preview);
    // Proves that the hidden layer does change the preview. Without this, the equality checked on
    // the snapshot would not show where its picture came from.
    EXPECT_FALSE(*fromLayers.preview == expectedPreview) << "the copies' layers no longer give that picture";
    const Dictionary form = documentForm(*snapshot);
    ASSERT_NE(form.find("Preview"), nullptr);
    ASSERT_NE(form.find("Thumbnail"), nullptr);
    EXPECT_TRUE(*form.find("Preview")->getIf<fnd::plist::Data>() == fnd::plist::Data(expectedPreview));
    EXPECT_TRUE(*form.find("Thumbnail")->getIf<fnd::plist::Data>() == fnd::plist::Data(*expectedThumbnail));
    // The held picture lasts for one writing: encoding the snapshot above has used it and released
    // it.
    EXPECT_FALSE((*snapshot)[0]->heldPicture()) << "let go once the preview is written";
}

// The raster of a page's picture is lent to the save, which reads the preview's and the
// thumbnail's pixels from it in place; they must be what the picture rendered into a buffer of
// the page's depth gives, over colours under every alpha the raster holds. Its rasters stay
// 8-bit when the page is made deeper after it is first shown, so the 16-bit page reads 8-bit
// pixels as their 16-bit render would.
TEST(NativeDocument, APagesPictureIsReadInPlaceAsItsRenderReadsIt) {
    using namespace std::chrono_literals;
    constexpr std::int64_t side = 256;
    // Alpha rising across, colour rising down (premultiplied), one pixel per 8-bit level.
    std::vector<float> ramp(static_cast<std::size_t>(side * side * 4));
    for (std::int64_t y = 0; y < side; ++y) {
        for (std::int64_t x = 0; x < side; ++x) {
            // At x = 51 and y = 255 the alpha is 0.2 and c is 0.2, giving 0.2, 0, 0.1, 0.2. No
            // colour exceeds its alpha, as premultiplied pixels require, and the first column is
            // fully clear.
            const float a = static_cast<float>(x) / 255.0f;
            const float c = static_cast<float>(y) / 255.0f * a;
            float* p = ramp.data() + (y * side + x) * 4;
            p[0] = c;
            p[1] = a - c;
            p[2] = c * 0.5f;
            p[3] = a;
        }
    }
    const ci::Image image = ci::Image::fromBitmap(std::as_bytes(std::span<const float>(ramp)), side * 4 * sizeof(float),
                                                  side, side, ci::Format::RGBAf);
    const cg::Rect rect{0, 0, double(side), double(side)};
    for (const int depth : {8, 16}) {
        SCOPED_TRACE(depth);
        auto container = PageContainer::make();
        auto page = Page::make();
        page->undoManager()->disableUndoRegistration();
        page->setSize({side, side});
        page->setBitDepth(depth);
        auto layer = qik::ContentLayer::make();
        page->rootLayer()->addLayer(layer);
        canvasOf(*layer).setPixels(image, rect, qik::CoordinateSpace::page, depth);
        page->undoManager()->enableUndoRegistration();
        container->addPage(page);
        ASSERT_TRUE(
            dispatch::runMainUntil([&] { return page->outputImageCache()->currentPicture().has_value(); }, 20s));
        // Held for the rest of the pass, because the raster pointer below and the rendered
        // comparison both refer to it.
        const auto held = page->outputImageCache()->holdCurrentPicture();
        ASSERT_TRUE(held);
        // The cast to an 8-bit accumulator must succeed at both depths; on the 16-bit page this
        // confirms that the raster stayed 8-bit.
        const auto* raster = dynamic_cast<const qic::SurfaceImageAccumulator<qic::PixelARGB8>*>(held->raster.get());
        ASSERT_NE(raster, nullptr);

        const auto inPlace = qik::detail::PageFilePixels::of(*page, "Output Buffer");
        // Equal addresses show that the file's pixels are the surface's own memory; equal contents
        // alone could come from a copy.
        EXPECT_EQ(static_cast<const void*>(inPlace.cgImage(page->colorSpace()).bytes().data()),
                  raster->ioSurface()->baseAddress())
            << "no copy of the picture";
        // The ordinary route for comparison: the same picture, set to the page's extent, flipped
        // and drawn into a new buffer of the page's depth.
        const ci::Image flipped = qic::flippedVertically(qic::bySettingExtent(held->picture.ciImage(), page->extent()));
        const qik::detail::PageFilePixels rendered(
            qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, depth, flipped, page->extent(), "Output Buffer"));
        EXPECT_TRUE(qik::detail::fileImage(*page, inPlace, imageio::kTypeJPEG).pixels ==
                    qik::detail::fileImage(*page, rendered, imageio::kTypeJPEG).pixels);
        // Same size, an uneven reduction and a single pixel. At 100 by 37 one result pixel covers
        // 2.56 by about 6.9 source pixels, so parts of pixels have to be weighted; 1 by 1 averages
        // the whole page.
        for (const qic::IntegralSize size : {qic::IntegralSize{side, side}, {100, 37}, {1, 1}}) {
            SCOPED_TRACE(size.width);
            const cg::Rect extent{0, 0, double(size.width), double(size.height)};
            EXPECT_TRUE(qic::PixelBuffer<qic::PixelRGBA32>(inPlace.areaAveraged(size), extent, "") ==
                        qic::PixelBuffer<qic::PixelRGBA32>(rendered.areaAveraged(size), extent, ""));
        }
        // Averaging is for reducing: a target one column wider than the source, 257 against 256,
        // must be refused.
        EXPECT_ANY_THROW((void)inPlace.areaAveraged({side + 1, side}));
    }
}

TEST(NativeDocument, ThumbnailFitsIntoSquareWithoutEnlarging) {
    // A page that fits within 512 keeps its size. 2048 by 1024 is divided by 4, and 1000 by 4000
    // is scaled by 0.128 to fit its height, giving 128 by 512.
    const std::pair<qic::IntegralSize, qic::IntegralSize> cases[] = {
        {{300, 200}, {300, 200}}, {{2048, 1024}, {512, 256}}, {{1000, 4000}, {128, 512}}};
    for (const auto& [page, thumbnail] : cases) {
        EXPECT_EQ(PageContainer::thumbnailSize(page), thumbnail) << page.width << "x" << page.height;
    }
    auto container = PageContainer::make();
    container->addPage(pageWithLayer({300, 200}));
    // The second half checks that the encoded picture really has the size that the calculation
    // promises.
    const auto jpeg = container->thumbnailJPEG();
    ASSERT_TRUE(jpeg);
    const auto source = imageio::ImageSource::create(imageio::Bytes(*jpeg));
    ASSERT_TRUE(source);
    const auto image = source->createImage(0);
    EXPECT_EQ(image.width, 300u);
    EXPECT_EQ(image.height, 200u);
}

TEST(FlatExport, MultiImageTypesTakeEveryPageOthersTheFirst) {
    auto container = document(3);
    // All three types get the same three-page document; TIFF can hold several images in a file,
    // the other two are expected to hold the first page.
    const std::pair<const char*, std::size_t> cases[] = {{"public.tiff", 3}, {"public.jpeg", 1}, {"public.png", 1}};
    for (const auto& [type, images] : cases) {
        const auto bytes = container->outputImageFileRepresentation(type, true, false, 0.8);
        const auto source = imageio::ImageSource::create(imageio::Bytes(bytes));
        ASSERT_TRUE(source) << type;
        EXPECT_EQ(source->count(), images) << type;
    }
    const auto pdf = container->outputImageFileRepresentation("com.adobe.pdf", false, false, 0.7);
    const auto pdfDocument = pdf::PDFDocument::make(pdf);
    ASSERT_TRUE(pdfDocument);
    EXPECT_EQ(pdfDocument->pageCount(), 3);
    // An unknown type and a document without pages fail with the same code, so it does not tell
    // the two apart.
    EXPECT_EQ(failureCode([&] { (void)container->outputImageFileRepresentation("public.unknown", false, false, 1); }),
              512);
    EXPECT_EQ(
        failureCode([&] { (void)PageContainer::make()->outputImageFileRepresentation("public.png", false, false, 1); }),
        512);
}

// --- metadata of exported files, read back by the exiv2 tool ----------------------------

// A photo's metadata: its camera, its title and where it was taken.
qic::ImageMetadata locatedPhoto() {
    // Location is given in two forms, as coordinates and as a city name, because leaving it out
    // has to remove both; the maker and the title are there to show what must remain.
    const std::string packet = R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:exif="http://ns.adobe.com/exif/1.0/" xmlns:tiff="http://ns.adobe.com/tiff/1.0/"
 xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/">
<tiff:Make>Quorvin Optics</tiff:Make>
<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Tower</rdf:li></rdf:Alt></dc:title>
<exif:GPSLatitude>48,51.5N</exif:GPSLatitude>
<exif:GPSLongitude>2,21.1E</exif:GPSLongitude>
<photoshop:City>Paris</photoshop:City>
</rdf:Description></rdf:RDF></x:xmpmeta>
<?xpacket end="w"?>)";
    auto metadata =
        qic::ImageMetadata::fromXMPData({reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size()});
    EXPECT_TRUE(metadata);
    // This function returns a value, so a fatal assertion cannot be used. A packet that fails to
    // parse is reported above, and empty metadata lets the test run on to its own checks.
    return metadata.value_or(qic::ImageMetadata());
}

class ExportedMetadata : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed assertion in SetUp keeps the test body from running, so the bodies
        // may use container without checking it.
        if (std::system("exiv2 --version > /dev/null 2>&1") != 0) {
            GTEST_SKIP() << "the exiv2 tool is not installed";
        }
        container = PageContainer::make();
        auto page = pageWithLayer({40, 30});
        // An unusual value on purpose to search for: the export without metadata is recognised by
        // the text 240 in its listing.
        page->setResolution(240);
        auto layer = std::dynamic_pointer_cast<qik::ContentLayer>(page->rootLayer()->layer(0));
        ASSERT_TRUE(layer);
        page->undoManager()->disableUndoRegistration();
        // The metadata belongs to the layer's canvas, so the tests also show that exporting a page
        // picks it up from there.
        canvasOf(*layer).setMetadata(locatedPhoto());
        page->undoManager()->enableUndoRegistration();
        container->addPage(page);
    }

    // Every tag exiv2 finds in the file, one per line.
    static std::string listing(const std::vector<std::uint8_t>& file, std::string_view extension) {
        const auto path = std::filesystem::temp_directory_path() /
                          ("qv-export-" + std::to_string(::getpid()) + "." + std::string(extension));
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // when exiv2 opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        std::string output;
        const std::string command = "exiv2 -q -pa '" + path.string() + "' 2>/dev/null";
        // The pointer closes the pipe when the if statement ends, before the file is removed. If
        // the tool cannot be started, the result is empty.
        if (const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose); pipe) {
            std::array<char, 4096> buffer{};
            for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;) {
                output.append(buffer.data(), n);
            }
        }
        std::filesystem::remove(path);
        return output;
    }
    // A plain substring search, so "GPS" matches any tag with it in the name. An empty listing
    // contains nothing, which is why the tests pair each set of absence checks with text that must
    // be there.
    static bool has(const std::string& listing, std::string_view text) {
        return listing.find(text) != std::string::npos;
    }

    std::shared_ptr<PageContainer> container;
};

TEST_F(ExportedMetadata, WithoutLocationTheFileKeepsThePhotosTagsButNoGPSOrPlace) {
    const struct {
        const char* type;
        const char* extension;
    } types[] = {{"public.jpeg", "jpg"}, {"public.tiff", "tif"}};
    for (const auto& t : types) {
        SCOPED_TRACE(t.type);
        // The second argument asks for metadata and the third for location, so this is the photo's
        // tags without the place.
        const std::string without =
            listing(container->outputImageFileRepresentation(t.type, true, false, 0.9), t.extension);
        EXPECT_TRUE(has(without, "Quorvin Optics")) << without;
        EXPECT_TRUE(has(without, "Tower")) << without;
        EXPECT_FALSE(has(without, "GPS")) << without;
        EXPECT_FALSE(has(without, "Paris")) << without;

        const std::string with =
            listing(container->outputImageFileRepresentation(t.type, true, true, 0.9), t.extension);
        EXPECT_TRUE(has(with, "GPSLatitude")) << with;
        EXPECT_TRUE(has(with, "Paris")) << with;

        // Without metadata only what the export adds: the resolution.
        const std::string bare =
            listing(container->outputImageFileRepresentation(t.type, false, false, 0.9), t.extension);
        EXPECT_FALSE(has(bare, "Quorvin Optics")) << bare;
        EXPECT_FALSE(has(bare, "GPS")) << bare;
        EXPECT_TRUE(has(bare, "240")) << bare;
    }
}

TEST_F(ExportedMetadata, ThePagesOwnFileKeepsItsLocation) {
    // The page's own file takes no flags for metadata or location, and it keeps both.
    const auto tiff = outputImageFileRepresentation(*(*container)[0], imageio::kTypeTIFF);
    const std::string tags = listing(tiff, "tif");
    EXPECT_TRUE(has(tags, "GPSLatitude")) << tags;
    EXPECT_TRUE(has(tags, "Quorvin Optics")) << tags;
}

// --- the page's own file ---------------------------------------------------------------

TEST(PageFileRepresentation, IsThePageUprightAtItsDepthOrTheFailedOperation) {
    auto page = Page::make();
    page->undoManager()->disableUndoRegistration();
    page->setSize({6, 4});
    page->setBitDepth(16);
    page->undoManager()->enableUndoRegistration();
    // A red strip along the top of a white page.
    pixelLayer(page, ci::Color{1, 0, 0, 1}, {0, 0, 6, 1});
    for (const auto type : {imageio::kTypeTIFF, imageio::kTypePNG}) {
        SCOPED_TRACE(type);
        const auto file = outputImageFileRepresentation(*page, type);
        // The type is detected from the bytes, so a file with the wrong encoding is noticed before
        // it is decoded.
        EXPECT_EQ(imageio::ImageSource::detectType(file), type);
        const auto source = imageio::ImageSource::create(imageio::Bytes(file));
        ASSERT_TRUE(source);
        ASSERT_EQ(source->count(), 1u);
        const imageio::Image image = source->createImage(0);
        EXPECT_EQ(image.width, 6u);
        EXPECT_EQ(image.height, 4u);
        ASSERT_EQ(image.bitsPerComponent, 16u);
        const auto top = image.rowAs<std::uint16_t>(0);
        const auto bottom = image.rowAs<std::uint16_t>(3);
        // Red is at full strength in both the strip and the white below it, so the green value is
        // what tells them apart: 0 in the first row, 65535 in the last.
        EXPECT_EQ(top[0], 65535);
        EXPECT_EQ(top[1], 0);
        EXPECT_EQ(bottom[0], 65535);
        EXPECT_EQ(bottom[1], 65535);
    }
    // The page's own file reports an unknown type with 900, where the container's export gives
    // 512.
    EXPECT_EQ(failureCode([&] { (void)outputImageFileRepresentation(*page, "public.unknown"); }), 900);

    // A transparent page without content is still a file of the page's size.
    auto clear = Page::make();
    // No size is set on this page, so the 1024 expected below is the default width.
    clear->setBackgroundType(qik::PageBackground::transparent);
    const auto source =
        imageio::ImageSource::create(imageio::Bytes(outputImageFileRepresentation(*clear, imageio::kTypePNG)));
    ASSERT_TRUE(source);
    const imageio::Image image = source->createImage(0);
    EXPECT_EQ(image.width, 1024u);
    ASSERT_TRUE(image.hasAlpha());
    // The fourth value of the first pixel is its alpha; 0 means the transparent background was not
    // filled on export.
    EXPECT_EQ(image.row(0)[3], 0);
}

// --- an independent reader of the document file: Python's plistlib -------------------------

TEST(NativeDocument, PythonsPlistlibReadsTheFileWithItsKeys) {
    // Checks for the interpreter and then for the module, since an installation may lack it;
    // either missing skips the test.
    if (::access("/usr/bin/python3", X_OK) != 0 ||
        std::system("/usr/bin/python3 -c 'import plistlib' 2>/dev/null") != 0) {
        GTEST_SKIP() << "python3 with plistlib not available";
    }
    // Two pages, so that the script can expect a PDF preview beside the JPEG thumbnail.
    auto container = document(2);
    (*container)[0]->setTitleQuietly("Sky");
    const auto bytes = container->nativeFileData();
    const auto dir = std::filesystem::temp_directory_path() / ("qv-plistlib-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "document.plist", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Each failed assert ends the script with a status other than zero and prints the value found.
    // The key-order check works because Python dictionaries keep the order in which plistlib reads
    // the entries.
    const std::string script = R"PY(
import plistlib, sys, datetime
with open(sys.argv[1], 'rb') as f:
    d = plistlib.load(f)
assert d['Type'] == 'Image Document', d['Type']
assert d['Version'] == '1.0', d['Version']
assert 'Creator Application' in d
assert isinstance(d['Creation Date'], datetime.datetime)
assert list(d.keys())[:2] == ['Type', 'Version'], list(d.keys())
assert d['Preview'][:4] == b'%PDF'
assert d['Thumbnail'][:2] == b'\xff\xd8'
pages = d['Pages']
assert len(pages) == 2, len(pages)
assert pages[0]['Title'] == 'Sky'
for page in pages:
    for key in ('Identifier', 'Extent', 'Depth', 'Resolution', 'Layers'):
        assert key in page, key
    assert page['Depth'] == 8
    assert page['Extent'] == [[0.0, 0.0], [40.0, 30.0]], page['Extent']
    assert len(page['Layers']) == 1
)PY";
    std::ofstream(dir / "check.py") << script;
    const std::string command =
        "/usr/bin/python3 '" + (dir / "check.py").string() + "' '" + (dir / "document.plist").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << "plistlib disagreed with the document file";
    std::filesystem::remove_all(dir);
}

} // namespace
