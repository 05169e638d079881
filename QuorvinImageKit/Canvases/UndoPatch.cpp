/*
 * Cuts the pixels of a changed rectangle out of a canvas buffer, keeps them as TIFF, and later
 * puts them back. makeUndoPatch takes the patch through cutPatch, which copies the rows with piece
 * and hands them to UndoPatch::make. PaintableCanvas::undo first cuts a reverse patch in the same
 * way, then decodes the stored one and rebuilds the buffer image from both. The three rectangles
 * of a patch drive that rebuild: what was asked for, what was stored, and how large the buffer
 * was.
 */
#include "QuorvinImageKit/Canvases/UndoPatch.hpp"

#include "QuorvinImageKit/Canvases/PaintableMaskCanvas.hpp"
#include "QuorvinImageKit/Errors/ErrorPresentation.hpp"
#include "QuorvinImageKit/Errors/ImageKitError.hpp"

#include "Platform/ci/Filter.hpp"
#include "Platform/imageio/ImageSource.hpp"
#include "QuorvinImageCore/ImageOperations/ImageOperations.hpp"
#include "QuorvinImageCore/PixelModel/ImageEncodings.hpp"

#include <exception>

namespace qik {

namespace {

// Maps decoded samples to a bitmap format that reads them unconverted. Grey must come without
// alpha and RGB with it; 32 bits must be float, 8 and 16 bits integer, so 16-bit float samples
// give none.
std::optional<ci::Format> bitmapFormat(const imageio::Image& image) {
    const bool floats = image.sampleFormat == imageio::SampleFormat::floatingPoint;
    if (image.colorModel == imageio::ColorModel::monochrome && !image.hasAlpha()) {
        switch (image.bitsPerComponent) {
        case 8:
            return floats ? std::nullopt : std::optional(ci::Format::L8);
        case 16:
            return floats ? std::nullopt : std::optional(ci::Format::L16);
        case 32:
            return floats ? std::optional(ci::Format::Lf) : std::nullopt;
        default:
            return std::nullopt;
        }
    }
    if (image.colorModel == imageio::ColorModel::rgb && image.hasAlpha() && image.componentsPerPixel == 4) {
        switch (image.bitsPerComponent) {
        case 8:
            return floats ? std::nullopt : std::optional(ci::Format::RGBA8);
        case 16:
            return floats ? std::nullopt : std::optional(ci::Format::RGBA16);
        case 32:
            return floats ? std::optional(ci::Format::RGBAf) : std::nullopt;
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The rows of `k` (bottom-left coordinates inside the raster's extent `e`) as a raster of
// their own; the raster's rows run top first.
std::optional<cg::Image> piece(const cg::Image& raster, const cg::Rect& e, const cg::Rect& k) {
    // With e = (10, 20, 100, 50) and k = (30, 40, 8, 5), x0 is 20 and top is 70 - 45 = 25, because
    // rows count down from the upper edge.
    const auto x0 = static_cast<std::size_t>(k.minX() - e.minX());
    const auto top = static_cast<std::size_t>(e.maxY() - k.maxY());
    const auto w = static_cast<std::size_t>(k.width());
    const auto h = static_cast<std::size_t>(k.height());
    const std::size_t bpp = static_cast<std::size_t>(raster.bitsPerPixel()) / 8;
    const std::size_t start = top * raster.bytesPerRow() + x0 * bpp;
    // The last row ends at its own pixels, not at the full stride, so a piece touching the right
    // or lower edge stays inside the raster. Five rows of 8 one-byte pixels at stride 112 take 4 *
    // 112 + 8 = 456 bytes.
    const std::size_t length = (h - 1) * raster.bytesPerRow() + w * bpp;
    const auto bytes = raster.bytes().subspan(start, length);
    return cg::Image::make(w, h, raster.pixelFormat(), raster.bytesPerRow(), raster.colorSpace(),
                           cg::ImageData::copying(bytes), raster.renderingIntent());
}

// Cuts the patch or throws: the buffer's raster error, or the encoding error (900).
std::shared_ptr<UndoPatch> cutPatch(const std::optional<qic::AnyPixelBuffer>& buffer, const cg::Rect& changedRect) {
    // Rounds outward so that partly touched pixels are kept too: (10.4, 3.2, 5, 5) becomes (10, 3,
    // 6, 6).
    const cg::Rect r = changedRect.integral();
    if (!buffer) {
        // A null crop rectangle records that there was no buffer; undo then crops away everything
        // painted since.
        return UndoPatch::make(std::nullopt, std::nullopt, r, r, cg::Rect::null());
    }
    const cg::Image raster = (*buffer)->cgImage();
    const cg::Rect e = (*buffer)->image().extent();
    const cg::Rect k = r.intersection(e);
    std::optional<cg::Image> cut;
    if (!k.isNull() && !k.isEmpty()) {
        cut = piece(raster, e, k);
        if (!cut) {
            throw ImageKitError(ImageKitErrorKind::unknown);
        }
    }
    // A change wholly outside the buffer stores no pixels but still records depth and buffer
    // extent, enough for undo to cut off what grew there.
    return UndoPatch::make(cut, (*buffer)->bitDepth(), k.isEmpty() ? cg::Rect::null() : k, r, e);
}

} // namespace

std::shared_ptr<UndoPatch> UndoPatch::make(const std::optional<cg::Image>& image, std::optional<int> bitDepth,
                                           const cg::Rect& extent, const cg::Rect& changedRect,
                                           const cg::Rect& cropRect) {
    // Plain new, since std::make_shared cannot reach the private constructor.
    auto patch = std::shared_ptr<UndoPatch>(new UndoPatch);
    patch->m_bitDepth = bitDepth;
    patch->m_extent = extent;
    patch->m_changedRect = changedRect;
    patch->m_cropRect = cropRect;
    if (image) {
        auto data = qic::tiffRepresentation(*image);
        if (!data) {
            throw ImageKitError(ImageKitErrorKind::unknown);
        }
        patch->m_tiffData = std::move(*data);
    }
    return patch;
}

std::optional<ci::Image> UndoPatch::image() const {
    if (!m_tiffData) {
        return std::nullopt;
    }
    try {
        const auto source = imageio::ImageSource::create(imageio::Bytes(*m_tiffData));
        const imageio::Image decoded = source->createImage(0);
        const auto format = bitmapFormat(decoded);
        if (!format) {
            throw ImageKitError(ImageKitErrorKind::internalInconsistency);
        }
        // The bitmap image starts at the origin; the offset at the end moves it to the place the
        // pixels were cut from.
        ci::Image made = ci::Image::fromBitmap(std::as_bytes(decoded.pixels.span()), decoded.bytesPerRow, decoded.width,
                                               decoded.height, *format);
        // Straight alpha has to be multiplied in before the pixels are composited as premultiplied
        // colour.
        if (decoded.alphaInfo == imageio::AlphaInfo::last) {
            made = made.premultiplied();
        }
        if (made.extent().isEmpty()) {
            throw ImageKitError(ImageKitErrorKind::internalInconsistency);
        }
        return made.offset(m_extent.minX(), m_extent.minY());
    } catch (const ImageKitError&) {
        // Errors raised above already carry their kind; decoder exceptions are turned into that
        // same kind below.
        throw;
    } catch (const std::exception&) {
        throw ImageKitError(ImageKitErrorKind::internalInconsistency);
    }
}

std::shared_ptr<UndoPatch> PaintableCanvas::makeUndoPatch(const cg::Rect& changedRect) const {
    // A buffer that cannot give its raster yields no patch, silently.
    if (m_pixelBuffer) {
        // Tried on its own first, so that only this failure stays silent; a failure in cutting or
        // encoding reaches the handler below and is presented.
        try {
            (void)(*m_pixelBuffer)->cgImage();
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    try {
        return cutPatch(m_pixelBuffer, changedRect);
    } catch (const std::exception&) {
        presentError(std::current_exception());
        return nullptr;
    }
}

void PaintableCanvas::undo(const UndoPatch& patch) {
    // The reverse patch comes first: without it the step could not be redone, so nothing
    // is changed and the rest of the history stays usable.
    const std::shared_ptr<UndoPatch> reverse = cutPatch(m_pixelBuffer, patch.changedRect());
    // Decoded before anything is registered or painted, so unreadable data throws while the canvas
    // and its history are untouched.
    const std::optional<ci::Image> stored = patch.image();
    if (auto* um = undoManager()) {
        // The action holds the reverse patch, and running it calls undo again, which cuts the next
        // reverse; undo and redo thus share this one path.
        um->registerUndo<PaintableCanvas>(shared_from_this(), [reverse](PaintableCanvas& canvas) {
            try {
                canvas.undo(*reverse);
            } catch (const std::exception&) {
                presentError(std::current_exception());
            }
        });
    }
    // Taken before setPixels changes the buffer; the dirty and broadcast rectangles both need the
    // old extent.
    const cg::Rect before = m_pixelBuffer ? (*m_pixelBuffer)->image().extent() : cg::Rect::null();
    std::optional<ci::Image> base;
    cg::Rect dirty = cg::Rect::null();
    int depth = 0;
    // Without a buffer there is nothing to crop or clear. If the patch holds no pixels either,
    // base stays empty and nothing is written.
    if (!m_pixelBuffer) {
        if (stored && patch.bitDepth()) {
            base = *stored;
            dirty = stored->extent();
            depth = *patch.bitDepth();
        }
    } else {
        // Cropping drops what the buffer gained since the cut. If a stroke over x 90 to 150
        // widened a buffer of 0 to 100, the crop removes 100 to 150 and the stored pixels restore
        // 90 to 100.
        ci::Image b = (*m_pixelBuffer)->image().cropped(patch.cropRect());
        depth = (*m_pixelBuffer)->bitDepth();
        if (!patch.extent().isNull() && !patch.extent().isEmpty()) {
            // The rectangle is cleared first, as newer paint would otherwise show through stored
            // pixels that are transparent.
            b = qic::stampingOut(b, patch.extent());
            if (patch.bitDepth() && stored) {
                b = stored->compositedOver(b);
                depth = *patch.bitDepth();
            }
        }
        base = b;
        // Includes the old extent, so places the crop emptied are written as well.
        dirty = patch.extent().unionWith(before);
    }
    if (base) {
        // Locks restrict editing, and restoring must reach every pixel; they are put back on
        // success and on failure alike.
        const EditingLocks remembered = m_locks;
        setLocks({});
        try {
            setPixels(*base, dirty, CoordinateSpace::pixelBuffer, depth);
        } catch (...) {
            setLocks(remembered);
            throw;
        }
        setLocks(remembered);
    }
    broadcastOutputImageChange(before.unionWith(patch.extent()));
}

} // namespace qik
