// The selection mask commands: discarding, inverting, saving and loading it, and combining
// a saved selection with it. Each names its undo step. Main thread only.
#pragma once

#include "QuorvinImageKit/Page/Page.hpp"

#include <memory>

namespace qik {

// The whole page selected, one step named "Select All".
void selectAll(Page& page);
// An empty selection throws the unknown error.
void discardSelectionMask(Page& page);
void invertSelectionMask(Page& page);
// A copy of the selection becomes the last saved selection.
void saveSelectionMask(Page& page);
// The selection mask itself or none throws the unknown error (701), as in the three below.
void loadSelectionMask(Page& page, const std::shared_ptr<AlphaChannel>& mask);
void addSavedMaskToSelectionMask(Page& page, const std::shared_ptr<AlphaChannel>& mask);
void subtractSavedMaskFromSelectionMask(Page& page, const std::shared_ptr<AlphaChannel>& mask);
void intersectSavedMaskWithSelectionMask(Page& page, const std::shared_ptr<AlphaChannel>& mask);

} // namespace qik
