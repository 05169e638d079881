// Conversions between colour spaces at the edges of a render: a leaf or kernel output
// tagged with a space other than the working space (device RGB) is converted into it, and
// a context with an output colour space converts what it writes.
#pragma once

#include "Platform/cg/ColorSpace.hpp"
#include "Platform/ci/Node_p.hpp"

#include <memory>
#include <optional>

namespace ci::detail {

// The node's pixels, taken to be in `space`, converted into the working space. One-channel
// leaves (grey = true) are converted from their red channel. A device space, or one that
// cannot be linked with the working space, leaves the node as it is.
[[nodiscard]] NodePtr convertedToWorkingSpace(NodePtr node, const cg::ColorSpace& space, bool grey);

// Converts tiles of working values into an output space, in place; grey spaces give
// (v, v, v, alpha).
class OutputConversion {
public:
    // None when no conversion is needed (no space, or device RGB). Throws
    // std::invalid_argument when the space cannot be linked with the working space.
    [[nodiscard]] static std::shared_ptr<const OutputConversion> make(const std::optional<cg::ColorSpace>& space);
    void convert(const Buffer& tile) const;

    struct Data;
    explicit OutputConversion(std::shared_ptr<const Data> data) : m_data(std::move(data)) {}

private:
    std::shared_ptr<const Data> m_data;
};

} // namespace ci::detail
