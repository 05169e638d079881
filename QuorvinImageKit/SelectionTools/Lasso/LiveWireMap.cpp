#include "QuorvinImageKit/SelectionTools/Lasso/LiveWireMap.hpp"

#include "Platform/dispatch/Dispatch.hpp"
#include "QuorvinImageCore/PixelModel/LargeBytes.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LiveWireFeaturePreparation.hpp"

#include <chrono>
#include <cmath>
#include <thread>

namespace qik {
namespace {

constexpr std::uint64_t kLiveWireStateMask = 0xff;

std::uint64_t liveWireStateWord(std::uint64_t generation, LiveWireMapState state) {
    return (generation << 8) | static_cast<std::uint64_t>(state);
}

} // namespace

LiveWireMap::LiveWireMap() = default;

LiveWireMap::~LiveWireMap() { m_token.cancel(); }

LiveWireMapState LiveWireMap::state() const {
    return static_cast<LiveWireMapState>(m_state.load(std::memory_order_acquire) & kLiveWireStateMask);
}

std::uint64_t LiveWireMap::generation() const { return m_state.load(std::memory_order_acquire) >> 8; }

void LiveWireMap::invalidate() {
    m_token.cancel();
    m_token = qtk::CancellationToken();
    const std::uint64_t generation = (m_state.load() >> 8) + 1;
    m_state.store(liveWireStateWord(generation, LiveWireMapState::invalid), std::memory_order_release);
}

bool LiveWireMap::markPartial(std::uint64_t generation) {
    std::uint64_t expected = liveWireStateWord(generation, LiveWireMapState::invalid);
    return m_state.compare_exchange_strong(expected, liveWireStateWord(generation, LiveWireMapState::partial),
                                           std::memory_order_acq_rel);
}

void LiveWireMap::restart(const ci::Image& pageImage, qic::IntegralSize pageSize, std::uint64_t pageVersion,
                          LiveWirePosition seed, std::vector<cg::Point> training, std::function<void()> onComplete) {
    invalidate();
    const std::uint64_t generation = m_state.load() >> 8;
    const qtk::CancellationToken token = m_token;
    dispatch::globalQueue()->async([weak = weak_from_this(), pageImage, pageSize, pageVersion, seed, token, generation,
                                    training = std::move(training), onComplete = std::move(onComplete)] {
        const auto self = weak.lock();
        if (!self || token.isCancelled()) {
            return;
        }
        try {
            self->prepareAndSearch(pageImage, pageSize, pageVersion, seed, training, token, generation);
        } catch (...) {
            // The map stays invalid and the wire straight.
            return;
        }
        if (token.isCancelled()) {
            return;
        }
        dispatch::mainQueue()->async([weak, token, generation, onComplete] {
            const auto map = weak.lock();
            if (!map || token.isCancelled()) {
                return;
            }
            std::uint64_t expected = liveWireStateWord(generation, LiveWireMapState::partial);
            if (map->m_state.compare_exchange_strong(
                    expected, liveWireStateWord(generation, LiveWireMapState::complete), std::memory_order_acq_rel) &&
                onComplete) {
                onComplete();
            }
        });
    });
}

void LiveWireMap::beginFeaturesOnly(const ci::Image& pageImage, qic::IntegralSize pageSize, std::uint64_t pageVersion,
                                    std::function<void()> onBegun) {
    invalidate();
    const qtk::CancellationToken token = m_token;
    dispatch::globalQueue()->async(
        [weak = weak_from_this(), pageImage, pageSize, pageVersion, token, onBegun = std::move(onBegun)] {
            const auto self = weak.lock();
            if (!self || token.isCancelled()) {
                return;
            }
            try {
                const std::scoped_lock lock(self->m_searchMutex);
                if (!self->beginFeatures(pageImage, pageSize, pageVersion, token)) {
                    return;
                }
            } catch (...) {
                // Told all the same: the caller's own use of the features meets the failure.
            }
            dispatch::mainQueue()->async([weak, token, onBegun] {
                if (!weak.expired() && !token.isCancelled() && onBegun) {
                    onBegun();
                }
            });
        });
}

bool LiveWireMap::hasFeatures(qic::IntegralSize pageSize, std::uint64_t pageVersion) const {
    const std::scoped_lock features(m_featureMutex);
    return m_featureSize == pageSize && m_featureVersion == pageVersion;
}

bool LiveWireMap::beginFeatures(const ci::Image& pageImage, qic::IntegralSize pageSize, std::uint64_t pageVersion,
                                const qtk::CancellationToken& token) {
    if (m_featureSize == pageSize && m_featureVersion == pageVersion) {
        return true;
    }
    const auto count = static_cast<std::size_t>(pageSize.width * pageSize.height);
    // Whoever waits for the features (a snapping click) is told however the beginning ends.
    struct Ended {
        LiveWireMap& map;
        ~Ended() {
            {
                const std::scoped_lock features(map.m_featureMutex);
                map.m_beginning = false;
            }
            map.m_featuresBegun.notify_all();
        }
    };
    const Ended ended{*this};
    {
        const std::scoped_lock features(m_featureMutex);
        m_beginning = true;
        m_fill.reset();
        m_featureSize = {};
        m_gradientCost = {}; // the pixels hold the plain cost until a learned one is wanted
        m_pixelsHoldLearnedCost = false;
        m_pixelsPerRow = pageSize.width;
        if (m_pixels.size() != count) {
            // Large pages: in 4 KiB pages the faults of the page's pixels cost more than
            // their work. Unwritten until the tiles write them.
            m_pixels = {};
            m_pixels.reserve(count);
            qic::adviseLargePages(m_pixels.data(), count * sizeof(LiveWirePixel));
            m_pixels.resize(count);
        }
    }
    std::unique_ptr<LiveWireFeatureFill> fill;
    try {
        fill = LiveWireFeatureFill::make(pageImage, pageSize, m_pixels.data(), token);
    } catch (...) {
        // A page without gradient keeps no page-sized pixels.
        const std::scoped_lock features(m_featureMutex);
        m_pixels = {};
        throw;
    }
    if (!fill) {
        return false;
    }
    const std::scoped_lock features(m_featureMutex);
    m_fill = std::move(fill);
    m_featureSize = pageSize;
    m_featureVersion = pageVersion;
    return true;
}

std::optional<std::vector<float>> LiveWireMap::edgeCosts(const ci::Image& pageImage, qic::IntegralSize pageSize,
                                                         std::uint64_t pageVersion, const qic::IntegralRect& rect,
                                                         std::span<const cg::Point> training) {
    const auto prepared = [&] { return m_featureSize == pageSize && m_featureVersion == pageVersion; };
    std::unique_lock search(m_searchMutex, std::defer_lock);
    std::unique_lock features(m_featureMutex);
    for (;;) {
        // A beginning under way is waited for rather than done again beside it.
        m_featuresBegun.wait(features, [&] { return !m_beginning || prepared(); });
        if (prepared()) {
            break;
        }
        if (search.owns_lock()) {
            return std::nullopt; // begun here and replaced, which the held lock rules out
        }
        features.unlock();
        if (search.try_lock()) {
            if (!beginFeatures(pageImage, pageSize, pageVersion, qtk::CancellationToken())) {
                return std::nullopt;
            }
        } else {
            // The holder is a search of other features, cancelled and ending, or a preparation
            // about to begin these: not a whole search to wait for.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        features.lock();
    }
    if (m_fill) {
        m_fill->prepare(rect);
        for (const cg::Point p : training) {
            const qic::IntegralRect at{static_cast<std::int64_t>(std::floor(p.x)),
                                       static_cast<std::int64_t>(std::floor(p.y)), 1, 1};
            if (at.origin.x >= 0 && at.origin.y >= 0 && at.origin.x < pageSize.width && at.origin.y < pageSize.height) {
                m_fill->prepare(at);
            }
        }
    }
    const auto curve = training.empty() ? std::nullopt : learnedCurveLocked(training);
    // The plain cost: kept apart once a search has put a learned one into the pixels (the
    // pixels are rewritten only after it is, under this lock).
    std::vector<float> plain;
    std::vector<float> z;
    for (std::int64_t y = rect.origin.y; y < rect.origin.y + rect.size.height; ++y) {
        for (std::int64_t x = rect.origin.x; x < rect.origin.x + rect.size.width; ++x) {
            const auto i = static_cast<std::size_t>(y * m_pixelsPerRow + x);
            plain.push_back(m_gradientCost.empty() ? m_pixels[i].gradientCost : m_gradientCost[i]);
            z.push_back(m_pixels[i].z);
        }
    }
    std::vector<LiveWirePixel> learned(plain.size());
    if (curve) {
        setLiveWireLearnedGradientCost(plain, *curve, learned);
    } else {
        setLiveWireGradientCost(plain, learned);
    }
    std::vector<float> costs(plain.size());
    for (std::size_t i = 0; i < costs.size(); ++i) {
        costs[i] = 0.5F * z[i] + 0.5F * learned[i].gradientCost;
    }
    return costs;
}

void LiveWireMap::prepareAndSearch(const ci::Image& pageImage, qic::IntegralSize pageSize, std::uint64_t pageVersion,
                                   LiveWirePosition seed, const std::vector<cg::Point>& training,
                                   const qtk::CancellationToken& token, std::uint64_t generation) {
    const std::scoped_lock lock(m_searchMutex);
    if (token.isCancelled()) {
        return;
    }
    if (!beginFeatures(pageImage, pageSize, pageVersion, token)) {
        return;
    }
    // A learned cost maps the whole page's: its tiles all filled first (only when an earlier
    // search was stopped before they were).
    if (m_fill && !training.empty()) {
        m_fill->fillAll(token);
        if (token.isCancelled()) {
            return;
        }
    }
    if (m_mapSize != pageSize || m_distanceMap.size() != m_pixels.size()) {
        // Large pages: the search reads it all over the page, and it is faulted in far faster.
        m_distanceMap = {};
        m_distanceMap.reserve(m_pixels.size());
        qic::adviseLargePages(m_distanceMap.data(), m_pixels.size() * sizeof(float));
        m_distanceMap.resize(m_pixels.size());
        m_mapSize = pageSize;
    }
    // The learned cost is made anew for every search; without a curve the plain one serves.
    const LiveWireFeatures features{m_pixels.data(), pageSize.width, pageSize.height, m_pixelsPerRow};
    const auto curve = m_pixelsHoldLearnedCost ? learnedGradientCurve(m_gradientCost.data(), pageSize.width,
                                                                      pageSize.height, m_pixelsPerRow, training)
                                               : learnedGradientCurve(features, training);
    if (curve) {
        if (m_gradientCost.empty()) {
            // The plain cost kept before the pixels take the learned one, under the lock
            // that learnedCurve() reads it by.
            LiveWireCosts plainCost;
            plainCost.reserve(m_pixels.size());
            qic::adviseLargePages(plainCost.data(), m_pixels.size() * sizeof(float));
            plainCost.resize(m_pixels.size());
            for (std::size_t i = 0; i < m_pixels.size(); ++i) {
                plainCost[i] = m_pixels[i].gradientCost;
            }
            const std::scoped_lock lock(m_featureMutex);
            m_gradientCost = std::move(plainCost);
        }
        setLiveWireLearnedGradientCost(m_gradientCost, *curve, m_pixels);
        m_pixelsHoldLearnedCost = true;
    } else if (m_pixelsHoldLearnedCost) {
        setLiveWireGradientCost(m_gradientCost, m_pixels);
        m_pixelsHoldLearnedCost = false;
    }
    const auto seeded = [this, generation] { return markPartial(generation); };
    if (m_fill && !m_fill->isComplete()) {
        m_fill->searchWhileFilling(m_distanceMap.data(), seed, token, seeded);
    } else {
        searchLiveWireDistanceMap(features, m_distanceMap.data(), seed, token, seeded);
    }
    if (m_fill && m_fill->isComplete()) {
        const std::scoped_lock lock(m_featureMutex);
        m_fill.reset();
    }
}

std::optional<std::array<double, 256>> LiveWireMap::learnedCurve(std::span<const cg::Point> training) const {
    const std::scoped_lock features(m_featureMutex);
    return learnedCurveLocked(training);
}

std::optional<std::array<double, 256>> LiveWireMap::learnedCurveLocked(std::span<const cg::Point> training) const {
    if (m_featureSize.width <= 0) {
        return std::nullopt;
    }
    // Tiles still being filled hold nothing yet.
    if (m_fill) {
        for (const cg::Point p : training) {
            if (!m_fill->isReady(
                    {static_cast<std::int64_t>(std::floor(p.x)), static_cast<std::int64_t>(std::floor(p.y)), 1, 1})) {
                return std::nullopt;
            }
        }
    }
    // Until a learned cost replaced it, the pixels hold the plain one (only this thread's
    // reads meet the search's).
    if (m_gradientCost.empty()) {
        return learnedGradientCurve(
            LiveWireFeatures{m_pixels.data(), m_featureSize.width, m_featureSize.height, m_pixelsPerRow}, training);
    }
    return learnedGradientCurve(m_gradientCost.data(), m_featureSize.width, m_featureSize.height, m_pixelsPerRow,
                                training);
}

void LiveWireMap::trace(cg::Point start, std::vector<cg::Point>& into) {
    if (state() == LiveWireMapState::invalid) {
        return;
    }
    traceLiveWire(m_distanceMap.data(), m_mapSize.width, m_mapSize.height, m_pixelsPerRow, start, into);
}

} // namespace qik
