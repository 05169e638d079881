// Files made by other editors, opened and saved as PSD by this editor, look the same in an
// independent reader (psd-tools): its stored composite and its composite of the layers agree
// with our render of the original over white, every fill layer carries its rendered fill, and
// our own reader gets back exactly what was saved. The files are split into shards; each
// shard runs the peer once over all its saved files.
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/PSD/PSDExport.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"
#include "QuorvinImageKit/Page/PageBackground.hpp"
#include "QuorvinImageKit/Tests/CorpusPictures.hpp"
#include "QuorvinImageKit/Tests/ModelTestSupport.hpp"

#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path psdExportCorpusRoot = fs::path(QV_CORPUS_DIR) / "psd";
const fs::path peerScript = fs::path(QV_SOURCE_DIR) / "QuorvinImageKit/Tests/psd_export_peer.py";
constexpr const char* exportCorpusPeerPython = "/usr/bin/python3";
constexpr int kShards = 4;
constexpr double kFloor = 40.0;

// Where psd-tools itself lacks a feature, the figure it reaches today (dB), with the reason;
// every other file is held to 40 dB. "stored" is composite(), "layers" composite of the
// layers (ignore_preview).
struct Floor {
    double stored = kFloor;
    double layers = kFloor;
    // psd-tools cannot composite the layers at all (it fails on the original file too).
    bool layersFail = false;
};
const std::map<std::string, Floor> kFloors = {
    // psd-tools' composite of the layers lacks what these files use: artboard backgrounds,
    // the dissolve and saturation modes, layer comps, mask density and feather, the stroke
    // and pattern overlay effects, clipping onto adjusted groups.
    {"artboard-bgcolor.psd", {kFloor, 6.0}},
    {"dissolve.psd", {kFloor, 6.0}},
    {"saturation.psd", {kFloor, 26.0}},
    // The editor draws this file's bevel, shadow and strokes, which psd-tools' composite of
    // the layers leaves out: its composite of the original's layers is 21.8 dB from the
    // file's own picture, and so from the editor's, which is 35 dB from that picture.
    {"layer_comps.psb", {kFloor, 21.0}},
    {"layer_comps.psd", {kFloor, 21.0}},
    {"mask_parameters.psd", {kFloor, 15.0}},
    {"mask-density-layermask.psd", {kFloor, 4.0}},
    {"effect-stroke-gradient.psd", {kFloor, 17.0}},
    {"patterns.psd", {kFloor, 19.0}},
    // Since vector masks are drawn at import, the project's picture of these files shows
    // them (with their density, on shape and clipped layers) where psd-tools' layer
    // composite draws them its own way or not at all; vector-mask2.psd's path, written back,
    // is drawn by psd-tools with other edges.
    {"rgb-blend-modes.psd", {kFloor, 36.0}},
    {"clipping-mask5.psd", {kFloor, 30.0}},
    {"vivid-light.psd", {kFloor, 38.0}},
    {"mask-density-vectormask.psd", {kFloor, 8.0}},
    // Stroked shapes go back with their paths, strokes and contents, as read: psd-tools
    // draws them from those its own way, as it does the original files' (the same figures),
    // and fails on a stroke of HSB colour.
    {"vector-mask2.psd", {kFloor, 25.5}},
    {"stroke-color-descriptors-rgb.psd", {kFloor, 27.0}},
    {"stroke-color-descriptors-hsb-with-rgb-mode.psd", {kFloor, kFloor, true}},
    // The editor draws these files' adjustment layers (hue and saturation, exposure), which
    // psd-tools' composite of the layers leaves out; clipping-mask2.psd's brightness and
    // contrast is drawn as the file's own picture shows it (50 dB), not as psd-tools does.
    {"clip-adjustment.psd", {kFloor, 18.5}},
    {"clipping-mask2.psd", {kFloor, 36.0}},
    {"passthrough_fill_adjustment.psd", {kFloor, 12.0}},
    {"passthrough_clipping_mask_adjustment.psd", {kFloor, 12.5}},
};

// Files whose renders take tens of seconds under the sanitizers (over a million pixels, or
// effects that take minutes to draw), as the import's corpus test marks them; each is
// rendered three times here. The plain build covers them.
const std::set<std::string> kHeavy = {
    "0layers.psb",     "0layers.psd",     "artboard.psd",   "stroke-color-descriptors-hsb-with-rgb-mode.psd",
    "layer_comps.psb", "layer_comps.psd", "mask-index.psd", "masks2.psb",
    "masks2.psd"};

