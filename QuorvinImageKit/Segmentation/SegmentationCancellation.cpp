/*
 * Keeps one cancellation token and one progress callback per thread; scopes swap theirs in when
 * built and put the previous one back when destroyed, so the free functions reach the innermost
 * scope without a parameter.
 */
#include "QuorvinImageKit/Segmentation/SegmentationCancellation.hpp"

#include "Platform/dispatch/Dispatch.hpp"

#include <algorithm>
#include <utility>

namespace qik {
namespace {

// Another thread starts with both empty, so work handed to it must bring the token along.
thread_local std::optional<qtk::CancellationToken> segmentationToken;
thread_local std::function<void(double)> segmentationProgress;

std::function<void(double)> indicatorReport(qtk::ProgressIndicator& indicator) {
    // The main queue runs blocks in order, so the range is set before any value queued below.
    dispatch::mainQueue()->async([&indicator] {
        indicator.setMinValue(0);
        indicator.setMaxValue(1);
    });
    return [&indicator](double fraction) {
        dispatch::mainQueue()->async([&indicator, fraction] { indicator.setDoubleValue(fraction); });
    };
}

} // namespace

SegmentationCancellationScope::SegmentationCancellationScope(qtk::CancellationToken token)
    : m_previous(std::exchange(segmentationToken, std::move(token))) {}

// Scopes must end in reverse order on their own thread, or an outdated token is put back.
SegmentationCancellationScope::~SegmentationCancellationScope() { segmentationToken = std::move(m_previous); }

void checkSegmentationCancellation() {
    if (segmentationToken) {
        segmentationToken->checkCancellation();
    }
}

std::optional<qtk::CancellationToken> segmentationCancellationToken() { return segmentationToken; }

SegmentationProgressScope::SegmentationProgressScope(std::function<void(double)> report)
    : m_previous(std::exchange(segmentationProgress, std::move(report))) {}

SegmentationProgressScope::SegmentationProgressScope(qtk::ProgressIndicator& indicator)
    : SegmentationProgressScope(indicatorReport(indicator)) {}

SegmentationProgressScope::~SegmentationProgressScope() { segmentationProgress = std::move(m_previous); }

void reportSegmentationProgress(double fraction) {
    if (segmentationProgress) {
        // A fraction of 1.2 is reported as 1.
        segmentationProgress(std::clamp(fraction, 0.0, 1.0));
    }
}

} // namespace qik
