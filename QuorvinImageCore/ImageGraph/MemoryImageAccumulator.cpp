/*
 * Turns a bit depth and mask flag known only at run time into a compile-time pixel type, then lets
 * that type's make build the accumulator, returned through the type-erased base pointer.
 */
#include "QuorvinImageCore/ImageGraph/MemoryImageAccumulator.hpp"

namespace qic {

std::shared_ptr<AnyMemoryImageAccumulator> makeMemoryImageAccumulator(int bitDepth, const cg::Rect& extent, bool isMask,
                                                                      std::optional<std::string> title) {
    return detail::withAccumulatorPixelType(isMask, bitDepth,
                                            [&]<Pixel P>() -> std::shared_ptr<AnyMemoryImageAccumulator> {
                                                return MemoryImageAccumulator<P>::make(extent, std::move(title));
                                            });
}

} // namespace qic
