/*
 * Holds the parts of the accumulators that do not depend on the pixel type, and the factories that
 * choose one at run time. makeSurfaceImageAccumulator() turns the mask flag and bit depth into a
 * template argument, and that type's make() asks surfacePixelFormat() for the surface's code.
 * Renders and writes then start through the shared surface context, with touchForWriting() run on
 * the worker just before the writer. copyRows() does the copying for copyPixels() while both
 * surfaces are locked.
 */
#include "QuorvinImageCore/ImageGraph/ImageAccumulator.hpp"

#include "Platform/dispatch/ParallelWorkers.hpp"
#include "Platform/foundation/Log.hpp"

#if defined(__linux__)
#include <unistd.h>
#endif

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace qic {

namespace {

constexpr fnd::LogCategory imageGraphLog{"com.quorvin-it.QuorvinImageCore", "ImageGraph"};

} // namespace

namespace detail {

void unsupportedBitDepth(const char* file, int line) { qtk::fatalError(file, line, "Unsupported bit depth."); }

void pixelOutOfRange(const char* file, int line, bool writing, std::int64_t x, std::int64_t y) {
    qtk::fatalError(file, line,
                    std::string("Cannot ") + (writing ? "set" : "get") + " pixel at x: " + std::to_string(x) +
                        ", y: " + std::to_string(y));
}

// The two blocks must not overlap, as each row is a memcpy. Returns only when every row is copied,
// in the parallel case too, so locks held by the caller cover the whole copy.
void copyRows(std::byte* to, std::size_t toStride, const std::byte* from, std::size_t fromStride, std::size_t rowBytes,
              std::int64_t rows) {
    const auto copy = [&](std::int64_t first, std::int64_t end) {
        for (std::int64_t y = first; y < end; ++y) {
            std::memcpy(to + static_cast<std::size_t>(y) * toStride, from + static_cast<std::size_t>(y) * fromStride,
                        rowBytes);
        }
    };
    constexpr std::size_t kParallelBytes = std::size_t(8) << 20, kBandBytes = std::size_t(1) << 20;
    // Rows of 32768 bytes reach 8 MiB at 256 rows; 255 rows are still copied on the calling
    // thread. The early return also keeps a row size of 0 out of the division below.
    if (rowBytes == 0 || rowBytes * static_cast<std::size_t>(rows) < kParallelBytes) {
        copy(0, rows);
        return;
    }
    // The grain below which TBB stops splitting: 32 rows for rows of 32768 bytes. A row longer
    // than 1 MiB would divide to 0, which is no valid grain, hence the 1.
    const auto band = static_cast<std::int64_t>(std::max<std::size_t>(1, kBandBytes / rowBytes));
    dispatch::retainParallelWorkers();
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, rows, band),
                      [&](const tbb::blocked_range<std::int64_t>& r) { copy(r.begin(), r.end()); });
}

// The rectangle must lie within the rows' extent, or the unsigned offsets wrap;
// startWritingPixels() intersects the two first. Elsewhere than on x86-64 Linux this does nothing,
// which changes the cost and not the pixels.
void touchForWriting(const WritableRows& rows, const cg::Rect& rect) {
#if defined(__x86_64__) && defined(__linux__)
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t bpp = ci::bytesPerPixel(rows.format);
    const auto top = static_cast<std::int64_t>(rows.extent.maxY());
    const auto from = static_cast<std::size_t>(rect.minX() - rows.extent.minX()) * bpp;
    const auto to = static_cast<std::size_t>(rect.maxX() - rows.extent.minX()) * bpp;
    // Rows of a narrow surface share pages: each page once. The top row lies first in memory,
    // so from it down the addresses only rise.
    std::uintptr_t lastPage = 0;
    // y counts up from the bottom and memory rows down from the top: with the extent's maxY at 100
    // and the rectangle's at 90, the first y is 89, in memory row 10.
    for (auto y = static_cast<std::int64_t>(rect.maxY()) - 1; y >= static_cast<std::int64_t>(rect.minY()); --y) {
        std::byte* const row = rows.first + static_cast<std::size_t>(top - 1 - y) * rows.bytesPerRow;
        const auto end = reinterpret_cast<std::uintptr_t>(row + to);
        // Begins at the row's first byte in the rectangle, then goes to page starts: with
        // 4096-byte pages, 5000 is followed by 8192. Stopping before `end` keeps each touched byte
        // inside the rectangle.
        for (auto at = reinterpret_cast<std::uintptr_t>(row + from); at < end; at = (at / page + 1) * page) {
            // Page numbers are kept plus one, so the initial 0 means no page touched yet.
            if (at / page + 1 == lastPage) {
                continue;
            }
            lastPage = at / page + 1;
            // A locked or of nothing: a write to the processor and the system, whatever the
            // compiler knows, and the bytes as they were.
            asm volatile("lock orb $0, %0" : "+m"(*reinterpret_cast<unsigned char*>(at)));
        }
    }
#else
    (void)rows;
    (void)rect;
#endif
}

