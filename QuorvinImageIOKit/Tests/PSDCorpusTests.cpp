// Every file of the corpus (made by other editors) is read completely or refused with the
// error for an unsupported colour mode, and what is read agrees with an independent reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>
#include <variant>

#include <zlib.h>

#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"
#include "QuorvinImageIOKit/Tests/PSDReference.hpp"

using namespace qio;
using namespace qio::test;
namespace fs = std::filesystem;

namespace {

const fs::path corpusCorpusRoot = fs::path(QV_CORPUS_DIR) / "psd";

std::string channelList(const PSDLayerWrapper& layer) {
    std::string out;
    for (const auto& c : layer.channelInfo) {
        out += (out.empty() ? "" : ",") + std::to_string(PSDLayerWrapper::channelID(c)) + ":" +
               std::to_string(PSDLayerWrapper::statedLength(c));
    }
    return out.empty() ? "-" : out;
}

// Decodes a stored channel as a pixel buffer would and digests its big-endian samples.
PlaneDigest decodedPlane(const qic::AnyChannelData& stored, std::int64_t width, std::int64_t height) {
    qic::AnyChannelData channel = stored;
    std::visit(
        [&](auto& c) {
            c.decompress(width, height);
            c.convertToBigEndian();
        },
        channel.storage());
    const auto& data = channel.data();
    return {static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size()))), data.size()};
}

std::vector<std::uint8_t> psdCorpusReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The header's colour mode, read directly so the test knows which files must be refused.
std::int64_t headerColorMode(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() >= 26 ? (std::int64_t(bytes[24]) << 8 | bytes[25]) : -1;
}

// An 8-bit level of a big-endian sample as psd-tools renders it: 16-bit levels over 256,
// float levels times 256, clipped.
int renderedLevel(const std::uint8_t* sample, std::int64_t depth) {
    if (depth == 8) {
        return sample[0];
    }
    if (depth == 16) {
        return (sample[0] << 8 | sample[1]) / 256;
    }
    const std::uint32_t bits =
        std::uint32_t(sample[0]) << 24 | std::uint32_t(sample[1]) << 16 | std::uint32_t(sample[2]) << 8 | sample[3];
    const double v = std::bit_cast<float>(bits) * 256.0;
    return static_cast<int>(std::clamp(v, 0.0, 255.0));
}

