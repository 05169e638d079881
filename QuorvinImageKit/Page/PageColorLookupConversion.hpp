// Converting a run of adjustment layers into one Color Lookup adjustment layer. Main
// thread only; the baking runs on a global queue.
#pragma once

#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinToolKit/Progress/Cancellation.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace qik {

class AdjustmentLayer;

// True for the whole of an unbroken run of one group, listed bottom first, of turned-on
// adjustment layers and pass-through groups holding such runs (an empty group does not
// count).
[[nodiscard]] bool canConvertToColorLookup(const Page& page, const Page::Layers& layers);
// Called on the main queue, after convertToColorLookup has returned: the new layer, or
// the error (null layer).
using ColorLookupConversionCompletion = std::function<void(std::shared_ptr<AdjustmentLayer>, std::exception_ptr)>;
// Bakes the layers' adjustments into one table of `dimension` (2 ... 256) points per
// axis, off the main thread, through copies of their filters taken now, and then, back
// on the main thread, replaces the run by one Color Lookup adjustment layer at the
// run's place, as the undo step "Convert to Color Lookup". What the predicate refuses,
// or another dimension, fails with the unknown error (701); a first layer gone from
// its group meanwhile with the internal-inconsistency error (702), another listed layer
// gone with 701, both with nothing changed; a token cancelled by the time the work is
// back on the main thread with qtk::CancellationError and nothing changed (the baking
// itself also stops early on it). Errors of the lattice and the table pass through.
void convertToColorLookup(Page& page, const Page::Layers& layers, std::int64_t dimension, std::string title,
                          std::string copyright, const qtk::CancellationToken& token,
                          ColorLookupConversionCompletion completion);

} // namespace qik
