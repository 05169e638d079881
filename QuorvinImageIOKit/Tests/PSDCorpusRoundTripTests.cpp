// Every readable file of the corpus, written again with its own composite and read back,
// keeps its layers: pixels, names, bounds, blend modes, opacity and user masks.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"
#include "QuorvinImageIOKit/Tests/PSDWritingFixtures.hpp"

using namespace qio;
using qio::test::samePixels;
namespace fs = std::filesystem;

namespace {

const fs::path corpusRoot = fs::path(QV_CORPUS_DIR) / "psd";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif
// Under the sanitizers the largest files would dominate the run; they are covered by the
// plain build.
constexpr std::uintmax_t sanitizedSizeLimit = 400 * 1024;

std::vector<std::uint8_t> psdCorpusRoundTripReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The key a layer's blend mode has after a write and a read: a pass-through travels only in
// a group's section divider block, and 32-bit documents hold some keys only in the layer's
// properties.
std::string keyAfterRoundTrip(const PSDLayerWrapper& layer, std::int64_t bitDepth) {
    static constexpr std::string_view unavailableAt32Bits[] = {"idiv", "lbrn", "scrn", "div ", "over", "sLit",
                                                               "hLit", "vLit", "lLit", "pLit", "hMix", "smud"};
    const std::string& key = layer.blendMode.rawValue();
    if (key == "pass" && layer.type() != PSDLayerType::group()) {
        return "norm";
    }
    if (bitDepth == 32 && std::find(std::begin(unavailableAt32Bits), std::end(unavailableAt32Bits), key) !=
                              std::end(unavailableAt32Bits)) {
        return "norm";
    }
    return key;
}

} // namespace

TEST(PSDCorpusRoundTrip, everyReadableFileKeepsItsLayers) {
    if (!fs::exists(corpusRoot)) {
        GTEST_SKIP() << "no corpus at " << corpusRoot;
    }
    int files = 0, layers = 0, skipped = 0, artboards = 0;
    std::set<std::string> artboardFiles, realMaskFiles;
    for (const auto& entry : fs::recursive_directory_iterator(corpusRoot)) {
        const auto ext = entry.path().extension();
        if (ext != ".psd" && ext != ".psb") {
            continue;
        }
        if (sanitized && entry.file_size() > sanitizedSizeLimit) {
            ++skipped;
            continue;
        }
        const std::string name = fs::relative(entry.path(), corpusRoot).string();
        SCOPED_TRACE(name);
        std::optional<PSDWrapper> original;
        try {
            original.emplace(psdCorpusRoundTripReadFile(entry.path()));
        } catch (const PSDError&) {
            continue; // refused: another colour mode or damaged, as the corpus test checks
        }
        const auto composite = original->compositeImage();
        ASSERT_TRUE(composite);
        // Kept for comparison before the write renumbers anything.
        struct Expected {
            std::string name, blendKey;
            PSDMacRect contentsRect, maskRect;
            double opacity;
            bool hasLayerMask, artboard;
            std::optional<qic::AnyPixelBuffer> content, mask;
        };
        std::vector<Expected> expected;
        for (const auto& l : original->layers) {
            // The real user mask is not written; its channel is left out of the comparison.
            for (const auto& c : l->channelInfo) {
                if (PSDLayerWrapper::channelID(c) == psdChannelRealUserMask) {
                    realMaskFiles.insert(name);
                }
            }
            if (l->type() == PSDLayerType::artboard()) {
                artboardFiles.insert(name);
            }
            expected.push_back({l->name, keyAfterRoundTrip(*l, original->bitDepth), l->contentsRect, l->maskRect,
                                l->opacity, l->hasLayerMask, l->type() == PSDLayerType::artboard(), l->contentImage,
                                l->maskImage});
        }
        const auto bytes = original->serializedRepresentationWithCompositeImage(composite);
        const PSDWrapper copy(bytes);
        ++files;
        EXPECT_EQ(copy.bitDepth, original->bitDepth);
        EXPECT_EQ(copy.bigFile, original->bigFile);
        EXPECT_TRUE(samePixels(copy.compositeImage(), composite));
        ASSERT_EQ(copy.layers.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("layer " + std::to_string(i));
            const Expected& e = expected[i];
            const PSDLayerWrapper& l = *copy.layers[i];
            EXPECT_EQ(l.name, e.name);
            EXPECT_EQ(l.contentsRect, e.contentsRect);
            EXPECT_EQ(l.opacity, e.opacity);
            EXPECT_TRUE(samePixels(l.contentImage, e.content));
            EXPECT_EQ(l.hasLayerMask, e.hasLayerMask);
            EXPECT_EQ(l.maskRect, e.maskRect);
            EXPECT_TRUE(qic::equal(l.maskImage, e.mask));
            // An artboard's record loses its section divider block, and with it its key.
            if (e.artboard) {
                ++artboards;
            } else {
                EXPECT_EQ(l.blendMode.rawValue(), e.blendKey);
            }
            ++layers;
        }
    }
    EXPECT_GT(files, 0);
    std::cout << files << " files written and read back with " << layers << " layers (" << artboards
              << " artboard records not compared by blend key), " << skipped << " large files skipped\n";
    for (const auto& [what, names] : {std::pair{"artboards", &artboardFiles}, {"real user masks", &realMaskFiles}}) {
        std::cout << what << ":";
        for (const auto& n : *names) {
            std::cout << " " << n;
        }
        std::cout << "\n";
    }
}
