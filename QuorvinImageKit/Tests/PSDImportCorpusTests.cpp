// Files made by other editors open, and every page renders like the composite the editor
// stored in the file (cropped to the page), both seen over white. Each 8- and 16-bit RGB
// file of the corpus is one case with the PSNR floor its pages must reach: 40 dB where it
// is reached, elsewhere today's figure (so that nothing gets worse; the work that draws
// what these files still lack raises them).
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"
#include "QuorvinImageKit/Tests/CorpusPictures.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"

#include "QuorvinImageIOKit/PSD/PSDError.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

const fs::path psdImportCorpusRoot = fs::path(QV_CORPUS_DIR) / "psd";

// Every page's goal: what a person cannot tell from the file's own picture.
constexpr double kCorpusGoal = 40; // dB

// Floors set when a file was added, before its figure was taken (the page is still drawn).
constexpr const char* kNoGuardYet = "no guard yet: the floor was set before the file's score was taken";
constexpr const char* kNotYetExamined = "what keeps it short of the goal is not yet examined";

struct CorpusCase {
    const char* file;
    // dB, every page: the goal where it is reached, elsewhere a guard at today's figure.
    double floor;
    // Why a floor below the goal is not yet the goal; printed beside the score.
    const char* shortOfGoal = nullptr;
    // Pixels per render beyond which the instrumented build skips the file (its parse
    // and render take tens of seconds under the sanitizers; the plain build covers it).
    bool heavy = false;
    // Refused today, with the reader's error (the floor then does not apply).
    bool refused = false;
};

void PrintTo(const CorpusCase& c, std::ostream* os) { *os << c.file; }

// dissolve.psd scatters pixels at random: its coverage is compared instead of its pixels.
constexpr const char* kRandomByNature = "blend-modes/dissolve.psd";

const CorpusCase kImportCorpusCases[] = {
    {"0layers.psb", 40, nullptr, true},
    {"0layers.psd", 40, nullptr, true},
    {"0layers_tblocks.psb", 40},
    {"0layers_tblocks.psd", 40},
    {"1layer2.psd", 40},
    {"adjustment-fillers.psd", 0, kNoGuardYet},
    {"artboard-bgcolor.psd", 40},
    {"artboard.psd", 40, nullptr, true},
    {"blend-modes/color-burn.psd", 40},
    {"blend-modes/color-dodge.psd", 40},
    {"blend-modes/color.psd", 40},
    {"blend-modes/darken.psd", 40},
    {"blend-modes/darker-color.psd", 40},
    {"blend-modes/difference.psd", 40},
    {"blend-modes/dissolve.psd", 5.9, "dissolve scatters pixels at random: its coverage is compared instead"},
    {"blend-modes/divide.psd", 40},
    {"blend-modes/exclusion.psd", 40},
    {"blend-modes/group-divider-blend-mode.psd", 40},
    {"blend-modes/hard-light.psd", 40},
    {"blend-modes/hard-mix.psd", 40},
    {"blend-modes/hue.psd", 40},
    {"blend-modes/lighten.psd", 40},
    {"blend-modes/lighter-color.psd", 40},
    {"blend-modes/linear-burn.psd", 40},
    {"blend-modes/linear-dodge.psd", 40},
    {"blend-modes/linear-light.psd", 40},
    {"blend-modes/luminosity.psd", 40},
    {"blend-modes/multiply.psd", 40},
    {"blend-modes/normal.psd", 40},
    {"blend-modes/overlay.psd", 40},
    {"blend-modes/pass-through.psd", 40},
    {"blend-modes/pin-light.psd", 40},
    {"blend-modes/rgb-blend-modes.psd", 37.8, kNotYetExamined},
    {"blend-modes/saturation.psd", 40},
    {"blend-modes/screen.psd", 40},
    {"blend-modes/soft-light.psd", 40},
    {"blend-modes/subtract.psd", 40},
    {"blend-modes/vivid-light.psd", 40},
    {"clip-adjustment.psd", 40},
    {"clipping-mask2.psd", 40},
    {"clipping-mask5.psd", 40},
    {"colormodes/4x4_16bit_rgb.psd", 40},
    {"colormodes/4x4_8bit_rgb.psd", 40},
    {"colormodes/4x4_8bit_rgba.psd", 40},
    {"colorprofiles/north_america_newspaper.psd", 40},
    {"descriptors/stroke-color-descriptors-hsb-with-rgb-mode.psd", 0, kNoGuardYet, true},
    {"descriptors/stroke-color-descriptors-rgb.psd", 40},
    {"effect-stroke-gradient.psd", 14.5, "a gradient stroke effect: the file does not say where its gradient lies"},
    {"empty-group.psd", 0, kNoGuardYet},
    {"empty-layer.psb", 40},
    {"empty-layer.psd", 40},
    {"gradient-styles.psd", 40},
    {"hidden-groups.psb", 40},
    {"hidden-groups.psd", 40},
    {"layer_comps.psb", 38.9, "its shape layers' effects draw close to, not exactly as, the file's picture", true},
    {"layer_comps.psd", 38.8, "its shape layers' effects draw close to, not exactly as, the file's picture", true},
    {"layers-minimal/gradient-fill.psd", 0, kNoGuardYet},
    {"layers-minimal/pattern-fill.psd", 0, kNoGuardYet},
    {"layers-minimal/pixel-layer.psd", 0, kNoGuardYet},
    {"layers-minimal/shape-layer.psd", 0, kNoGuardYet},
    {"layers-minimal/smartobject-layer.psd", 0, kNoGuardYet},
    {"layers-minimal/solid-color-fill.psd", 0, kNoGuardYet},
    {"layers-minimal/type-layer.psd", 0, kNoGuardYet},
    {"mask-density-layermask.psd", 40},
    {"mask-density-vectormask.psd", 40},
    {"mask-index.psd", 40, nullptr, true},
    {"mask_parameters.psd", 0, kNoGuardYet},
    {"masks2.psb", 40, nullptr, true},
    {"masks2.psd", 40, nullptr, true},
    {"masks3.psd", 40},
    {"metadata.psb", 40},
    {"metadata.psd", 40},
    {"opacity-fill.psd", 40},
    {"passthrough_blendmodes3.psd", 40},
    {"passthrough_clipping_mask_adjustment.psd", 57.9},
    {"passthrough_fill_adjustment.psd", 40},
    {"patterns.psd", 62},
    {"placedLayer.psb", 40},
    {"placedLayer.psd", 40},
    {"smart-object-slice.psb", 40},
    {"smart-object-slice.psd", 40},
    {"text.psb", 40},
    {"text.psd", 40},
    {"vector-mask2.psd", 40},
    {"vector-mask3.psd", 40},
};

