// A layer's effects block as a layered file carries it: the first byte picks the key
// ("lmfx" or "lfx2"), whether the document's import leniency is on and whether the layer's
// bounds in the file are given (gradients that follow the layer span them); the rest is the
// block. Reading must end in a stack, or a clean error; a stack read is written again and
// that block must read back, as leniently, to as many effects.
#include "FuzzTarget.hpp"
#include "QuorvinImageKit/Effects/LayerEffects.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Patterns/PatternManager.hpp"

#include <cstdint>
#include <cstdlib>
#include <exception>

QV_FUZZ_TARGET(fuzz_layer_effects_psd) {
    if (size < 1) {
        return 0;
    }
    const std::uint8_t selector = data[0];
    qik::LayerEffects::PSDBlocks blocks;
    blocks.emplace(qio::PSDFourCharCode((selector & 1) ? "lfx2" : "lmfx"),
                   std::vector<std::uint8_t>(data + 1, data + size));

    qik::PageContainerCodingContext context;
    const auto page = qik::Page::make();
    page->setSize({64, 48});
    context.page = page;
    const auto& pattern = qik::PatternManager::shared().defaultPattern();
    context.patterns.emplace(pattern->identifier(), pattern);

    const cg::Rect bounds = (selector & 4) != 0 ? cg::Rect{4, 6, 40, 20} : cg::Rect::null();
    auto effects = qik::LayerEffects::make();
    effects->setInputEffectShapeExtent({8, 8, 32, 24});
    try {
        effects->readTaggedPSDData(blocks, &context, (selector & 2) != 0, bounds);
    } catch (const std::exception&) {
        return 0;
    }
    effects->setPage(page);
    qik::LayerEffects::PSDBlocks written;
    try {
        written = effects->taggedPSDData();
    } catch (const std::exception&) {
        // Gradients whose stops cannot be stored again are refused by the writer.
        return 0;
    }
    auto back = qik::LayerEffects::make();
    back->setInputEffectShapeExtent({8, 8, 32, 24});
    try {
        // With the same leniency: a block that left an effect out goes back as it was read.
        back->readTaggedPSDData(written, &context, (selector & 2) != 0, bounds);
    } catch (const std::exception&) {
        std::abort();
    }
    // Only the lowest pattern overlay has a place in the block.
    std::size_t patterns = 0;
    for (const auto& overlay : effects->fillOverlays()) {
        patterns += overlay->generator()->contentType() == qik::FillGenerator::ContentType::pattern ? 1 : 0;
    }
    if (back->allEffectsCount() + (patterns > 1 ? patterns - 1 : 0) != effects->allEffectsCount()) {
        std::abort();
    }
    return 0;
}
