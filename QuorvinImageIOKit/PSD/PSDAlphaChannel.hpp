// One extra alpha channel of a PSD document: a grey pixel buffer of the document's size and
// depth, and its name. Shared by reference between the document record and its callers.
#pragma once

#include <optional>
#include <string>

#include "QuorvinImageCore/PixelModel/PixelBufferType.hpp"

namespace qio {

class PSDAlphaChannel {
public:
    PSDAlphaChannel() = default;

    std::optional<qic::AnyPixelBuffer> image;
    // As read from the names resource, a terminating zero character included.
    std::optional<std::string> name;
};

} // namespace qio