// The pages as the file places them, composited over white: what a reader should show.
std::vector<std::uint8_t> documentOverWhite(const std::vector<std::shared_ptr<qik::Page>>& pages, std::int64_t width,
                                            std::int64_t height) {
    ci::Image merged = ci::Image::clear();
    for (const auto& page : pages) {
        merged = qiktest::composite(*page)
                     .ciImage()
                     .cropped(page->extent())
                     .offset(static_cast<double>(page->origin().x), static_cast<double>(page->origin().y))
                     .compositedOver(merged);
    }
    return qiktest::rgbOverWhite(merged, width, height);
}

// The record each layer becomes, in the writer's order; null for dividers, groups and
// artboards.
void recordOrder(const qik::GroupLayer& group, std::vector<const qik::ContentLayer*>& out) {
    for (std::int64_t i = 0; i < group.layerCount(); ++i) {
        const auto layer = group.layer(i);
        if (const auto* child = dynamic_cast<const qik::GroupLayer*>(layer.get())) {
            out.push_back(nullptr);
            recordOrder(*child, out);
            out.push_back(nullptr);
        } else {
            out.push_back(dynamic_cast<const qik::ContentLayer*>(layer.get()));
        }
    }
}

struct ExpectedFill {
    cg::Rect extent;
    // Alpha, red, green, blue planes of big-endian samples, as the peer dumps them.
    std::vector<std::uint8_t> planes;
};

struct SavedFile {
    std::string name;
    fs::path path;
    std::int64_t width = 0, height = 0;
    int depth = 8;
    std::vector<std::uint8_t> reference;
    std::map<int, std::optional<ExpectedFill>> fills;
};

std::optional<ExpectedFill> expectedFill(const std::optional<qik::FillPixels>& pixels, int depth) {
    if (!pixels) {
        return std::nullopt;
    }
    const auto buffer = qic::PixelBufferFactory::make(
        cg::ColorSpaceModel::rgb, depth, qic::flippedVertically(pixels->image).unpremultiplied(), pixels->extent, "");
    auto planes = buffer->compressedChannels(false, qic::ChannelDataCompressionType::none, qic::PredictionType::none,
                                             qic::IneffectiveCompression::keep);
    ExpectedFill fill{pixels->extent, {}};
    for (const std::size_t c : {3, 0, 1, 2}) {
        fill.planes.insert(fill.planes.end(), planes[c].data().begin(), planes[c].data().end());
    }
    return fill;
}

