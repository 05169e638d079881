// The fill layers of the corpus's layered files read into fill filters: each block reads (a
// noise gradient, which this system does not draw, is refused), and the block written back
// reads into the same content, colour, gradient type and end points. Each opened file is
// drawn again with its fill layers' content made by fill filters and compared with the
// picture the file stores, beside the same file as opened. A layer-aligned gradient saved by
// this system reads into a fill filter where the layer drew it.
#include "ModelTestSupport.hpp"

#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageIOKit/PSD/PSDScanner.hpp"
#include "QuorvinImageIOKit/PSD/PSDWrapper.hpp"
#include "QuorvinImageIOKit/PSDDescriptors/PSDDescriptor.hpp"
#include "QuorvinImageKit/Canvases/FillCanvas.hpp"
#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Coding/CodingContext.hpp"
#include "QuorvinImageKit/EffectFilters/FillFilter.hpp"
#include "QuorvinImageKit/Layers/ContentLayer.hpp"
#include "QuorvinImageKit/Layers/ContentLayerRasterizing_p.hpp"
#include "QuorvinImageKit/PSD/PSDExport.hpp"
#include "QuorvinImageKit/PSD/PSDImport.hpp"
#include "QuorvinImageKit/Tests/CorpusPictures.hpp"
#include "QuorvinImageKit/Tests/FillCorpusTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace qiktest {
namespace {

using Content = qik::FillFilter::ContentType;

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
            file.emplace(readFile(entry.path()));
        } catch (const std::exception&) {
            continue; // files the reader refuses are not this test's subject
        }
        auto context = std::make_shared<qik::PageContainerCodingContext>();
        const auto page = qik::Page::make();
        page->setSize({file->imageWidth, file->imageHeight});
        context->page = page;
        if (file->patternData) {
            context->patterns = corpusPatterns(*file->patternData);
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
            if (hasNoiseGradientFill(*layer)) {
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

bool fillCorpusHasFillBlock(const qio::PSDLayerWrapper& layer) {
    return layer.taggedData.contains(qio::PSDFourCharCode("SoCo")) ||
           layer.taggedData.contains(qio::PSDFourCharCode("GdFl")) ||
           layer.taggedData.contains(qio::PSDFourCharCode("PtFl"));
}

// The fill layers of the page, depth first and bottom first: the order of their records.
void fillCorpusFillLayers(const qik::GroupLayer& group, std::vector<std::shared_ptr<qik::ContentLayer>>& out) {
    for (const auto& layer : group.layers()) {
        if (const auto* subgroup = dynamic_cast<const qik::GroupLayer*>(layer.get())) {
            fillCorpusFillLayers(*subgroup, out);
        } else if (auto content = std::dynamic_pointer_cast<qik::ContentLayer>(layer);
                   content && dynamic_cast<const qik::FillCanvas*>(content->contentCanvas().get())) {
            out.push_back(content);
        }
    }
}

// What the layer's mask reveals, the rectangle a layer-aligned fill is laid out across; none
// when the mask hides nothing.
cg::Rect fillCorpusLayerBounds(const qik::ContentLayer& layer) {
    const auto& mask = layer.layerMask();
    if (layer.hasLayerMask() && layer.isMaskTurnedOn() && mask->backgroundColor().gray() == 0 && !mask->isEmpty()) {
        return mask->contentExtent();
    }
    return cg::Rect::null();
}

// The stored picture evaluates a gradient at pixel corners from end points rounded down to whole
// pixels; drawn at pixel centres, the same picture has its points half a pixel further on.
void fillCorpusOnPixelGrid(qik::FillFilter& filter) {
    const auto snapped = [](cg::Point p) {
        constexpr double edge = 1e-9; // on a pixel edge but for the rounding of a sine
        return cg::Point{std::floor(p.x + edge) + 0.5, std::floor(p.y + edge) + 0.5};
    };
    filter.setGradientFromPoint(snapped(filter.gradientFromPoint()));
    filter.setGradientToPoint(snapped(filter.gradientToPoint()));
}

std::vector<std::uint8_t> fillCorpusPicture(const qik::Page& page) {
    return rgbOverWhite(composite(page).ciImage(), page.size().width, page.size().height);
}

struct FillCorpusScores {
    double opened = 0; // the file as opened
    double filled = 0; // its fill layers drawn by fill filters
    double asRead = 0; // the same with the gradients' end points as read, off the pixel grid
    std::size_t fills = 0;
};

// The page's fill layers drawn by fill filters read from their records (the first unused one of
// the layer's name: the opening keeps the names, and a stroked shape drawn to pixels is no fill
// layer any more), each score against the page's part of the stored picture.
FillCorpusScores fillCorpusScores(const std::string& name, const std::shared_ptr<qik::Page>& page,
                                  const std::vector<std::uint8_t>& expected,
                                  const std::vector<const qio::PSDLayerWrapper*>& records, std::vector<bool>& used,
                                  const qik::PageContainerCodingContext& patterns) {
    FillCorpusScores scores;
    std::vector<std::shared_ptr<qik::ContentLayer>> layers;
    fillCorpusFillLayers(*page->rootLayer(), layers);
    scores.fills = layers.size();
    scores.opened = psnr(fillCorpusPicture(*page), expected);
    auto context = std::make_shared<qik::PageContainerCodingContext>();
    context->page = page;
    context->patterns = patterns.patterns;
    const cg::Rect pageRect{0, 0, static_cast<double>(page->size().width), static_cast<double>(page->size().height)};
    std::vector<std::pair<std::shared_ptr<qik::ContentLayer>, std::shared_ptr<qik::Canvas>>> asRead;
    for (const auto& layer : layers) {
        const std::string title = layer->title().value_or("");
        std::size_t i = 0;
        while (i < records.size() && (used[i] || records[i]->name != title)) {
            ++i;
        }
        if (i == records.size()) {
            ADD_FAILURE() << name << ": no record for the fill layer " << title;
            continue;
        }
        used[i] = true;
        const auto filter = qik::FillFilter::make();
        filter->setPage(page);
        try {
            filter->readTaggedPSDData(records[i]->taggedData, context.get(), fillCorpusLayerBounds(*layer));
        } catch (const std::exception& e) {
            ADD_FAILURE() << name << " layer " << title << ": " << e.what();
            continue;
        }
        // Written back (over the page), the block reads into the same end points.
        if (filter->contentType() == Content::gradient) {
            const auto back = qik::FillFilter::make();
            back->setPage(page);
            back->readTaggedPSDData(filter->taggedPSDData(), context.get());
            for (const auto& [got, wanted] : {std::pair{back->gradientFromPoint(), filter->gradientFromPoint()},
                                              std::pair{back->gradientToPoint(), filter->gradientToPoint()}}) {
                EXPECT_NEAR(got.x, wanted.x, 1e-6) << name << " layer " << title;
                EXPECT_NEAR(got.y, wanted.y, 1e-6) << name << " layer " << title;
            }
        }
        asRead.emplace_back(layer,
                            qik::detail::rasterCanvas(page, filter->filteredImage(ci::Image::empty()), pageRect));
        fillCorpusOnPixelGrid(*filter);
        layer->setContentCanvas(qik::detail::rasterCanvas(page, filter->filteredImage(ci::Image::empty()), pageRect));
    }
    scores.filled = psnr(fillCorpusPicture(*page), expected);
    for (const auto& [layer, canvas] : asRead) {
        layer->setContentCanvas(canvas);
    }
    scores.asRead = psnr(fillCorpusPicture(*page), expected);
    return scores;
}

// Files whose fill layers are drawn by fill filters: the picture as opened and as drawn with
// fill filters, each against the stored one. The fill filters may fall short of the opened
// file by what the two round differently only.
TEST(FillFilterCorpus, FillLayersDrawnByFillFiltersMatchTheStoredPicture) {
    const std::filesystem::path dir = std::filesystem::path(QV_CORPUS_DIR) / "psd";
    if (!std::filesystem::exists(dir)) {
        GTEST_SKIP() << "no corpus";
    }
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const auto ext = entry.path().extension();
        if ((ext == ".psd" || ext == ".psb") && entry.file_size() <= 8'000'000) {
            paths.push_back(entry.path());
        }
    }
    std::ranges::sort(paths);
    int compared = 0;
    for (const auto& path : paths) {
        const std::string name = std::filesystem::relative(path, dir).string();
        std::optional<qio::PSDWrapper> file;
        std::vector<std::shared_ptr<qik::Page>> pages;
        try {
            file.emplace(readFile(path));
            if (file->bitDepth != 8 && file->bitDepth != 16) {
                continue;
            }
            pages = qik::pagesFromPSD(*file);
        } catch (const std::exception&) {
            continue; // files the reader refuses are not this test's subject
        }
        const auto merged = file->compositeImage();
        if (!merged) {
            continue;
        }
        std::vector<const qio::PSDLayerWrapper*> records;
        for (const auto& layer : file->layers) {
            if (fillCorpusHasFillBlock(*layer) && !hasNoiseGradientFill(*layer)) {
                records.push_back(layer.get());
            }
        }
        std::vector<bool> used(records.size(), false);
        // The patterns the opening found, for the pattern blocks to name.
        qik::PageContainerCodingContext patterns;
        for (const auto& page : pages) {
            std::vector<std::shared_ptr<qik::ContentLayer>> layers;
            fillCorpusFillLayers(*page->rootLayer(), layers);
            for (const auto& layer : layers) {
                for (const auto& [identifier, pattern] :
                     static_cast<const qik::FillCanvas&>(*layer->contentCanvas()).usedPatterns()) {
                    patterns.patterns.emplace(identifier, pattern);
                }
            }
        }
        for (const auto& page : pages) {
            const std::int64_t width = page->size().width;
            const std::int64_t height = page->size().height;
#if defined(__SANITIZE_ADDRESS__)
            if (width * height > 1'000'000) {
                continue; // too slow under the sanitizers; the plain build covers it
            }
#endif
            // An artboard's page is its part of the stored picture.
            const cg::Rect pageRect{static_cast<double>(page->origin().x), static_cast<double>(page->origin().y),
                                    static_cast<double>(width), static_cast<double>(height)};
            const ci::Image stored = qic::flippedVertically((*merged)->image().premultiplied())
                                         .cropped(pageRect)
                                         .offset(-pageRect.minX(), -pageRect.minY());
            const auto expected = rgbOverWhite(stored, width, height);
            if (std::ranges::all_of(expected, [](std::uint8_t v) { return v == 255; })) {
                continue; // saved without a picture
            }
            const FillCorpusScores scores = fillCorpusScores(name, page, expected, records, used, patterns);
            if (scores.fills == 0) {
                continue;
            }
            std::printf("fill corpus %s page '%s': %zu fill layers, opened %.1f dB, drawn by fill filters %.1f dB "
                        "(%.1f dB with the gradients' end points as read)\n",
                        name.c_str(), page->title().c_str(), scores.fills, scores.opened, scores.filled, scores.asRead);
            ++compared;
            EXPECT_GE(scores.filled, std::min(scores.opened, 40.0) - 1.0) << name << " page " << page->title();
        }
    }
    EXPECT_GT(compared, 0);
}

// The layer's gradient runs across what its mask reveals, so the file says "aligned with the
// layer"; read with the layer's bounds, the fill filter's end points are the layer's.
TEST(FillFilterCorpus, ALayerAlignedGradientSavedByThisSystemReadsIntoAFillFilterWhereTheLayerDrewIt) {
    const auto page = qik::Page::make();
    page->setSize({120, 80});
    page->undoManager()->disableUndoRegistration();
    auto layer = qik::ContentLayer::make();
    auto canvas = qik::FillCanvas::make();
    layer->setContentCanvas(canvas);
    page->rootLayer()->addLayer(layer);
    const cg::Rect shown{60, 20, 40, 40};
    layer->setHasLayerMask(true);
    layer->layerMask()->setBackgroundColor(qic::PixelGray32(0.0f));
    layer->layerMask()->setPixels(ci::Image::white().cropped(shown), shown, qik::CoordinateSpace::page, 8);
    auto& generator = *canvas->fillGenerator();
    generator.setContentType(qik::FillGenerator::ContentType::gradient);
    generator.setGradientType(qic::GradientType::linear);
    generator.setPositionReference(qik::FillGenerator::PositionReference::layer);
    generator.setAbsoluteGradientFromPoint({70, 44});
    generator.setAbsoluteGradientToPoint({90, 30});
    ASSERT_NEAR(generator.absoluteGradientFromPoint().x, 70, 1e-9) << "the gradient is placed within the layer";
    page->undoManager()->enableUndoRegistration();

    const qio::PSDWrapper file(qik::psdData({page}, false));
    const auto record = std::ranges::find_if(file.layers, [](const auto& r) { return fillCorpusHasFillBlock(*r); });
    ASSERT_NE(record, file.layers.end());
    const auto opened = qik::pagesFromPSD(file);
    ASSERT_EQ(opened.size(), 1u);
    std::vector<std::shared_ptr<qik::ContentLayer>> layers;
    fillCorpusFillLayers(*opened.front()->rootLayer(), layers);
    ASSERT_EQ(layers.size(), 1u);
    const cg::Rect bounds = fillCorpusLayerBounds(*layers.front());
    EXPECT_EQ(bounds, shown);

    const auto filter = qik::FillFilter::make();
    filter->setPage(opened.front());
    qik::PageContainerCodingContext context;
    context.page = opened.front();
    filter->readTaggedPSDData((*record)->taggedData, &context, bounds);
    EXPECT_NEAR(filter->gradientFromPoint().x, 70, 1e-6);
    EXPECT_NEAR(filter->gradientFromPoint().y, 44, 1e-6);
    EXPECT_NEAR(filter->gradientToPoint().x, 90, 1e-6);
    EXPECT_NEAR(filter->gradientToPoint().y, 30, 1e-6);
}

} // namespace
} // namespace qiktest
