/*
 * Holds resource files to size bounds before their content is used, and logs the items a library
 * skips. readRessourceFile bounds the bytes of the file, while requireRasterWithin bounds the
 * pixel memory that a raster inside it declares, since a small file can announce a huge one.
 */
#include "QuorvinImageKit/Coding/RessourceItemLimits.hpp"

#include "Platform/cg/ColorSpaceModel.hpp"
#include "Platform/foundation/CocoaError.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageCore/PixelModel/ColorSpaces.hpp"
#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include <string>
#include <system_error>

namespace qik {

fnd::plist::Data readRessourceFile(const std::filesystem::path& path, std::uint64_t maximumBytes) {
    // With an error code, file_size reports failure here instead of throwing.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // Without a size (no such file, a folder) the reader gives its own error.
    if (!ec && size > maximumBytes) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileReadTooLarge, path.string() + ": larger than its kind may be");
    }
    fnd::plist::Data bytes = fnd::plist::readFileData(path);
    // A file that grew between the two looks is held to the bound all the same.
    if (bytes.size() > maximumBytes) {
        throw fnd::CocoaError(fnd::CocoaError::Code::fileReadTooLarge, path.string() + ": larger than its kind may be");
    }
    return bytes;
}

void requireRasterWithin(const fnd::KeyedDecodingContainer& container, std::string_view key,
                         const RessourceRasterBound& bound) {
    // Only the declared size, model and depth are read; the pixels themselves are not decoded
    // here.
    const fnd::KeyedDecodingContainer raster = container.nestedContainer(key);
    const auto size = raster.decode<qic::IntegralSize>(qic::kPixelBufferSizeKey);
    if (size.width > bound.maximumWidth || size.height > bound.maximumHeight) {
        throw ImageKitError(ImageKitErrorKind::documentTooBig);
    }
    const auto model = raster.decode<cg::ColorSpaceModel>(qic::kPixelBufferModelKey);
    const auto bitDepth = raster.decode<int>(qic::kPixelBufferBitDepthKey);
    // The byte count is worked out only for positive sides and known depths: a negative side would
    // turn into a huge number in the unsigned product.
    if (size.width < 1 || size.height < 1 || (bitDepth != 8 && bitDepth != 16 && bitDepth != 32)) {
        return;
    }
    // RGB counts four components, any other model one. A 1000 x 500 RGB raster at 16 bits needs
    // 1000 * 500 * 4 * 2 = 4,000,000 bytes.
    const std::uint64_t components = model == cg::ColorSpaceModel::rgb ? 4 : 1;
    const std::uint64_t bytes = static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height) *
                                components * static_cast<std::uint64_t>(bitDepth / 8);
    if (bytes > bound.maximumBytes) {
        throw ImageKitError(ImageKitErrorKind::documentTooBig);
    }
}

void logSkippedRessource(std::string_view library, std::string_view identifier, std::string_view reason) {
    kRessourceLibrariesLog.log(
        [&] { return std::string(library) + ": " + std::string(identifier) + " skipped: " + std::string(reason); });
}

void logSkippedRessource(std::string_view library, std::string_view identifier, const std::exception& error) {
    // The view points into the error's own text, which outlives this call.
    logSkippedRessource(library, identifier, std::string_view(error.what()));
}

} // namespace qik
