// ImagePalettesManager: the one store of the user's image palettes, in "Image Palettes" of
// the Application Support folder: the list file "Custom Image Palettes.plist" ({"Custom":
// the identifiers in order}) and one "<identifier>.imagepalette" file per palette, binary
// property lists written atomically.
//
// Loading (when the store is made) reports nothing: an unreadable list leaves it empty, an
// unreadable palette file drops that palette, and so does a listed or stored identifier that
// is not a UUID, so that no name read from disk ever points outside the folder. Every change
// of the list to a different value posts imagePalettesDidChangeNotification with the store as
// object, later, on the main queue, so observers see the new list.
//
// Renaming asks for the name through the installed request (the dialog of the user
// interface); renaming, deleting and the file writes of adding present their errors
// (qik::presentError unless another presenter is installed) and throw nothing. Main thread.
#pragma once

#include "Platform/foundation/PropertyList.hpp"
#include "QuorvinImageKit/ImagePalettes/ImagePalette.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qik {

enum class ImagePalettesManagerErrorKind : int {
    couldNotSaveCustomPalette = 0,
    couldNotRenamePalette = 1,
    couldNotDeletePalette = 2,
};

class ImagePalettesManagerError : public std::exception {
public:
    static constexpr std::string_view domain = "QuorvinImageKit.ImagePalettesManager.Errors";

    explicit ImagePalettesManagerError(ImagePalettesManagerErrorKind kind);
    [[nodiscard]] ImagePalettesManagerErrorKind kind() const { return m_kind; }
    [[nodiscard]] int code() const { return static_cast<int>(m_kind); }
    // The generic sentence of an error of this domain and code.
    [[nodiscard]] const char* what() const noexcept override { return m_what.c_str(); }

private:
    ImagePalettesManagerErrorKind m_kind;
    std::string m_what;
};

class ImagePalettesManager {
public:
    static constexpr std::string_view imagePalettesDidChangeNotification =
        "com.quorvin-it.QuorvinImageKit.ImagePalettesManager.imagePalettesDidChange";
    static constexpr std::string_view folderName = "Image Palettes";
    static constexpr std::string_view listFileName = "Custom Image Palettes.plist";
    static constexpr std::string_view listKey = "Custom";
    static constexpr std::string_view fileExtension = ".imagepalette";
    // The largest side of a palette made from an image.
    static constexpr double maximumSide = 512;
    // Samples a dropped picture may take before it is scaled down.
    static constexpr std::uint64_t maximumPictureBytes = std::uint64_t(1) << 30;

    // The current name; the new one, or none when the user cancelled.
    using NameRequest = std::function<std::optional<std::string>(const std::string& currentName)>;
    using ErrorPresenter = std::function<void(std::exception_ptr)>;

    // Made and loaded on first use, kept to the end of the run.
    [[nodiscard]] static ImagePalettesManager& shared();

    // Loads from the Application Support folder now.
    ImagePalettesManager();
    ImagePalettesManager(const ImagePalettesManager&) = delete;
    ImagePalettesManager& operator=(const ImagePalettesManager&) = delete;

    [[nodiscard]] const std::vector<ImagePalette>& imagePalettes() const { return m_imagePalettes; }
    [[nodiscard]] std::optional<std::size_t> indexOfPalette(std::string_view identifier) const;

    // The picture of the file upright, scaled down to fit 512 × 512, named after the file
    // without its extension, under a new identifier; written, appended and the list saved.
    // Throws CocoaError 259 for a file that is no readable picture or scales to nothing, and
    // the raster's error; errors of the writes are presented and the palette still returned
    // (not appended when its own file could not be written).
    ImagePalette addImagePalette(const std::filesystem::path& file);
    void renamePalette(std::string_view identifier);
    void deletePalette(std::string_view identifier);

    // Throw ImagePalettesManagerError couldNotSaveCustomPalette without an Application
    // Support folder, else the file errors.
    void writePaletteList() const;
    static void writePalette(const ImagePalette& palette);

    void setNameRequest(NameRequest request) { m_nameRequest = std::move(request); }
    void setErrorPresenter(ErrorPresenter presenter) { m_errorPresenter = std::move(presenter); }

    // The identifiers of a list file's bytes, in order; none for anything but a property
    // list {"Custom": [strings]}.
    [[nodiscard]] static std::vector<std::string> listedIdentifiers(const fnd::plist::Data& bytes);

    // The folder, whether or not it exists; none without an Application Support folder.
    [[nodiscard]] static std::optional<std::filesystem::path> folder();

private:
    void setImagePalettes(std::vector<ImagePalette> palettes);
    void present(std::exception_ptr error) const;

    std::vector<ImagePalette> m_imagePalettes;
    NameRequest m_nameRequest;
    ErrorPresenter m_errorPresenter;
};

} // namespace qik
