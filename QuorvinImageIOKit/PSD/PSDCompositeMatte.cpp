#include "QuorvinImageIOKit/PSD/PSDCompositeMatte_p.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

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
std::vector<T> samples(const qic::ChannelData<T>& channel) {
    std::vector<T> out(channel.data.size() / sizeof(T));
    std::memcpy(out.data(), channel.data.data(), out.size() * sizeof(T));
    return out;
}

template <typename T>
void store(qic::ChannelData<T>& channel, const std::vector<T>& values) {
    std::memcpy(channel.data.data(), values.data(), values.size() * sizeof(T));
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
// what it returns.
template <typename T, typename F>
void mapColour(std::vector<qic::AnyChannelData>& channels, F&& f) {
    if (channels.size() != 4) {
        throwPSDError(PSDErrorCode::writeParameterError);
    }
    auto* alphaChannel = channels[3].as<T>();
    if (alphaChannel == nullptr) {
        throwPSDError(PSDErrorCode::writeParameterError);
    }
    const std::vector<T> alpha = samples(*alphaChannel);
    for (std::size_t c = 0; c < 3; ++c) {
        auto* channel = channels[c].as<T>();
        if (channel == nullptr || channel->data.size() != alphaChannel->data.size()) {
            throwPSDError(PSDErrorCode::writeParameterError);
        }
        std::vector<T> values = samples(*channel);
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = level<T>(f(static_cast<double>(values[i]), static_cast<double>(alpha[i])));
        }
        store(*channel, values);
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
            const std::vector<T> values = samples(channel);
            return std::all_of(values.begin(), values.end(),
                               [](T v) { return static_cast<double>(v) >= levelMax<T>(); });
        },
        transparency.storage());
}

} // namespace qio::detail
