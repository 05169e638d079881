#include "QuorvinImageKit/Segmentation/SegmentationCancellation.hpp"

#include <utility>

namespace qik {
namespace {

thread_local std::optional<qtk::CancellationToken> segmentationToken;

} // namespace

SegmentationCancellationScope::SegmentationCancellationScope(qtk::CancellationToken token)
    : m_previous(std::exchange(segmentationToken, std::move(token))) {}

SegmentationCancellationScope::~SegmentationCancellationScope() { segmentationToken = std::move(m_previous); }

void checkSegmentationCancellation() {
    if (segmentationToken) {
        segmentationToken->checkCancellation();
    }
}

} // namespace qik
