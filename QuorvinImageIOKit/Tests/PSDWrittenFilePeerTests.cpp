// Files the writer makes are read by psd-tools, an independent reader, with the layers,
// bounds, blend keys and pixels they were written with.
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include <zlib.h>

#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"
#include "QuorvinImageIOKit/Tests/PSDReference.hpp"
#include "QuorvinImageIOKit/Tests/PSDWritingFixtures.hpp"

using namespace qio;
using namespace qio::test;

namespace {

// The big-endian planes of a buffer, in its channel order (red, green, blue, alpha or grey).
std::vector<PlaneDigest> writtenFilePeerPlanesOf(const qic::AnyPixelBuffer& image) {
    // Uncompressed data is requested so that the checksum and length cover the plain samples,
    // whatever packing the file uses.
    std::vector<PlaneDigest> out;
    for (const auto& c : image->compressedChannels(false, qic::ChannelDataCompressionType::none,
                                                   qic::PredictionType::none, qic::IneffectiveCompression::keep)) {
        out.push_back({static_cast<std::uint32_t>(crc32(0, c.data().data(), static_cast<uInt>(c.data().size()))),
                       c.data().size()});
    }
    return out;
}

// The composite's planes as the file stores them: colour matted against white. The
// fixtures' transparency is all or nothing, so clear pixels store white and the rest their
// colour.
std::vector<PlaneDigest> mattedPlanesOf(const qic::AnyPixelBuffer& image) {
    // The channels are held by value because the loop below overwrites their colour samples; the
    // caller's image must stay as it was written.
    auto channels = image->compressedChannels(false, qic::ChannelDataCompressionType::none, qic::PredictionType::none,
                                              qic::IneffectiveCompression::keep);
    const std::size_t bytes = static_cast<std::size_t>(image->bitDepth() / 8);
    // White as a big-endian sample: all ones for integers, 1.0f for floats.
    const std::vector<std::uint8_t> white =
        bytes == 4 ? std::vector<std::uint8_t>{0x3F, 0x80, 0, 0} : std::vector<std::uint8_t>(bytes, 0xFF);
    // The planes share one size and sample width, so the byte offset of an alpha sample is also
    // that of its colour samples. At 16 bits, i = 2 covers bytes 2 and 3 of each plane.
    for (std::size_t i = 0; i < channels[3].data().size(); i += bytes) {
        const auto& alpha = channels[3].data();
        // A zero sample has only zero bytes at each depth, including the float 0.0 that
        // colorBuffer stores, so no decoding is needed. Partial alpha would be left unmatted here,
        // so such a fixture would need real blending.
        if (std::all_of(alpha.begin() + static_cast<std::ptrdiff_t>(i),
                        alpha.begin() + static_cast<std::ptrdiff_t>(i + bytes),
                        [](std::uint8_t v) { return v == 0; })) {
            // Only the three colour planes turn white; the alpha plane keeps its zeros and is
            // compared as it is.
            for (std::size_t c = 0; c < 3; ++c) {
                std::copy(white.begin(), white.end(), channels[c].data().begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    std::vector<PlaneDigest> out;
    for (const auto& c : channels) {
        out.push_back({static_cast<std::uint32_t>(crc32(0, c.data().data(), static_cast<uInt>(c.data().size()))),
                       c.data().size()});
    }
    return out;
}

// What was put into one file, kept in memory until the reader's report for that file name can be
// compared with it.
struct Written {
    std::string name;
    // The record as written (ids and 32-bit blend properties as the writer left them).
    std::shared_ptr<PSDWrapper> record;
    qic::AnyPixelBuffer merged;
};

// Builds a 48 x 32 document with five layer records: a background, a masked layer, and a group
// made of divider, inner layer and group record. Each raster has its own seed, so planes taken
// from the wrong layer give different checksums.
std::shared_ptr<PSDWrapper> makeRecord(std::int64_t depth, bool big) {
    auto psd = std::make_shared<PSDWrapper>();
    psd->imageWidth = 48;
    psd->imageHeight = 32;
    psd->bitDepth = depth;
    psd->bigFile = big;
    auto background = pixelLayer(depth, 0, 0, 48, 32, 11);
    background->name = "Hintergrund";
    psd->addLayerWrapper(background);
    // The layer starts at x = -4, left of the canvas, so negative bounds have to survive the round
    // trip.
    auto masked = pixelLayer(depth, -4, 6, 30, 20, 12);
    masked->name = "Maske \u00E9\u4E00";
    masked->blendMode = PSDFourCharCode("mul ");
    masked->opacity = 0.6;
    masked->hasLayerMask = true;
    // The rectangle is 40 wide and 26 high (28 - 2), which must match the mask image below. It
    // differs from the layer's own rectangle, so the two cannot be confused unnoticed.
    masked->maskRect = PSDMacRect(2, 0, 28, 40);
    masked->maskImage = grayBuffer(depth, 40, 26, 13);
    psd->addLayerWrapper(masked);
    // Records run from bottom to top, so the divider that ends the group is added before the
    // group's contents and the group record after them.
    psd->addSectionDivider();
    auto inner = pixelLayer(depth, 10, 10, 9, 7, 14);
    inner->name = "Innen";
    inner->blendMode = PSDFourCharCode("over");
    psd->addLayerWrapper(inner);
    auto group = std::make_shared<PSDLayerWrapper>(depth);
    group->setType(PSDLayerType::group());
    group->name = "Gruppe";
    group->blendMode = PSDFourCharCode("pass");
    psd->addLayerWrapper(group);
    auto alpha = std::make_shared<PSDAlphaChannel>();
    // An alpha channel spans the whole canvas, unlike a layer's mask, which has a rectangle of its
    // own.
    alpha->image = grayBuffer(depth, 48, 32, 15);
    alpha->name = "Auswahl";
    psd->addAlphaChannel(alpha);
    psd->propertiesDictionary.set("Grid", fnd::plist::Value(1.0));
    return psd;
}

} // namespace

TEST(PSDWrittenFilePeer, psdToolsReadsWhatTheWriterMakes) {
    if (!fs::exists(peerPython)) {
        GTEST_SKIP() << "no " << peerPython;
    }
    // The process id keeps test runs at the same time from sharing a folder.
    const fs::path folder = fs::temp_directory_path() / ("qv-psd-peer-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::vector<Written> written;
    // Both formats at three depths give six files, "8.psd" to "32.psb"; the names are the keys for
    // finding the results later.
    for (const bool big : {false, true}) {
        for (const std::int64_t depth : {8, 16, 32}) {
            // The composite is an independent raster with seed 16 and not a blend of the layers,
            // so the test shows that the writer stores the image it is given.
            Written w{std::to_string(depth) + (big ? ".psb" : ".psd"), makeRecord(depth, big),
                      colorBuffer(depth, 48, 32, 16)};
            const auto bytes = w.record->serializedRepresentationWithCompositeImage(w.merged);
            // The stream is a temporary that closes at the end of the statement, so the file is
            // complete before the reader opens it.
            std::ofstream(folder / w.name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            written.push_back(std::move(w));
        }
    }
    const auto reference = referenceStructure(folder);
    // The folder is removed before the skip and the first assertion, since either of them leaves
    // the function early.
    fs::remove_all(folder);
    if (!reference) {
        GTEST_SKIP() << "psd-tools is not installed";
    }
    for (const auto& w : written) {
        SCOPED_TRACE(w.name);
        const auto found = reference->find(w.name);
        ASSERT_NE(found, reference->end());
        const ReferenceFile& ref = found->second;
        ASSERT_TRUE(ref.readable);
        const PSDWrapper& psd = *w.record;
        ASSERT_EQ(ref.header.size(), 6u);
        // The header's version is 1 for the standard format and 2 for the big one.
        EXPECT_EQ(ref.header[0], psd.bigFile ? 2 : 1);
        // Five channels: three colours, the composite's transparency and the one added alpha
        // channel.
        EXPECT_EQ(ref.header[1], 5);
        EXPECT_EQ(ref.header[4], psd.bitDepth);
        // The composite: red, green, blue, transparency, then the alpha channel.
        std::vector<PlaneDigest> composite = mattedPlanesOf(w.merged);
        const auto alpha = writtenFilePeerPlanesOf(*(*psd.alphaChannels)[0]->image);
        composite.insert(composite.end(), alpha.begin(), alpha.end());
        ASSERT_EQ(ref.planes.count("composite"), 1u);
        for (std::size_t i = 0; i < composite.size(); ++i) {
            EXPECT_EQ(ref.planes.at("composite").at(static_cast<int>(i)), composite[i]) << "composite " << i;
        }
        ASSERT_EQ(ref.layers.size(), psd.layers.size());
        // The format stores the layer count negated when the first extra channel is the
        // composite's transparency, so five layers read as -5.
        EXPECT_EQ(ref.layerCount, -static_cast<std::int64_t>(psd.layers.size()));
        for (std::size_t i = 0; i < psd.layers.size(); ++i) {
            SCOPED_TRACE("layer " + std::to_string(i));
            const auto& r = ref.layers[i];
            const PSDLayerWrapper& l = *psd.layers[i];
            EXPECT_EQ(PSDMacRect(r.top, r.left, r.bottom, r.right), l.contentsRect);
            EXPECT_EQ(r.nameHex, hexText(l.name));
            // The expected byte is truncated, not rounded; the masked layer's 0.6 gives 153.
            EXPECT_EQ(r.opacity, static_cast<std::int64_t>(l.opacity * 255));
            // 32-bit documents hold some keys only in the layer's properties.
            const bool remapped = psd.bitDepth == 32 && l.propertiesDictionary().count("PSD Blend Mode") != 0;
            // A remapped layer is expected as "norm" in its record; any other layer keeps its own
            // key.
            EXPECT_EQ(r.blendKey, hexText(remapped ? "norm" : l.blendMode.rawValue()));
            // Planes in record order: transparency, red, green, blue, user mask.
            std::vector<PlaneDigest> planes;
            if (l.contentImage) {
                const auto colour = writtenFilePeerPlanesOf(*l.contentImage);
                // Layer records put transparency first while the buffer has alpha last, hence
                // index 3 before 0, 1 and 2.
                planes = {colour[3], colour[0], colour[1], colour[2]};
            }
            if (l.maskImage) {
                planes.push_back(writtenFilePeerPlanesOf(*l.maskImage)[0]);
            }
            const auto layerPlanes = ref.planes.find("layer" + std::to_string(i));
            // Layers with neither content nor mask, such as the group record, must not appear in
            // the reader's planes at all. The `continue` keeps the end iterator from being
            // dereferenced below.
            if (planes.empty()) {
                EXPECT_EQ(layerPlanes, ref.planes.end());
                continue;
            }
            ASSERT_NE(layerPlanes, ref.planes.end());
            ASSERT_EQ(layerPlanes->second.size(), planes.size());
            for (std::size_t j = 0; j < planes.size(); ++j) {
                EXPECT_EQ(layerPlanes->second.at(static_cast<int>(j)), planes[j]) << "channel " << j;
            }
        }
    }
}
