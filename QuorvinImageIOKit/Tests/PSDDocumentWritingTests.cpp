#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageCore/PixelModel/SurfacePixelBuffer.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDPixelBuffers_p.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"
#include "QuorvinImageIOKit/PSD/PSDWriter.hpp"
#include "QuorvinImageIOKit/Tests/PSDWritingFixtures.hpp"

using namespace qio;
using namespace qio::test;

namespace {

using Buffer = std::vector<std::uint8_t>;

PSDErrorCode writeError(PSDWrapper& psd, const std::optional<qic::AnyPixelBuffer>& merged) {
    try {
        (void)psd.serializedRepresentationWithCompositeImage(merged);
    } catch (const PSDError& e) {
        return e.code();
    }
    ADD_FAILURE() << "no error thrown";
    return PSDErrorCode::readUnknownError;
}

PSDWrapper documentWritingDocument(std::int64_t width, std::int64_t height, std::int64_t depth = 8) {
    PSDWrapper psd;
    psd.imageWidth = width;
    psd.imageHeight = height;
    psd.bitDepth = depth;
    return psd;
}

Buffer write(PSDWrapper& psd) {
    return psd.serializedRepresentationWithCompositeImage(colorBuffer(psd.bitDepth, psd.imageWidth, psd.imageHeight));
}

// The buffer's first `count` channels as a writer hands them over: uncompressed, big-endian.
std::vector<qic::AnyChannelData> planesOf(const qic::AnyPixelBuffer& buffer, std::size_t count = 4) {
    auto planes = buffer->compressedChannels(false, qic::ChannelDataCompressionType::none, qic::PredictionType::none,
                                             qic::IneffectiveCompression::keep);
    planes.erase(planes.begin() + static_cast<std::ptrdiff_t>(count), planes.end());
    return planes;
}

// The buffer's pixels in a surface raster, rows in the same order or, for a canvas's
// premultiplied raster, bottom first.
template <typename Element>
qic::AnyPixelBuffer surfaceOf(const qic::AnyPixelBuffer& buffer, bool rowsReversed) {
    using Channel = qic::ChannelData<typename Element::ComponentType>;
    const qic::IntegralSize size = buffer->size();
    std::vector<Channel> channels;
    for (auto& plane : planesOf(buffer)) {
        Channel channel = std::move(*plane.as<typename Element::ComponentType>());
        if (rowsReversed) {
            const auto row = channel.data.size() / static_cast<std::size_t>(size.height);
            for (std::int64_t y = 0; y < size.height / 2; ++y) {
                std::swap_ranges(channel.data.begin() + static_cast<std::ptrdiff_t>(row) * y,
                                 channel.data.begin() + static_cast<std::ptrdiff_t>(row) * (y + 1),
                                 channel.data.end() - static_cast<std::ptrdiff_t>(row) * (y + 1));
            }
        }
        channels.push_back(std::move(channel));
    }
    return qic::AnyPixelBuffer(qic::SurfacePixelBuffer<Element>(size, channels, false, ""));
}

qic::AnyPixelBuffer surfaceOf(const qic::AnyPixelBuffer& buffer, bool rowsReversed = false) {
    switch (buffer->bitDepth()) {
    case 8:
        return surfaceOf<qic::PixelARGB8>(buffer, rowsReversed);
    case 16:
        return surfaceOf<qic::PixelRGBA16>(buffer, rowsReversed);
    default:
        return surfaceOf<qic::PixelRGBA32>(buffer, rowsReversed);
    }
}

// A layer whose first row of noise does not pack and passes 32767 bytes, while the flat row
// below keeps each channel as a whole worth compressing; a surface raster is at most 32767
// pixels wide.
std::shared_ptr<PSDLayerWrapper> longRowsLayer(bool surface) {
    const std::int64_t width = surface ? 32767 : 34000;
    std::mt19937 noise(3);
    std::vector<std::uint8_t> plane(2 * width, 7);
    for (std::int64_t x = 0; x < width; ++x) {
        plane[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(noise());
    }
    std::vector<qic::ChannelData<std::uint8_t>> channels;
    for (int c = 0; c < 4; ++c) {
        channels.emplace_back(plane, qic::ChannelByteOrder::bigEndian, qic::ChannelDataCompressionType::none,
                              qic::PredictionType::none);
    }
    auto layer = std::make_shared<PSDLayerWrapper>(8);
    layer->contentsRect = PSDMacRect(0, 0, 2, width);
    layer->contentImage =
        surface ? qic::AnyPixelBuffer(qic::SurfacePixelBuffer<qic::PixelARGB8>({width, 2}, channels, false, ""))
                : qic::AnyPixelBuffer(qic::PixelBuffer<qic::PixelARGB8>({width, 2}, channels, false, ""));
    return layer;
}

} // namespace

// A record given its planes, or its pixels in a surface raster whose rows 8-bit files take
// straight, is written byte for byte as the same record given the buffer they come from, at
// every depth and compression: small layers are stored plain, noise stays plain, flat
// content packs, and layers of each kind lie side by side in one file. An opaque raster
// handed over as a canvas keeps it (premultiplied, bottom row first) gives the same rows.
TEST(PSDDocumentWriting, planesGivenToARecordAreWrittenAsItsBuffer) {
    enum class Form { buffer, planes, surface, canvasRaster };
    for (const std::int64_t depth : {8, 16, 32}) {
        for (const std::int64_t side : {4, 37}) {
            SCOPED_TRACE(std::to_string(depth) + " bits, side " + std::to_string(side));
            const auto build = [&](Form form) {
                PSDWrapper psd = documentWritingDocument(50, 40, depth);
                auto noise = pixelLayer(depth, 3, 2, side, side, 5);
                auto flat = std::make_shared<PSDLayerWrapper>(depth);
                flat->contentsRect = PSDMacRect(1, 0, 1 + side, side + 2);
                flat->contentImage = flatBuffer(depth, side + 2, side, false);
                for (const auto& layer : {noise, flat}) {
                    const bool opaque = layer == flat;
                    switch (form) {
                    case Form::buffer:
                        break;
                    case Form::planes:
                        layer->contentChannels = planesOf(*layer->contentImage);
                        layer->contentImage.reset();
                        break;
                    case Form::surface:
                        layer->contentImage = surfaceOf(*layer->contentImage);
                        break;
                    case Form::canvasRaster:
                        if (opaque && depth == 8) {
                            layer->premultipliedContent = surfaceOf(*layer->contentImage, true);
                            layer->contentImage.reset();
                        }
                        break;
                    }
                    psd.addLayerWrapper(layer);
                }
                return write(psd);
            };
            const auto expected = build(Form::buffer);
            EXPECT_EQ(build(Form::planes), expected);
            EXPECT_EQ(build(Form::surface), expected);
            EXPECT_EQ(build(Form::canvasRaster), expected);
        }
    }
}

// The writer's row packing against the channel's own RLE compression: the same bytes, row
// counts, byte order and outcome for planes that pack, planes that do not (kept as RLE or
// left plain) and rows of one byte.
TEST(PSDDocumentWriting, packedRowsAreThoseOfTheChannelsOwnCompression) {
    struct Case {
        const char* name;
        std::int64_t width, height;
        int period; // 0: noise; otherwise runs of that length
    };
    const Case cases[] = {
        {"noise", 300, 7, 0}, {"runs", 300, 7, 40}, {"short runs", 257, 5, 2}, {"one column", 1, 9, 3}};
    for (const Case& c : cases) {
        for (const auto ineffective : {qic::IneffectiveCompression::keep, qic::IneffectiveCompression::discard}) {
            SCOPED_TRACE(std::string(c.name) +
                         (ineffective == qic::IneffectiveCompression::keep ? " keep" : " discard"));
            std::mt19937 noise(11);
            std::vector<std::uint8_t> plane(static_cast<std::size_t>(c.width * c.height));
            for (std::size_t i = 0; i < plane.size(); ++i) {
                plane[i] =
                    static_cast<std::uint8_t>(c.period == 0 ? noise() : (i / static_cast<std::size_t>(c.period)) * 37);
            }
            qic::ChannelData<std::uint8_t> expected(plane, qic::ChannelByteOrder::host,
                                                    qic::ChannelDataCompressionType::none, qic::PredictionType::none);
            auto actual = expected;
            expected.compress(qic::ChannelDataCompressionType::rle, qic::PredictionType::none, c.width, c.height,
                              ineffective);
            detail::packRows(actual, c.width, c.height, ineffective);
            EXPECT_EQ(actual.data, expected.data);
            EXPECT_EQ(actual.scanlineByteCounts, expected.scanlineByteCounts);
            EXPECT_EQ(actual.compressionType, expected.compressionType);
            EXPECT_EQ(actual.dataIsBigEndian, expected.dataIsBigEndian);
        }
    }
    qic::ChannelData<std::uint8_t> wrongSize(std::vector<std::uint8_t>(10), qic::ChannelByteOrder::host,
                                             qic::ChannelDataCompressionType::none, qic::PredictionType::none);
    EXPECT_THROW(detail::packRows(wrongSize, 4, 3, qic::IneffectiveCompression::keep), PSDError);
}

// Colour buffers with the same samples wherever their alpha is not zero: a clear pixel has
// no colour to keep.
bool equalWhereVisible(const qic::AnyPixelBuffer& a, const qic::AnyPixelBuffer& b) {
    const auto planes = [](const qic::AnyPixelBuffer& image) {
        return image->compressedChannels(false, qic::ChannelDataCompressionType::none, qic::PredictionType::none,
                                         qic::IneffectiveCompression::keep);
    };
    const auto pa = planes(a), pb = planes(b);
    if (pa.size() != 4 || pb.size() != 4 || a->bitDepth() != b->bitDepth()) {
        return false;
    }
    const std::size_t bytes = static_cast<std::size_t>(a->bitDepth() / 8);
    for (std::size_t i = 0; i < pa[3].data().size(); i += bytes) {
        const bool clear = std::all_of(pa[3].data().begin() + static_cast<std::ptrdiff_t>(i),
                                       pa[3].data().begin() + static_cast<std::ptrdiff_t>(i + bytes),
                                       [](std::uint8_t v) { return v == 0; });
        for (std::size_t c = clear ? 3 : 0; c < 4; ++c) {
            if (!std::equal(pa[c].data().begin() + static_cast<std::ptrdiff_t>(i),
                            pa[c].data().begin() + static_cast<std::ptrdiff_t>(i + bytes),
                            pb[c].data().begin() + static_cast<std::ptrdiff_t>(i))) {
                return false;
            }
        }
    }
    return true;
}

TEST(PSDDocumentWriting, aFreshRecordWritesTheHeaderAndEmptyLayerSections) {
    struct Case {
        std::int64_t width, height, depth, compression;
    };
    for (const auto& c :
         {Case{10, 10, 8, 1}, Case{4, 4, 8, 0}, Case{9, 1, 8, 1}, Case{10, 10, 16, 0}, Case{10, 10, 32, 0}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.depth));
        PSDWrapper psd = documentWritingDocument(c.width, c.height, c.depth);
        const Buffer file = write(psd);
        const FileSections s = fileSections(file, false);
        // No layers: three colour channels only.
        Buffer header = bytesOf("8BPS");
        header.insert(header.end(), {0, 1,
                                     0, 0,
                                     0, 0,
                                     0, 0,
                                     0, 3,
                                     0, 0,
                                     0, static_cast<std::uint8_t>(c.height),
                                     0, 0,
                                     0, static_cast<std::uint8_t>(c.width),
                                     0, static_cast<std::uint8_t>(c.depth),
                                     0, 3});
        EXPECT_EQ(s.header, header);
        EXPECT_EQ(s.layerAndMask, (Buffer{0, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(s.imageDataCompression, c.compression);
        EXPECT_TRUE(s.colorModeData.empty());
    }
}

TEST(PSDDocumentWriting, theWritersOwnResourcesHaveTheirExactBytes) {
    PSDWrapper psd = documentWritingDocument(10, 10);
    psd.addLayerWrapper(pixelLayer(8, 0, 0, 2, 2));
    psd.layers[0]->layerID = 3;
    psd.layers[0]->selected = true;
    psd.addLayerWrapper(pixelLayer(8, 1, 1, 2, 2));
    psd.layers[1]->layerID = 7;
    psd.layers[1]->selected = true;
    const FileSections s = fileSections(write(psd), false);
    const auto resource = [&](std::int64_t id) {
        EXPECT_EQ(s.resources.count(id), 1u) << id;
        return s.resources.find(id)->second;
    };
    EXPECT_EQ(resource(1005).first, (Buffer{0x00, 0x48, 0, 0, 0, 1, 0, 3, 0x00, 0x48, 0, 0, 0, 1, 0, 3}));
    Buffer pascal{12};
    const Buffer name = bytesOf("Transparency");
    pascal.insert(pascal.end(), name.begin(), name.end());
    EXPECT_EQ(resource(1006), std::make_pair(pascal, true));
    Buffer unicode{0, 0, 0, 13};
    for (const auto c : name) {
        unicode.insert(unicode.end(), {0, c});
    }
    unicode.insert(unicode.end(), {0, 0});
    EXPECT_EQ(resource(1045).first, unicode);
    EXPECT_EQ(resource(1045).first.size(), 30u);
    EXPECT_EQ(resource(1037).first, (Buffer{0, 0, 0, 30}));
    EXPECT_EQ(resource(1049).first, (Buffer{0, 0, 0, 30}));
    EXPECT_EQ(resource(1044).first, (Buffer{0, 0, 0, 8}));
    EXPECT_EQ(resource(1069).first, (Buffer{0, 2, 0, 0, 0, 3, 0, 0, 0, 7}));
    EXPECT_EQ(s.resources.count(1042), 0u);
    // The XMP packet of empty metadata, prepared for export.
    EXPECT_GT(resource(1060).first.size(), 0u);
    const Buffer version = resource(1057).first;
    ASSERT_GE(version.size(), 13u);
    EXPECT_EQ(Buffer(version.begin(), version.begin() + 5), (Buffer{0, 0, 0, 1, 1}));
    EXPECT_EQ(Buffer(version.end() - 4, version.end()), (Buffer{0, 0, 0, 1}));
}

TEST(PSDDocumentWriting, optionalResourcesAndKeptBlocks) {
    PSDWrapper psd = documentWritingDocument(10, 10);
    psd.enableLayerEffects = false;
    auto unnamed = std::make_shared<PSDAlphaChannel>();
    unnamed->image = grayBuffer(8, 10, 10);
    psd.addAlphaChannel(unnamed);
    psd.imageResources.push_back({1026, "kept", {1, 2, 3}});
    psd.addLayerWrapper(pixelLayer(8, 0, 0, 3, 3));
    psd.layers[0]->targeted = true;
    psd.addLayerWrapper(pixelLayer(8, 0, 0, 3, 3));
    psd.addLayerWrapper(pixelLayer(8, 0, 0, 3, 3));
    psd.layers[2]->targeted = true;
    const FileSections s = fileSections(write(psd), false);
    EXPECT_EQ(s.resources.find(1042)->second, std::make_pair(Buffer{0}, true));
    // "Transparency", then the unnamed channel.
    EXPECT_EQ(s.resources.find(1006)->second.first.back(), 0);
    const Buffer unicode = s.resources.find(1045)->second.first;
    EXPECT_EQ(Buffer(unicode.end() - 6, unicode.end()), (Buffer{0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(s.resources.find(1024)->second.first, (Buffer{0, 2}));
    EXPECT_EQ(psd.targetLayerIndex, 2);
    EXPECT_EQ(s.resources.find(1026)->second, std::make_pair(Buffer{1, 2, 3}, true));
    EXPECT_EQ(s.header[13], 5); // three layers' composite: four channels and one alpha channel
}

TEST(PSDDocumentWriting, layerIDsAreMadeUniqueAndNonZero) {
    PSDWrapper psd = documentWritingDocument(4, 4);
    for (const std::int64_t id : {0, 5, 5}) {
        psd.addLayerWrapper(pixelLayer(8, 0, 0, 1, 1));
        psd.layers.back()->layerID = id;
    }
    (void)write(psd);
    EXPECT_EQ(psd.layers[0]->layerID, 6);
    EXPECT_EQ(psd.layers[1]->layerID, 7);
    EXPECT_EQ(psd.layers[2]->layerID, 5);
    EXPECT_EQ(psd.minimumNewLayerID, 8);
    // A second write hands out nothing new.
    (void)write(psd);
    EXPECT_EQ(psd.layers[0]->layerID, 6);
    EXPECT_EQ(psd.minimumNewLayerID, 8);

    PSDWrapper single = documentWritingDocument(4, 4);
    single.addLayerWrapper(pixelLayer(8, 0, 0, 1, 1));
    single.addLayerWrapper(pixelLayer(8, 0, 0, 1, 1));
    single.layers[1]->layerID = -4;
    // An absent merged image is refused, but the ids are made unique first.
    EXPECT_EQ(writeError(single, std::nullopt), PSDErrorCode::writeParameterError);
    EXPECT_EQ(single.layers[0]->layerID, 1);
    EXPECT_EQ(single.layers[1]->layerID, -4);
    EXPECT_EQ(single.minimumNewLayerID, 2);
}

TEST(PSDDocumentWriting, groupsAndBlendKeysTheRecordCannotHold) {
    PSDWrapper psd = documentWritingDocument(4, 4);
    psd.addLayerWrapper(pixelLayer(8, 0, 0, 2, 2));
    psd.addSectionDivider();
    auto group = std::make_shared<PSDLayerWrapper>(8);
    group->setType(PSDLayerType::group());
    group->blendMode = PSDFourCharCode("pass");
    group->expanded = false;
    psd.addLayerWrapper(group);
    const Buffer file = write(psd);
    // The pass-through key appears only in the section divider block of the group.
    Buffer lsct = bytesOf("8BIMlsct");
    lsct.insert(lsct.end(), {0, 0, 0, 16, 0, 0, 0, 2});
    const Buffer pass = bytesOf("8BIMpass");
    lsct.insert(lsct.end(), pass.begin(), pass.end());
    lsct.insert(lsct.end(), {0, 0, 0, 0});
    EXPECT_EQ(occurrences(file, lsct), 1u);
    EXPECT_EQ(occurrences(file, pass), 1u);
    Buffer divider = bytesOf("8BIMlsct");
    divider.insert(divider.end(), {0, 0, 0, 4, 0, 0, 0, 3});
    EXPECT_EQ(occurrences(file, divider), 1u);

    const PSDWrapper read(file);
    ASSERT_EQ(read.layers.size(), 3u);
    EXPECT_EQ(read.layers[1]->type(), PSDLayerType::sectionDivider());
    EXPECT_EQ(read.layers[2]->type(), PSDLayerType::group());
    EXPECT_FALSE(read.layers[2]->expanded);
    EXPECT_EQ(read.layers[2]->blendMode, "pass");
    EXPECT_TRUE(read.layers[2]->pixelDataIrrelevantToAppearanceOfDocument);

    for (const std::int64_t depth : {16, 32}) {
        SCOPED_TRACE(depth);
        PSDWrapper deep = documentWritingDocument(4, 4, depth);
        deep.addLayerWrapper(pixelLayer(depth, 0, 0, 2, 2));
        deep.layers[0]->blendMode = PSDFourCharCode("over");
        const Buffer deepFile = write(deep);
        const auto& properties = deep.layers[0]->propertiesDictionary();
        EXPECT_EQ(deep.layers[0]->blendMode, "over");
        const PSDWrapper deepRead(deepFile);
        ASSERT_EQ(deepRead.layers.size(), 1u);
        if (depth == 32) {
            ASSERT_EQ(properties.count("PSD Blend Mode"), 1u);
            EXPECT_EQ(std::any_cast<PSDFourCharCode>(properties.at("PSD Blend Mode")), "over");
            EXPECT_EQ(deepRead.layers[0]->blendMode, "norm");
        } else {
            EXPECT_TRUE(properties.empty());
            EXPECT_EQ(deepRead.layers[0]->blendMode, "over");
        }
    }
}

TEST(PSDDocumentWriting, layerRecordFieldsAndMaskDataForms) {
    struct MaskCase {
        const char* name;
        bool real;
        bool feather;
        std::int64_t length;
    };
    for (const auto& c : {MaskCase{"plain", false, false, 20}, MaskCase{"real", true, false, 36},
                          MaskCase{"feather", false, true, 28}, MaskCase{"real and feather", true, true, 48}}) {
        SCOPED_TRACE(c.name);
        PSDWrapper psd = documentWritingDocument(20, 20);
        auto layer = pixelLayer(8, 2, 3, 9, 5);
        layer->name = "Ebene \u00FC \u4E00";
        layer->opacity = 0.5;
        layer->fillOpacity = 0.5;
        layer->visible = false;
        layer->clipping = true;
        layer->lockFlags = 0x80000001;
        layer->colorLabel = 4;
        layer->hasLayerMask = true;
        layer->maskRect = PSDMacRect(1, 1, 11, 13);
        layer->maskImage = grayBuffer(8, 12, 10);
        layer->maskDefaultColor = 0.0;
        layer->maskDisabled = true;
        layer->hasRealFlags = c.real;
        layer->realMaskRect = PSDMacRect(0, 0, 2, 2);
        layer->maskHasUserMaskFeather = c.feather;
        layer->userMaskFeather = 2.5;
        layer->layerBlendingRanges = Buffer{1, 2, 3, 4};
        psd.addLayerWrapper(layer);
        const Buffer file = write(psd);
        const PSDWrapper read(file);
        ASSERT_EQ(read.layers.size(), 1u);
        const PSDLayerWrapper& l = *read.layers[0];
        EXPECT_EQ(l.name, layer->name);
        EXPECT_EQ(l.opacity, 127.0 / 255.0);
        EXPECT_EQ(l.fillOpacity, 127.0 / 255.0);
        EXPECT_FALSE(l.visible);
        EXPECT_TRUE(l.clipping);
        EXPECT_EQ(l.lockFlags, 0x80000001);
        EXPECT_EQ(l.colorLabel, 4);
        EXPECT_EQ(l.contentsRect, layer->contentsRect);
        EXPECT_EQ(l.layerBlendingRanges, layer->layerBlendingRanges);
        EXPECT_TRUE(l.hasLayerMask);
        EXPECT_EQ(l.maskRect, layer->maskRect);
        EXPECT_EQ(l.maskDefaultColor, 0.0);
        EXPECT_TRUE(l.maskDisabled);
        EXPECT_EQ(l.hasRealFlags, c.real);
        EXPECT_EQ(l.maskHasUserMaskFeather, c.feather);
        if (c.feather) {
            EXPECT_EQ(l.userMaskFeather, 2.5);
        }
        EXPECT_TRUE(samePixels(l.contentImage, layer->contentImage));
        EXPECT_TRUE(qic::equal(l.maskImage, layer->maskImage));
        // The mask data block holds its length right after the extra data length.
        Buffer maskStart{0, 0, 0, static_cast<std::uint8_t>(c.length), 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 11, 0,
                         0, 0, 13};
        EXPECT_EQ(occurrences(file, maskStart), 1u);
    }
}

TEST(PSDDocumentWriting, channelsAreCompressedBySizeAndDepth) {
    struct Case {
        std::int64_t depth, width, height;
        std::int64_t contentCode, maskCode;
    };
    const Case cases[] = {
        {8, 8, 8, 0, 0}, {8, 9, 1, 1, 1}, {8, 30, 20, 1, 1}, {16, 4, 4, 0, 3}, {16, 30, 20, 3, 3}, {32, 30, 20, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "@" + std::to_string(c.depth));
        // Flat pixels, so that every requested compression pays and is kept.
        auto layer = std::make_shared<PSDLayerWrapper>(c.depth);
        layer->contentsRect = PSDMacRect(0, 0, c.height, c.width);
        layer->contentImage = flatBuffer(c.depth, c.width, c.height, false);
        layer->hasLayerMask = true;
        layer->maskRect = layer->contentsRect;
        layer->maskImage = flatBuffer(c.depth, c.width, c.height, true);
        layer->prepareChannelDataForExport();
        ASSERT_EQ(layer->channelDataPreparedForExport.size(), 5u);
        const auto code = [&](std::int64_t id) {
            const auto& channel = layer->channelDataPreparedForExport.at(id);
            return static_cast<std::int64_t>(*psdCompressionType(channel.compressionType(), channel.predictionType()));
        };
        EXPECT_EQ(code(0), c.contentCode);
        EXPECT_EQ(code(-2), c.maskCode);
        // Written once; a second write has nothing left.
        PSDWriter writer;
        layer->writeChannelImageData(writer, false);
        EXPECT_GT(writer.size(), 0);
        PSDWriter again;
        layer->writeChannelImageData(again, false);
        EXPECT_EQ(again.size(), 0);
    }
    // Without a content image: four empty raw channels of stated length 2.
    PSDLayerWrapper empty(16);
    PSDWriter writer;
    empty.writeLayerRecord(writer, false);
    const Buffer& record = writer.data();
    EXPECT_EQ(Buffer(record.begin() + 16, record.begin() + 42),
              (Buffer{0, 4, 0xFF, 0xFF, 0, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0, 0, 2, 0, 2, 0, 0, 0, 2}));
}

TEST(PSDDocumentWriting, bigFilesUseLongLengths) {
    PSDWrapper psd = documentWritingDocument(12, 10);
    psd.bigFile = true;
    psd.addLayerWrapper(pixelLayer(8, 0, 0, 12, 10));
    Buffer layers = write(psd);
    {
        const FileSections s = fileSections(layers, true);
        // An 8-byte layer info length, the layer list padded to an even length; 4-byte RLE
        // counts in the layer's channels and in the composite.
        std::int64_t infoLength = 0;
        for (int i = 0; i < 8; ++i) {
            infoLength = infoLength << 8 | s.layerAndMask[static_cast<std::size_t>(i)];
        }
        EXPECT_EQ(infoLength % 2, 0);
        EXPECT_EQ(static_cast<std::int64_t>(s.layerAndMask.size()), 8 + infoLength + 4);
        EXPECT_EQ(s.imageDataCompression, 1);
        const PSDWrapper read(layers);
        ASSERT_EQ(read.layers.size(), 1u);
        EXPECT_EQ(read.imageDataChannelData[0].scanlineByteCounts().size(), 10u);
        EXPECT_TRUE(samePixels(read.layers[0]->contentImage, psd.layers[0]->contentImage));
    }
    // Kept document blocks: "8B64" with an 8-byte length for the long keys only. (A kept
    // "Layr" is a layer list; this one holds none.)
    PSDWrapper kept = documentWritingDocument(12, 10);
    kept.bigFile = true;
    kept.additionalLayerAndMaskInfo.insert_or_assign(PSDFourCharCode("Layr"), Buffer{0, 0});
    kept.additionalLayerAndMaskInfo.insert_or_assign(PSDFourCharCode("lsct"), Buffer{0, 0, 0, 0});
    kept.additionalLayerAndMaskInfo.insert_or_assign(PSDFourCharCode("lnk3"), Buffer{1});
    const Buffer file = write(kept);
    EXPECT_EQ(file[5], 2);
    const FileSections s = fileSections(file, true);
    Buffer layr = bytesOf("8B64Layr");
    layr.insert(layr.end(), {0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0});
    EXPECT_EQ(occurrences(s.layerAndMask, layr), 1u);
    Buffer lsct = bytesOf("8BIMlsct");
    lsct.insert(lsct.end(), {0, 0, 0, 4, 0, 0, 0, 0});
    EXPECT_EQ(occurrences(s.layerAndMask, lsct), 1u);
    EXPECT_EQ(occurrences(s.layerAndMask, bytesOf("8B64lnk3")), 1u);
    const PSDWrapper read(file);
    EXPECT_TRUE(read.layers.empty());
    EXPECT_EQ(read.imageDataChannelData[0].scanlineByteCounts().size(), 10u);
}

TEST(PSDDocumentWriting, recordsThatCouldNotBeReadBackAreRefusedBeforeWriting) {
    struct Case {
        const char* name;
        std::function<void(PSDWrapper&)> change;
    };
    const Case cases[] = {
        {"layer mask without image",
         [](PSDWrapper& p) {
             p.layers[0]->hasLayerMask = true;
             p.layers[0]->maskRect = PSDMacRect(0, 0, 2, 2);
         }},
        {"layer mask of another size",
         [](PSDWrapper& p) {
             p.layers[0]->hasLayerMask = true;
             p.layers[0]->maskRect = PSDMacRect(0, 0, 2, 2);
             p.layers[0]->maskImage = grayBuffer(8, 3, 2);
         }},
        {"colour mask image",
         [](PSDWrapper& p) {
             p.layers[0]->hasLayerMask = true;
             p.layers[0]->maskRect = PSDMacRect(0, 0, 2, 2);
             p.layers[0]->maskImage = colorBuffer(8, 2, 2);
         }},
        {"contents without image", [](PSDWrapper& p) { p.layers[0]->contentImage.reset(); }},
        {"content of another size", [](PSDWrapper& p) { p.layers[0]->contentImage = colorBuffer(8, 3, 4); }},
        {"content of another depth", [](PSDWrapper& p) { p.layers[0]->contentImage = colorBuffer(16, 4, 4); }},
        {"canvas raster of another size",
         [](PSDWrapper& p) { p.layers[0]->premultipliedContent = surfaceOf(colorBuffer(8, 3, 4)); }},
        {"canvas raster not of 8-bit surface pixels",
         [](PSDWrapper& p) { p.layers[0]->premultipliedContent = colorBuffer(16, 4, 4); }},
        {"three planes", [](PSDWrapper& p) { p.layers[0]->contentChannels = planesOf(colorBuffer(8, 4, 4), 3); }},
        {"planes of another size",
         [](PSDWrapper& p) { p.layers[0]->contentChannels = planesOf(colorBuffer(8, 4, 3)); }},
        {"planes of another depth",
         [](PSDWrapper& p) { p.layers[0]->contentChannels = planesOf(colorBuffer(16, 4, 4)); }},
        {"compressed planes",
         [](PSDWrapper& p) {
             auto planes = planesOf(colorBuffer(8, 4, 4));
             planes[1].setCompressionType(qic::ChannelDataCompressionType::rle);
             p.layers[0]->contentChannels = std::move(planes);
         }},
        {"alpha channel without image", [](PSDWrapper& p) { p.addAlphaChannel(std::make_shared<PSDAlphaChannel>()); }},
        {"alpha channel of another size",
         [](PSDWrapper& p) {
             auto a = std::make_shared<PSDAlphaChannel>();
             a->image = grayBuffer(8, 9, 10);
             p.addAlphaChannel(a);
         }},
        {"RLE rows too long for 16 bits", [](PSDWrapper& p) { p.addLayerWrapper(longRowsLayer(false)); }},
        {"RLE rows of a surface raster too long for 16 bits",
         [](PSDWrapper& p) { p.addLayerWrapper(longRowsLayer(true)); }},
        {"depth 24", [](PSDWrapper& p) { p.bitDepth = 24; }},
        {"one record listed twice", [](PSDWrapper& p) { p.addLayerWrapper(p.layers[0]); }},
        {"layer of another depth", [](PSDWrapper& p) { p.addLayerWrapper(std::make_shared<PSDLayerWrapper>(16)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PSDWrapper psd = documentWritingDocument(10, 10);
        psd.addLayerWrapper(pixelLayer(8, 0, 0, 4, 4));
        c.change(psd);
        EXPECT_EQ(writeError(psd, colorBuffer(8, 10, 10)), PSDErrorCode::writeParameterError);
    }
    for (const auto& merged : {colorBuffer(8, 9, 10), colorBuffer(16, 10, 10), grayBuffer(8, 10, 10)}) {
        PSDWrapper psd = documentWritingDocument(10, 10);
        EXPECT_EQ(writeError(psd, merged), PSDErrorCode::writeParameterError);
    }
}

TEST(PSDDocumentWriting, whatIsWrittenIsReadBackWithItsLayersChannelsAndPixels) {
    for (const bool big : {false, true}) {
        for (const std::int64_t depth : {8, 16, 32}) {
            SCOPED_TRACE(std::to_string(depth) + (big ? " PSB" : " PSD"));
            PSDWrapper psd = documentWritingDocument(40, 30, depth);
            psd.bigFile = big;
            psd.hRes = 300;
            psd.vRes = 300;
            psd.globalLightAngle = 120;
            psd.patternData = Buffer{9, 8, 7};
            psd.propertiesDictionary.set("Setting", fnd::plist::Value(std::int64_t(4)));
            psd.metadata = qic::ImageMetadata::fromXMPData(bytesOf(
                R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
                R"(<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title><rdf:Alt>)"
                R"(<rdf:li xml:lang="x-default">Testbild</rdf:li></rdf:Alt></dc:title></rdf:Description>)"
                R"(</rdf:RDF></x:xmpmeta>)"));
            ASSERT_TRUE(psd.metadata);
            psd.addLayerWrapper(pixelLayer(depth, 0, 0, 40, 30, 5));
            psd.addLayerWrapper(pixelLayer(depth, -5, 10, 20, 12, 6));
            psd.layers[1]->hasLayerMask = true;
            psd.layers[1]->maskRect = PSDMacRect(8, -6, 24, 16);
            psd.layers[1]->maskImage = grayBuffer(depth, 22, 16);
            psd.addSectionDivider();
            auto group = std::make_shared<PSDLayerWrapper>(depth);
            group->setType(PSDLayerType::group());
            group->name = "Gruppe";
            psd.addLayerWrapper(group);
            auto alpha = std::make_shared<PSDAlphaChannel>();
            alpha->image = grayBuffer(depth, 40, 30);
            alpha->name = "Auswahl";
            psd.addAlphaChannel(alpha);
            const auto merged = colorBuffer(depth, 40, 30, 9);
            const Buffer file = psd.serializedRepresentationWithCompositeImage(merged);

            const PSDWrapper read(file);
            EXPECT_EQ(read.bigFile, big);
            EXPECT_EQ(read.bitDepth, depth);
            EXPECT_EQ(read.numberOfChannels, 5);
            EXPECT_NEAR(read.hRes, 300.0, 1e-9);
            EXPECT_EQ(read.globalLightAngle, 120);
            EXPECT_EQ(read.patternData, psd.patternData);
            EXPECT_EQ(read.propertiesDictionary, psd.propertiesDictionary);
            // The metadata travels as XMP, prepared for export; the record's own is unchanged.
            ASSERT_TRUE(read.metadata);
            EXPECT_EQ(read.metadata->titles(), std::optional<std::vector<std::string>>({"Testbild"}));
            EXPECT_TRUE(read.metadata->imageMetadataTag("XResolution", "{TIFF}"));
            EXPECT_EQ(psd.metadata->imageMetadataTag("XResolution", "{TIFF}"), std::nullopt);
            EXPECT_EQ(read.minimumNewLayerID, psd.minimumNewLayerID);
            EXPECT_TRUE(read.compositeImageHasAlphaChannel);
            EXPECT_TRUE(equalWhereVisible(*read.compositeImage(), merged));
            ASSERT_TRUE(read.alphaChannels);
            ASSERT_EQ(read.alphaChannels->size(), 1u);
            EXPECT_EQ((*read.alphaChannels)[0]->name, std::optional<std::string>(std::string("Auswahl") + '\0'));
            EXPECT_TRUE(qic::equal((*read.alphaChannels)[0]->image, alpha->image));
            ASSERT_EQ(read.layers.size(), psd.layers.size());
            for (std::size_t i = 0; i < psd.layers.size(); ++i) {
                SCOPED_TRACE(i);
                const auto& a = *psd.layers[i];
                const auto& b = *read.layers[i];
                EXPECT_EQ(b.name, a.name);
                EXPECT_EQ(b.layerID, a.layerID);
                EXPECT_EQ(b.contentsRect, a.contentsRect);
                EXPECT_EQ(b.type(), a.type());
                EXPECT_EQ(b.blendMode, a.blendMode);
                EXPECT_TRUE(samePixels(b.contentImage, a.contentImage));
                EXPECT_EQ(b.hasLayerMask, a.hasLayerMask);
                EXPECT_TRUE(qic::equal(b.maskImage, a.maskImage));
            }
        }
    }
}

TEST(PSDDocumentWriting, aDocumentWithoutLayersHasNoCompositeTransparency) {
    PSDWrapper psd = documentWritingDocument(12, 12);
    for (const char* name : {"Eins", "Zwei"}) {
        auto alpha = std::make_shared<PSDAlphaChannel>();
        alpha->image = grayBuffer(8, 12, 12);
        alpha->name = name;
        psd.addAlphaChannel(alpha);
    }
    const auto merged = colorBuffer(8, 12, 12);
    const Buffer file = psd.serializedRepresentationWithCompositeImage(merged);
    const FileSections s = fileSections(file, false);
    EXPECT_EQ(s.header[13], 5);
    EXPECT_EQ(occurrences(file, bytesOf("Transparency")), 0u);
    const PSDWrapper read(file);
    ASSERT_TRUE(read.alphaChannels);
    ASSERT_EQ(read.alphaChannels->size(), 2u);
    EXPECT_EQ((*read.alphaChannels)[0]->name, std::optional<std::string>(std::string("Eins") + '\0'));
    EXPECT_EQ((*read.alphaChannels)[1]->name, std::optional<std::string>(std::string("Zwei") + '\0'));
    // The composite is read back opaque: a file without layers keeps no transparency.
    const auto composite = read.compositeImage();
    ASSERT_TRUE(composite);
    const auto* pixels = composite->as<qic::SurfacePixelBuffer<qic::PixelARGB8>>();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->subscript(0, 11)->alphaComponent, 255);
}

TEST(PSDDocumentWriting, colourModeDataIsWrittenVerbatimOrLeftEmpty) {
    for (const std::int64_t depth : {8, 32}) {
        SCOPED_TRACE(depth);
        PSDWrapper kept = documentWritingDocument(4, 4, depth);
        kept.colorModeData = Buffer{1, 2, 3};
        EXPECT_EQ(fileSections(write(kept), false).colorModeData, (Buffer{1, 2, 3}));
        // Without the framework's resource for 32-bit documents the section stays empty.
        PSDWrapper fresh = documentWritingDocument(4, 4, depth);
        EXPECT_TRUE(fileSections(write(fresh), false).colorModeData.empty());
    }
}

TEST(PSDDocumentWriting, applicationPropertiesTravelInThePlstBlock) {
    using fnd::plist::Array;
    using fnd::plist::Dictionary;
    using fnd::plist::Value;
    PSDWrapper psd = documentWritingDocument(4, 4);
    for (const std::int64_t id : {10, 11, 12}) {
        psd.addLayerWrapper(pixelLayer(8, 0, 0, 1, 1));
        psd.layers.back()->layerID = id;
    }
    // Paired by position and confirmed by id: the second element names another layer, and
    // the third layer has no element. A blend key stored as text is no blend key.
    Array perLayer{Value(Dictionary{{"PSD Layer ID", Value(std::int64_t(10))},
                                    {"Locked", Value(true)},
                                    {"PSD Blend Mode", Value("over")}}),
                   Value(Dictionary{{"PSD Layer ID", Value(std::int64_t(99))}, {"Locked", Value(true)}})};
    psd.propertiesDictionary.set("PSD Layers", Value(perLayer));
    psd.propertiesDictionary.set("Grid", Value(8.5));
    const PSDWrapper read(write(psd));
    EXPECT_EQ(read.propertiesDictionary, psd.propertiesDictionary);
    ASSERT_EQ(read.layers.size(), 3u);
    const auto& first = read.layers[0]->propertiesDictionary();
    ASSERT_EQ(first.count("Locked"), 1u);
    EXPECT_EQ(std::any_cast<Value>(first.at("Locked")), Value(true));
    EXPECT_EQ(read.layers[0]->blendMode, "norm");
    EXPECT_TRUE(read.layers[1]->propertiesDictionary().empty());
    EXPECT_TRUE(read.layers[2]->propertiesDictionary().empty());

    // The observer: a four-character code under the key becomes the blend key.
    PSDLayerWrapper layer(8);
    layer.setPropertiesDictionary({{"PSD Blend Mode", std::any(PSDFourCharCode("hMix"))}});
    EXPECT_EQ(layer.blendMode, "hMix");

    // Blocks kept by another application's key are not this one's; one that is no property
    // list fails the read with the property-list reader's error.
    PSDWrapper foreign = documentWritingDocument(4, 4);
    Dictionary other;
    other.set("com.example.Other", Value(Dictionary{{"Grid", Value(1.0)}}));
    foreign.additionalLayerAndMaskInfo.insert_or_assign(PSDFourCharCode("plst"), fnd::plist::xmlData(Value(other)));
    EXPECT_TRUE(PSDWrapper(write(foreign)).propertiesDictionary.empty());
    PSDWrapper broken = documentWritingDocument(4, 4);
    broken.additionalLayerAndMaskInfo.insert_or_assign(PSDFourCharCode("plst"), bytesOf("<plist>"));
    EXPECT_THROW(PSDWrapper(write(broken)), fnd::CocoaError);
}

// Transparent composites are stored matted against white and read back straight; an opaque
// one is stored without a transparency channel, and extra alpha channels follow the colour
// with identifiers that tell them from the transparency.
TEST(PSDDocumentWriting, theCompositeIsMattedAgainstWhiteAndItsChannelsLaidOutAsOtherEditorsDo) {
    for (const bool transparent : {true, false}) {
        SCOPED_TRACE(transparent);
        PSDWrapper psd = documentWritingDocument(12, 12);
        psd.addLayerWrapper(pixelLayer(8, 0, 0, 4, 4));
        auto alpha = std::make_shared<PSDAlphaChannel>();
        alpha->image = grayBuffer(8, 12, 12);
        alpha->name = "Eins";
        psd.addAlphaChannel(alpha);
        // colorBuffer has a transparent corner; flatBuffer is opaque.
        const auto merged = transparent ? colorBuffer(8, 12, 12) : flatBuffer(8, 12, 12, false);
        const Buffer file = psd.serializedRepresentationWithCompositeImage(merged);
        const FileSections s = fileSections(file, false);
        EXPECT_EQ(s.header[13], transparent ? 5 : 4);
        EXPECT_EQ(occurrences(file, bytesOf("Transparency")), transparent ? 1u : 0u);
        const auto ids = s.resources.find(1053);
        ASSERT_NE(ids, s.resources.end());
        EXPECT_EQ(ids->second.first, transparent ? (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 1})
                                                 : (std::vector<std::uint8_t>{0, 0, 0, 1}));
        const PSDWrapper read(file);
        EXPECT_EQ(read.compositeImageHasAlphaChannel, transparent);
        ASSERT_TRUE(read.alphaChannels);
        ASSERT_EQ(read.alphaChannels->size(), 1u);
        EXPECT_EQ((*read.alphaChannels)[0]->name, std::optional<std::string>(std::string("Eins") + '\0'));
        // The stored colour where the composite is transparent is white; what is read back
        // is the straight colour where there is any, within a level.
        const auto composite = read.compositeImage();
        ASSERT_TRUE(composite);
        const auto* in = merged.as<qic::PixelBuffer<qic::PixelARGB8>>();
        const auto* out = composite->as<qic::SurfacePixelBuffer<qic::PixelARGB8>>();
        ASSERT_NE(out, nullptr);
        for (std::int64_t y = 0; y < 12; ++y) {
            for (std::int64_t x = 0; x < 12; ++x) {
                const auto a = *in->subscript(x, y), b = *out->subscript(x, y);
                EXPECT_EQ(a.alphaComponent, b.alphaComponent);
                if (a.alphaComponent > 0) {
                    EXPECT_LE(std::abs(int(a.redComponent) - int(b.redComponent)), 1);
                    EXPECT_LE(std::abs(int(a.blueComponent) - int(b.blueComponent)), 1);
                }
            }
        }
        if (transparent) {
            std::vector<qic::AnyChannelData> stored(read.imageDataChannelData.begin(),
                                                    read.imageDataChannelData.begin() + 4);
            for (auto& c : stored) {
                std::visit([](auto& typed) { typed.decompress(12, 12); }, c.storage());
            }
            EXPECT_EQ(stored[3].data()[0], 0);
            EXPECT_EQ(stored[0].data()[0], 255) << "a clear pixel is stored as white";
        }
    }
}

namespace {

// The buffer's pixels again, in a surface raster: the kind a render hands over.
qic::AnyPixelBuffer inSurface(const qic::AnyPixelBuffer& buffer) {
    auto planes = planesOf(buffer);
    const auto make = [&]<typename Element>() {
        using Component = typename Element::ComponentType;
        std::vector<qic::ChannelData<Component>> channels;
        for (auto& plane : planes) {
            channels.push_back(std::move(*plane.as<Component>()));
        }
        return qic::AnyPixelBuffer(qic::SurfacePixelBuffer<Element>(buffer->size(), channels, false, ""));
    };
    return buffer->bitDepth() == 8 ? make.template operator()<qic::PixelARGB8>()
                                   : make.template operator()<qic::PixelRGBA16>();
}

} // namespace

// A merged image handed over late, from a raster of either kind, with its transparency
// guessed right or wrong, gives the bytes of one handed over at once.
TEST(PSDDocumentWritingTest, ALateMergedImageGivesTheSameBytesWhateverWasExpected) {
    for (const std::int64_t depth : {8, 16}) {
        for (const bool transparent : {true, false}) {
            for (const std::int64_t side : {8, 40}) {
                SCOPED_TRACE(testing::Message() << depth << "-bit, " << side << " px, transparent " << transparent);
                const qic::AnyPixelBuffer merged =
                    transparent ? colorBuffer(depth, side + 3, side) : flatBuffer(depth, side + 3, side, false);
                const auto document = [&] {
                    PSDWrapper psd = documentWritingDocument(side + 3, side, depth);
                    psd.addLayerWrapper(pixelLayer(depth, 1, 2, side / 2, side / 3));
                    // Rows an 8-bit file takes straight from a raster, written while the
                    // merged image is awaited.
                    auto rows = pixelLayer(depth, 0, 1, side, side / 2, 4);
                    rows->contentImage = surfaceOf(*rows->contentImage);
                    psd.addLayerWrapper(rows);
                    auto channel = std::make_shared<PSDAlphaChannel>();
                    channel->image = grayBuffer(depth, side + 3, side);
                    channel->name = "Extra";
                    psd.addAlphaChannel(channel);
                    return psd;
                };
                PSDWrapper once = document();
                const Buffer expected = once.serializedRepresentationWithCompositeImage(merged);
                EXPECT_EQ(once.compositeImageHasAlphaChannel, transparent);
                for (const bool expectTransparency : {true, false}) {
                    for (const auto& late : {merged, inSurface(merged)}) {
                        PSDWrapper psd = document();
                        EXPECT_EQ(
                            psd.serializedRepresentationWithCompositeImage([&] { return late; }, expectTransparency),
                            expected)
                            << "expected transparency " << expectTransparency;
                    }
                }
            }
        }
    }
    // A merged image of the wrong size is refused however late it comes, and the maker's
    // own failure passes through, also while rows are being written.
    PSDWrapper psd = documentWritingDocument(10, 10);
    EXPECT_THROW((void)psd.serializedRepresentationWithCompositeImage([] { return colorBuffer(8, 9, 10); }, true),
                 PSDError);
    PSDWrapper failing = documentWritingDocument(10, 10);
    auto rows = pixelLayer(8, 0, 0, 10, 10);
    rows->contentImage = surfaceOf(*rows->contentImage);
    failing.addLayerWrapper(rows);
    EXPECT_THROW((void)failing.serializedRepresentationWithCompositeImage(
                     []() -> qic::AnyPixelBuffer { throw std::runtime_error("render failed"); }, false),
                 std::runtime_error);
}
