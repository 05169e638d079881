// The Selection family: the selection replaced by the persons, main subject, foreground or
// background the segmentation finds (the first two only where the system's back ends give
// them: elsewhere their items hide and do nothing), the whole page selected, and the
// selection mask discarded, inverted, saved, or replaced by a saved one.
#include "CorvaloApp/Commands/CommandRegistry.hpp"
#include "CorvaloApp/Commands/CommandRows_p.hpp"
#include "Platform/foundation/Bundle.hpp"
#include "QuorvinImageKit/Layers/AlphaChannel.hpp"
#include "QuorvinImageKit/Page/Page.hpp"
#include "QuorvinImageKit/Page/PageSelectionCommands.hpp"
#include "QuorvinImageKit/Segmentation/ImageSegmentation.hpp"

#include <QKeySequence>

namespace corvalo {

namespace {
namespace selectionRows {

using namespace rows;

struct FeatureRow {
    const char* id;
    const char* title;
    qik::SelectableFeature feature;
    // Whether the system may lack the feature (the classical back end gives the other two).
    bool gated;
    const char* progressLabel;
    const char* progressComment;
    const char* cancelLine;
};

constexpr FeatureRow featureRows[] = {
    {"selectPersons", "Select Persons", qik::SelectableFeature::persons, true, "Select Persons...",
     "Select Persons progress dialog label.", "Select Persons canceled."},
    {"selectMainSubject", "Select Main Subject", qik::SelectableFeature::mainSubject, true, "Select Main Subject...",
     "Select Main Subject progress dialog label.", "Select Main Subject canceled."},
    {"selectForeground", "Select Foreground", qik::SelectableFeature::foreground, false, "Select Foreground...",
     "Select Foreground progress dialog label.", "Select Foreground canceled."},
    {"selectBackground", "Select Background", qik::SelectableFeature::background, false, "Select Background...",
     "Select Background progress dialog label.", "Select Background canceled."},
};

bool offered(const FeatureRow& row) { return !row.gated || qik::segmentationServices().isAvailable(row.feature); }

Command featureRow(const FeatureRow& feature) {
    Command row;
    row.id = feature.id;
    row.titleKey = feature.title;
    row.enabled = [&feature](const WindowState& s, const CommandItem&) {
        const bool available = offered(feature);
        auto answer = enabledIf(showsPage(s) && available);
        answer.visible = available;
        return answer;
    };
    row.perform = [&feature](CommandContext& context, const WindowState& s, const CommandItem&) {
        if (!offered(feature)) {
            return true;
        }
        if (!s.page) {
            context.presentError(context.internalInconsistencyError());
            return true;
        }
        context.selectFeature(feature.feature, {fnd::localizedString(feature.progressLabel, feature.progressComment),
                                                std::string(feature.cancelLine)});
        return true;
    };
    return row;
}

// A page operation on the selection mask: without a page, silent or the internal
// inconsistency as the command says; the operation's error presented.
Command maskRow(std::string_view id, const char* key, QKeySequence shortcut, bool needsSelection,
                bool silentWithoutPage, void (*operation)(qik::Page&)) {
    Command row;
    row.id = id;
    row.titleKey = key;
    row.shortcut = std::move(shortcut);
    row.enabled = when(
        [needsSelection](const WindowState& s) { return showsPage(s) && (!needsSelection || s.hasSelectionMask); });
    row.perform = [silentWithoutPage, operation](CommandContext& context, const WindowState& s, const CommandItem&) {
        if (!s.page) {
            if (!silentWithoutPage) {
                context.presentError(context.internalInconsistencyError());
            }
            return true;
        }
        context.presenting([&] { operation(*s.page); });
        return true;
    };
    return row;
}

// The saved selection to load: the one chosen in the layer panel, else the last saved.
std::shared_ptr<qik::AlphaChannel> maskToLoad(const WindowState& s) {
    if (mostSelectedKind(s) == MostSelectedKind::alphaChannel) {
        auto channel = std::dynamic_pointer_cast<qik::AlphaChannel>(s.most);
        if (channel && channel != s.page->selectionMask()) {
            return channel;
        }
    }
    const auto& saved = s.page->savedSelectionMasks();
    return saved.empty() ? nullptr : saved.back();
}

// Saving has its own item, so this one only loads: it reads so whenever a saved
// selection exists and is greyed without one.
Command loadRow() {
    Command row;
    row.id = "saveLoadSelectionMask";
    row.titleKey = "Load Selection Mask";
    row.titleComment = "Load Selection Mask menu item";
    row.enabled = when([](const WindowState& s) { return showsPage(s) && !s.page->savedSelectionMasks().empty(); });
    row.perform = [](CommandContext& context, const WindowState& s, const CommandItem&) {
        if (!s.page) {
            context.presentError(context.internalInconsistencyError());
            return true;
        }
        context.presenting([&] { qik::loadSelectionMask(*s.page, maskToLoad(s)); });
        return true;
    };
    return row;
}

} // namespace selectionRows
} // namespace

std::vector<Command> selectionCommands() {
    using namespace selectionRows;
    std::vector<Command> made;
    for (const FeatureRow& feature : featureRows) {
        made.push_back(featureRow(feature));
    }
    made.push_back(
        maskRow("selectAll", "Select All", QKeySequence(Qt::CTRL | Qt::Key_A), false, false, &qik::selectAll));
    made.push_back(maskRow("invertSelectionMask", "Invert Selection", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I),
                           false, false, &qik::invertSelectionMask));
    made.push_back(maskRow("discardSelectionMask", "Discard Selection", QKeySequence(Qt::CTRL | Qt::Key_D), true, true,
                           &qik::discardSelectionMask));
    made.push_back(
        maskRow("saveSelectionMask", "Save Selection Mask", QKeySequence(), true, false, &qik::saveSelectionMask));
    made.push_back(loadRow());
    return made;
}

} // namespace corvalo
