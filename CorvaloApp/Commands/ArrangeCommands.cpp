// The Arrange family: the stacking order of the topmost targets, and turning and mirroring
// them about the page's centre.
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/CommandRows_p.hpp"
#include "QuorvinImageKit/Editing/Movable.hpp"
#include "QuorvinImageKit/Layers/ImageLayerOrAlphaChannel.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageArranging.hpp"

namespace corvalo {

namespace {
namespace arrangeRows {

using namespace rows;

using Query = bool (*)(const qik::Page&, const qik::Page::Layers&);
using Operation = void (*)(qik::Page&, const qik::Page::Layers&);

// Builds one stacking row. The test and the operation get the same s.topLevel, so the row is
// enabled for exactly the layers it would reorder.
Command orderRow(std::string_view id, const char* key, Query can, Operation operation) {
    return pageRow(id, key, "", when([can](const WindowState& s) { return can(*s.page, s.topLevel); }),
                   PlainRun([operation](CommandContext& context, const WindowState& s) {
                       context.presenting([&] { operation(*s.page, s.topLevel); });
                   }));
}

// Converts to double before halving so that an odd size keeps its half: a page of 301 by 200 gives
// (150.5, 100), where whole-number division would give 150 and shift every turned item.
cg::Point pageCentre(const qik::Page& page) {
    return {static_cast<double>(page.size().width) / 2, static_cast<double>(page.size().height) / 2};
}

// The shared shape of the rotate and flip rows. T is the ability asked of the items, while can and
// operation work on one item at a time, unlike the order rows, whose functions take the whole
// list.
template <typename T, typename Can, typename Do>
Command turnRow(std::string_view id, const char* key, Can can, Do operation) {
    return pageRow(id, key, "", when([can](const WindowState& s) {
                       const auto items = ofKind<T>(s.topLevelItems);
                       // all_of is true for an empty range, so the emptiness test is what disables
                       // the row when no item is of kind T. Of three such items, one that refuses
                       // disables the row.
                       return !items.empty() && std::ranges::all_of(items, [&](const auto& i) { return can(*i); });
                   }),
                   PlainRun([can, operation](CommandContext& context, const WindowState& s) {
                       context.presenting([&] {
                           // The items are gathered and asked again at run time, and one that
                           // refuses is passed over while the others still turn. All turn about
                           // the page's centre, not their own, so several items keep their places
                           // relative to one another.
                           for (const auto& item : ofKind<T>(s.topLevelItems)) {
                               if (can(*item)) {
                                   operation(*item, pageCentre(*s.page));
                               }
                           }
                       });
                   }));
}

Command rotateRow(std::string_view id, const char* key, double degrees) {
    return turnRow<qik::Rotatable>(
        id, key, [](const qik::Rotatable& r) { return r.canBeRotated(); },
        [degrees](qik::Rotatable& r, cg::Point centre) { r.rotate(degrees, centre); });
}

// The direction is fixed when the row is built. Both flip rows ask the same canBeFlipped, so they
// are enabled and disabled together.
Command flipRow(std::string_view id, const char* key, bool horizontally) {
    return turnRow<qik::Flippable>(
        id, key, [](const qik::Flippable& f) { return f.canBeFlipped(); },
        [horizontally](qik::Flippable& f, cg::Point centre) {
            if (horizontally) {
                f.flipHorizontally(centre);
            } else {
                f.flipVertically(centre);
            }
        });
}

} // namespace arrangeRows
} // namespace

std::vector<Command> arrangeCommands() {
    using namespace arrangeRows;
    return {
        orderRow("bringToFront", "Bring to Front", qik::canBringToFront, qik::bringToFront),
        orderRow("bringForward", "Bring Forward", qik::canBringForward, qik::bringForward),
        orderRow("sendBackward", "Send Backward", qik::canSendBackward, qik::sendBackward),
        orderRow("sendToBack", "Send to Back", qik::canSendToBack, qik::sendToBack),
        orderRow("reverseOrder", "Reverse Order", qik::canReverseOrder, qik::reverseOrder),
        rotateRow("rotate90Degrees", "Rotate 90°", 90),
        rotateRow("rotate180Degrees", "Rotate 180°", 180),
        rotateRow("rotate270Degrees", "Rotate 270°", 270),
        flipRow("flipHorizontally", "Flip Horizontally", true),
        flipRow("flipVertically", "Flip Vertically", false),
    };
}

// The empty entry parts the stacking ids from the turning ones. Each id must be spelled as in
// arrangeCommands.
const MenuLayout& arrangeMenuLayout() {
    static const MenuLayout layout = {
        "bringToFront",    "bringForward",     "sendBackward",     "sendToBack",       "reverseOrder",  {},
        "rotate90Degrees", "rotate180Degrees", "rotate270Degrees", "flipHorizontally", "flipVertically"};
    return layout;
}

} // namespace corvalo
