#include "Platform/cg/ColorTransform.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "Platform/cg/ColorSpace_p.hpp"
#include "Platform/cg/PixelRow_p.hpp"
#include "Platform/dispatch/ParallelWorkers.hpp"

namespace cg {

namespace detail {

struct ColorTransformData {
    PixelFormat source;
    PixelFormat destination;
    std::shared_ptr<void> transform; // null when only bytes are copied
    bool unpremultiplySource = false;
    bool premultiplyDestination = false;
    bool fillAlpha = false;
};

cmsUInt32Number lcmsFormat(const PixelFormat& f) {
    cmsUInt32Number format = COLORSPACE_SH(f.colorChannels == 1 ? PT_GRAY : PT_RGB) | CHANNELS_SH(f.colorChannels) |
                             BYTES_SH(f.bytesPerComponent());
    if (f.component == ComponentType::float32) {
        format |= FLOAT_SH(1);
    }
    if (f.hasExtraChannel()) {
        format |= EXTRA_SH(1);
        const bool alphaFirst = f.alphaIndex() == 0;
        if (f.reversed) {
            // A, R, G, B reversed is B, G, R, A; R, G, B, A reversed is A, B, G, R.
            format |= DOSWAP_SH(1) | (alphaFirst ? 0 : SWAPFIRST_SH(1));
        } else if (alphaFirst) {
            format |= SWAPFIRST_SH(1);
        }
    }
    return format;
}

} // namespace detail

using detail::ColorTransformData;

namespace {

// Spaces that convert alike: one space, or two whose ICC data (or device kind) are the
// same. Spaces without ICC data compare equal to each other yet may differ (Lab spaces of
// different white points), so only the same object stands for one of them.
bool convertsAlike(const ColorSpace& a, const ColorSpace& b) {
    return a.sameObject(b) || (a.canBeWrapped() && b.canBeWrapped() && a == b);
}

// Linking two profiles costs milliseconds (each thumbnail drawn into a panel made its own,
// a layer row at a time); a made transform is immutable, so the last few are handed out
// again.
class RecentTransforms {
public:
    std::optional<ColorTransform> find(const ColorSpace& source, PixelFormat sourceFormat,
                                       const ColorSpace& destination, PixelFormat destinationFormat,
                                       RenderingIntent intent) {
        std::lock_guard lock(m_mutex);
        for (const Entry& e : m_entries) {
            if (e.sourceFormat == sourceFormat && e.destinationFormat == destinationFormat && e.intent == intent &&
                convertsAlike(e.source, source) && convertsAlike(e.destination, destination)) {
                return e.transform;
            }
        }
        return std::nullopt;
    }
    void add(const ColorSpace& source, PixelFormat sourceFormat, const ColorSpace& destination,
             PixelFormat destinationFormat, RenderingIntent intent, const ColorTransform& transform) {
        std::lock_guard lock(m_mutex);
        if (m_entries.size() == kKept) {
            m_entries.erase(m_entries.begin());
        }
        m_entries.push_back({source, sourceFormat, destination, destinationFormat, intent, transform});
    }

private:
    static constexpr std::size_t kKept = 16;
    struct Entry {
        ColorSpace source;
        PixelFormat sourceFormat;
        ColorSpace destination;
        PixelFormat destinationFormat;
        RenderingIntent intent;
        ColorTransform transform;
    };
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

// Every byte zero: the first, then each against the one before it.
bool isClear(const std::byte* row, std::size_t bytes) {
    return row[0] == std::byte{0} && std::memcmp(row, row + 1, bytes - 1) == 0;
}

// Never destroyed: transforms may still be made on workers while the process exits.
RecentTransforms& recentTransforms() {
    static RecentTransforms& recent = *new RecentTransforms;
    return recent;
}

} // namespace

std::optional<std::size_t> requiredBytes(std::size_t width, std::size_t height, std::size_t bytesPerRow,
                                         const PixelFormat& format) {
    if (width == 0 || height == 0) {
        return std::size_t{0};
    }
    const std::size_t bpp = static_cast<std::size_t>(format.bytesPerPixel());
    if (width > std::numeric_limits<std::size_t>::max() / bpp) {
        return std::nullopt;
    }
    const std::size_t rowBytes = width * bpp;
    if (bytesPerRow < rowBytes) {
        return std::nullopt;
    }
    if (height - 1 > (std::numeric_limits<std::size_t>::max() - rowBytes) / bytesPerRow) {
        return std::nullopt;
    }
    return (height - 1) * bytesPerRow + rowBytes;
}

std::optional<ColorTransform> ColorTransform::make(const ColorSpace& source, PixelFormat sourceFormat,
                                                   const ColorSpace& destination, PixelFormat destinationFormat,
                                                   RenderingIntent intent) {
    if (source.model() != sourceFormat.model() || destination.model() != destinationFormat.model()) {
        return std::nullopt;
    }
    auto data = std::make_shared<ColorTransformData>();
    data->source = sourceFormat;
    data->destination = destinationFormat;
    data->unpremultiplySource = sourceFormat.isPremultiplied();
    data->premultiplyDestination = destinationFormat.isPremultiplied() && sourceFormat.hasAlpha();
    data->fillAlpha = destinationFormat.hasExtraChannel() && !sourceFormat.hasAlpha();

    // Device RGB shares the sRGB profile, device grey its own: one profile needs no matching.
    const bool sameSpace = source == destination || detail::profileOf(source) == detail::profileOf(destination);
    if (sameSpace && sourceFormat == destinationFormat) {
        data->unpremultiplySource = false;
        data->premultiplyDestination = false;
        data->fillAlpha = false;
        return ColorTransform(std::move(data));
    }
    if (auto known = recentTransforms().find(source, sourceFormat, destination, destinationFormat, intent)) {
        return known;
    }
    cmsUInt32Number flags = cmsFLAGS_NOCACHE;
    if (sourceFormat.hasAlpha() && destinationFormat.hasAlpha()) {
        flags |= cmsFLAGS_COPY_ALPHA;
    }
    if (sameSpace) {
        flags |= cmsFLAGS_NULLTRANSFORM;
    }
    cmsHTRANSFORM transform = nullptr;
    {
        std::lock_guard lock(detail::lcmsCreationMutex());
        transform = cmsCreateTransform(detail::profileOf(source), detail::lcmsFormat(sourceFormat),
                                       detail::profileOf(destination), detail::lcmsFormat(destinationFormat),
                                       detail::lcmsIntent(intent, ConversionContent::pixels), flags);
    }
    if (transform == nullptr) {
        return std::nullopt;
    }
    data->transform = {transform, [](void* t) { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(t)); }};
    ColorTransform made(std::move(data));
    recentTransforms().add(source, sourceFormat, destination, destinationFormat, intent, made);
    return made;
}

PixelFormat ColorTransform::sourceFormat() const { return m_data->source; }
PixelFormat ColorTransform::destinationFormat() const { return m_data->destination; }

bool ColorTransform::convert(const ConstPixelRows& source, const PixelRows& destination,
                             Concurrency concurrency) const {
    const ColorTransformData& d = *m_data;
    if (source.width != destination.width || source.height != destination.height) {
        return false;
    }
    const auto sourceNeed = requiredBytes(source.width, source.height, source.bytesPerRow, d.source);
    const auto destinationNeed =
        requiredBytes(destination.width, destination.height, destination.bytesPerRow, d.destination);
    if (!sourceNeed || !destinationNeed || *sourceNeed > source.bytes.size() ||
        *destinationNeed > destination.bytes.size()) {
        return false;
    }
    const std::size_t width = source.width;
    const std::size_t height = source.height;
    if (width == 0 || height == 0) {
        return true;
    }
    const std::byte* in = source.bytes.data();
    std::byte* out = destination.bytes.data();
    const bool inPlace = static_cast<const void*>(in) == static_cast<const void*>(out);
    if (inPlace) {
        if (d.source.bytesPerPixel() != d.destination.bytesPerPixel() ||
            source.bytesPerRow != destination.bytesPerRow) {
            return false;
        }
    } else {
        const std::less<const std::byte*> before;
        if (!(before(in + *sourceNeed, out) || in + *sourceNeed == out || before(out + *destinationNeed, in) ||
              out + *destinationNeed == in)) {
            return false;
        }
    }

    const std::size_t sourceRowBytes = width * static_cast<std::size_t>(d.source.bytesPerPixel());
    const std::size_t destinationRowBytes = width * static_cast<std::size_t>(d.destination.bytesPerPixel());
    // A clear row of premultiplied pixels is clear in any premultiplied space: a layer row's
    // blank thumbnail and the transparent part of a layer need no matching (a blank thumbnail
    // cost 3 ms of the window's set-up).
    const bool clearStaysClear = d.unpremultiplySource && d.premultiplyDestination;
    auto* transform = static_cast<cmsHTRANSFORM>(d.transform.get());
    auto rows = [&](std::size_t y0, std::size_t y1) {
        // Kept by the thread, so that converting tile after tile allocates nothing.
        thread_local std::vector<std::byte> scratch;
        if (d.unpremultiplySource && scratch.size() < sourceRowBytes) {
            scratch.resize(sourceRowBytes);
        }
        for (std::size_t y = y0; y < y1; ++y) {
            const std::byte* srcRow = in + y * source.bytesPerRow;
            std::byte* dstRow = out + y * destination.bytesPerRow;
            if (transform == nullptr) {
                if (!inPlace) {
                    std::memcpy(dstRow, srcRow, sourceRowBytes);
                }
                continue;
            }
            if (clearStaysClear && isClear(srcRow, sourceRowBytes)) {
                std::memset(dstRow, 0, destinationRowBytes);
                continue;
            }
            if (d.unpremultiplySource) {
                detail::unpremultiplyRow(d.source, srcRow, scratch.data(), width);
                srcRow = scratch.data();
            }
            cmsDoTransform(transform, srcRow, dstRow, static_cast<cmsUInt32Number>(width));
            if (d.fillAlpha) {
                detail::setOpaqueRow(d.destination, dstRow, width);
            }
            if (d.premultiplyDestination) {
                detail::premultiplyRow(d.destination, dstRow, width);
            }
        }
    };

    // Bands of about 64 K pixels keep each task long enough to outweigh its scheduling.
    constexpr std::size_t parallelThreshold = 1 << 18;
    constexpr std::size_t pixelsPerBand = 1 << 16;
    if (concurrency == Concurrency::serial || width * height < parallelThreshold) {
        rows(0, height);
        return true;
    }
    const std::size_t grain = std::max<std::size_t>(1, pixelsPerBand / width);
    dispatch::retainParallelWorkers();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, height, grain),
                      [&](const tbb::blocked_range<std::size_t>& r) { rows(r.begin(), r.end()); });
    return true;
}

} // namespace cg
