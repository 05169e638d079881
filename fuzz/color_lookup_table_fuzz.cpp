// Reads arbitrary bytes as a lookup-table file: as .cube, as .3dl, as .look and without a
// type (every reader in turn), and as the data of a "clrL" adjustment block. Reading must
// fail with the framework's, the corrupt-file, a PSD or no error, never crash; a table read
// holds exactly dimension³ points, a small one recolours an image through the Color Lookup
// adjustment without reading outside its points and becomes a device link or a clean
// error; a block read writes itself out again or fails cleanly.
#include "FuzzTarget.hpp"
#include "Platform/ci/Context.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"
#include "QuorvinImageKit/ColorLookup/ColorLookupFilter.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// A few awkward colours through the filter: outside 0 … 1, NaN and transparency.
void render(const qik::ColorLookupFilter& filter) {
    const std::vector<float> pixels{-1, 0.5f, 2, 1, 0.3f, 0.3f, 0.3f, 0.5f, 0, 0, 0, 0, NAN, 1, INFINITY, 1};
    const ci::Image image = ci::Image::fromBitmap(std::as_bytes(std::span(pixels)), 64, 4, 1, ci::Format::RGBAf);
    std::vector<float> out(16);
    static const ci::Context context;
    context.render(filter.filteredImage(image), {0, 0, 4, 1},
                   ci::RenderDestination::memory(out.data(), 4, 1, 64, ci::Format::RGBAf));
}

void lookupTableExercise(const qik::ColorLookupTable& table) {
    const auto& points = table.data();
    if (!points) {
        return;
    }
    const std::int64_t n = table.dimension();
    if (n < 0 || static_cast<std::int64_t>(points->size()) != n * n * n * 4) {
        std::abort();
    }
    if (n > 32) {
        return;
    }
    try {
        (void)table.deviceLinkProfileData();
    } catch (const qik::ImageKitError&) {
    }
    auto filter = qik::ColorLookupFilter::make();
    filter->setLookupTable(table);
    render(*filter);
}

void lookupTableRead(const std::vector<std::uint8_t>& bytes, std::optional<std::string> type) {
    std::optional<qik::ColorLookupTable> table;
    try {
        table.emplace(fnd::plist::Data(bytes), std::string("fuzz"), std::move(type));
    } catch (const qik::ImageKitError&) {
    } catch (const fnd::CocoaError&) {
    }
    if (table) {
        lookupTableExercise(*table);
    }
}

void readBlock(const std::vector<std::uint8_t>& bytes) {
    auto filter = qik::ColorLookupFilter::make();
    try {
        filter->readTaggedPSDData({{qio::PSDFourCharCode::literal("clrL"), bytes}});
    } catch (const qio::PSDError&) {
        return;
    }
    if (filter->lookupTable()) {
        lookupTableExercise(*filter->lookupTable());
    } else if (filter->profile()) {
        render(*filter);
    }
    try {
        (void)filter->taggedPSDData();
    } catch (const qik::ImageKitError&) {
    } catch (const qio::PSDError&) {
    }
}

} // namespace

QV_FUZZ_TARGET(fuzz_color_lookup_table) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    lookupTableRead(bytes, std::string(qik::cube3DLUTType));
    lookupTableRead(bytes, std::string(qik::lustre3DLUTType));
    lookupTableRead(bytes, std::string(qik::speedGradeLookLUTType));
    lookupTableRead(bytes, std::nullopt);
    readBlock(bytes);
    return 0;
}
