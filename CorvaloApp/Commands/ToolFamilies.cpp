#include "CorvaloApp/Commands/ToolFamilies.hpp"

#include "QuorvinImageKit/PaintingTools/PaintingToolKinds.hpp"
#include "QuorvinImageKit/SelectionTools/SelectionToolKinds.hpp"
#include "QuorvinImageKit/Tools/InfoToolGroup.hpp"
#include "QuorvinImageKit/Tools/TransformToolGroup.hpp"

#include <array>

namespace corvalo {

std::span<const qik::ToolFamily> windowToolFamilies() {
    static const std::array families = {qik::infoToolFamily(), qik::selectionToolFamily(), qik::paintingToolFamily(),
                                        qik::transformToolFamily()};
    return families;
}

} // namespace corvalo
