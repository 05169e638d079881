// Row kernels on pixels of a PixelFormat: premultiplying, unpremultiplying and setting alpha.
// Each switches on the component type once per row; the loops run over the row's span.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Platform/cg/PixelFormat.hpp"

namespace cg::detail {

// Copies the bytes out instead of casting the pointer, so p needs no alignment for T and no
// aliasing rule is broken. The caller guarantees sizeof(T) readable bytes.
template <class T>
inline T load(const std::byte* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <class T>
inline void store(std::byte* p, T v) {
    std::memcpy(p, &v, sizeof(T));
}

// c' = round(c · a / max)
template <class T>
inline T premultiplied(T c, T a) {
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        // Divides by 255 with rounding but without a division. For c = 200 and a = 128, t is
        // 25728, t >> 8 is 100, and (25728 + 100) >> 8 gives 100, the rounding of 100.39.
        const std::uint32_t t = std::uint32_t(c) * a + 128;
        return static_cast<T>((t + (t >> 8)) >> 8);
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
        // Widening comes before the product because two uint16_t values would be multiplied as
        // int, which 65535 · 65535 overflows.
        return static_cast<T>((std::uint64_t(c) * a + 32767) / 65535);
    } else {
        return c * a;
    }
}

// c' = round(c · max / a), clamped to max for integers; 0 where a = 0.
template <class T>
inline T unpremultiplied(T c, T a) {
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        if (a == 0) {
            return 0;
        }
        // Adding a / 2 rounds to nearest: c = 100 with a = 128 gives 25564 / 128 = 199. A colour
        // above its alpha would leave the range, as 200 over 100 gives 510, and the cast would
        // wrap it without the clamp.
        return static_cast<T>(std::min<std::uint32_t>(255, (std::uint32_t(c) * 255 + a / 2) / a));
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
        if (a == 0) {
            return 0;
        }
        return static_cast<T>(std::min<std::uint64_t>(65535, (std::uint64_t(c) * 65535 + a / 2) / a));
    } else {
        // Float levels are not clamped, so a colour above its alpha comes out above 1.
        return a == 0 ? 0.0f : c / a;
    }
}

template <class T>
inline constexpr T opaqueLevel() {
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        return 255;
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
        return 65535;
    } else {
        return 1.0f;
    }
}

// alphaIndex is used unchecked as an offset into the pixel, so it must lie in 0…channels − 1.
// Channels are taken as tightly packed, with channels counting the alpha too.
template <class T>
void premultiplyRowT(std::byte* row, std::size_t width, int channels, int alphaIndex) {
    const std::size_t stride = std::size_t(channels) * sizeof(T);
    for (std::size_t x = 0; x < width; ++x) {
        std::byte* px = row + x * stride;
        const T a = load<T>(px + alphaIndex * sizeof(T));
        for (int c = 0; c < channels; ++c) {
            // Alpha must stay as it is; multiplied by itself, 128 would become 64.
            if (c != alphaIndex) {
                store<T>(px + c * sizeof(T), premultiplied<T>(load<T>(px + c * sizeof(T)), a));
            }
        }
    }
}

template <class T>
void unpremultiplyRowT(const std::byte* in, std::byte* out, std::size_t width, int channels, int alphaIndex) {
    const std::size_t stride = std::size_t(channels) * sizeof(T);
    for (std::size_t x = 0; x < width; ++x) {
        const std::byte* src = in + x * stride;
        std::byte* dst = out + x * stride;
        // Alpha is read before the pixel's first store, and each channel is read before its own
        // slot is written, which is what lets in and out be the same row. Rows that overlap at an
        // offset are not covered by this, since a store could change a pixel still to be read.
        const T a = load<T>(src + alphaIndex * sizeof(T));
        for (int c = 0; c < channels; ++c) {
            const T v = load<T>(src + c * sizeof(T));
            store<T>(dst + c * sizeof(T), c == alphaIndex ? v : unpremultiplied<T>(v, a));
        }
    }
}

template <class T>
void setOpaqueRowT(std::byte* row, std::size_t width, int channels, int alphaIndex) {
    const std::size_t stride = std::size_t(channels) * sizeof(T);
    for (std::size_t x = 0; x < width; ++x) {
        // Only this one channel is written. Colours keep their stored levels, so premultiplied
        // ones end up as if composited over black.
        store<T>(row + x * stride + alphaIndex * sizeof(T), opaqueLevel<T>());
    }
}

// In place; the format must have alpha.
inline void premultiplyRow(const PixelFormat& f, std::byte* row, std::size_t width) {
    // The component type picks T here, so the inner loops carry no type test per pixel.
    switch (f.component) {
    case ComponentType::uint8:
        return premultiplyRowT<std::uint8_t>(row, width, f.channelCount(), f.alphaIndex());
    case ComponentType::uint16:
        return premultiplyRowT<std::uint16_t>(row, width, f.channelCount(), f.alphaIndex());
    case ComponentType::float32:
        return premultiplyRowT<float>(row, width, f.channelCount(), f.alphaIndex());
    }
}

// From `in` to `out` (which may be the same row); the format must have alpha.
inline void unpremultiplyRow(const PixelFormat& f, const std::byte* in, std::byte* out, std::size_t width) {
    switch (f.component) {
    case ComponentType::uint8:
        return unpremultiplyRowT<std::uint8_t>(in, out, width, f.channelCount(), f.alphaIndex());
    case ComponentType::uint16:
        return unpremultiplyRowT<std::uint16_t>(in, out, width, f.channelCount(), f.alphaIndex());
    case ComponentType::float32:
        return unpremultiplyRowT<float>(in, out, width, f.channelCount(), f.alphaIndex());
    }
}

// Sets the alpha or padding channel to full; the format must have one.
inline void setOpaqueRow(const PixelFormat& f, std::byte* row, std::size_t width) {
    switch (f.component) {
    case ComponentType::uint8:
        return setOpaqueRowT<std::uint8_t>(row, width, f.channelCount(), f.alphaIndex());
    case ComponentType::uint16:
        return setOpaqueRowT<std::uint16_t>(row, width, f.channelCount(), f.alphaIndex());
    case ComponentType::float32:
        return setOpaqueRowT<float>(row, width, f.channelCount(), f.alphaIndex());
    }
}

} // namespace cg::detail