// Opens, saves and reads back one file; nothing when it is not an RGB file this editor
// opens (the import's corpus test covers those).
std::optional<SavedFile> saveFile(const fs::path& path, const fs::path& folder) {
    std::optional<qio::PSDWrapper> psd;
    try {
        psd.emplace(qiktest::readFile(path));
    } catch (const qio::PSDError&) {
        return std::nullopt;
    }
    if (psd->bitDepth == 32 || psd->colorMode != qio::PSDColorMode::rgb) {
        return std::nullopt;
    }
    std::vector<std::shared_ptr<qik::Page>> pages;
    try {
        pages = qik::pagesFromPSD(*psd);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    SavedFile saved;
    saved.name = path.filename().string();
    const std::vector<std::uint8_t> bytes = qik::psdData(pages, false);
    saved.path = folder / saved.name;
    std::ofstream(saved.path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    const qio::PSDWrapper written(bytes);
    saved.width = written.imageWidth;
    saved.height = written.imageHeight;
    saved.depth = static_cast<int>(written.bitDepth);
    saved.reference = documentOverWhite(pages, saved.width, saved.height);

    const bool artboards = pages.size() > 1 || pages.front()->backgroundType() != qik::PageBackground::transparent;
    std::vector<const qik::ContentLayer*> records;
    std::map<const qik::ContentLayer*, std::optional<qik::FillPixels>> renders;
    for (const auto& page : pages) {
        if (artboards) {
            records.push_back(nullptr);
        }
        recordOrder(*page->rootLayer(), records);
        if (artboards) {
            records.push_back(nullptr);
        }
        const cg::Vector offset{static_cast<double>(page->origin().x), static_cast<double>(page->origin().y)};
        for (auto& [layer, pixels] : qik::renderFillLayers(*page->rootLayer(), page->extent(), offset)) {
            renders.emplace(layer, pixels);
        }
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (const auto found = renders.find(records[i]); records[i] && found != renders.end()) {
            saved.fills.emplace(static_cast<int>(i), expectedFill(found->second, saved.depth));
        }
    }

    // Our own reader gets back what was saved, page by page.
    const auto reread = qik::pagesFromPSD(written);
    EXPECT_EQ(reread.size(), pages.size());
    for (std::size_t p = 0; p < std::min(reread.size(), pages.size()); ++p) {
        const auto size = pages[p]->size();
        EXPECT_EQ(reread[p]->size(), size);
        const auto render = [&](const qik::Page& page) {
            return qiktest::rgbOverWhite(qiktest::composite(page).ciImage(), size.width, size.height);
        };
        // A single page is the whole document: its render is the reference already made.
        const bool whole = pages.size() == 1 && size.width == saved.width && size.height == saved.height;
        EXPECT_TRUE(render(*reread[p]) == (whole ? saved.reference : render(*pages[p])))
            << "page " << p << " does not read back exactly";
    }
    return saved;
}

struct PeerFindings {
    std::set<std::string> opened;
    std::map<std::string, std::string> errors;
    std::map<std::pair<std::string, std::string>, fs::path> images;
    std::map<std::pair<std::string, std::string>, std::string> failures;
    struct Fill {
        std::int64_t left, top, right, bottom;
        int depth;
        fs::path path;
    };
    std::map<std::pair<std::string, int>, Fill> fills;
};

std::optional<PeerFindings> runPeer(const fs::path& folder, const std::vector<SavedFile>& files) {
    std::string command =
        std::string(exportCorpusPeerPython) + " '" + peerScript.string() + "' '" + folder.string() + "'";
    for (const auto& file : files) {
        command += " '" + file.path.string() + "'";
    }
    command += " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, n);
    }
    if (pclose(pipe) != 0) {
        return std::nullopt;
    }
    PeerFindings findings;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string kind, name;
        in >> kind >> name;
        std::string rest;
        if (kind == "ok") {
            findings.opened.insert(name);
        } else if (kind == "error") {
            std::getline(in, rest);
            findings.errors[name] = rest;
        } else if (kind == "image") {
            std::string which, path;
            in >> which >> path;
            findings.images[{name, which}] = path;
        } else if (kind == "failed") {
            std::string which;
            in >> which;
            std::getline(in, rest);
            findings.failures[{name, which}] = rest;
        } else if (kind == "fill") {
            int index = 0;
            PeerFindings::Fill fill{};
            std::string path;
            in >> index >> fill.left >> fill.top >> fill.right >> fill.bottom >> fill.depth >> path;
            fill.path = path;
            findings.fills[{name, index}] = fill;
        }
    }
    return findings;
}

bool exportCorpusPeerAvailable() {
    return fs::exists(exportCorpusPeerPython) &&
           std::system((std::string(exportCorpusPeerPython) + " -c 'import psd_tools' 2>/dev/null").c_str()) == 0;
}

// A sample at the 8-bit scale.
int level8(const std::vector<std::uint8_t>& planes, std::size_t index, int depth) {
    return depth == 8 ? planes[index] : planes[2 * index];
}

void checkFill(const SavedFile& file, int index, const std::optional<ExpectedFill>& expected,
               const PeerFindings::Fill* found) {
    SCOPED_TRACE("fill record " + std::to_string(index));
    if (!expected) {
        return; // a fill that shows nowhere carries no pixels
    }
    ASSERT_NE(found, nullptr) << "the peer found no fill record";
    EXPECT_EQ(found->left, static_cast<std::int64_t>(expected->extent.minX()));
    EXPECT_EQ(found->top, static_cast<std::int64_t>(expected->extent.minY()));
    EXPECT_EQ(found->right, static_cast<std::int64_t>(expected->extent.maxX()));
    EXPECT_EQ(found->bottom, static_cast<std::int64_t>(expected->extent.maxY()));
    const std::vector<std::uint8_t> planes = qiktest::readFile(found->path);
    ASSERT_FALSE(planes.empty()) << "empty channels";
    ASSERT_EQ(planes.size(), expected->planes.size());
    const std::size_t samples = planes.size() / static_cast<std::size_t>(file.depth / 8);
    std::size_t off = 0;
    for (std::size_t i = 0; i < samples; ++i) {
        if (std::abs(level8(planes, i, file.depth) - level8(expected->planes, i, file.depth)) > 1) {
            ++off;
        }
    }
    EXPECT_EQ(off, 0u) << "samples more than one level from the fill's render";
}

