#include "QuorvinImageIOKit/PSD/PSDCompositeMatte_p.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "Platform/dispatch/ParallelWorkers.hpp"
#include "QuorvinImageIOKit/PSD/PSDError.hpp"

namespace qio::detail {

namespace {

template <typename T>
constexpr double levelMax() {
    if constexpr (std::is_floating_point_v<T>) {
        return 1.0;
    } else {
        return static_cast<double>(std::numeric_limits<T>::max());
    }
}

template <typename T>
T sampleAt(const std::uint8_t* bytes, std::size_t i) {
    T value;
    std::memcpy(&value, bytes + i * sizeof(T), sizeof(T));
    return value;
}

template <typename T>
T level(double v) {
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(v);
    } else {
        return static_cast<T>(std::lround(std::clamp(v, 0.0, levelMax<T>())));
    }
}

// Calls f(colour, alpha) as doubles of 0 ... levelMax for every colour sample and stores
// what it returns, in place and in bands of rows at a time. 8-bit samples go through a table
// of f over every pair of levels, which gives the same bytes.
template <typename T, typename F>
void mapColour(std::vector<qic::AnyChannelData>& channels, F&& f) {
    if (channels.size() != 4) {
        throwPSDError(PSDErrorCode::writeParameterError);
    }
    auto* alphaChannel = channels[3].as<T>();
    if (alphaChannel == nullptr) {
        throwPSDError(PSDErrorCode::writeParameterError);
    }
    std::array<std::uint8_t*, 3> colour{};
    for (std::size_t c = 0; c < 3; ++c) {
        auto* channel = channels[c].as<T>();
        if (channel == nullptr || channel->data.size() != alphaChannel->data.size()) {
            throwPSDError(PSDErrorCode::writeParameterError);
        }
        colour[c] = channel->data.data();
    }
    const std::uint8_t* alpha = alphaChannel->data.data();
    const std::size_t count = alphaChannel->data.size() / sizeof(T);
    constexpr std::size_t band = std::size_t{1} << 16;
    dispatch::retainParallelWorkers();
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        std::vector<std::uint8_t> table(256 * 256);
        for (std::size_t a = 0; a < 256; ++a) {
            for (std::size_t c = 0; c < 256; ++c) {
                table[a * 256 + c] = level<T>(f(static_cast<double>(c), static_cast<double>(a)));
            }
        }
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, band), [&](const auto& range) {
            for (std::uint8_t* plane : colour) {
                for (std::size_t i = range.begin(); i != range.end(); ++i) {
                    plane[i] = table[std::size_t{alpha[i]} * 256 + plane[i]];
                }
            }
        });
    } else {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, band), [&](const auto& range) {
            for (std::uint8_t* plane : colour) {
                for (std::size_t i = range.begin(); i != range.end(); ++i) {
                    const T value = level<T>(
                        f(static_cast<double>(sampleAt<T>(plane, i)), static_cast<double>(sampleAt<T>(alpha, i))));
                    std::memcpy(plane + i * sizeof(T), &value, sizeof(T));
                }
            }
        });
    }
}

template <typename F>
void visitComponent(std::vector<qic::AnyChannelData>& channels, F&& f) {
    if (channels.empty()) {
        throwPSDError(PSDErrorCode::writeParameterError);
    }
    if (channels[0].as<std::uint8_t>()) {
        f(std::uint8_t{});
    } else if (channels[0].as<std::uint16_t>()) {
        f(std::uint16_t{});
    } else {
        f(float{});
    }
}

} // namespace

void matteAgainstWhite(std::vector<qic::AnyChannelData>& channels) {
    visitComponent(channels, [&]<typename T>(T) {
        constexpr double max = levelMax<T>();
        // C' = C·a + (1 − a), in levels: C·a / max + (max − a).
        mapColour<T>(channels, [max](double c, double a) { return c * a / max + (max - a); });
    });
}

void removeWhiteMatte(std::vector<qic::AnyChannelData>& channels) {
    visitComponent(channels, [&]<typename T>(T) {
        constexpr double max = levelMax<T>();
        // C = (C' − (1 − a)) / a, in levels: (C' − (max − a))·max / a.
        mapColour<T>(channels,
                     [max](double c, double a) { return a > 0 ? std::clamp((c - (max - a)) * max / a, 0.0, max) : c; });
    });
}

bool isOpaque(const qic::AnyChannelData& transparency) {
    return std::visit(
        [](const auto& channel) {
            using T = typename std::decay_t<decltype(channel)>::ComponentType;
            const std::size_t count = channel.data.size() / sizeof(T);
            for (std::size_t i = 0; i < count; ++i) {
                if (!(static_cast<double>(sampleAt<T>(channel.data.data(), i)) >= levelMax<T>())) {
                    return false;
                }
            }
            return true;
        },
        transparency.storage());
}

} // namespace qio::detail