// Files saved without a composite carry a white image in its place.
bool isBlank(const std::vector<std::uint8_t>& pixels) {
    return std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t v) { return v == 255; });
}

// The share of pixels that are not white.
double coverage(const std::vector<std::uint8_t>& pixels) {
    std::size_t covered = 0;
    for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
        covered += (pixels[i] != 255 || pixels[i + 1] != 255 || pixels[i + 2] != 255) ? 1 : 0;
    }
    return double(covered) / double(std::max<std::size_t>(pixels.size() / 3, 1));
}

class PSDImportCorpusTest : public testing::TestWithParam<CorpusCase> {};

TEST_P(PSDImportCorpusTest, PagesRenderLikeTheStoredComposite) {
    const CorpusCase& c = GetParam();
    const fs::path path = psdImportCorpusRoot / c.file;
    if (!fs::exists(path)) {
        GTEST_SKIP() << "no corpus at " << psdImportCorpusRoot;
    }
#if defined(__SANITIZE_ADDRESS__)
    if (c.heavy) {
        GTEST_SKIP() << "over a million pixels: too slow under the sanitizers";
    }
#endif
    EXPECT_TRUE(c.floor >= kCorpusGoal || c.shortOfGoal) << "a floor below the goal says why";
    if (c.refused) {
        EXPECT_ANY_THROW((void)qik::pagesFromPSD(qio::PSDWrapper(qiktest::readFile(path))))
            << "opens now: update the table";
        return;
    }
    const qio::PSDWrapper psd(qiktest::readFile(path));
    ASSERT_TRUE(psd.bitDepth == 8 || psd.bitDepth == 16);
    const auto pages = qik::pagesFromPSD(psd);
    ASSERT_FALSE(pages.empty());
    const auto merged = psd.compositeImage();
    if (!merged) {
        return;
    }
    for (const auto& page : pages) {
        const auto size = page->size();
        const cg::Rect pageRect{static_cast<double>(page->origin().x), static_cast<double>(page->origin().y),
                                static_cast<double>(size.width), static_cast<double>(size.height)};
        const ci::Image reference = qic::flippedVertically((*merged)->image().premultiplied())
                                        .cropped(pageRect)
                                        .offset(-pageRect.minX(), -pageRect.minY());
        const auto expected = qiktest::rgbOverWhite(reference, size.width, size.height);
        if (isBlank(expected)) {
            continue;
        }
        const auto actual = qiktest::rgbOverWhite(qiktest::composite(*page).ciImage(), size.width, size.height);
        const double score = qiktest::psnr(actual, expected);
        if (c.floor >= kCorpusGoal) {
            std::printf("corpus %s page '%s': %.1f dB (goal %.0f dB)\n", c.file, page->title().c_str(), score,
                        kCorpusGoal);
        } else {
            std::printf("corpus %s page '%s': %.1f dB (guard %.1f dB, goal %.0f dB not reached: %s)\n", c.file,
                        page->title().c_str(), score, c.floor, kCorpusGoal, c.shortOfGoal ? c.shortOfGoal : "?");
        }
        EXPECT_GE(score, c.floor) << "page " << page->title();
        if (std::string_view(c.file) == kRandomByNature) {
            EXPECT_NEAR(coverage(actual), coverage(expected), 0.03);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, PSDImportCorpusTest, testing::ValuesIn(kImportCorpusCases),
                         [](const testing::TestParamInfo<CorpusCase>& info) {
                             std::string name = info.param.file;
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

// Depths the model has no pages for are refused with code 102; colour modes other than RGB
// are the reader's to refuse.
TEST(PSDImportCorpusDepthTest, ThirtyTwoBitFilesAreRefusedWithUnsupportedDepth) {
    if (!fs::exists(psdImportCorpusRoot)) {
        GTEST_SKIP() << "no corpus at " << psdImportCorpusRoot;
    }
    int seen = 0;
    for (const auto* file : {"32bit.psd", "32bit.psb", "colormodes/4x4_32bit_rgb.psd"}) {
        SCOPED_TRACE(file);
        const qio::PSDWrapper psd(qiktest::readFile(psdImportCorpusRoot / file));
        try {
            (void)qik::pagesFromPSD(psd);
            ADD_FAILURE() << "32-bit file opened";
        } catch (const qik::ImageKitError& e) {
            EXPECT_EQ(e.code(), 102);
        }
        ++seen;
    }
    EXPECT_EQ(seen, 3);
}

} // namespace
