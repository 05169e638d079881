// Rows of a stored channel decoded into the caller's memory, for the rasters' decode.
#pragma once

#include "QuorvinImageCore/PixelModel/ChannelData.hpp"

#include <cstdint>
#include <memory>

namespace qic {

// A stored (big-endian) channel decoded a band of rows at a time into the caller's memory,
// the channel left as it is: host-order samples with the prediction removed, so that a
// raster can be filled without a decoded plane beside it. Sizes are checked on
// construction. Zip rows come in order from the top, one band after another; plain and RLE
// rows can be read in any order and from several threads at once (`rowsInAnyOrder`). A
// channel filtered across rows (up, average, paeth) is decoded whole on construction and
// served from there. A stream that ends early or a row that decodes short throws
// `fileReadCorruptedDataError` when it is read; `finish` throws `CompressionError` for a
// zip stream that holds more than the plane.
template <ChannelComponentType Component>
class ChannelRows {
public:
    ChannelRows(const ChannelData<Component>& channel, std::int64_t width, std::int64_t height);
    ~ChannelRows();
    ChannelRows(const ChannelRows&) = delete;
    ChannelRows& operator=(const ChannelRows&) = delete;

    [[nodiscard]] bool rowsInAnyOrder() const;
    // Whether inflateWhole serves this channel: a zip stream not filtered across rows.
    [[nodiscard]] bool inflatesWhole() const;
    // The whole plane (width × height samples) as stored into `out` in one go, several times
    // faster than by bands; throws as read and finish do. undoRows then turns rows of it into
    // host-order samples without the prediction, from any thread.
    void inflateWhole(Component* out);
    void undoRows(Component* rows, std::int64_t count) const;
    // Rows [firstRow, firstRow + rows) into `out`, which holds rows × width samples.
    void read(std::int64_t firstRow, std::int64_t rows, Component* out);
    void finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

extern template class ChannelRows<std::uint8_t>;
extern template class ChannelRows<std::uint16_t>;
extern template class ChannelRows<float>;

} // namespace qic
