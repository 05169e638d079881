// Files made by other editors open, and every page renders like the composite the editor
// stored in the file (cropped to the page), both seen over white.
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"

#include "Platform/ci/Context.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;

const fs::path corpusRoot = fs::path(QV_CORPUS_DIR) / "psd";

// Files whose content the model keeps but does not draw yet (adjustments other than invert,
// layer effects, vector masks, smart-object and comp state): their scores are reported and
// they are held to opening only. patterns.psd: its pattern fills match, its pattern
// overlay effects are not drawn; vector-mask2.psd: fills shaped only by vector masks.
const std::set<std::string> kDrawnIncompletely = {
    "patterns.psd",
    "vector-mask2.psd",
    "clip-adjustment.psd",
    "clipping-mask2.psd",
    "clipping-mask5.psd",
    "effect-stroke-gradient.psd",
    "layer_comps.psd",
    "layer_comps.psb",
    "mask-density-layermask.psd",
    "mask-density-vectormask.psd",
    "masks3.psd",
    "passthrough_blendmodes3.psd",
    "passthrough_clipping_mask_adjustment.psd",
    "passthrough_fill_adjustment.psd",
    "smart-object-slice.psd",
    "smart-object-slice.psb",
    "vector-mask3.psd",
};

// Files refused by a tagged-block reader, with what it throws: gradient styles the fill
// reader does not take.
const std::map<std::string, std::string> kRefusedByBlockReader = {
    {"gradient-styles.psd", "readUnsupportedContentType"},
};

// Files saved without a composite carry a white image in its place.
bool isBlank(const std::vector<std::uint8_t>& pixels) {
    return std::all_of(pixels.begin(), pixels.end(), [](std::uint8_t v) { return v == 255; });
}

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> renderOverWhite(const ci::Image& image, std::int64_t width, std::int64_t height) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width * height * 4));
    ci::Context().render(image.compositedOver(ci::Image::white()),
                         {0, 0, static_cast<double>(width), static_cast<double>(height)},
                         ci::RenderDestination::memory(out.data(), width, height, static_cast<std::size_t>(width) * 4,
                                                       ci::Format::RGBA8));
    return out;
}

double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3) {
            continue;
        }
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
        ++n;
    }
    const double mse = sum / double(std::max<std::size_t>(n, 1));
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(PSDImportCorpusTest, RGBFilesOpenAndRenderLikeTheirStoredComposite) {
    if (!fs::exists(corpusRoot)) {
        GTEST_SKIP() << "no corpus at " << corpusRoot;
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(corpusRoot)) {
        const auto ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".psd" || ext == ".psb")) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::string summary;
    int opened = 0;
    for (const auto& path : files) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
#if defined(__SANITIZE_ADDRESS__)
        if (fs::file_size(path) > 600'000) {
            continue; // keeps the instrumented run quick
        }
#endif
        std::optional<qio::PSDWrapper> psd;
        try {
            psd.emplace(readFile(path));
        } catch (const qio::PSDError&) {
            continue; // colour modes other than RGB are the reader's to refuse
        }
        if (psd->bitDepth == 32) {
            try {
                (void)qik::pagesFromPSD(*psd);
                ADD_FAILURE() << "32-bit file opened";
            } catch (const qik::ImageKitError& e) {
                EXPECT_EQ(e.code(), 102);
            }
            summary += name + " 102; ";
            continue;
        }
        std::vector<std::shared_ptr<qik::Page>> pages;
        try {
            pages = qik::pagesFromPSD(*psd);
        } catch (const std::exception& e) {
            const auto refused = kRefusedByBlockReader.find(name);
            if (refused == kRefusedByBlockReader.end()) {
                ADD_FAILURE() << "does not open: " << e.what();
            } else {
                EXPECT_NE(std::string(e.what()).find(refused->second), std::string::npos) << e.what();
                summary += name + " refused; ";
            }
            continue;
        }
        EXPECT_FALSE(kRefusedByBlockReader.contains(name)) << "opens now: update the list";
        ++opened;
        ASSERT_FALSE(pages.empty());
        const auto merged = psd->compositeImage();
        summary += name;
        for (const auto& page : pages) {
            const auto size = page->size();
            if (!merged) {
                continue;
            }
            const cg::Rect pageRect{static_cast<double>(page->origin().x), static_cast<double>(page->origin().y),
                                    static_cast<double>(size.width), static_cast<double>(size.height)};
            const ci::Image reference = qic::flippedVertically((*merged)->image().premultiplied())
                                            .cropped(pageRect)
                                            .offset(-pageRect.minX(), -pageRect.minY());
            const auto expected = renderOverWhite(reference, size.width, size.height);
            if (isBlank(expected)) {
                summary += " (no composite)";
                continue;
            }
            const double score =
                psnr(renderOverWhite(qiktest::composite(*page).ciImage(), size.width, size.height), expected);
            char text[32];
            std::snprintf(text, sizeof text, " %.1f", score);
            summary += text;
            if (!kDrawnIncompletely.contains(name)) {
                EXPECT_GT(score, 30.0) << "page " << page->title();
            }
        }
        summary += "; ";
    }
    EXPECT_GT(opened, 0);
    std::printf("PSNR dB per page: %s\n", summary.c_str());
}

} // namespace
