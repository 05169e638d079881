#include "QuorvinImageKit/Brushes/BrushManager.hpp"

#include "Platform/ci/Image.hpp"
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

// Whether the failure of an add says the brush is in the library already: then there is
// nothing left to move, and listing it again would fail again at every start.
bool isAlreadyInLibrary(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ImageKitError& e) {
        return e.kind() == ImageKitErrorKind::unknownError;
    } catch (...) {
        return false;
    }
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
                             std::move(locations)) {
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

void BrushManager::migrateLegacyCustomBrushes() {
    const std::optional<fs::path> folder = userLibraryFolder();
    if (!folder) {
        return;
    }
    const fs::path listFile = *folder / kLegacyCustomBrushesFileName;
    fnd::plist::Data bytes;
    try {
        bytes = fnd::plist::readFileData(listFile);
    } catch (const std::exception&) {
        return;
    }
    const std::optional<std::vector<std::string>> identifiers = legacyCustomBrushIdentifiers(bytes);
    if (!identifiers) {
        return;
    }
    std::vector<std::string> failed;
    if (!identifiers->empty()) {
        std::optional<RessourceGroup> group;
        try {
            group = addCustomRessourceGroup(localizedString("Custom"));
        } catch (const std::exception& error) {
            // Nowhere to put them: keep the store as it is for a later start.
            brushLibraryLog.log(error.what());
            return;
        }
        std::size_t added = 0;
        for (const std::string& identifier : *identifiers) {
            // A name that leads out of the folder is nothing of ours to open or remove.
            if (!isUsableRessourceFileIdentifier(identifier)) {
                continue;
            }
            const fs::path bundlePath = *folder / (identifier + std::string(kLegacyBrushBundleExtension));
            std::error_code ec;
            if (!fs::is_directory(bundlePath, ec)) {
                continue;
            }
            const std::shared_ptr<fnd::Bundle> bundle = fnd::Bundle::atPath(bundlePath);
            if (!bundle) {
                continue;
            }
            std::optional<BitmapBrushTip> tip = BitmapBrushTip::fromLegacyBrushBundle(*bundle);
            if (!tip) {
                continue;
            }
            try {
                addCustomRessource(makeMigratedLegacyBrush(identifier, *bundle, std::move(*tip)), group);
                ++added;
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                brushLibraryLog.log(describe(error));
                if (!isAlreadyInLibrary(error)) {
                    failed.push_back(identifier);
                }
                continue;
            }
            fs::remove_all(bundlePath, ec);
            if (ec) {
                brushLibraryLog.log(ec.message());
            }
        }
        // A group that received nothing would come back empty at every start.
        if (added == 0) {
            try {
                deleteCustomRessourceGroup(group->identifier);
            } catch (const std::exception&) {
            }
        }
    }
    if (!failed.empty()) {
        // Keep what could not be moved, with its bundles, for the next start.
        try {
            fnd::writeFileAtomically(listFile, legacyCustomBrushList(failed).bytes());
        } catch (const std::exception& error) {
            brushLibraryLog.log(error.what());
        }
        return;
    }
    std::error_code ec;
    fs::remove(listFile, ec);
}

Brush BrushManager::newBrushWithCustomTipImage(const ci::Image& image) const {
    const cg::Rect source = image.extent();
    if (source.isEmpty() || source.isInfinite()) {
        throw ImageKitError::makeError(ImageKitErrorKind::internalInconsistency);
    }
    const ci::Image placed = image.transformed(cg::AffineTransform::translation(-source.minX(), -source.minY()));
    const ci::Image scaled = qik_proportionallyScaledDown(placed, {Brush::maxSize, Brush::maxSize});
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
