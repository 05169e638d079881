// The cancellation of the segmentation running on this thread. Whoever runs a segmentation
// off the main thread holds a scope with its token for the run's length; back ends poll it
// between their stages and give up with qtk::CancellationError.
#pragma once

#include "QuorvinToolKit/Progress/Cancellation.hpp"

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

} // namespace qik
