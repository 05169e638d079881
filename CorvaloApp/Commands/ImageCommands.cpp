// The Image family: the selected page's size, canvas, turns, flips, trim, crop and reveal,
// its bit depth and colour space, and whether it shows its layer effects; the turns and
// flips of every page after the user confirms. The dialogs (CorvaloApp/Dialogs/) apply their
// change themselves when they end with OK; every page records its own undo steps.
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/CommandRows_p.hpp"
#include "CorvaloApp/Dialogs/ExpandCanvasDialogController.hpp"
#include "CorvaloApp/Dialogs/PageDialogHost.hpp"
#include "CorvaloApp/Dialogs/PageDialogSupport.hpp"
#include "CorvaloApp/Dialogs/PageFormatDialogs.hpp"
#include "CorvaloApp/Dialogs/ResizeImageDialogController.hpp"
#include "CorvaloApp/Dialogs/RotateDialogController.hpp"
#include "CorvaloApp/Dialogs/TrimDialogController.hpp"
#include "QuorvinImageKit/Document/PageContainer.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageCropping.hpp"
#include "QuorvinImageKit/Page/PageRotation.hpp"

namespace corvalo {

namespace {
namespace imageRows {

using namespace rows;

// Adds no condition of its own to a row that takes it. It is set up during static initialization,
// so makeImageRows must not be called from another file's static initializer.
const auto always = when([](const WindowState&) { return true; });

// A dialog made for the window by its maker; none (nothing happens) without a page.
template <typename Dialog>
void openDialog(CommandContext& context) {
    // The host is fetched when the maker runs, not when the row is made. The closure refers to
    // context and must not outlive it.
    context.showSheetDialog(
        [&context](QWidget& window) -> QDialog* { return Dialog::make(context.pageDialogHost(), window); });
}

// A dialog row that does nothing without a page: the dialog is simply not made.
template <typename Dialog>
Command dialogRow(std::string_view id, std::string_view key, std::string_view comment) {
    Command row;
    row.id = id;
    row.titleKey = key;
    row.titleComment = comment;
    row.enabled = [](const WindowState& state, const CommandItem&) {
        // Without a page the row gives a default CommandAnswer, not an enabled one. The test is
        // made here because this row is built by hand and not through pageRow.
        return showsPage(state) ? enabledIf(true) : CommandAnswer{};
    };
    row.perform = [](CommandContext& context, const WindowState&, const CommandItem&) {
        openDialog<Dialog>(context);
        // True even if the maker gave no dialog: having nothing to open still counts as having
        // run.
        return true;
    };
    return row;
}

// A dialog row whose run without a page is the internal inconsistency.
template <typename Dialog>
Command pageDialogRow(std::string_view id, std::string_view key, std::string_view comment, Answer answer) {
    // The caller supplies the answer, so a row can add conditions that dialogRow has no room for.
    // The dialog's type is a template argument, which leaves the closure nothing to capture.
    return pageRow(id, key, comment, std::move(answer),
                   PlainRun([](CommandContext& context, const WindowState&) { openDialog<Dialog>(context); }));
}

Command pageOperationRow(std::string_view id, std::string_view key, std::string_view comment, Answer answer,
                         void (*operation)(qik::Page&)) {
    // The operation is a plain function pointer copied into the closure, so the row does not
    // depend on this call's arguments staying alive.
    return pageRow(id, key, comment, std::move(answer),
                   PlainRun([operation](CommandContext& context, const WindowState&) {
                       context.performPageOperation([operation](const auto& page) { operation(*page); });
                   }));
}

// Every page of the container, in order, after the user confirms: no undo step covers them
// all (each page records its own).
Command allPagesRow(std::string_view id, std::string_view key, const char* message, const char* confirm,
                    void (*operation)(qik::Page&)) {
    Command row;
    row.id = id;
    row.titleKey = key;
    row.enabled = [](const WindowState& state, const CommandItem&) {
        return showsPage(state) ? enabledIf(true) : CommandAnswer{};
    };
    row.perform = [message, confirm, operation](CommandContext& context, const WindowState&, const CommandItem&) {
        // Both are needed: the container gives the pages, the host the window to ask in and the
        // place to show errors. If either is missing the error is presented and the row still
        // returns true, since the command has been dealt with.
        const auto container = context.pageContainer();
        const auto host = context.pageDialogHost();
        if (!container || !host) {
            context.presentError(context.internalInconsistencyError());
            return true;
        }
        // The closure runs once the user confirms, so it holds its own container, host and
        // operation and makes no use of context. The list of pages is read at that time too, not
        // when the question is asked.
        confirmChangeOfAllPages(host->window(), dialogText(message, "All pages warning."),
                                dialogText(confirm, "OK button label."), [container, host, operation] {
                                    for (const auto& page : container->pages()) {
                                        // The try stands inside the loop so that one page's
                                        // failure does not stop the rest: if the second of three
                                        // pages throws, its error is presented and the first and
                                        // third are still changed.
                                        try {
                                            operation(*page);
                                        } catch (...) {
                                            host->presentError(std::current_exception());
                                        }
                                    }
                                });
        return true;
    };
    return row;
}

// These wrappers give each operation the one signature, void (*)(qik::Page&), that
// pageOperationRow and allPagesRow take, with the angle fixed inside.
void turn90(qik::Page& page) { qik::rotateOrthogonally(page, 90); }
void turn180(qik::Page& page) { qik::rotateOrthogonally(page, 180); }
void turn270(qik::Page& page) { qik::rotateOrthogonally(page, 270); }
void mirrorHorizontally(qik::Page& page) { qik::flipHorizontally(page); }
void mirrorVertically(qik::Page& page) { qik::flipVertically(page); }
void cropToSelection(qik::Page& page) { qik::cropToSelection(page); }
void revealAll(qik::Page& page) { qik::revealAll(page); }

std::vector<Command> makeImageRows() {
    // A turn that changes a page's shape needs a file type that keeps pages of several.
    const auto quarterTurn = when([](const WindowState& s) {
        // A quarter turn swaps width and height. A page of 800 × 600 beside another page needs
        // passesMultiPageRule; one of 600 × 600 keeps its shape and does not, nor does a page that
        // is alone in its container.
        return s.container->count() < 2 || s.page->size().width == s.page->size().height || s.passesMultiPageRule;
    });
    std::vector<Command> made;
    made.push_back(dialogRow<ResizeImageDialogController>("resizeImage", "Image Size…", "Image Size menu item"));
    made.push_back(dialogRow<ExpandCanvasDialogController>("expandCanvas", "Canvas Size…", "Canvas Size menu item"));
    made.push_back(pageOperationRow("rotatePage90Degrees", "Rotate Image 90°", "", quarterTurn, turn90));
    made.push_back(pageOperationRow("rotatePage180Degrees", "Rotate Image 180°", "", always, turn180));
    made.push_back(pageOperationRow("rotatePage270Degrees", "Rotate Image 270°", "", quarterTurn, turn270));
    made.push_back(dialogRow<RotateDialogController>("rotatePageArbitrarily", "Rotate Image…", ""));
    made.push_back(pageOperationRow("flipPageHorizontally", "Flip Image Horizontally", "", always, mirrorHorizontally));
    made.push_back(pageOperationRow("flipPageVertically", "Flip Image Vertically", "", always, mirrorVertically));
    // The rows keep these as bare pointers and read them when the command runs, so the text must
    // last as long as the rows do; string literals do.
    constexpr const char* rotateAll = "Are you sure you want to rotate all pages?";
    constexpr const char* flipAll = "Are you sure you want to flip all pages?";
    // The same functions serve the single-page rows, so a page turns alike either way. Here they
    // are called straight from the loop over the pages and not through performPageOperation.
    made.push_back(allPagesRow("rotateAllPages90Degrees", "Rotate All Pages 90°", rotateAll, "Rotate All", turn90));
    made.push_back(allPagesRow("rotateAllPages180Degrees", "Rotate All Pages 180°", rotateAll, "Rotate All", turn180));
    made.push_back(allPagesRow("rotateAllPages270Degrees", "Rotate All Pages 270°", rotateAll, "Rotate All", turn270));
    made.push_back(allPagesRow("flipAllPagesHorizontally", "Flip All Pages Horizontally", flipAll, "Flip All",
                               mirrorHorizontally));
    made.push_back(
        allPagesRow("flipAllPagesVertically", "Flip All Pages Vertically", flipAll, "Flip All", mirrorVertically));
    made.push_back(pageOperationRow("cropToSelection", "Crop to Selection", "",
                                    when([](const WindowState& s) { return s.hasSelectionMask; }), cropToSelection));
    // Unlike quarterTurn, this makes no exception for a lone page: passesMultiPageRule alone
    // decides.
    made.push_back(pageDialogRow<TrimDialogController>(
        "trim", "Trim…", "Trim menu item", when([](const WindowState& s) { return s.passesMultiPageRule; })));
    // The page is asked whether it has anything to reveal only after the rule has passed.
    made.push_back(pageOperationRow(
        "revealAll", "Reveal All", "",
        when([](const WindowState& s) { return s.passesMultiPageRule && qik::canRevealAll(*s.page); }), revealAll));
    made.push_back(
        pageDialogRow<BitDepthDialogController>("changeBitDepth", "Bit Depth…", "Bit Depth menu item", always));
    made.push_back(
        pageDialogRow<ColorSpaceDialogController>("changeColorSpace", "Color Space…", "Color Space menu item", always));
    made.push_back(
        pageRow("togglePageIsShowingLayerEffects", "Disable Layer Effects", "", plain([](const WindowState& s) {
                    // The title names what a click will do, not the present state: a page that
                    // shows its effects offers "Disable Layer Effects". The answer's title is set
                    // in both cases, so the row's fixed key does not follow the state.
                    auto answer = enabledIf(true);
                    answer.title = s.page->isShowingLayerEffects()
                                       ? localized("Disable Layer Effects", "Disable Layer Effects menu item")
                                       : localized("Enable Layer Effects", "Enable Layer Effects menu item");
                    return answer;
                }),
                PlainRun([](CommandContext& context, const WindowState&) {
                    // The page's state is read again inside the operation, so a run flips what the
                    // page shows at that moment, whatever the title said when it was last worked
                    // out.
                    context.performPageOperation(
                        [](const auto& page) { page->setShowingLayerEffects(!page->isShowingLayerEffects()); });
                })));
    return made;
}

} // namespace imageRows
} // namespace

std::vector<Command> imageCommands() { return imageRows::makeImageRows(); }

} // namespace corvalo
