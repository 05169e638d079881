#include "Platform/ci/Surface.hpp"

#include "Platform/ci/Fatal.hpp"
#include "Platform/dispatch/BlockingWait.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ci {

namespace {
std::atomic<std::int64_t> g_maximum{32767};
std::atomic<std::uint32_t> g_nextID{1};
} // namespace

std::int64_t Surface::propertyMaximum() { return g_maximum.load(std::memory_order_relaxed); }

void Surface::setPropertyMaximumForTesting(std::optional<std::int64_t> maximum) {
    g_maximum.store(maximum.value_or(32767), std::memory_order_relaxed);
}

std::size_t Surface::alignBytesPerRow(std::size_t bytes) {
    return (bytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
}

std::optional<Format> formatOfPixelFormat(std::uint32_t code) {
    switch (code) {
    case kPixelFormatARGB8:
        return Format::ARGB8;
    case kPixelFormatRGBA16:
        return Format::RGBA16;
    case kPixelFormatRGBAf:
        return Format::RGBAf;
    case kPixelFormatL8:
        return Format::L8;
    case kPixelFormatL16:
        return Format::L16;
    case kPixelFormatLf:
        return Format::Lf;
    case kPixelFormatRf:
        return Format::Rf;
    case kPixelFormatBGRA8:
        return Format::BGRA8;
    case kPixelFormatRGBA8:
        return Format::RGBA8;
    case kPixelFormatRGBAh:
        return Format::RGBAh;
    default:
        return std::nullopt;
    }
}

std::uint32_t pixelFormatOf(Format format) {
    switch (format) {
    case Format::ARGB8:
        return kPixelFormatARGB8;
    case Format::RGBA16:
        return kPixelFormatRGBA16;
    case Format::RGBAf:
        return kPixelFormatRGBAf;
    case Format::L8:
        return kPixelFormatL8;
    case Format::L16:
        return kPixelFormatL16;
    case Format::Lf:
        return kPixelFormatLf;
    case Format::Rf:
        return kPixelFormatRf;
    case Format::BGRA8:
        return kPixelFormatBGRA8;
    case Format::RGBA8:
        return kPixelFormatRGBA8;
    case Format::RGBAh:
        return kPixelFormatRGBAh;
    }
    return 0;
}

std::shared_ptr<Surface> Surface::make(std::int64_t width, std::int64_t height, std::uint32_t pixelFormat) {
    const auto format = formatOfPixelFormat(pixelFormat);
    if (!format || width > propertyMaximum() || height > propertyMaximum()) {
        return nullptr;
    }
    return make(width, height, *format);
}

std::shared_ptr<Surface> Surface::make(std::int64_t width, std::int64_t height, Format format) {
    constexpr std::int64_t kSide = std::int64_t(1) << 31;
    if (width < 1 || height < 1 || width > kSide || height > kSide) {
        return nullptr;
    }
    const std::size_t bytesPerRow = alignBytesPerRow(static_cast<std::size_t>(width) * bytesPerPixel(format));
    if (static_cast<std::size_t>(height) > (std::size_t(1) << 40) / bytesPerRow) {
        return nullptr;
    }
    const std::size_t size = bytesPerRow * static_cast<std::size_t>(height);
    void* data = std::aligned_alloc(kRowAlignment, size);
    if (!data) {
        return nullptr;
    }
    std::memset(data, 0, size);
    return std::shared_ptr<Surface>(new Surface(width, height, bytesPerRow, format, pixelFormatOf(format), data));
}

Surface::Surface(std::int64_t width, std::int64_t height, std::size_t bytesPerRow, Format format, std::uint32_t code,
                 void* data)
    : m_width(width), m_height(height), m_bytesPerRow(bytesPerRow), m_format(format), m_pixelFormat(code),
      m_id(g_nextID.fetch_add(1, std::memory_order_relaxed)), m_data(data) {}

Surface::~Surface() { std::free(m_data); }

std::uint32_t Surface::seed() const {
    std::lock_guard guard(m_mutex);
    return m_seed;
}

void Surface::lock(LockOptions options) {
    std::unique_lock guard(m_mutex);
    const auto available = [&] { return !m_writer && (options == LockOptions::readOnly || m_readers == 0); };
    if (!available()) {
        // The holder may be a render that has not started yet; a waiting pool worker must
        // not keep it from a worker.
        dispatch::blockingBegin();
        m_changed.wait(guard, available);
        dispatch::blockingEnd();
    }
    if (options == LockOptions::readOnly) {
        ++m_readers;
    } else {
        m_writer = true;
    }
}

void Surface::unlock(LockOptions options) {
    {
        std::lock_guard guard(m_mutex);
        if (options == LockOptions::readOnly) {
            if (m_readers == 0) {
                CI_FATAL("Surface unlocked for reading without a read lock.");
            }
            --m_readers;
        } else {
            if (!m_writer) {
                CI_FATAL("Surface unlocked for writing without a write lock.");
            }
            m_writer = false;
            ++m_seed;
        }
    }
    m_changed.notify_all();
}

} // namespace ci
