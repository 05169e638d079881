// The Align family: aligning the topmost targets (titled by their count) and distributing
// them.
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/CommandRows_p.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageAligning.hpp"
#include "QuorvinImageKit/Page/PageDistributing.hpp"

namespace corvalo {

namespace {
namespace alignRows {

using namespace rows;

// Builds one align row. The test, the count in the title and the operation all read
// s.topLevelItems, so what the title counts is what gets aligned. The two function pointers share
// that parameter list. The lambda keeps key and comment as bare pointers, so callers must pass
// strings that outlive the row, as the literals below do.
Command alignRow(std::string_view id, const char* key, const char* comment,
                 bool (*can)(const qik::Page&, const qik::Page::MovableItems&),
                 void (*operation)(qik::Page&, const qik::Page::MovableItems&)) {
    return pageRow(
        id, key, comment, plain([key, comment, can](const WindowState& s) {
            auto answer = enabledIf(can(*s.page, s.topLevelItems));
            // The title is set whether or not the row is enabled, so a disabled item shows the
            // current count too. applyAnswer passes the title through itemText, so it is handed
            // over here without that step.
            answer.title = counted(key, comment, s.topLevelItems.size());
            return answer;
        }),
        PlainRun([operation](CommandContext&, const WindowState& s) { operation(*s.page, s.topLevelItems); }));
}

// Differs from alignRow in its input: the test and the operation take s.topLevel, a Layers list,
// rather than the movable items. The predicate answers only yes or no, so no count enters the
// title, and the localisation comment is empty.
Command distributeRow(std::string_view id, const char* key, bool (*can)(const qik::Page&, const qik::Page::Layers&),
                      void (*operation)(qik::Page&, const qik::Page::Layers&)) {
    return pageRow(id, key, "", when([can](const WindowState& s) { return can(*s.page, s.topLevel); }),
                   PlainRun([operation](CommandContext& context, const WindowState& s) {
                       // The inner lambda borrows s and operation by reference, so it is valid
                       // only during this run. Align operations are called directly, without
                       // context.presenting.
                       context.presenting([&] { operation(*s.page, s.topLevel); });
                   }));
}

} // namespace alignRows
} // namespace

// Builds the rows anew on each call and returns them by value. The ids here are the ones
// alignMenuLayout lists, so a row added, renamed or removed here needs the same change there; the
// compiler does not compare the strings.
std::vector<Command> alignCommands() {
    using namespace alignRows;
    // Each row pairs a test with the operation it guards. Within a family all tests share one
    // signature, and so do all operations, so a mismatched pair such as canAlignLeft with
    // alignRight would still compile.
    return {
        alignRow("alignLeftEdges", "Align Left Edge(s)", "Align Left Edge(s) menu item", qik::canAlignLeft,
                 qik::alignLeft),
        alignRow("alignHorizontalCenter", "Align Horizontal Center(s)", "Align Horizontal (s) menu item",
                 qik::canAlignHorizontalCenter, qik::alignHorizontalCenter),
        alignRow("alignRightEdges", "Align Right Edge(s)", "Align Right Edge(s) menu item", qik::canAlignRight,
                 qik::alignRight),
        alignRow("alignTopEdges", "Align Top Edge(s)", "Align Top Edge(s) menu item", qik::canAlignTop, qik::alignTop),
        alignRow("alignVerticalCenter", "Align Vertical Center(s)", "Align Vertical (s) menu item",
                 qik::canAlignVerticalCenter, qik::alignVerticalCenter),
        alignRow("alignBottomEdges", "Align Bottom Edge(s)", "Align Bottom Edge(s) menu item", qik::canAlignBottom,
                 qik::alignBottom),
        distributeRow("distributeHorizontalGaps", "Distribute Horizontal Gaps", qik::canDistributeHorizontalGaps,
                      qik::distributeHorizontalGaps),
        distributeRow("distributeVerticalGaps", "Distribute Vertical Gaps", qik::canDistributeVerticalGaps,
                      qik::distributeVerticalGaps),
        distributeRow("distributeLeftEdges", "Distribute Left Edges", qik::canDistributeLeftEdges,
                      qik::distributeLeftEdges),
        distributeRow("distributeTopEdges", "Distribute Top Edges", qik::canDistributeTopEdges,
                      qik::distributeTopEdges),
        distributeRow("distributeRightEdges", "Distribute Right Edges", qik::canDistributeRightEdges,
                      qik::distributeRightEdges),
        distributeRow("distributeBottomEdges", "Distribute Bottom Edges", qik::canDistributeBottomEdges,
                      qik::distributeBottomEdges),
        distributeRow("distributeHorizontalCenters", "Distribute Horizontal Centers",
                      qik::canDistributeHorizontalCenters, qik::distributeHorizontalCenters),
        distributeRow("distributeVerticalCenters", "Distribute Vertical Centers", qik::canDistributeVerticalCenters,
                      qik::distributeVerticalCenters),
    };
}

// Gives the order of this family's ids in the menu. The empty entry parts the six align ids from
// the eight distribute ids.
const MenuLayout& alignMenuLayout() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const MenuLayout layout = {"alignLeftEdges",
                                      "alignHorizontalCenter",
                                      "alignRightEdges",
                                      "alignTopEdges",
                                      "alignVerticalCenter",
                                      "alignBottomEdges",
                                      {},
                                      "distributeHorizontalGaps",
                                      "distributeVerticalGaps",
                                      "distributeLeftEdges",
                                      "distributeTopEdges",
                                      "distributeRightEdges",
                                      "distributeBottomEdges",
                                      "distributeHorizontalCenters",
                                      "distributeVerticalCenters"};
    return layout;
}

} // namespace corvalo
