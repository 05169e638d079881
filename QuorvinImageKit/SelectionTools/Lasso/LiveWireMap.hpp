// LiveWireMap: the live wire's feature buffers and distance map for one shape, filled off
// the main thread. restart() (main thread) invalidates the map and queues the preparation
// on the global queue: it waits for the previous search to end, begins the features' fill
// once per page size and page version (LiveWireFeaturePreparation; row y is page row y;
// the caller moves the version on whenever the page image changes), then searches the
// whole page from the seed while the tiles not yet filled fill in (a search stopped early
// leaves the rest to the next). The map becomes partial when the search starts and complete
// when it ends; the main thread traces it meanwhile. A failed preparation leaves it invalid.
#pragma once

#include "Platform/ci/Image.hpp"
#include "QuorvinImageCore/Geometry/IntegralGeometry.hpp"
#include "QuorvinImageKit/SelectionTools/Lasso/LiveWireSearch.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace qik {

class LiveWireFeatureFill;

class LiveWireMap : public std::enable_shared_from_this<LiveWireMap> {
public:
    [[nodiscard]] static std::shared_ptr<LiveWireMap> make() { return std::shared_ptr<LiveWireMap>(new LiveWireMap); }
    ~LiveWireMap();

    [[nodiscard]] LiveWireMapState state() const;
    // Moves on with every restart and invalidation: whether the search seen earlier is the
    // one still standing.
    [[nodiscard]] std::uint64_t generation() const;
    // Main thread. onComplete runs on the main thread once the search has ended uncancelled.
    // training: the segment the gradient cost learns from (none: the plain cost).
    void restart(const ci::Image& pageImage, qic::IntegralSize pageSize, std::uint64_t pageVersion,
                 LiveWirePosition seed, std::vector<cg::Point> training, std::function<void()> onComplete);
    // Main thread: as restart(), but only begins the features; onBegun runs on the main thread
    // once they are (or their beginning failed), unless the map was restarted or invalidated.
    void beginFeaturesOnly(const ci::Image& pageImage, qic::IntegralSize pageSize, std::uint64_t pageVersion,
                           std::function<void()> onBegun);
    // Whether the features are those of this page size and version.
    [[nodiscard]] bool hasFeatures(qic::IntegralSize pageSize, std::uint64_t pageVersion) const;
    // Main thread: cancels the search and invalidates the map.
    void invalidate();
    // Main thread, only while the state is not invalid: the trace from the pixel of start.
    void trace(cg::Point start, std::vector<cg::Point>& into);
    [[nodiscard]] qic::IntegralSize size() const { return m_mapSize; }
    // Main thread: the learned curve of the segment over the gradient cost of the features
    // prepared last; none before any preparation, or when no point of it counts.
    [[nodiscard]] std::optional<std::array<double, 256>> learnedCurve(std::span<const cg::Point> training) const;

    // Main thread: the snapping's edge cost of the page pixels of rect (within the page), the
    // mean of z and the gradient cost, the latter taken through the curve learned from the
    // training segment when it gives one, rows from the rectangle's bottom. A preparation
    // beginning the features is waited for; when the map still has none of the page's size and
    // version, they are begun here; the tiles of the rectangle and of the segment are filled
    // when they are not yet, so the curve does not depend on how far a fill has come. None when
    // the beginning was cancelled. Throws as the preparation does.
    [[nodiscard]] std::optional<std::vector<float>> edgeCosts(const ci::Image& pageImage, qic::IntegralSize pageSize,
                                                              std::uint64_t pageVersion, const qic::IntegralRect& rect,
                                                              std::span<const cg::Point> training);

    // Runs the preparation and search on the calling thread (the queued work's body).
    void prepareAndSearch(const ci::Image& pageImage, qic::IntegralSize pageSize, std::uint64_t pageVersion,
                          LiveWirePosition seed, const std::vector<cg::Point>& training,
                          const qtk::CancellationToken& token, std::uint64_t generation);

private:
    LiveWireMap();
    bool markPartial(std::uint64_t generation);
    // With the search mutex held: the fill of the page's features begun unless the features
    // are already of its size; false when cancelled.
    bool beginFeatures(const ci::Image& pageImage, qic::IntegralSize pageSize, std::uint64_t pageVersion,
                       const qtk::CancellationToken& token);
    // learnedCurve() with the feature mutex held.
    [[nodiscard]] std::optional<std::array<double, 256>> learnedCurveLocked(std::span<const cg::Point> training) const;

    // The generation of the last restart in the high bits, the state in the low byte: a
    // search of an older restart cannot mark the map partial.
    std::atomic<std::uint64_t> m_state{0};
    qtk::CancellationToken m_token;
    // Held by a preparation and its search, so the next waits for the previous one's end.
    std::mutex m_searchMutex;
    // Held while the features are replaced and while the main thread learns from the
    // gradient cost; the search reads them under m_searchMutex alone, as only it replaces them.
    mutable std::mutex m_featureMutex;
    // Told under the feature mutex when a beginning ends (begun, failed or cancelled).
    std::condition_variable m_featuresBegun;
    bool m_beginning = false;
    qic::IntegralSize m_featureSize{};
    std::uint64_t m_featureVersion = 0;
    LiveWirePixels m_pixels;
    // While the pixels are being filled; replaced under the feature mutex.
    std::unique_ptr<LiveWireFeatureFill> m_fill;
    // The plain gradient cost, which the curve learns from, once the pixels hold a learned one;
    // empty while they hold the plain one.
    LiveWireCosts m_gradientCost;
    bool m_pixelsHoldLearnedCost = false;
    std::int64_t m_pixelsPerRow = 0;
    // Written by the search under the mutex; read by the trace while valid.
    LiveWireCosts m_distanceMap;
    qic::IntegralSize m_mapSize{};
};

} // namespace qik
