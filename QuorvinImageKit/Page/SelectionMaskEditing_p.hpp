// Helpers shared by the page's selection commands.
#pragma once

#include "QuorvinImageKit/Layers/AlphaChannel.hpp"

#include <memory>
#include <string_view>

namespace qik::detail {

// Names the step on the channel's effective undo manager, when it has one.
void setChannelActionName(const AlphaChannel& channel, std::string_view key);
// An opaque constant of the grey, everywhere.
[[nodiscard]] ci::Image greyConstant(float grey);
// A page-less copy with the same identifier, title, locks, content type and canvas.
[[nodiscard]] std::shared_ptr<AlphaChannel> copyOfChannel(const AlphaChannel& channel);

} // namespace qik::detail
