// RepresentableByTaggedPSDData: an adjustment that reads its settings from the tagged
// blocks of one PSD layer record and gives back the blocks that represent it. The reader is
// handed the record's whole block dictionary and takes the keys it understands; a missing
// key leaves the filter as it was, a malformed block throws the reading step's error.
// Main thread.
#pragma once

#include "QuorvinImageIOKit/PSD/PSDFourCharCode.hpp"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qik {

using TaggedPSDBlocks = std::unordered_map<qio::PSDFourCharCode, std::vector<std::uint8_t>>;

struct PageContainerCodingContext;

class RepresentableByTaggedPSDData {
public:
    virtual ~RepresentableByTaggedPSDData() = default;
    virtual void readTaggedPSDData(const TaggedPSDBlocks& blocks) = 0;
    // The reader the import calls, with the document being read (its page, for colours kept
    // in device-independent spaces); kinds that need none read without it.
    virtual void readTaggedPSDData(const TaggedPSDBlocks& blocks, const PageContainerCodingContext* context) {
        static_cast<void>(context);
        readTaggedPSDData(blocks);
    }
    [[nodiscard]] virtual TaggedPSDBlocks taggedPSDData() const = 0;
};

} // namespace qik