// Compares the decoded composite with psd-tools' rendering of it, within one level (the
// two round differently at 16 and 32 bits). psd-tools un-mattes partly transparent colour
// against white and decides by its own rule whether a fourth channel is transparency, so
// colour is compared where the rendering is opaque, and transparency where both have one.
// Returns whether a comparison took place.
bool expectCompositeMatchesRendering(const PSDWrapper& psd, const ReferenceFile& ref) {
    if (!ref.renderedComposite) {
        return false;
    }
    const auto composite = psd.compositeImage();
    EXPECT_TRUE(composite);
    if (!composite) {
        return false;
    }
    EXPECT_EQ(ref.renderedWidth, psd.imageWidth);
    EXPECT_EQ(ref.renderedHeight, psd.imageHeight);
    std::ifstream in(*ref.renderedComposite, std::ios::binary);
    const std::vector<std::uint8_t> rendered{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const int renderedChannels = ref.renderedMode == "RGBA" ? 4 : 3;
    const auto pixels = static_cast<std::size_t>(psd.imageWidth * psd.imageHeight);
    EXPECT_EQ(rendered.size(), pixels * static_cast<std::size_t>(renderedChannels));
    if (rendered.size() != pixels * static_cast<std::size_t>(renderedChannels)) {
        return false;
    }
    const auto planes = (*composite)
                            ->compressedChannels(false, qic::ChannelDataCompressionType::none,
                                                 qic::PredictionType::none, qic::IneffectiveCompression::keep);
    const auto sampleBytes = static_cast<std::size_t>(psd.bitDepth / 8);
    const bool compareAlpha = renderedChannels == 4 && psd.compositeImageHasAlphaChannel;
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* out = rendered.data() + i * static_cast<std::size_t>(renderedChannels);
        const bool opaque = renderedChannels == 3 || out[3] == 255;
        for (int c = 0; c < 4; ++c) {
            if ((c < 3 && !opaque) || (c == 3 && !compareAlpha)) {
                continue;
            }
            const int ours =
                renderedLevel(planes[static_cast<std::size_t>(c)].data().data() + i * sampleBytes, psd.bitDepth);
            if (std::abs(ours - out[c]) > (psd.bitDepth == 8 ? 0 : 1)) {
                ++mismatches;
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
    return true;
}

} // namespace

TEST(PSDCorpus, everyFileIsReadOrRefusedForItsColourMode) {
    if (!fs::exists(corpusCorpusRoot)) {
        GTEST_SKIP() << "no corpus at " << corpusCorpusRoot;
    }
    const fs::path renderings = fs::temp_directory_path() / ("qv-psd-renderings-" + std::to_string(::getpid()));
    fs::create_directories(renderings);
    const auto reference = referenceStructure(corpusCorpusRoot, renderings);
    if (!reference) {
        std::cout << "psd-tools not available: the structure is not cross-checked\n";
    }
    int read = 0, refused = 0, damaged = 0, planes = 0, profiles = 0, withMetadata = 0, rendered = 0;
    for (const auto& entry : fs::recursive_directory_iterator(corpusCorpusRoot)) {
        const auto ext = entry.path().extension();
        if (ext != ".psd" && ext != ".psb") {
            continue;
        }
        const std::string name = fs::relative(entry.path(), corpusCorpusRoot).string();
        SCOPED_TRACE(name);
        const auto bytes = psdCorpusReadFile(entry.path());
        const bool rgb = headerColorMode(bytes) == 3;
        std::optional<PSDWrapper> psd;
        try {
            psd.emplace(bytes);
        } catch (const PSDError& e) {
            ++refused;
            // A file whose image data the independent reader cannot decode either is damaged;
            // it must be refused as such.
            const auto found = reference ? reference->find(name) : reference->end();
            if (rgb && reference && found != reference->end() && found->second.compositeDamaged) {
                EXPECT_TRUE(e.code() == PSDErrorCode::readUnexpectedEndOfFile ||
                            e.code() == PSDErrorCode::readCorruptFile)
                    << e.what();
                ++damaged;
                continue;
            }
            EXPECT_FALSE(rgb) << "RGB file refused with " << e.what();
            EXPECT_EQ(e.code(), PSDErrorCode::readUnsupportedColorMode) << e.what();
            continue;
        }
        ++read;
        EXPECT_TRUE(rgb);
        EXPECT_EQ(static_cast<std::int64_t>(psd->imageDataChannelData.size()), psd->numberOfChannels);
        EXPECT_TRUE(psd->metadata);
        if (!reference) {
            continue;
        }
        const auto found = reference->find(name);
        ASSERT_NE(found, reference->end());
        const ReferenceFile& ref = found->second;
        ASSERT_TRUE(ref.readable);
        ASSERT_EQ(ref.header.size(), 6u);
        EXPECT_EQ(ref.header[0], psd->bigFile ? 2 : 1);
        EXPECT_EQ(ref.header[1], psd->numberOfChannels);
        EXPECT_EQ(ref.header[2], psd->imageHeight);
        EXPECT_EQ(ref.header[3], psd->imageWidth);
        EXPECT_EQ(ref.header[4], psd->bitDepth);
        // A file with an XMP packet has metadata; one without any an empty tree.
        ASSERT_TRUE(psd->metadata);
        if (ref.hasXMP) {
            EXPECT_FALSE(psd->metadata->rawMetadata().empty());
            ++withMetadata;
        }
        // The colour space carries the file's profile.
        if (const auto icc = ref.planes.find("icc"); icc != ref.planes.end()) {
            const auto data = psd->colorSpace.iccData();
            ASSERT_TRUE(data);
            EXPECT_EQ((PlaneDigest{static_cast<std::uint32_t>(crc32(0, data->data(), static_cast<uInt>(data->size()))),
                                   data->size()}),
                      icc->second.at(0));
            ++profiles;
        } else {
            EXPECT_EQ(psd->colorSpace, cg::ColorSpace::deviceRGB());
        }
        // The composite decodes to the same samples as the independent reader's. Where that
        // reader finds the image data damaged and this one reads it (a layer section that
        // leaves out its tail, with each channel's row counts before its rows), there are no
        // samples to compare.
        const auto& compositePlanes =
            ref.planes.count("composite") ? ref.planes.at("composite") : std::map<int, PlaneDigest>{};
        if (!ref.compositeDamaged) {
            EXPECT_EQ(compositePlanes.size(), psd->imageDataChannelData.size());
        }
        for (const auto& [index, digest] : compositePlanes) {
            SCOPED_TRACE("composite channel " + std::to_string(index));
            ASSERT_LT(static_cast<std::size_t>(index), psd->imageDataChannelData.size());
            EXPECT_EQ(decodedPlane(psd->imageDataChannelData[static_cast<std::size_t>(index)], psd->imageWidth,
                                   psd->imageHeight),
                      digest);
            ++planes;
        }
        if (expectCompositeMatchesRendering(*psd, ref)) {
            ++rendered;
        }
        if (!ref.hasLayers) {
            continue;
        }
        EXPECT_EQ(ref.layerCount < 0, psd->compositeImageHasAlphaChannel);
        ASSERT_EQ(ref.layers.size(), psd->layers.size());
        for (std::size_t i = 0; i < ref.layers.size(); ++i) {
            SCOPED_TRACE("layer " + std::to_string(i));
            const auto& r = ref.layers[i];
            const auto& l = *psd->layers[i];
            // Inverted edges are read as an empty rectangle.
            EXPECT_EQ(PSDMacRect(r.top, r.left, std::max(r.top, r.bottom), std::max(r.left, r.right)), l.contentsRect);
            EXPECT_EQ(r.blendKey, hexText(l.blendMode.rawValue()));
            EXPECT_EQ(r.opacity, static_cast<std::int64_t>(std::lround(l.opacity * 255)));
            // The reader sorts a layer's channels by id once it has built its content image.
            std::vector<std::pair<std::int64_t, std::string>> referenceChannels;
            if (r.channels != "-") {
                std::istringstream list(r.channels);
                std::string item;
                while (std::getline(list, item, ',')) {
                    referenceChannels.emplace_back(std::stoll(item.substr(0, item.find(':'))), item);
                }
            }
            auto expectedOrder = referenceChannels;
            if (l.contentImage) {
                std::stable_sort(expectedOrder.begin(), expectedOrder.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
            }
            std::string expectedList;
            for (const auto& [id, item] : expectedOrder) {
                expectedList += (expectedList.empty() ? "" : ",") + item;
            }
            EXPECT_EQ(expectedList.empty() ? "-" : expectedList, channelList(l));
            EXPECT_EQ(r.nameHex, hexText(l.name));
            const auto layerPlanes = ref.planes.find("layer" + std::to_string(i));
            if (layerPlanes != ref.planes.end()) {
                for (const auto& [index, digest] : layerPlanes->second) {
                    SCOPED_TRACE("channel " + std::to_string(index));
                    ASSERT_LT(static_cast<std::size_t>(index), referenceChannels.size());
                    // The same channel by id and by its rank among channels of that id.
                    const std::int64_t id = referenceChannels[static_cast<std::size_t>(index)].first;
                    const auto rank = std::count_if(referenceChannels.begin(), referenceChannels.begin() + index,
                                                    [&](const auto& c) { return c.first == id; });
                    std::vector<const qic::AnyChannelData*> sameID;
                    for (const auto& c : l.channelInfo) {
                        if (PSDLayerWrapper::channelID(c) == id) {
                            sameID.push_back(&c);
                        }
                    }
                    ASSERT_LT(static_cast<std::size_t>(rank), sameID.size());
                    const auto& channel = *sameID[static_cast<std::size_t>(rank)];
                    const PSDMacRect& rect = l.rectForChannel(PSDLayerWrapper::channelID(channel));
                    EXPECT_EQ(decodedPlane(channel, rect.width(), rect.height()), digest);
                    ++planes;
                }
            }
            for (const auto& c : l.channelInfo) {
                EXPECT_EQ(static_cast<std::int64_t>(c.data().size() + 2 +
                                                    c.scanlineByteCounts().size() * (psd->bigFile ? 4 : 2)),
                          PSDLayerWrapper::statedLength(c));
            }
        }
    }
    fs::remove_all(renderings);
    EXPECT_GT(read, 0);
    std::cout << read << " files read, " << refused << " refused (" << damaged << " of them damaged), " << planes
              << " decoded channels equal to the independent reader's, " << profiles << " colour profiles, "
              << withMetadata << " files with XMP metadata, " << rendered
              << " composites equal to the independent reader's rendering\n";
}
