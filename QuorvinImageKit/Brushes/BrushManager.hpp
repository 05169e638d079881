// BrushManager: the brush library, a resource library of Brush items in the folder
// "Brushes" (built-in brushes from the framework's data, the user's under the application's
// support folder). On top of the library it keeps the default brush and pencil that tools
// start with, makes a brush from an image (the define-brush-tip command), and moves the
// older custom-brush store into the library once, when the library is made:
//
//   Brushes/Custom Brushes.plist     {"Custom": [identifier, ...]}, the user's order
//   Brushes/<identifier>.brush/      one bundle each: Info "Name", image "Brushtip"
//
// The moved brushes join one new custom group named "Custom"; a bundle goes once its brush
// is in the library. Brushes that could not be added stay listed in "Custom Brushes.plist"
// (with their bundles) for the next start, and the file goes once none is left. A list
// that cannot be read is left alone. The move reads the bundles and writes the brushes'
// files on a worker thread, so that the first window never waits for it; back on the main
// queue the group joins the library with one write of the lists, and then the bundles go.
// A tip picture larger than a tip may be is refused from its header (logged). Main thread;
// the shared library is made once.
#pragma once

#include "QuorvinImageKit/Brushes/Brush.hpp"
#include "QuorvinImageKit/ResourceLibraries/RessourcesManager.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ci {
class Image;
}

namespace qik {

class BitmapBrushTip;

inline constexpr std::string_view kBrushRessourcesFolderName = "Brushes";
inline constexpr std::string_view kBrushRessourceTypeNameKey = "RessourceTypeName.Brush";
inline constexpr std::string_view kLegacyCustomBrushesFileName = "Custom Brushes.plist";
inline constexpr std::string_view kLegacyCustomBrushesKey = "Custom";
inline constexpr std::string_view kLegacyBrushBundleExtension = ".brush";
inline constexpr std::string_view kDefaultBrushIdentifier = "Builtin.Brush.HardRoundPen";
inline constexpr std::string_view kDefaultPencilIdentifier = "Builtin.Brush.Pens.SquarePencil";

// The identifiers of a legacy list file, in order; none when the bytes are no property list,
// not a dictionary, empty, without "Custom" or with a "Custom" that is not a list of texts.
[[nodiscard]] std::optional<std::vector<std::string>> legacyCustomBrushIdentifiers(const fnd::plist::Data& bytes);

// The list file that keeps `identifiers` for a later start.
[[nodiscard]] fnd::plist::Data legacyCustomBrushList(const std::vector<std::string>& identifiers);

// The library brush of a legacy bundle: the default brush with the legacy identifier, the
// bundle's "Name" (localised by the bundle), the tip, its size from the tip's unscaled size
// (1 … Brush::maxSize, floored), hardness 1 and spacing at most 0.05.
[[nodiscard]] Brush makeMigratedLegacyBrush(std::string identifier, const fnd::Bundle& bundle, BitmapBrushTip tip);

class BrushManager final : public TypedRessourcesManager<Brush> {
public:
    // Reads the lists, then moves a legacy store in (see above).
    explicit BrushManager(RessourceLibraryLocations locations = {});

    [[nodiscard]] static BrushManager& shared();

    // The built-in "Builtin.Brush.HardRoundPen" / "Builtin.Brush.Pens.SquarePencil", read on
    // first use and kept; a write replaces the kept brush for the rest of the run. Without
    // the framework's data (a broken installation) the plain default brush.
    [[nodiscard]] const Brush& defaultBrush();
    void setDefaultBrush(Brush brush) { m_defaultBrush = std::move(brush); }
    [[nodiscard]] const Brush& defaultPencil();
    void setDefaultPencil(Brush brush) { m_defaultPencil = std::move(brush); }

    // A new, unsaved brush whose tip is the visible part of the image (scaled down to fit
    // Brush::maxSize, and the tips' raster bound, so that it reads back). A black or white shape gives a grey tip that
    // takes the paint colour; any other a colour tip with white as brush colour. ImageKitError internalInconsistency
    // (702) for an image without a visible pixel; rendering errors pass through.
    [[nodiscard]] Brush newBrushWithCustomTipImage(const ci::Image& image) const;

    // Whether the move of a legacy store, started when the library was made, has finished
    // (at once when there was none); tests run the main queue until it has.
    [[nodiscard]] bool legacyMigrationDone() const { return m_legacyMigrationDone; }

    struct LegacyMigration;

private:
    void migrateLegacyCustomBrushes();
    void finishLegacyMigration(LegacyMigration migration);
    [[nodiscard]] Brush builtinBrush(std::string_view identifier);

    std::optional<Brush> m_defaultBrush;
    std::optional<Brush> m_defaultPencil;
    bool m_legacyMigrationDone = true;
};

} // namespace qik
