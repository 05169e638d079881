// The cancellation and progress of the segmentation running on this thread. Whoever runs a
// segmentation off the main thread holds a scope with its token for the run's length; back
// ends poll it between their stages and give up with qtk::CancellationError. A progress
// scope hands the share done (0...1) to a progress indicator of the main thread.
#pragma once

#include "QuorvinToolKit/Progress/Cancellation.hpp"
#include "QuorvinToolKit/Progress/ProgressIndicator.hpp"

#include <functional>
#include <optional>

namespace qik {

class SegmentationCancellationScope {
public:
    // Scopes nest: the previous token is back when this one ends.
    explicit SegmentationCancellationScope(qtk::CancellationToken token);
    ~SegmentationCancellationScope();
    SegmentationCancellationScope(const SegmentationCancellationScope&) = delete;
    SegmentationCancellationScope& operator=(const SegmentationCancellationScope&) = delete;

private:
    std::optional<qtk::CancellationToken> m_previous;
};

// Throws qtk::CancellationError once this thread's run is cancelled; nothing outside a scope.
void checkSegmentationCancellation();
// This thread's cancellation, for work the run hands to another thread; nothing outside a scope.
[[nodiscard]] std::optional<qtk::CancellationToken> segmentationCancellationToken();

class SegmentationProgressScope {
public:
    // `report` gets the share done, 0...1, on the segmentation's thread. Scopes nest.
    explicit SegmentationProgressScope(std::function<void(double)> report);
    // Sets the indicator's range to 0...1 and its value from the main queue (the indicator
    // belongs to the main thread and outlives work queued there while its operation runs).
    explicit SegmentationProgressScope(qtk::ProgressIndicator& indicator);
    ~SegmentationProgressScope();
    SegmentationProgressScope(const SegmentationProgressScope&) = delete;
    SegmentationProgressScope& operator=(const SegmentationProgressScope&) = delete;

private:
    std::function<void(double)> m_previous;
};

// Reports the share done of this thread's run; nothing outside a scope.
void reportSegmentationProgress(double fraction);

} // namespace qik
