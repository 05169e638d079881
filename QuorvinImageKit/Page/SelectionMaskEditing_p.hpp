// Helpers shared by the page's selection commands.
#pragma once

#include "QuorvinImageKit/Layers/AlphaChannel.hpp"

#include <memory>
#include <string_view>

namespace qik::detail {

// Names the step on the channel's effective undo manager, when it has one.
void setChannelActionName(const AlphaChannel& channel, std::string_view key);
// The image cropped to `rect`, laid over the canvas's current background grey and written
// into the canvas in page space.
void writeOverBackground(PaintableMaskCanvas& canvas, const ci::Image& image, const cg::Rect& rect, int bitDepth);

// A page-less copy with the same identifier, title, locks, content type and canvas.
[[nodiscard]] std::shared_ptr<AlphaChannel> copyOfChannel(const AlphaChannel& channel);

} // namespace qik::detail
