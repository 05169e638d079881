// Steps shared by the page's geometry, depth and colour-space commands (defined in
// PageResizing.cpp).
#pragma once

#include "QuorvinImageKit/Page/Page.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace qik::detail {

// The selection mask, then the saved selections in order.
[[nodiscard]] std::vector<std::shared_ptr<AlphaChannel>> allChannels(const Page& page);
// Registers an action that turns the page's undo registration on or off when it runs.
void registerRegistrationSwitch(Page& page, bool enable);
// Runs a channel's canvas work with its records in the page's undo manager, between
// registered enable and disable actions on the channel's undo manager, so that a
// replaying undo adds nothing to the channel's own history.
void quietChannelWork(Page& page, const std::shared_ptr<AlphaChannel>& channel, const std::function<void()>& work);
// The same, with routing actions around the records so that undo and redo replay them
// into the page's undo manager too.
void routedChannelWork(Page& page, const std::shared_ptr<AlphaChannel>& channel, const std::function<void()>& work);
void registerRouting(Page& page, const std::shared_ptr<AlphaChannel>& channel, bool usesGlobal);

} // namespace qik::detail
