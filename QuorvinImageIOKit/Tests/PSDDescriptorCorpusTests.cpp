// Every descriptor that the RGB files of the corpus (made by other editors) carry in their
// layers' tagged blocks is read, written, and read back equal; the values the framework maps
// (colours, gradients, blend modes, rectangles) convert on real data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>

#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/BlendModeDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/ColorDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/GradientDescriptor.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/RectDescriptor.hpp"
#include "QuorvinImageIOKit/Tests/PSDDescriptorTestSupport.hpp"

using namespace qio;
using namespace qio::test;
namespace fs = std::filesystem;

namespace {

// Walks the corpus tree, opens .psd and .psb files with PSDWrapper and passes over those it
// refuses or that are not RGB. For the others descriptorBlocks cuts out the descriptor bytes,
// partly from the layers' taggedData and partly by searching the raw file. The test reads each
// body, writes it, reads the result and compares both trees with deepEqual; checkMappings then
// converts the known values and counts them in a Tally shared by all files. The counts are checked
// last, so a corpus lacking one of the kinds fails, while a missing directory skips the test.
const fs::path descriptorCorpusCorpusRoot = fs::path(QV_CORPUS_DIR) / "psd";

// Where the top-level descriptor starts in each kind of block that holds one. The layer
// records keep the first group; the others the container skips, so they are found in the
// file's bytes by their signature and key.
const std::map<std::string, std::int64_t> keptBlockOffsets = {
    {"lfx2", 4}, // effects version, then the descriptor
    {"SoCo", 0}, {"GdFl", 0}, {"PtFl", 0}, {"artb", 0},
};
const std::map<std::string, std::int64_t> skippedBlockOffsets = {
    {"CgEd", 0}, // brightness and contrast settings
    {"vscg", 4}, // the content's key, then the descriptor
    {"vogk", 4}, // origination version, then the descriptor
};

// The body is a copy from the descriptor's first byte to the end of the block. It may carry bytes
// after the descriptor, which the test does not ask the first read to use up.
struct Block {
    std::string where;
    std::string key;
    std::vector<std::uint8_t> body;
};

// The descriptor bytes of every block of the file that holds one.
std::vector<Block> descriptorBlocks(const std::string& label, const PSDWrapper& psd,
                                    const std::vector<std::uint8_t>& file) {
    std::vector<Block> blocks;
    const auto add = [&](std::string where, const std::string& key, std::int64_t offset,
                         std::span<const std::uint8_t> bytes) {
        // Keeps begin() + offset within the span. An lfx2 block of 3 bytes fails here; one of
        // exactly 4 passes with an empty body, which the read in the test then refuses.
        if (static_cast<std::int64_t>(bytes.size()) < offset) {
            ADD_FAILURE() << where << ": block shorter than its header";
            return;
        }
        blocks.push_back({std::move(where), key, {bytes.begin() + offset, bytes.end()}});
    };
    for (std::size_t layer = 0; layer < psd.layers.size(); ++layer) {
        for (const auto& [key, bytes] : psd.layers[layer]->taggedData) {
            if (const auto offset = keptBlockOffsets.find(key.rawValue()); offset != keptBlockOffsets.end()) {
                add(label + " layer " + std::to_string(layer) + " " + key.rawValue(), key.rawValue(), offset->second,
                    bytes);
            }
        }
    }
    for (const auto& [key, offset] : skippedBlockOffsets) {
        const std::string tag = "8BIM" + key;
        // The search goes on one byte after the last match, not after the block it found, so a
        // block lying inside another one is found too.
        for (auto at = std::search(file.begin(), file.end(), tag.begin(), tag.end()); at != file.end();
             at = std::search(at + 1, file.end(), tag.begin(), tag.end())) {
            // Signature, key and length take 4 bytes each: for a match at 100 the length is in
            // bytes 108 to 111 and the body starts at 112.
            const std::size_t start = static_cast<std::size_t>(at - file.begin()) + 12;
            if (start > file.size()) {
                continue;
            }
            // The length is big-endian: 00 00 01 2C gives 256 + 44 = 300. Widening before the
            // shift keeps a high first byte out of an int's sign bit.
            const std::size_t length = (std::size_t(file[start - 4]) << 24) | (std::size_t(file[start - 3]) << 16) |
                                       (std::size_t(file[start - 2]) << 8) | file[start - 1];
            // Written as a subtraction that cannot wrap, because start is at most the file size by
            // now.
            if (length > file.size() - start) {
                ADD_FAILURE() << label << " " << key << ": block beyond the end of the file";
                continue;
            }
            add(label + " at " + std::to_string(start) + " " + key, key, offset,
                std::span(file).subspan(start, length));
        }
    }
    return blocks;
}

// The writer ends a text with a zero unit, so a text read without one comes back longer. With both
// sides terminated, "ab" with and without the zero are equal, and so are the empty text and a
// single zero.
std::string withTerminatingZero(const std::string& text) {
    return !text.empty() && text.back() == '\0' ? text : text + '\0';
}

bool deepEqual(const PSDDescriptor& a, const PSDDescriptor& b, std::string& where);

// On a difference, where ends up as the path to the first one found, built from keys and list
// indexes. Unequal plain values add no text of their own.
bool deepEqual(const PSDDescriptorPropertyValue& a, const PSDDescriptorPropertyValue& b, std::string& where) {
    // Has to come first: the branches below test the kind of a alone and then dereference the same
    // kind in b.
    if (a.index() != b.index()) {
        where += ": kinds differ";
        return false;
    }
    // Follows the pointers, since two reads build separate objects and shared_ptr equality would
    // compare their addresses.
    if (const auto* d = a.as<std::shared_ptr<PSDDescriptor>>()) {
        return deepEqual(**d, **b.as<std::shared_ptr<PSDDescriptor>>(), where);
    }
    if (const auto* t = a.as<std::string>()) {
        return withTerminatingZero(*t) == withTerminatingZero(*b.as<std::string>());
    }
    if (const auto* list = a.as<PSDDescriptorList>()) {
        const auto& other = *b.as<PSDDescriptorList>();
        if (list->size() != other.size()) {
            where += ": list sizes differ";
            return false;
        }
        for (std::size_t i = 0; i < list->size(); ++i) {
            // Works on a copy, so that the indexes of equal elements leave no trace in where; only
            // a failing path is copied back.
            std::string element = where + "[" + std::to_string(i) + "]";
            if (!deepEqual((*list)[i], other[i], element)) {
                where = element;
                return false;
            }
        }
        return true;
    }
    if (const auto* x = a.as<double>()) {
        // Compared by bits, so that a NaN of the file counts as kept.
        return std::memcmp(x, b.as<double>(), sizeof(double)) == 0;
    }
    return static_cast<const PSDDescriptorValueStorage&>(a) == static_cast<const PSDDescriptorValueStorage&>(b);
}

// Equal name, class and items, in any order.
bool deepEqual(const PSDDescriptor& a, const PSDDescriptor& b, std::string& where) {
    // The size test makes the loop below sufficient: keys are unique within a descriptor, so with
    // equal counts and each key of a found in b, b has no extra item.
    if (withTerminatingZero(a.name) != withTerminatingZero(b.name) || !(a.classID == b.classID) ||
        a.size() != b.size()) {
        where += ": name, class or item count differ";
        return false;
    }
    for (const auto& [key, value] : a.properties()) {
        const PSDDescriptorPropertyValue* other = b.find(key);
        std::string item = where + "." + key.description();
        if (other == nullptr || !deepEqual(value, *other, item)) {
            where = item;
            return false;
        }
    }
    return true;
}

std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Calls f on every descriptor of the tree, the root included.
template <typename F>
void forEachDescriptor(const PSDDescriptor& d, const F& f);

// Lists may hold lists, hence the recursion on elements; kinds other than these two end the walk.
// It expects a finite tree with a descriptor behind each pointer.
template <typename F>
void forEachValue(const PSDDescriptorPropertyValue& v, const F& f) {
    if (const auto* child = v.as<std::shared_ptr<PSDDescriptor>>()) {
        forEachDescriptor(**child, f);
    } else if (const auto* list = v.as<PSDDescriptorList>()) {
        for (const auto& element : *list) {
            forEachValue(element, f);
        }
    }
}

template <typename F>
void forEachDescriptor(const PSDDescriptor& d, const F& f) {
    f(d);
    for (const auto& [key, value] : d.properties()) {
        forEachValue(value, f);
    }
}

struct Tally {
    std::map<std::string, int> blocks;
    int colors = 0;
    int gradients = 0;
    int blendModes = 0;
    int rects = 0;
};

// The mapped values found anywhere in a descriptor convert, and a gradient survives a
// second pass unchanged.
void checkMappings(const PSDDescriptor& root, const std::string& label, Tally& tally) {
    forEachDescriptor(root, [&](const PSDDescriptor& d) {
        if (d.classID == code("RGBC")) {
            EXPECT_EQ(psdErrorOf([&] { (void)pixelFromPSDDescriptor<qic::PixelRGBA32>(d); }), std::nullopt) << label;
            ++tally.colors;
        }
        if (d.classID == text("classFloatRect")) {
            EXPECT_EQ(psdErrorOf([&] { (void)macRectFromPSDDescriptor(d); }), std::nullopt) << label;
            ++tally.rects;
        }
        const auto* form = d.get<PSDEnumerated>(code("GrdF"));
        if (d.classID == code("Grdn") && form && form->value == code("CstS")) {
            const qic::ColorGradient g = colorGradientFromPSDDescriptor(d);
            // Takes g through bytes once more as an item of a holder. Two converted gradients are
            // compared, so whatever the first conversion drops from d does not show here.
            PSDDescriptor holder;
            holder.set(code("Grad"), psdDescriptor(g));
            const auto read = readDescriptor(holder.data());
            EXPECT_EQ(colorGradientFromPSDDescriptor(**read->get<std::shared_ptr<PSDDescriptor>>(code("Grad"))), g)
                << label;
            ++tally.gradients;
        }
        for (const auto& [key, value] : d.properties()) {
            if (const auto* e = value.as<PSDEnumerated>(); e && e->type == code("BlnM")) {
                EXPECT_NE(blendModeForPSDEnum(*e), std::nullopt) << label << " " << e->description();
                ++tally.blendModes;
            }
        }
    });
}

TEST(PSDDescriptorCorpus, EveryDescriptorOfTheRGBFilesRoundTrips) {
    if (!fs::exists(descriptorCorpusCorpusRoot)) {
        GTEST_SKIP() << "no corpus at " << descriptorCorpusCorpusRoot;
    }
    Tally tally;
    for (const auto& entry : fs::recursive_directory_iterator(descriptorCorpusCorpusRoot)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".psd" && extension != ".psb") {
            continue;
        }
        const std::string label = fs::relative(entry.path(), descriptorCorpusCorpusRoot).string();
        testing::internal::CaptureStdout();
        const std::vector<std::uint8_t> bytes = fileBytes(entry.path());
        std::optional<PSDWrapper> psd;
        try {
            psd.emplace(bytes);
        } catch (const PSDError&) {
            // Files of unsupported colour modes; the container's own tests cover them.
        }
        // Runs after success and refusal alike, and before readDescriptor, because that helper
        // starts a capture of its own and GoogleTest allows one stdout capture at a time.
        testing::internal::GetCapturedStdout();
        if (!psd || psd->colorMode != PSDColorMode::rgb) {
            continue;
        }
        for (const Block& block : descriptorBlocks(label, *psd, bytes)) {
            std::shared_ptr<PSDDescriptor> first;
            // An assertion, because a failed read leaves first null and the next line dereferences
            // it.
            ASSERT_EQ(psdErrorOf([&] { first = readDescriptor(block.body); }), std::nullopt) << block.where;
            const std::vector<std::uint8_t> written = first->data();
            std::int64_t end = 0;
            const auto second = readDescriptor(written, &end);
            EXPECT_EQ(end, static_cast<std::int64_t>(written.size())) << block.where;
            std::string path = block.where;
            EXPECT_TRUE(deepEqual(*first, *second, path)) << path;
            // Compared with the first writing and not with the block, because the writer
            // normalises some forms: a bool byte of 2, say, becomes 1. From then on the bytes must
            // not change.
            EXPECT_EQ(second->data(), written) << block.where;
            checkMappings(*first, block.where, tally);
            ++tally.blocks[block.key];
        }
    }
    // The corpus holds every kind the table names; an empty tally would mean nothing ran.
    for (const auto* table : {&keptBlockOffsets, &skippedBlockOffsets}) {
        for (const auto& [key, offset] : *table) {
            // operator[] enters 0 for a key that was not met, so a kind absent from the corpus
            // fails under its own name.
            EXPECT_GT(tally.blocks[key], 0) << key;
        }
    }
    EXPECT_GT(tally.colors, 0);
    EXPECT_GT(tally.gradients, 0);
    EXPECT_GT(tally.blendModes, 0);
    EXPECT_GT(tally.rects, 0);
}

} // namespace