const ci::Context& surfaceAccumulatorContext() {
    static const ci::Context& context = *new ci::Context(); // never destroyed: renders may outlive exit
    return context;
}

const ci::Context& memoryAccumulatorContext() {
    static const ci::Context& context = *new ci::Context(); // never destroyed: renders may outlive exit
    return context;
}

std::optional<std::uint32_t> surfacePixelFormat(int bitDepth, int componentCount) {
    const std::pair<int, int> key{bitDepth, componentCount};
    if (key == std::pair{32, 1}) {
        return ci::kPixelFormatLf;
    }
    if (key == std::pair{32, 4}) {
        return ci::kPixelFormatRGBAf;
    }
    if (key == std::pair{16, 1}) {
        return ci::kPixelFormatL16;
    }
    if (key == std::pair{16, 4}) {
        return ci::kPixelFormatRGBA16;
    }
    if (key == std::pair{8, 1}) {
        return ci::kPixelFormatL8;
    }
    // Four components are stored alpha first at 8 bits, unlike the RGBA order at 16 and 32.
    if (key == std::pair{8, 4}) {
        return ci::kPixelFormatARGB8;
    }
    // A known depth with another component count, such as {8, 3}, ends here too. The surface's
    // make() turns the empty result into a null accumulator.
    imageGraphLog.log(
        [&] { return "Unsupported bit depth " + std::to_string(bitDepth) + " for SurfaceImageAccumulator."; });
    return std::nullopt;
}

} // namespace detail

std::shared_ptr<ImageAccumulator> makeSurfaceImageAccumulator(const cg::Rect& extent, int bitDepth, bool isMask,
                                                              std::optional<std::string> title) {
    // The return type is spelled out because each pixel type makes a different class, and the
    // branches need one common pointer type. The lambda runs once, so the title can be moved.
    return detail::withAccumulatorPixelType(isMask, bitDepth, [&]<Pixel P>() -> std::shared_ptr<ImageAccumulator> {
        return SurfaceImageAccumulator<P>::make(extent, std::move(title));
    });
}

std::shared_ptr<SystemImageAccumulator> SystemImageAccumulator::make(const cg::Rect& extent, int bitDepth,
                                                                     const cg::ColorSpace& colorSpace,
                                                                     std::optional<std::string> title) {
    ci::Format format;
    switch (bitDepth) {
    case 8:
        format = ci::Format::ARGB8;
        break;
    case 16:
        format = ci::Format::RGBA16;
        break;
    case 32:
        format = ci::Format::RGBAf;
        break;
    default:
        detail::unsupportedBitDepth(__FILE__, __LINE__);
    }
    auto accumulator = ci::ImageAccumulator::make(extent, format, colorSpace);
    if (!accumulator) {
        return nullptr;
    }
    // The platform's accumulator was given the extent as asked, while extent() reports it made
    // integral: 0.5 to 10.5 becomes 0 to 11.
    return std::make_shared<SystemImageAccumulator>(std::move(accumulator), extent.integral(), bitDepth, colorSpace,
                                                    std::move(title));
}

// A failure is dropped here and waitUntilCompleted() has nothing to report later; a caller that
// must know uses the overload with a rectangle, which lets the error through.
void SystemImageAccumulator::setImage(const ci::Image& image) {
    try {
        m_accumulator->setImage(image);
    } catch (...) {
    }
}

} // namespace qic
