// A file read by ranges is the record read from its bytes in memory, whatever the window
// and whether the stored channels are kept; a file that shrinks while it is read is refused
// as truncated.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <unistd.h>

#include "Platform/foundation/ReadOnlyFile.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"
#include "QuorvinImageIOKit/Tests/PSDWritingFixtures.hpp"

using namespace qio;
using namespace qio::test;
namespace fs = std::filesystem;

namespace {

using Buffer = std::vector<std::uint8_t>;

// One folder per process: test programs of other checkouts may run at the same time.
fs::path rangeReadingFolder() { return fs::temp_directory_path() / ("qv-psd-ranges-" + std::to_string(::getpid())); }

fs::path writtenFile(const std::string& name, const Buffer& bytes) {
    fs::create_directories(rangeReadingFolder());
    const fs::path path = rangeReadingFolder() / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Layers with masks (one a real user mask too), an empty layer, two extra alpha channels:
// every kind of channel the reader decodes, in the depth and format given.
Buffer rangeReadingDocument(std::int64_t depth, bool big) {
    PSDWrapper psd;
    psd.imageWidth = 40;
    psd.imageHeight = 30;
    psd.bitDepth = depth;
    psd.bigFile = big;
    psd.imageResources.push_back({1026, "kept", {1, 2, 3}});
    auto masked = pixelLayer(depth, 2, 3, 31, 22, 5);
    masked->name = "masked";
    masked->hasLayerMask = true;
    masked->maskRect = PSDMacRect(1, 1, 21, 33);
    masked->maskImage = grayBuffer(depth, 32, 20, 7);
    masked->hasRealFlags = true;
    masked->realMaskRect = PSDMacRect(0, 0, 2, 2);
    psd.addLayerWrapper(masked);
    psd.addLayerWrapper(pixelLayer(depth, 0, 0, 40, 30, 9));
    auto empty = std::make_shared<PSDLayerWrapper>(depth);
    empty->name = "empty";
    psd.addLayerWrapper(empty);
    for (unsigned seed : {11u, 12u}) {
        auto alpha = std::make_shared<PSDAlphaChannel>();
        alpha->image = grayBuffer(depth, 40, 30, seed);
        psd.addAlphaChannel(alpha);
    }
    return psd.serializedRepresentationWithCompositeImage(colorBuffer(depth, 40, 30, 13));
}

// Layers whose colour channels are too large for the scanner's window, in sizes that make a
// released read fill the next layer's channels into the buffers of the one before (smaller
// and then larger than those), and the merged image into the last layer's.
Buffer largeLayersDocument() {
    PSDWrapper psd;
    psd.imageWidth = 640;
    psd.imageHeight = 480;
    for (const auto& [width, height, seed] :
         {std::tuple{600, 400, 21u}, {300, 250, 22u}, {640, 480, 23u}, {320, 240, 24u}}) {
        psd.addLayerWrapper(pixelLayer(8, 0, 0, width, height, seed));
    }
    return psd.serializedRepresentationWithCompositeImage(colorBuffer(8, 640, 480, 25));
}

// The same pixels, compared as the planes the raster stores them as (both reads make the
// same kind of raster); samePixels' pixel at a time is too slow for the corpus under the
// sanitizers.
bool samePlanes(const std::optional<qic::AnyPixelBuffer>& a, const std::optional<qic::AnyPixelBuffer>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    if (!((*a)->size() == (*b)->size()) || (*a)->bitDepth() != (*b)->bitDepth() || (*a)->model() != (*b)->model()) {
        return false;
    }
    const auto planes = [](const qic::AnyPixelBuffer& buffer) {
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& channel :
             buffer->compressedChannels(false, qic::ChannelDataCompressionType::none, qic::PredictionType::none,
                                        qic::IneffectiveCompression::keep)) {
            out.push_back(channel.data());
        }
        return out;
    };
    return planes(*a) == planes(*b);
}

// What the import takes of a record, and the stored channels where both reads keep them. A
// read of the layers only has no merged image when the file has layers.
void expectSameRecord(const PSDWrapper& read, const PSDWrapper& expected, PSDStoredChannels stored) {
    const bool channelsKept = stored == PSDStoredChannels::kept;
    EXPECT_EQ(read.bigFile, expected.bigFile);
    EXPECT_EQ(read.imageWidth, expected.imageWidth);
    EXPECT_EQ(read.imageHeight, expected.imageHeight);
    EXPECT_EQ(read.bitDepth, expected.bitDepth);
    EXPECT_EQ(read.colorSpace, expected.colorSpace);
    EXPECT_EQ(read.metadata, expected.metadata);
    EXPECT_EQ(read.imageResources, expected.imageResources);
    EXPECT_EQ(read.colorModeData, expected.colorModeData);
    EXPECT_EQ(read.globalLayerMaskData, expected.globalLayerMaskData);
    EXPECT_EQ(read.additionalLayerAndMaskInfo, expected.additionalLayerAndMaskInfo);
    EXPECT_EQ(read.patternData, expected.patternData);
    EXPECT_EQ(read.propertiesDictionary, expected.propertiesDictionary);
    EXPECT_EQ(read.selectedLayerIDs, expected.selectedLayerIDs);
    if (stored == PSDStoredChannels::layersOnly && !expected.layers.empty()) {
        EXPECT_FALSE(read.compositeImage());
    } else {
        EXPECT_TRUE(samePlanes(read.compositeImage(), expected.compositeImage()));
    }
    ASSERT_EQ(read.alphaChannels.has_value(), expected.alphaChannels.has_value());
    if (read.alphaChannels) {
        ASSERT_EQ(read.alphaChannels->size(), expected.alphaChannels->size());
        for (std::size_t i = 0; i < read.alphaChannels->size(); ++i) {
            EXPECT_EQ((*read.alphaChannels)[i]->name, (*expected.alphaChannels)[i]->name);
            EXPECT_TRUE(samePlanes((*read.alphaChannels)[i]->image, (*expected.alphaChannels)[i]->image));
        }
    }
    ASSERT_EQ(read.layers.size(), expected.layers.size());
    for (std::size_t i = 0; i < read.layers.size(); ++i) {
        SCOPED_TRACE("layer " + std::to_string(i));
        const PSDLayerWrapper& a = *read.layers[i];
        const PSDLayerWrapper& b = *expected.layers[i];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.layerID, b.layerID);
        EXPECT_EQ(a.type(), b.type());
        EXPECT_EQ(a.contentsRect, b.contentsRect);
        EXPECT_EQ(a.maskRect, b.maskRect);
        EXPECT_EQ(a.realMaskRect, b.realMaskRect);
        EXPECT_EQ(a.blendMode, b.blendMode);
        EXPECT_EQ(a.opacity, b.opacity);
        EXPECT_EQ(a.taggedData, b.taggedData);
        EXPECT_EQ(a.layerBlendingRanges, b.layerBlendingRanges);
        EXPECT_TRUE(samePlanes(a.contentImage, b.contentImage));
        EXPECT_TRUE(samePlanes(a.maskImage, b.maskImage));
        EXPECT_TRUE(samePlanes(a.realMaskImage, b.realMaskImage));
        ASSERT_EQ(a.channelInfo.size(), b.channelInfo.size());
        for (std::size_t c = 0; c < a.channelInfo.size(); ++c) {
            EXPECT_EQ(PSDLayerWrapper::channelID(a.channelInfo[c]), PSDLayerWrapper::channelID(b.channelInfo[c]));
            EXPECT_EQ(PSDLayerWrapper::statedLength(a.channelInfo[c]), PSDLayerWrapper::statedLength(b.channelInfo[c]));
            EXPECT_EQ(a.channelInfo[c].compressionType(), b.channelInfo[c].compressionType());
            if (channelsKept) {
                EXPECT_EQ(a.channelInfo[c].data(), b.channelInfo[c].data());
                EXPECT_EQ(a.channelInfo[c].scanlineByteCounts(), b.channelInfo[c].scanlineByteCounts());
            } else {
                EXPECT_TRUE(a.channelInfo[c].data().empty());
            }
        }
    }
}

