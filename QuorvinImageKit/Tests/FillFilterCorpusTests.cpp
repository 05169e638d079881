// The fill layers of the corpus's layered files read into fill filters: each block reads (a
// noise gradient, which this system does not draw, is refused), and the block written back
// reads into the same content, colour, gradient type and end points.
#include "ModelTestSupport.hpp"

#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"
#include "QuorvinImageKit/Coding/CodingContext.hpp"
#include "QuorvinImageKit/EffectFilters/FillFilter.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace qiktest {
namespace {

using Content = qik::FillFilter::ContentType;

std::vector<std::uint8_t> fillCorpusBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The identifiers of the file's patterns, each given a one-pixel tile: the blocks only name
// them.
qik::PatternTable fillCorpusPatterns(const std::vector<std::uint8_t>& data) {
    qik::PatternTable table;
    qio::PSDScanner scanner(data);
    while (scanner.bytesRemaining() >= 4) {
        const std::int64_t length = scanner.scanInt32();
        const std::int64_t start = scanner.offset();
        scanner.skip(4 + 4 + 4);
        const std::int64_t nameLength = scanner.scanInt32();
        scanner.skip(nameLength * 2);
        const std::int64_t idLength = scanner.scanUInt8();
        const auto id = scanner.scanBytes(idLength);
        std::string identifier(id.begin(), id.end());
        auto tile = qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 8, ci::Image::white(), {0, 0, 1, 1}, "");
        table.emplace(identifier, std::make_shared<qik::BitmapPattern>(identifier, identifier, tile));
        scanner.setOffset(start + ((length + 3) / 4) * 4);
    }
    return table;
}

bool fillCorpusNoiseGradient(const qio::PSDLayerWrapper& layer) {
    const auto it = layer.taggedData.find(qio::PSDFourCharCode("GdFl"));
    if (it == layer.taggedData.end()) {
        return false;
    }
    qio::PSDDescriptor d;
    qio::PSDScanner scanner(it->second);
    d.read(scanner, false);
    const auto code = [](std::string_view t) { return qio::PSDUnifiedStringValue::fourCharCode(t); };
    const auto* grad = d.get<std::shared_ptr<qio::PSDDescriptor>>(code("Grad"));
    const auto* form = grad && *grad ? (*grad)->get<qio::PSDEnumerated>(code("GrdF")) : nullptr;
    return form && form->value == code("ClNs");
}

TEST(FillFilterCorpus, FillBlocksOfRealFilesReadAndWriteBackTheSame) {
    const std::filesystem::path dir = std::filesystem::path(QV_CORPUS_DIR) / "psd";
    if (!std::filesystem::exists(dir)) {
        GTEST_SKIP() << "no corpus";
    }
    int fills = 0;
    std::set<Content> kinds;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const auto ext = entry.path().extension();
        if ((ext != ".psd" && ext != ".psb") || entry.file_size() > 8'000'000) {
            continue;
        }
        std::optional<qio::PSDWrapper> file;
        try {
            file.emplace(fillCorpusBytes(entry.path()));
        } catch (const std::exception&) {
            continue; // files the reader refuses are not this test's subject
        }
        auto context = std::make_shared<qik::PageContainerCodingContext>();
        const auto page = qik::Page::make();
        page->setSize({file->imageWidth, file->imageHeight});
        context->page = page;
        if (file->patternData) {
            context->patterns = fillCorpusPatterns(*file->patternData);
        }
        for (const auto& layer : file->layers) {
            const bool isFill = layer->taggedData.contains(qio::PSDFourCharCode("SoCo")) ||
                                layer->taggedData.contains(qio::PSDFourCharCode("GdFl")) ||
                                layer->taggedData.contains(qio::PSDFourCharCode("PtFl"));
            if (!isFill) {
                continue;
            }
            ++fills;
            const std::string where = entry.path().filename().string() + " layer " + layer->name;
            const auto read = qik::FillFilter::make();
            read->setPage(page);
            if (fillCorpusNoiseGradient(*layer)) {
                EXPECT_THROW(read->readTaggedPSDData(layer->taggedData, context.get()), qio::PSDError) << where;
                continue;
            }
            ASSERT_NO_THROW(read->readTaggedPSDData(layer->taggedData, context.get())) << where;
            kinds.insert(read->contentType());
            qik::TaggedPSDBlocks written;
            ASSERT_NO_THROW(written = read->taggedPSDData()) << where;
            const auto back = qik::FillFilter::make();
            back->setPage(page);
            ASSERT_NO_THROW(back->readTaggedPSDData(written, context.get())) << where;
            EXPECT_EQ(back->contentType(), read->contentType()) << where;
            switch (read->contentType()) {
            case Content::color:
                EXPECT_NEAR(back->color().red(), read->color().red(), 1e-4) << where;
                EXPECT_NEAR(back->color().green(), read->color().green(), 1e-4) << where;
                EXPECT_NEAR(back->color().blue(), read->color().blue(), 1e-4) << where;
                break;
            case Content::pattern:
                EXPECT_EQ(back->pattern(), read->pattern()) << where;
                EXPECT_EQ(back->patternTransform().offset(), read->patternTransform().offset()) << where;
                EXPECT_NEAR(back->patternTransform().rotationAngle(), read->patternTransform().rotationAngle(), 1e-9)
                    << where;
                break;
            case Content::gradient:
                EXPECT_EQ(back->gradientType(), read->gradientType()) << where;
                EXPECT_EQ(back->gradientDither(), read->gradientDither()) << where;
                EXPECT_NEAR(back->gradientFromPoint().x, read->gradientFromPoint().x, 1e-6) << where;
                EXPECT_NEAR(back->gradientFromPoint().y, read->gradientFromPoint().y, 1e-6) << where;
                EXPECT_NEAR(back->gradientToPoint().x, read->gradientToPoint().x, 1e-6) << where;
                EXPECT_NEAR(back->gradientToPoint().y, read->gradientToPoint().y, 1e-6) << where;
                break;
            }
        }
    }
    EXPECT_GT(fills, 0);
    EXPECT_EQ(kinds.size(), 3u) << "colour, gradient and pattern fills";
}

} // namespace
} // namespace qiktest
