#include "QuorvinImageKit/Brushes/BrushManager.hpp"

#include "Platform/ci/Image.hpp"
#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/AtomicFile.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "Platform/foundation/Log.hpp"
#include "QuorvinImageCore/PixelModel/PixelBuffer.hpp"
#include "QuorvinImageKit/Brushes/BrushTip.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/Localization/ImageKitBundle.hpp"
#include "QuorvinImageKit/Localization/Localization.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

namespace qik {

namespace {

namespace fs = std::filesystem;

// What the move of a legacy store could not do, one line per brush.
constexpr fnd::LogCategory brushLibraryLog{kQuorvinImageKitBundleIdentifier, "BrushLibrary"};

constexpr std::string_view kDefineBrushTipTitle = "Define Brush Tip";
constexpr double kCustomTipSpacing = 0.05;

void limitSpacingForCustomTip(Brush& brush) {
    BrushTappingDistanceProperty spacing = brush.tappingDistance();
    spacing.value =
        std::clamp(std::min(spacing.value, kCustomTipSpacing), Brush::minTappingDistance, Brush::maxTappingDistance);
    brush.setTappingDistance(spacing);
}

void setFullHardness(Brush& brush) {
    BrushProperty hardness = brush.hardness();
    hardness.value = 1.0;
    brush.setHardness(hardness);
}

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace

std::optional<std::vector<std::string>> legacyCustomBrushIdentifiers(const fnd::plist::Data& bytes) {
    fnd::plist::Value root;
    try {
        root = fnd::plist::read(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto* dictionary = root.getIf<fnd::plist::Dictionary>();
    if (!dictionary || dictionary->empty()) {
        return std::nullopt;
    }
    const fnd::plist::Value* custom = dictionary->find(kLegacyCustomBrushesKey);
    const auto* list = custom ? custom->getIf<fnd::plist::Array>() : nullptr;
    if (!list) {
        return std::nullopt;
    }
    std::vector<std::string> identifiers;
    identifiers.reserve(list->size());
    for (const auto& entry : *list) {
        const auto* identifier = entry.getIf<std::string>();
        if (!identifier) {
            return std::nullopt;
        }
        identifiers.push_back(*identifier);
    }
    return identifiers;
}

fnd::plist::Data legacyCustomBrushList(const std::vector<std::string>& identifiers) {
    fnd::plist::Array list;
    list.reserve(identifiers.size());
    for (const auto& identifier : identifiers) {
        list.emplace_back(identifier);
    }
    fnd::plist::Dictionary root;
    root.set(std::string(kLegacyCustomBrushesKey), fnd::plist::Value(std::move(list)));
    return fnd::plist::Data(fnd::plist::binaryData(fnd::plist::Value(std::move(root))));
}

Brush makeMigratedLegacyBrush(std::string identifier, const fnd::Bundle& bundle, BitmapBrushTip tip) {
    Brush brush;
    brush.setIdentifier(std::move(identifier));
    const std::string name = bundle.infoString("Name").value_or(std::string());
    brush.setName(name.empty() ? name : bundle.localizedString(name, {}, {}));
    const double unscaled = tip.unscaledSize();
    brush.setBrushTip(AnyBrushTip(std::move(tip)));
    brush.setSizeValue(std::isfinite(unscaled) ? std::floor(std::clamp(unscaled, Brush::minSize, Brush::maxSize))
                                               : Brush::minSize);
    setFullHardness(brush);
    limitSpacingForCustomTip(brush);
    return brush;
}

BrushManager::BrushManager(RessourceLibraryLocations locations)
    : TypedRessourcesManager(std::string(kBrushRessourcesFolderName), std::string(kBrushRessourceTypeNameKey),
                             std::move(locations), kMaximumRasterItemFileBytes) {
    migrateLegacyCustomBrushes();
}

BrushManager& BrushManager::shared() {
    // Made on first use (the language guards it against racing first uses, so the lists are
    // read and a legacy store moved exactly once) and kept for the whole run.
    static BrushManager* const library = new BrushManager();
    return *library;
}

Brush BrushManager::builtinBrush(std::string_view identifier) {
    try {
        if (auto brush = std::dynamic_pointer_cast<const Brush>(ressource(identifier))) {
            return *brush;
        }
    } catch (const std::exception&) {
    }
    // The framework's data always holds both; without it the tools still paint.
    return Brush();
}

const Brush& BrushManager::defaultBrush() {
    if (!m_defaultBrush) {
        m_defaultBrush = builtinBrush(kDefaultBrushIdentifier);
    }
    return *m_defaultBrush;
}

const Brush& BrushManager::defaultPencil() {
    if (!m_defaultPencil) {
        m_defaultPencil = builtinBrush(kDefaultPencilIdentifier);
    }
    return *m_defaultPencil;
}

// What the worker made of a legacy store: the brushes whose files it wrote, in list order,
// with their bundles, and the identifiers to keep listed for the next start.
struct BrushManager::LegacyMigration {
    fs::path listFile;
    std::vector<std::shared_ptr<const Brush>> written;
    std::vector<fs::path> bundles;
    std::vector<std::string> failed;
};

namespace {

// The worker's part: every listed bundle read and its brush's file written, one at a time,
// none of it touching the library. `taken` are the identifiers the library had when the
// move started.
BrushManager::LegacyMigration writeMigratedLegacyBrushes(const fs::path& folder, fs::path listFile,
                                                         const std::vector<std::string>& identifiers,
                                                         const std::set<std::string, std::less<>>& taken) {
    BrushManager::LegacyMigration migration;
    migration.listFile = std::move(listFile);
    std::set<std::string, std::less<>> seen;
    for (const std::string& identifier : identifiers) {
        // A name that leads out of the folder is nothing of ours to open or remove.
        if (!isUsableRessourceFileIdentifier(identifier) || !seen.insert(identifier).second) {
            continue;
        }
        const fs::path bundlePath = folder / (identifier + std::string(kLegacyBrushBundleExtension));
        std::error_code ec;
        if (!fs::is_directory(bundlePath, ec)) {
            continue;
        }
        const std::shared_ptr<fnd::Bundle> bundle = fnd::Bundle::atPath(bundlePath);
        if (!bundle) {
            continue;
        }
        // In the library already: nothing left to move, and listing it again would fail
        // again at every start.
        if (taken.contains(identifier)) {
            brushLibraryLog.log(identifier + ": already in the library");
            continue;
        }
        std::optional<BitmapBrushTip> tip = BitmapBrushTip::fromLegacyBrushBundle(*bundle);
        if (!tip) {
            continue;
        }
        try {
            auto brush = std::make_shared<const Brush>(makeMigratedLegacyBrush(identifier, *bundle, std::move(*tip)));
            const std::vector<std::uint8_t> bytes = fnd::PropertyListEncoder().encode(*brush);
            fs::create_directories(folder, ec);
            fnd::writeFileAtomically(folder / (identifier + ".plist"), bytes);
            migration.written.push_back(std::move(brush));
            migration.bundles.push_back(bundlePath);
        } catch (...) {
            brushLibraryLog.log(describe(std::current_exception()));
            migration.failed.push_back(identifier);
        }
    }
    return migration;
}

// The last part, on a worker again once the brushes are listed: the moved bundles go, and
// the list keeps what could not be moved.
void removeMovedLegacyBundles(const BrushManager::LegacyMigration& migration) {
    for (const fs::path& bundle : migration.bundles) {
        std::error_code ec;
        fs::remove_all(bundle, ec);
        if (ec) {
            brushLibraryLog.log(ec.message());
        }
    }
    if (!migration.failed.empty()) {
        try {
            fnd::writeFileAtomically(migration.listFile, legacyCustomBrushList(migration.failed).bytes());
        } catch (const std::exception& error) {
            brushLibraryLog.log(error.what());
        }
        return;
    }
    std::error_code ec;
    fs::remove(migration.listFile, ec);
}

} // namespace

void BrushManager::migrateLegacyCustomBrushes() {
    const std::optional<fs::path> folder = userLibraryFolder();
    if (!folder) {
        return;
    }
    fs::path listFile = *folder / kLegacyCustomBrushesFileName;
    fnd::plist::Data bytes;
    try {
        bytes = readRessourceFile(listFile, kMaximumRessourceListFileBytes);
    } catch (const std::exception&) {
        return;
    }
    std::optional<std::vector<std::string>> identifiers = legacyCustomBrushIdentifiers(bytes);
    if (!identifiers) {
        return;
    }
    if (identifiers->empty()) {
        std::error_code ec;
        fs::remove(listFile, ec);
        return;
    }
    std::set<std::string, std::less<>> taken;
    for (const auto* groups : {&builtinGroups(), &customGroups()}) {
        for (const RessourceGroup& g : *groups) {
            taken.insert(g.ressourceIdentifiers.begin(), g.ressourceIdentifiers.end());
        }
    }
    m_legacyMigrationDone = false;
    const std::weak_ptr<RessourcesManager*> weak = weakSelf();
    dispatch::globalQueue(dispatch::QoS::utility)
        ->async([weak, folder = *folder, listFile = std::move(listFile), identifiers = std::move(*identifiers),
                 taken = std::move(taken)]() mutable {
            auto migration = std::make_shared<LegacyMigration>(
                writeMigratedLegacyBrushes(folder, std::move(listFile), identifiers, taken));
            dispatch::mainQueue()->async([weak, migration] {
                if (const auto self = weak.lock()) {
                    static_cast<BrushManager*>(*self)->finishLegacyMigration(std::move(*migration));
                }
            });
        });
}

void BrushManager::finishLegacyMigration(LegacyMigration migration) {
    // Listed only now, with one write of the lists; an identifier taken meanwhile stays
    // with the library's own item.
    RessourceGroup group{makeUniqueIdentifier(), localizedString("Custom"), {}};
    std::vector<std::shared_ptr<const RessourceItem>> items;
    std::vector<fs::path> bundles;
    for (std::size_t i = 0; i < migration.written.size(); ++i) {
        const std::string& identifier = migration.written[i]->identifier();
        if (containsRessource(identifier)) {
            continue;
        }
        group.ressourceIdentifiers.push_back(identifier);
        items.push_back(migration.written[i]);
        bundles.push_back(migration.bundles[i]);
    }
    migration.bundles = std::move(bundles);
    // A group that received nothing would come back empty at every start.
    if (!group.ressourceIdentifiers.empty()) {
        const std::string groupIdentifier = group.identifier;
        const std::vector<std::string> members = group.ressourceIdentifiers;
        appendCustomGroupUnsaved(std::move(group), std::move(items));
        try {
            saveLists();
        } catch (const std::exception& error) {
            // Not in the library after all: the bundles stay, listed for the next start.
            brushLibraryLog.log(error.what());
            removeCustomGroupUnsaved(groupIdentifier);
            migration.failed.insert(migration.failed.end(), members.begin(), members.end());
            migration.bundles.clear();
        }
        postDidChangeNotification();
    }
    const std::weak_ptr<RessourcesManager*> weak = weakSelf();
    dispatch::globalQueue(dispatch::QoS::utility)->async([weak, migration = std::move(migration)] {
        removeMovedLegacyBundles(migration);
        dispatch::mainQueue()->async([weak] {
            if (const auto self = weak.lock()) {
                static_cast<BrushManager*>(*self)->m_legacyMigrationDone = true;
            }
        });
    });
}

Brush BrushManager::newBrushWithCustomTipImage(const ci::Image& image) const {
    const cg::Rect source = image.extent();
    if (source.isEmpty() || source.isInfinite()) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    const ci::Image placed = image.transformed(cg::AffineTransform::translation(-source.minX(), -source.minY()));
    // Within the largest brush, and within what a tip may take once read back (four 8-bit
    // samples a pixel at most): a larger one would be saved and then refused at every start.
    cg::Size box{Brush::maxSize, Brush::maxSize};
    const double pixels = source.width() * source.height();
    const double fitting = static_cast<double>(kBrushTipRasterBound.maximumBytes / 4);
    if (pixels > fitting) {
        const double factor = std::sqrt(fitting / pixels);
        box = {std::min(box.width, std::floor(source.width() * factor)),
               std::min(box.height, std::floor(source.height() * factor))};
    }
    const ci::Image scaled = qik_proportionallyScaledDown(placed, box);
    const cg::Rect extent = scaled.extent();
    if (extent.isEmpty() || extent.isInfinite()) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    const std::string title(kDefineBrushTipTitle);
    const qic::PixelBuffer<qic::PixelARGB8> rendered(scaled, extent, title);
    const cg::Rect visible = rendered.visibleExtent();
    std::optional<qic::PixelBuffer<qic::PixelARGB8>> cropped =
        visible.isEmpty() ? std::nullopt : rendered.cropped(visible);
    if (!cropped) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    qic::PixelBuffer<qic::PixelARGB8> buffer = std::move(*cropped);
    const auto size = buffer.size();
    const cg::Rect bounds{0, 0, static_cast<double>(size.width), static_cast<double>(size.height)};
    if (buffer.isBlackImage()) {
        // A black shape is kept as its white negative, which then becomes a grey tip.
        buffer = qic::PixelBuffer<qic::PixelARGB8>(buffer.image().applyingFilter("CIColorInvert"), bounds, title);
    }

    Brush brush;
    brush.setName(localizedString("Brush"));
    if (buffer.isWhiteImage()) {
        qic::PixelBuffer<qic::PixelGray8> grey(buffer.image().compositedOver(ci::Image::black()), bounds, title);
        brush.setBrushTip(AnyBrushTip(BitmapBrushTip(qic::AnyPixelBuffer(std::move(grey)), qic::BlendMode::multiply)));
        brush.setSettingColorFromPreset(false);
    } else {
        brush.setBrushTip(
            AnyBrushTip(BitmapBrushTip(qic::AnyPixelBuffer(std::move(buffer)), qic::BlendMode::multiply)));
        brush.setColor({1, 1, 1, 1});
        brush.setSettingColorFromPreset(true);
    }
    brush.setSettingSizeFromPreset(true);
    brush.setSizeValue(
        std::floor(std::clamp(static_cast<double>(std::max(size.width, size.height)), Brush::minSize, Brush::maxSize)));
    setFullHardness(brush);
    limitSpacingForCustomTip(brush);
    return brush;
}

} // namespace qik
