// A fill layer's blocks as a layered file carries them: the first byte picks the block
// ("SoCo", "GdFl" or "PtFl", with or without a reference point "fxrp" made of the last 16
// bytes), whether shaped gradients are allowed and the layer's bounds the fill filter is
// given (none, a rectangle within the page, or one of no width); the rest is the descriptor.
// Reading must end in a generator whose positions and placement are finite, or a clean error;
// the fill filter reads the same blocks, and its first render places a gradient at finite
// points.
#include "FuzzTarget.hpp"
#include "QuorvinImageKit/EffectFilters/FillFilter.hpp"
#include "QuorvinImageKit/Fills/FillGenerator.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Patterns/PatternManager.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>

QV_FUZZ_TARGET(fuzz_fill_blocks) {
    if (size < 1) {
        return 0;
    }
    static const char* const keys[3] = {"SoCo", "GdFl", "PtFl"};
    const std::uint8_t selector = data[0];
    const std::vector<std::uint8_t> body(data + 1, data + size);
    qik::TaggedPSDData blocks;
    blocks.emplace(qio::PSDFourCharCode(keys[selector % 3]), body);
    if ((selector & 0x10) && body.size() >= 16) {
        blocks.emplace(qio::PSDFourCharCode("fxrp"), std::vector<std::uint8_t>(body.end() - 16, body.end()));
    }
    qik::PageContainerCodingContext context;
    const auto page = qik::Page::make();
    page->setSize({640, 480});
    context.page = page;
    const auto& pattern = qik::PatternManager::shared().defaultPattern();
    context.patterns.emplace(pattern->identifier(), pattern);
    context.allowDecodingShapedGradients = (selector & 0x20) != 0;

    const auto fill = qik::FillFilter::make();
    fill->setPage(context.page);
    try {
        const cg::Rect bounds =
            (selector & 0x40) ? cg::Rect{100, 50, (selector & 0x80) ? 0.0 : 200.0, 100} : cg::Rect::null();
        fill->readTaggedPSDData(blocks, &context, bounds);
        (void)fill->filteredImage(ci::Image::empty());
        const auto& p = fill->patternTransform();
        for (double v : {p.offset().dx, p.offset().dy, p.scale().width, p.scale().height, p.rotationAngle(),
                         fill->gradientFromPoint().x, fill->gradientFromPoint().y, fill->gradientToPoint().x,
                         fill->gradientToPoint().y}) {
            if (!std::isfinite(v)) {
                std::abort();
            }
        }
        (void)fill->taggedPSDData();
    } catch (const std::exception&) {
        // A corrupt block, or stops the writer cannot store again.
    }

    auto generator = qik::FillGenerator::make();
    generator->setPage(context.page);
    try {
        generator->readTaggedPSDData(blocks, &context);
    } catch (const std::exception&) {
        return 0;
    }
    const auto& t = generator->patternTransform();
    for (double v : {t.offset().dx, t.offset().dy, t.scale().width, t.scale().height, t.rotationAngle(),
                     generator->gradientFromPoint().x, generator->gradientFromPoint().y, generator->gradientToPoint().x,
                     generator->gradientToPoint().y}) {
        if (!std::isfinite(v)) {
            std::abort();
        }
    }
    try {
        (void)generator->taggedPSDData();
    } catch (const std::exception&) {
        // Gradients whose stops cannot be stored again are refused by the writer.
    }
    return 0;
}
