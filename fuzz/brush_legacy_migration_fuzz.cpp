// The older custom-brush store as the brush library reads it once at start-up: the list
// file "Custom Brushes.plist" and the Info dictionary of one brush bundle, without touching
// the file system. The input is a two-byte little-endian length, that many bytes of list
// file, and the rest an Info property list. Reading must end in a list or none, every
// listed identifier that may name a file makes a library brush from the Info and a small
// tip, and that brush writes its keyed form and reads back equal.
#include "FuzzTarget.hpp"
#include "QuorvinImageKit/Brushes/BrushManager.hpp"
#include "QuorvinImageKit/Brushes/BrushTip.hpp"

#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <span>
#include <vector>

QV_FUZZ_TARGET(fuzz_brush_legacy_migration) {
    if (size < 2) {
        return 0;
    }
    const std::size_t listSize = std::min<std::size_t>(size - 2, data[0] | (std::size_t(data[1]) << 8));
    const auto listBytes = fnd::plist::Data::copy(std::span<const std::uint8_t>(data + 2, listSize));
    const std::span<const std::uint8_t> infoBytes(data + 2 + listSize, size - 2 - listSize);

    const auto identifiers = qik::legacyCustomBrushIdentifiers(listBytes);
    if (!identifiers) {
        return 0;
    }
    // The list written back for a later start reads as the same list.
    const auto again = qik::legacyCustomBrushIdentifiers(qik::legacyCustomBrushList(*identifiers));
    if (!again || *again != *identifiers) {
        std::abort();
    }

    fnd::plist::Dictionary info;
    try {
        // The value is kept: the dictionary lives in it.
        const fnd::plist::Value value = fnd::plist::read(infoBytes);
        if (const auto* read = value.getIf<fnd::plist::Dictionary>()) {
            info = *read;
        }
    } catch (const std::exception&) {
    }
    const fnd::Bundle bundle(info, {});
    const qic::PixelBuffer<qic::PixelARGB8> raster(ci::Image::white(), {0, 0, 4, 3}, "");
    std::size_t made = 0;
    for (const auto& identifier : *identifiers) {
        if (!qik::isUsableRessourceFileIdentifier(identifier) || ++made > 8) {
            continue;
        }
        qik::BitmapBrushTip tip(qic::AnyPixelBuffer(raster), qic::BlendMode::multiply);
        const qik::Brush brush = qik::makeMigratedLegacyBrush(identifier, bundle, std::move(tip));
        if (brush.identifier() != identifier || brush.hardness().value != 1.0 || brush.size().value < 1 ||
            brush.tappingDistance().value > 0.05) {
            std::abort();
        }
        std::vector<std::uint8_t> bytes;
        try {
            bytes = fnd::PropertyListEncoder().encode(brush);
        } catch (const std::exception&) {
            // A name that the property-list form cannot hold is refused by the writer.
            continue;
        }
        try {
            const auto back = fnd::PropertyListDecoder().decode<qik::Brush>(std::span<const std::uint8_t>(bytes));
            if (!(back == brush) || back.name() != brush.name()) {
                std::abort();
            }
        } catch (const std::exception&) {
            std::abort();
        }
    }
    return 0;
}
