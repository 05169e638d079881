/*
 * Holds the palettes as one vector in memory and mirrors it on disk as one file per palette plus a
 * list file that fixes their order. Loading reads the list, then the file behind each identifier,
 * and writes a shorter list when an identifier was repeated or its file is gone. After loading,
 * changes build a new vector and hand it to setImagePalettes, which replaces the old one and posts
 * the notification. Adding writes the palette's file, then changes the vector, then saves the
 * list; deleting follows the same order with a removal; renaming touches the vector and the
 * palette's own file.
 */
#include "QuorvinImageKit/ImagePalettes/ImagePalettesManager.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "Platform/foundation/AtomicFile.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "Platform/foundation/KeyedCoding.hpp"
#include "Platform/foundation/NotificationCenter.hpp"
#include "Platform/foundation/UUID.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferFactory.hpp"
#include "QuorvinImageKit/Coding/RessourceItemLimits.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/ImageOperations/ImageKitFilters.hpp"
#include "QuorvinImageKit/Import/UprightImage.hpp"
#include "QuorvinToolKit/Application/ApplicationSupport.hpp"

#include <cerrno>
#include <cmath>
#include <set>
#include <system_error>

namespace qik {

namespace {

namespace fs = std::filesystem;
namespace plist = fnd::plist;

// The number of the kind becomes part of the text: couldNotRenamePalette ends in "error 1.".
// Renumbering the enum therefore changes what users read.
std::string paletteErrorSentence(ImagePalettesManagerErrorKind kind) {
    return "The operation couldn't be completed. (" + std::string(ImagePalettesManagerError::domain) + " error " +
           std::to_string(static_cast<int>(kind)) + ".)";
}

// The extension brings its own dot, so the two strings are simply joined. Nothing is checked here:
// loading tests an identifier before it asks for the path, and addImagePalette passes a fresh
// UUID.
fs::path paletteFile(const fs::path& folder, std::string_view identifier) {
    return folder / (std::string(identifier) + std::string(ImagePalettesManager::fileExtension));
}

// Only identifiers of our own making name files: anything else could point elsewhere.
bool isPaletteIdentifier(std::string_view identifier) { return fnd::UUID::fromString(identifier).has_value(); }

// The palette of the file; none, with one line in the log, when it cannot be read or is
// larger than a palette may be (refused before it is read whole or inflated). `missing`
// tells whether the file is gone.
std::optional<ImagePalette> readPaletteFile(const fs::path& folder, std::string_view identifier, bool& missing) {
    missing = false;
    // Here `missing` stays false, so an identifier that is no UUID does not by itself cause the
    // list to be rewritten.
    if (!isPaletteIdentifier(identifier)) {
        return std::nullopt;
    }
    try {
        ImagePalette palette = fnd::PropertyListDecoder().decode<ImagePalette>(
            readRessourceFile(paletteFile(folder, identifier), kMaximumPaletteItemFileBytes));
        // The identifier stored inside the file is the one kept in memory, and later writes and
        // deletions build their path from it, so it has to pass the same test as the one from the
        // list.
        if (!isPaletteIdentifier(palette.identifier)) {
            return std::nullopt;
        }
        return palette;
    } catch (const fnd::CocoaError& error) {
        // Two codes both stand for an absent file. Any other failure, such as a denied read,
        // leaves `missing` false, because the file is still there and may be readable at the next
        // start.
        missing = error.code() == fnd::CocoaError::Code::fileReadNoSuchFile ||
                  error.code() == fnd::CocoaError::Code::fileNoSuchFile;
        logSkippedRessource(ImagePalettesManager::folderName, identifier, error);
        return std::nullopt;
    } catch (const std::exception& error) {
        logSkippedRessource(ImagePalettesManager::folderName, identifier, error);
        return std::nullopt;
    }
}

// Example: the list names A, B, A, C and the file of C is gone. The second A is skipped, C yields
// nothing, A and B are returned in that order, and the list is rewritten as A, B.
std::vector<ImagePalette> loadPalettes() {
    const auto folder = ImagePalettesManager::folder();
    if (!folder) {
        return {};
    }
    std::vector<std::string> identifiers;
    try {
        identifiers = ImagePalettesManager::listedIdentifiers(
            readRessourceFile(*folder / ImagePalettesManager::listFileName, kMaximumRessourceListFileBytes));
    } catch (const std::exception&) {
        // Returning here also skips the rewrite below, so a list that could not be read stays on
        // disk as it is.
        return {};
    }
    std::vector<ImagePalette> palettes;
    std::set<std::string, std::less<>> seen;
    // Set by a repeated identifier or an absent file, the two cases in which the list on disk is
    // rewritten.
    bool shortened = false;
    for (const std::string& identifier : identifiers) {
        // Once a palette, however often the list names it.
        if (!seen.insert(identifier).second) {
            shortened = true;
            continue;
        }
        bool missing = false;
        if (auto palette = readPaletteFile(*folder, identifier, missing)) {
            palettes.push_back(std::move(*palette));
        }
        shortened = shortened || missing;
    }
    if (shortened) {
        // One write for every name dropped; a palette that could not be read for another
        // reason is dropped by the next save, as before.
        plist::Array kept;
        for (const ImagePalette& palette : palettes) {
            kept.emplace_back(palette.identifier);
        }
        // This runs inside the constructor, before an error presenter can be installed, so a
        // failure is only logged. The palettes read so far are still returned, and the next load
        // meets the same stale names and tries again.
        try {
            fnd::writeFileAtomically(
                *folder / ImagePalettesManager::listFileName,
                plist::binaryData(plist::Dictionary{{std::string(ImagePalettesManager::listKey), plist::Value(kept)}}));
        } catch (const std::exception& error) {
            kRessourceLibrariesLog.log(
                [&] { return std::string("Image Palettes: the list could not be written: ") + error.what(); });
        }
    }
    return palettes;
}

// The sides of a scaled picture are whole numbers up to rounding (4000 × 0.128 is 512 plus a
// little); taken as they are, the render would gain a row or column of partial pixels.
double wholeWhenNear(double v) {
    const double whole = std::round(v);
    // The tolerance takes up rounding noise only: 511.9999999 becomes 512, while a true fraction
    // such as 341.376 (2667 × 0.128) stays as it is.
    return std::abs(v - whole) < 1e-6 ? whole : v;
}

} // namespace

// All or nothing: one element that is not a string empties the whole result, and the caller cannot
// tell that from a list that is really empty. Repeated names and names that are no UUID are passed
// on; loading deals with them.
std::vector<std::string> ImagePalettesManager::listedIdentifiers(const plist::Data& bytes) {
    try {
        const plist::Value root = plist::read(bytes);
        const auto* dictionary = root.getIf<plist::Dictionary>();
        // Each step gives null when the value before it is absent or of another type, so the one
        // test of `array` covers a wrong root, a missing key and a wrong value.
        const plist::Value* list = dictionary ? dictionary->find(listKey) : nullptr;
        const auto* array = list ? list->getIf<plist::Array>() : nullptr;
        if (!array) {
            return {};
        }
        std::vector<std::string> identifiers;
        identifiers.reserve(array->size());
        for (const plist::Value& element : *array) {
            const auto* identifier = element.getIf<std::string>();
            if (!identifier) {
                return {};
            }
            identifiers.push_back(*identifier);
        }
        return identifiers;
    } catch (const std::exception&) {
        return {};
    }
}

// The sentence is built once and kept in the object, because what() may not throw and returns a
// pointer that must stay valid as long as the exception lives.
ImagePalettesManagerError::ImagePalettesManagerError(ImagePalettesManagerErrorKind kind)
    : m_kind(kind), m_what(paletteErrorSentence(kind)) {}

ImagePalettesManager& ImagePalettesManager::shared() {
    // The store is allocated and never deleted, so no destructor runs at exit and code that runs
    // late can still use the reference.
    static ImagePalettesManager* manager = new ImagePalettesManager();
    return *manager;
}

// The vector is filled directly and not through setImagePalettes, so loading posts no
// notification.
ImagePalettesManager::ImagePalettesManager() : m_imagePalettes(loadPalettes()) {}

std::optional<fs::path> ImagePalettesManager::folder() {
    const auto support = qtk::applicationSupportDirectoy();
    if (!support) {
        return std::nullopt;
    }
    return *support / folderName;
}

std::optional<std::size_t> ImagePalettesManager::indexOfPalette(std::string_view identifier) const {
    // The namespace is needed: without it the name would find this member and not the free
    // function that does the search.
    return qik::indexOfPalette(m_imagePalettes, identifier);
}

// The one way the vector changes after loading. Callers edit a copy and pass it in, so that old
// and new can be compared here; an edit that changes nothing, such as renaming to the same name,
// posts nothing.
void ImagePalettesManager::setImagePalettes(std::vector<ImagePalette> palettes) {
    if (palettes == m_imagePalettes) {
        return;
    }
    m_imagePalettes = std::move(palettes);
    const void* object = this;
    // The post is queued and not made at once, so no observer runs in the middle of the method
    // that is changing the store.
    dispatch::mainQueue()->async(
        [object] { fnd::NotificationCenter::defaultCenter().post(imagePalettesDidChangeNotification, object); });
}

void ImagePalettesManager::present(std::exception_ptr error) const {
    if (m_errorPresenter) {
        m_errorPresenter(std::move(error));
    } else {
        presentError(std::move(error));
    }
}

void ImagePalettesManager::writePalette(const ImagePalette& palette) {
    const auto where = folder();
    if (!where) {
        throw ImagePalettesManagerError(ImagePalettesManagerErrorKind::couldNotSaveCustomPalette);
    }
    std::error_code error;
    // A folder that already exists is no error here, so the call can precede every write.
    fs::create_directories(*where, error);
    if (error) {
        throw fnd::cocoaErrorFromErrno(error.value(), true, where->string());
    }
    // The palette is encoded completely before the file is touched, so a failing encoder leaves
    // the earlier file as it was.
    const std::vector<std::uint8_t> bytes = fnd::PropertyListEncoder().encode(palette);
    fnd::writeFileAtomically(paletteFile(*where, palette.identifier), bytes);
}

// Saves the vector as it stands, so it has to follow setImagePalettes. Unlike writePalette it does
// not create the folder; when adding, writePalette has done so before.
void ImagePalettesManager::writePaletteList() const {
    const auto where = folder();
    if (!where) {
        throw ImagePalettesManagerError(ImagePalettesManagerErrorKind::couldNotSaveCustomPalette);
    }
    plist::Array identifiers;
    identifiers.reserve(m_imagePalettes.size());
    for (const ImagePalette& palette : m_imagePalettes) {
        identifiers.emplace_back(palette.identifier);
    }
    const plist::Value root(plist::Dictionary{{std::string(listKey), plist::Value(std::move(identifiers))}});
    fnd::writeFileAtomically(*where / listFileName, plist::binaryData(root));
}

// Reading, scaling and rendering happen before the try block, so their errors reach the caller and
// nothing has been stored by then. From the first write on, errors are presented instead.
ImagePalette ImagePalettesManager::addImagePalette(const fs::path& file) {
    const ci::Image picture = uprightImageFromFile(file, maximumPictureBytes);
    const ci::Image scaled = qik_proportionallyScaledDown(picture, {maximumSide, maximumSide});
    const cg::Rect extent = scaled.extent();
    // An extent without a finite, non-empty area gives no raster to render, so it is refused
    // before the pixel buffer is made.
    if (extent.isEmpty() || extent.isInfinite() || extent.isNull()) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileReadCorruptFile);
    }
    const cg::Rect rendered(wholeWhenNear(extent.minX()), wholeWhenNear(extent.minY()), wholeWhenNear(extent.width()),
                            wholeWhenNear(extent.height()));
    ImagePalette palette{file.stem().string(), fnd::UUID().uuidString(),
                         qic::PixelBufferFactory::make(cg::ColorSpaceModel::rgb, 8, scaled, rendered, std::string())};
    try {
        // The file is written first so that the list does not name a palette without one. If this
        // throws, vector and list stay unchanged; if only the list write fails, the palette
        // remains in memory and the next successful list write includes it.
        writePalette(palette);
        auto palettes = m_imagePalettes;
        palettes.push_back(palette);
        setImagePalettes(std::move(palettes));
        writePaletteList();
    } catch (...) {
        present(std::current_exception());
    }
    return palette;
}