class PSDExportCorpusTest : public ::testing::TestWithParam<int> {};

TEST_P(PSDExportCorpusTest, SavedFilesLookTheSameInAnIndependentReader) {
    if (!fs::exists(psdExportCorpusRoot)) {
        GTEST_SKIP() << "no corpus at " << psdExportCorpusRoot;
    }
    if (!exportCorpusPeerAvailable()) {
        GTEST_SKIP() << "psd-tools is not installed";
    }
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(psdExportCorpusRoot)) {
        const auto ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".psd" || ext == ".psb")) {
            paths.push_back(entry.path());
        }
    }
    std::sort(paths.begin(), paths.end());
    const fs::path folder =
        fs::temp_directory_path() / ("qv-psd-export-" + std::to_string(::getpid()) + "-" + std::to_string(GetParam()));
    fs::create_directories(folder);
    std::vector<SavedFile> saved;
    for (std::size_t i = static_cast<std::size_t>(GetParam()); i < paths.size(); i += kShards) {
#if defined(__SANITIZE_ADDRESS__)
        if (fs::file_size(paths[i]) > 600'000 || kHeavy.contains(paths[i].filename().string())) {
            continue; // keeps the instrumented run quick
        }
#endif
        // Names are unique across the corpus's folders, so the saved files share one folder.
        SCOPED_TRACE(paths[i].filename().string());
        if (auto file = saveFile(paths[i], folder)) {
            saved.push_back(std::move(*file));
        }
    }
    const auto findings = runPeer(folder, saved);
    ASSERT_TRUE(findings) << "the peer did not run";
    int storedAbove = 0, layersAbove = 0;
    std::string summary;
    for (const auto& file : saved) {
        SCOPED_TRACE(file.name);
        if (!findings->opened.contains(file.name)) {
            const auto error = findings->errors.find(file.name);
            ADD_FAILURE() << "psd-tools does not read it:" << (error != findings->errors.end() ? error->second : "");
            continue;
        }
        const Floor floor = kFloors.contains(file.name) ? kFloors.at(file.name) : Floor{};
        char text[96];
        std::snprintf(text, sizeof text, "%s", file.name.c_str());
        summary += text;
        for (const auto& [which, limit] : {std::pair{"stored", floor.stored}, std::pair{"layers", floor.layers}}) {
            const auto failure = findings->failures.find({file.name, which});
            if (std::string_view(which) == "layers" && floor.layersFail) {
                EXPECT_NE(failure, findings->failures.end()) << "psd-tools composites it now: update the table";
                continue;
            }
            EXPECT_EQ(failure, findings->failures.end())
                << which << ": " << (failure != findings->failures.end() ? failure->second : "");
            const auto image = findings->images.find({file.name, which});
            if (image == findings->images.end()) {
                continue;
            }
            const double score = qiktest::psnr(qiktest::readFile(image->second), file.reference);
            EXPECT_GE(score, limit) << which;
            (std::string(which) == "stored" ? storedAbove : layersAbove) += score >= kFloor ? 1 : 0;
            std::snprintf(text, sizeof text, " %s %.1f", which, score);
            summary += text;
        }
        summary += "; ";
        for (const auto& [index, expected] : file.fills) {
            const auto found = findings->fills.find({file.name, index});
            checkFill(file, index, expected, found != findings->fills.end() ? &found->second : nullptr);
        }
    }
    std::printf("shard %d: %zu files, at least 40 dB: stored %d, layers %d\nPSNR dB: %s\n", GetParam(), saved.size(),
                storedAbove, layersAbove, summary.c_str());
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

INSTANTIATE_TEST_SUITE_P(Shards, PSDExportCorpusTest, ::testing::Range(0, kShards));

} // namespace