std::optional<PSDErrorCode> refusal(const std::function<void()>& read) {
    try {
        read();
    } catch (const PSDError& e) {
        return e.code();
    }
    return std::nullopt;
}

// The generated documents, and every file of the corpus (made by other editors: missing
// section tails, per-channel row counts, damaged files, other colour modes).
std::vector<fs::path> rangeReadingFiles() {
    std::vector<fs::path> files;
    for (const auto& [name, depth, big] :
         {std::tuple{"layers-8.psd", 8, false}, {"layers-16.psd", 16, false}, {"layers-8.psb", 8, true}}) {
        files.push_back(writtenFile(name, rangeReadingDocument(depth, big)));
    }
    files.push_back(writtenFile("large-layers.psd", largeLayersDocument()));
    const fs::path corpus = fs::path(QV_CORPUS_DIR) / "psd";
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(corpus, error)) {
        const auto ext = entry.path().extension();
        if (ext == ".psd" || ext == ".psb") {
            files.push_back(entry.path());
        }
    }
    return files;
}

} // namespace

TEST(PSDFileReading, ARecordReadByRangesIsTheRecordReadFromMemory) {
    struct Reading {
        std::size_t window;
        PSDStoredChannels stored;
    };
    // A one-byte window refills on every field; the default window with the channels let go,
    // and the import's own reading, which also skips the merged image of a layered file.
    constexpr Reading readings[] = {
        {1, PSDStoredChannels::kept},
        {PSDScanner::defaultWindowBytes, PSDStoredChannels::released},
        {PSDScanner::defaultWindowBytes, PSDStoredChannels::layersOnly},
    };
    int files = 0, refused = 0;
    for (const fs::path& path : rangeReadingFiles()) {
        SCOPED_TRACE(path.filename().string());
        std::ifstream in(path, std::ios::binary);
        const Buffer bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::optional<PSDWrapper> expected;
        const auto expectedRefusal = refusal([&] { expected.emplace(bytes); });
        refused += expectedRefusal ? 1 : 0;
        ++files;
        const fnd::ReadOnlyFile file(path);
        for (const Reading& reading : readings) {
            SCOPED_TRACE("window " + std::to_string(reading.window));
            std::optional<PSDWrapper> read;
            const auto readRefusal = refusal([&] { read.emplace(file, reading.stored, reading.window); });
            EXPECT_EQ(readRefusal, expectedRefusal);
            if (read && expected) {
                expectSameRecord(*read, *expected, reading.stored);
            }
        }
    }
    fs::remove_all(rangeReadingFolder());
    EXPECT_GE(files, 4);
    std::cout << files << " files read by ranges, " << refused << " of them refused alike\n";
}

TEST(PSDFileReading, AFileThatShrinksWhileOpenIsRefusedAsTruncated) {
    const Buffer bytes = rangeReadingDocument(8, false);
    const auto size = static_cast<std::int64_t>(bytes.size());
    // Inside the header, the image resources, the layer records, a layer's channels, the
    // image data; one byte short.
    for (const std::int64_t cut :
         {std::int64_t(20), std::int64_t(60), std::int64_t(300), size / 2, size - 200, size - 1}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const fs::path path = writtenFile("shrinking.psd", bytes);
        const fnd::ReadOnlyFile file(path);
        fs::resize_file(path, static_cast<std::uintmax_t>(cut));
        for (const auto stored :
             {PSDStoredChannels::kept, PSDStoredChannels::released, PSDStoredChannels::layersOnly}) {
            EXPECT_EQ(refusal([&] { PSDWrapper read(file, stored); }), PSDErrorCode::readUnexpectedEndOfFile);
        }
    }
    fs::remove_all(rangeReadingFolder());
}