void ImagePalettesManager::renamePalette(std::string_view identifier) {
    const auto index = indexOfPalette(identifier);
    if (!index) {
        present(
            std::make_exception_ptr(ImagePalettesManagerError(ImagePalettesManagerErrorKind::couldNotRenamePalette)));
        return;
    }
    // Without an installed request the result is none, the same as a cancelled dialog. An empty
    // string counts as a name.
    const std::optional<std::string> name =
        m_nameRequest ? m_nameRequest(m_imagePalettes[*index].name) : std::optional<std::string>();
    if (!name) {
        return;
    }
    auto palettes = m_imagePalettes;
    palettes[*index].name = *name;
    // Copied before the vector is moved away on the next line; `palettes` must not be read after
    // that.
    const ImagePalette renamed = palettes[*index];
    setImagePalettes(std::move(palettes));
    try {
        // The list holds identifiers only, so a new name needs just the palette's own file. If the
        // write fails, the new name stays in memory.
        writePalette(renamed);
    } catch (...) {
        present(std::current_exception());
    }
}

void ImagePalettesManager::deletePalette(std::string_view identifier) {
    const auto index = indexOfPalette(identifier);
    const auto where = folder();
    if (!index || !where) {
        present(
            std::make_exception_ptr(ImagePalettesManagerError(ImagePalettesManagerErrorKind::couldNotDeletePalette)));
        return;
    }
    const fs::path file = paletteFile(*where, m_imagePalettes[*index].identifier);
    std::error_code error;
    // The file goes before the entry, so a failed removal leaves vector and list unchanged. remove
    // also returns false when there was nothing to remove, with the error code clear, which is why
    // ENOENT is put in its place below.
    if (!fs::remove(file, error)) {
        // A file already gone is a failure too: the user learns that the folder changed.
        present(
            std::make_exception_ptr(fnd::cocoaErrorFromErrno(error ? error.value() : ENOENT, false, file.string())));
        return;
    }
    auto palettes = m_imagePalettes;
    palettes.erase(palettes.begin() + static_cast<std::ptrdiff_t>(*index));
    setImagePalettes(std::move(palettes));
    try {
        // If this fails, the list on disk still names the deleted palette; the next load finds its
        // file missing and drops the name.
        writePaletteList();
    } catch (...) {
        present(std::current_exception());
    }
}

} // namespace qik
